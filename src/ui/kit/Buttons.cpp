/*
 * Builds the kit's clickable widgets: a round icon button, label buttons (the shadowed start
 * button and the flat text button) and the action card. Each widget takes its colours from
 * AppTheme::current() when it paints or is built. A button runs its Action through connectAction,
 * which keeps a pointer to the Action stored in that same button. The action card keeps hover and
 * press flags; any change to them moves a level between 0 and 1 through an animation. applyLevel
 * turns that level into the shadow's colour, offset and blur, and paintEvent turns it into the
 * background and border.
 */
#include "Buttons.h"

#include "AppTheme.h"

#include <QAccessibleWidget>
#include <QEasingCurve>
#include <QEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace morvel {

namespace {

QColor withAlpha(QColor c, int alpha) {
    c.setAlpha(alpha);
    return c;
}

// Linear interpolation of two colours, channel by channel (alpha too).
QColor mix(const QColor& a, const QColor& b, double t) {
    // Rounds to the nearest integer on each channel, alpha included: mixing 0 and 255 at t = 0.5
    // gives 127.5, which becomes 128.
    auto ch = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return QColor(ch(a.red(), b.red()), ch(a.green(), b.green()), ch(a.blue(), b.blue()), ch(a.alpha(), b.alpha()));
}

// c laid over an opaque base.
QColor over(const QColor& c, const QColor& base) {
    // Source-over compositing of a translucent colour onto base; the result takes base's alpha.
    // With an alpha of 30 (about 0.118), a channel of 255 over 0 comes to round(0.118 × 255) = 30.
    const double a = c.alphaF();
    auto ch = [a](double top, double bottom) { return int(std::lround((top * a + bottom * (1 - a)) * 255)); };
    return QColor(ch(c.redF(), base.redF()), ch(c.greenF(), base.greenF()), ch(c.blueF(), base.blueF()), base.alpha());
}

// Doubles every ampersand so QPushButton shows it literally and makes no mnemonic: "Save & Exit"
// becomes "Save && Exit".
QString mnemonicFree(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return out;
}

// The lambda's context object is the button, so the connection is dropped together with the button
// and its Action member. An Action that tests false is skipped.
void connectAction(QAbstractButton* button, const Action* action) {
    QObject::connect(button, &QAbstractButton::clicked, button, [action] {
        if (*action) (*action)();
    });
}

// The pen width of every focus ring; the rings are inset by half of it so the stroke stays inside
// the shape.
constexpr int kFocusRing = 2;
constexpr int kCardRadius = 20, kCardPadding = 10, kTileSize = 44, kTileRadius = 12, kTileIcon = 22, kGap = 16,
              kLabelSize = 16;

// The action card as assistive technology sees it: a button named by its label, pressed by the
// press action.
class ActionCardAccessible : public QAccessibleWidget {
public:
    explicit ActionCardAccessible(ActionCard* card) : QAccessibleWidget(card, QAccessible::Button) {}

    // Falls back to the card's label as the accessible name when no name was set on the widget.
    QString text(QAccessible::Text t) const override {
        QString out = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && out.isEmpty()) out = static_cast<ActionCard*>(widget())->label();
        return out;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        if (name == pressAction()) static_cast<ActionCard*>(widget())->activate();
    }
};

// Answers only for ActionCard objects; for every other class it returns nullptr, so Qt keeps
// looking for an interface elsewhere.
QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("morvel::ActionCard"))
        if (auto* card = qobject_cast<ActionCard*>(object)) return new ActionCardAccessible(card);
    return nullptr;
}

}  // namespace

// --- IconButtonBackground ---

IconButtonBackground::IconButtonBackground(int size, const QString& icon, Action onPressed, std::optional<QColor> color,
                                           QWidget* parent)
    : QAbstractButton(parent), _size(std::max(1, size)), _icon(icon), _onPressed(std::move(onPressed)), _color(color) {
    setObjectName(QStringLiteral("iconButtonBackground"));
    setCursor(Qt::PointingHandCursor);
    // Tab focus only, so a mouse click does not take the focus; WA_Hover makes the pointer's entry
    // and exit repaint, which underMouse() in paintEvent relies on.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    // Connected after _onPressed holds the moved Action, because the connection keeps that
    // member's address.
    connectAction(this, &_onPressed);
}

IconButtonBackground::IconButtonBackground(int size, Icon icon, Action onPressed, std::optional<QColor> color,
                                           QWidget* parent)
    : IconButtonBackground(size, AppTheme::iconText(icon), std::move(onPressed), color, parent) {}

void IconButtonBackground::setIcon(const QString& icon) {
    _icon = icon;
    update();
}

void IconButtonBackground::setGlyphPixelSize(int pixels) {
    _glyphSize = std::max(0, pixels);
    update();
}

// With no colour set, the fill is the theme's seed colour.
QColor IconButtonBackground::color() const { return _color.value_or(QColor::fromRgba(AppTheme::kSeed)); }

void IconButtonBackground::setColor(std::optional<QColor> color) {
    _color = color;
    update();
}

QSize IconButtonBackground::sizeHint() const {
    const int side = _size + 2 * kInnerMargin;
    return {side, side};
}

// Only presses inside the inscribed circle count. On a 48 × 48 button r is 24; a press at (0, 0)
// lies 24 px off on both axes, and 1152 > 576 rejects it.
bool IconButtonBackground::hitButton(const QPoint& pos) const {
    const QPointF d = QPointF(pos) - QRectF(rect()).center();
    const double r = std::min(width(), height()) / 2.0;
    return d.x() * d.x() + d.y() * d.y() <= r * r;
}

void IconButtonBackground::paintEvent(QPaintEvent*) {
    const AppTheme& theme = AppTheme::current();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The fill circle is the largest square centred in the widget. A disabled button uses the
    // on-surface colour at alphas 31 and 97, the same values the style sheet gives disabled push
    // buttons.
    const double side = std::min(width(), height());
    const QRectF circle(QRectF(rect()).center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    QColor fill = color();
    QColor glyph = Qt::white;
    if (!isEnabled()) {
        fill = withAlpha(theme.scheme.onSurface, 31);
        glyph = withAlpha(theme.scheme.onSurface, 97);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(circle);
    // A white veil over the fill: alpha 46 while pressed, 20 while only hovered, none when
    // disabled.
    if (isEnabled() && (isDown() || underMouse())) {
        p.setBrush(withAlpha(Qt::white, isDown() ? 46 : 20));
        p.drawEllipse(circle);
    }
    p.setPen(glyph);
    p.setFont(AppTheme::face(FontFace::icons, glyphPixelSize()));
    p.drawText(circle, Qt::AlignCenter, _icon);
    if (hasFocus()) {
        p.setPen(QPen(theme.focusRing, kFocusRing));
        p.setBrush(Qt::NoBrush);
        const double inset = kFocusRing / 2.0;
        p.drawEllipse(circle.adjusted(inset, inset, -inset, -inset));
    }
}

// --- LabelButton, StartButton ---

LabelButton::LabelButton(const QString& text, Action onPressed, QWidget* parent)
    : QPushButton(parent), _onPressed(std::move(onPressed)) {
    setCursor(Qt::PointingHandCursor);
    setLabel(text);
    connectAction(this, &_onPressed);
}

void LabelButton::setLabel(const QString& text) {
    // _label keeps the text as given; only the displayed text is escaped.
    _label = text;
    setText(mnemonicFree(text));
}

StartButton::StartButton(const QString& text, Action onPressed, int height, int width, QWidget* parent)
    : LabelButton(text, std::move(onPressed), parent) {
    setObjectName(QStringLiteral("startButton"));
    // The constructor takes height before width, and setFixedSize takes width first.
    setFixedSize(width, height);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(withAlpha(AppTheme::current().scheme.shadow, 60));
    shadow->setOffset(0, 1);
    shadow->setBlurRadius(4);
    setGraphicsEffect(shadow);
}

// --- SimpleButton ---

SimpleButton::SimpleButton(const QString& text, Action onPressed, QWidget* parent)
    : LabelButton(text, std::move(onPressed), parent) {
    setObjectName(QStringLiteral("simpleButton"));
    // Matches the QPushButton[buttonStyle="text"] rules of AppTheme::styleSheet().
    setProperty("buttonStyle", QStringLiteral("text"));
    setMinimumSize(120, 48);
}

// --- ActionCard ---

ActionCard::ActionCard(const QString& icon, const QString& label, Action onTap, QWidget* parent)
    : QWidget(parent), _icon(icon), _label(new QLabel(this)), _onTap(std::move(onTap)),
      _animation(new QVariantAnimation(this)), _splash(new QVariantAnimation(this)),
      _shadow(new QGraphicsDropShadowEffect(this)) {
    // The accessibility factory is installed once per process, when the first card is built.
    static const bool accessible = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)accessible;
    setObjectName(QStringLiteral("actionCard"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);

    _label->setObjectName(QStringLiteral("actionCardLabel"));
    _label->setTextFormat(Qt::PlainText);
    _label->setWordWrap(true);
    _label->setFont(AppTheme::face(FontFace::medium, kLabelSize));
    QPalette pal = _label->palette();
    pal.setColor(QPalette::WindowText, AppTheme::current().scheme.onSurface);
    _label->setPalette(pal);
    _label->setText(label);
    // Lets presses on the text reach the card's own mouse handlers.
    _label->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    row->setSpacing(0);
    // The label may wrap (the layout then gives the card's height for its width), but the row is
    // never lower than the icon tile.
    row->addStrut(kTileSize);
    // Reserves room for the icon tile, which paintEvent draws and which is not a widget.
    row->addSpacing(kTileSize + kGap);
    row->addWidget(_label, 1);

    _animation->setDuration(kAnimationMs);
    _animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { applyLevel(v.toDouble()); });

    _splash->setDuration(300);
    _splash->setEasingCurve(QEasingCurve::OutCubic);
    _splash->setStartValue(0.0);
    _splash->setEndValue(1.0);
    connect(_splash, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        // The splash grows to the card's diagonal, so from any press point it covers the whole
        // card when it ends.
        _splashRadius = v.toDouble() * std::hypot(width(), height());
        update();
    });

    setGraphicsEffect(_shadow);
    // Sets the resting shadow before the first paint.
    applyLevel(0);
}

ActionCard::ActionCard(Icon icon, const QString& label, Action onTap, QWidget* parent)
    : ActionCard(AppTheme::iconText(icon), label, std::move(onTap), parent) {}

QString ActionCard::label() const { return _label->text(); }

void ActionCard::setLabel(const QString& label) {
    _label->setText(label);
    // New text may wrap to another number of lines, so the layout must ask for the height again.
    updateGeometry();
}

void ActionCard::setIcon(const QString& icon) {
    _icon = icon;
    update();
}

QSize ActionCard::sizeHint() const {
    const int inner = std::max(kTileSize, _label->sizeHint().height());
    return {kTileSize + kGap + _label->sizeHint().width() + 2 * kCardPadding, inner + 2 * kCardPadding};
}

QSize ActionCard::minimumSizeHint() const {
    return {kTileSize + kGap + 2 * kCardPadding, kTileSize + 2 * kCardPadding};
}

QColor ActionCard::backgroundAt(double level) const {
    const ColorScheme& s = AppTheme::current().scheme;
    // The scheme has no surface-container role; the surface takes its place.
    const QColor base = s.surface;
    // Level 0 is the plain surface. Level 1 is the surface with primary at alpha 30 laid over it,
    // which stays opaque.
    return mix(base, over(withAlpha(s.primary, 30), base), level);
}

QColor ActionCard::borderAt(double level) const {
    const QColor primary = AppTheme::current().scheme.primary;
    // The border's alpha follows the level from 20 to 90; at level 0.5 it is 55.
    return mix(withAlpha(primary, 20), withAlpha(primary, 90), level);
}

void ActionCard::applyLevel(double level) {
    _level = level;
    const ColorScheme& s = AppTheme::current().scheme;
    // Black stands in when the scheme's shadow role is not a valid colour.
    const QColor shadow = s.shadow.isValid() ? s.shadow : QColor(Qt::black);
    _shadow->setColor(mix(withAlpha(shadow, 15), withAlpha(s.primary, 35), level));
    // Level 0 gives an offset of 4 and a blur of 12; level 1 gives 6 and 18.
    _shadow->setOffset(0, 4 + 2 * level);
    _shadow->setBlurRadius(12 + 6 * level);
    update();
}

void ActionCard::stateChanged() {
    ++_stateChanges;
    const double target = isActive() ? 1.0 : 0.0;
    // Stopping first keeps _level at the animation's current value, so a reversal midway starts
    // from there instead of jumping. When _level is already at the target, no animation starts.
    _animation->stop();
    if (_level == target) return;
    _animation->setStartValue(_level);
    _animation->setEndValue(target);
    _animation->start();
}

void ActionCard::setHovered(bool hovered) {
    if (_hovered == hovered) return;
    _hovered = hovered;
    stateChanged();
}

void ActionCard::setPressed(bool pressed) {
    if (_pressed == pressed) return;
    _pressed = pressed;
    // Releasing drops the splash, so the next press starts it from radius 0.
    if (!pressed) {
        _splash->stop();
        _splashRadius = 0;
    }
    stateChanged();
}

void ActionCard::activate() {
    // The entry point for the accessible press action, which does nothing on a disabled card.
    if (isEnabled()) tap();
}

void ActionCard::tap() {
    emit tapped();
    if (_onTap) _onTap();
}

void ActionCard::paintEvent(QPaintEvent*) {
    const ColorScheme& s = AppTheme::current().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1 px border falls on pixel centres.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(card, kCardRadius, kCardRadius);
    p.fillPath(outline, backgroundAt(_level));
    if (_pressed) {
        p.save();
        // Clipping to the rounded outline keeps the splash circle from spilling past the corners.
        p.setClipPath(outline);
        p.fillPath(outline, withAlpha(s.primary, 35));
        if (_splashRadius > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(s.primary, 20));
            p.drawEllipse(_splashCentre, _splashRadius, _splashRadius);
        }
        p.restore();
    }
    p.setPen(QPen(borderAt(_level), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);

    // Vertically centred at the left padding, on the space the layout reserved.
    const QRectF tile(kCardPadding, (height() - kTileSize) / 2.0, kTileSize, kTileSize);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(s.primary, 25));
    p.drawRoundedRect(tile, kTileRadius, kTileRadius);
    p.setPen(s.primary);
    p.setFont(AppTheme::face(FontFace::icons, kTileIcon));
    p.drawText(tile, Qt::AlignCenter, _icon);
    if (hasFocus()) {
        p.setPen(QPen(AppTheme::current().focusRing, kFocusRing));
        p.setBrush(Qt::NoBrush);
        // An inset of 1, half the ring's pen, keeps the 2 px ring inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kCardRadius, kCardRadius);
    }
}

void ActionCard::enterEvent(QEnterEvent* event) {
    setHovered(true);
    QWidget::enterEvent(event);
}

void ActionCard::leaveEvent(QEvent* event) {
    setHovered(false);
    QWidget::leaveEvent(event);
}

void ActionCard::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The splash grows from the press point.
    _splashCentre = event->position();
    _splashRadius = 0;
    setPressed(true);
    _splash->start();
    event->accept();
}

void ActionCard::mouseReleaseEvent(QMouseEvent* event) {
    // A release with no press on this card before it is passed on, not treated as a tap.
    if (event->button() != Qt::LeftButton || !_pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Releasing outside the card cancels the tap; releasing inside it taps.
    const bool inside = rect().contains(event->position().toPoint());
    setPressed(false);
    event->accept();
    if (inside) tap();
}

void ActionCard::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Select:
        // Auto-repeats are accepted without tapping again, so holding the key taps once.
        if (!event->isAutoRepeat()) tap();
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ActionCard::changeEvent(QEvent* event) {
    // Clears the press and hover flags when the card is disabled, so it does not stay raised or
    // pressed without further mouse events.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        setPressed(false);
        setHovered(false);
    }
    QWidget::changeEvent(event);
}

}  // namespace morvel
