#include "GlyphButton.h"

#include "AppTheme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace morvel {

namespace {

bool isPrivateUse(char32_t c) {
    return (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0xFFFFD) || (c >= 0x100000 && c <= 0x10FFFD);
}

QString withoutGlyphs(const QString& text) {
    QString out;
    for (const char32_t c : text.toUcs4())
        if (!isPrivateUse(c)) out += QString::fromUcs4(&c, 1);
    return out.simplified();
}

// A label that shows an icon glyph: a graphic, named only by the name given to it; a text the
// label shows later is read without its glyphs.
class GlyphLabelAccessible : public QAccessibleWidget {
public:
    explicit GlyphLabelAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Graphic) {}

    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name) return QAccessibleWidget::text(t);
        const QString own = widget()->accessibleName();
        return own.isEmpty() ? withoutGlyphs(static_cast<QLabel*>(widget())->text()) : own;
    }
    QAccessible::Role role() const override {
        return text(QAccessible::Name).isEmpty() || isGlyphText(static_cast<QLabel*>(widget())->text())
                   ? QAccessible::Graphic
                   : QAccessible::StaticText;
    }
};

QAccessibleInterface* glyphInterface(const QString& className, QObject* object) {
    if (className != QLatin1String("QLabel")) return nullptr;
    auto* label = qobject_cast<QLabel*>(object);
    if (!label || !isGlyphText(label->text())) return nullptr;
    return new GlyphLabelAccessible(label);
}

}  // namespace

bool isGlyphText(const QString& text) {
    const QList<uint> chars = text.toUcs4();
    return !chars.isEmpty() && std::all_of(chars.cbegin(), chars.cend(), [](uint c) { return isPrivateUse(c); });
}

void installGlyphAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&glyphInterface);
        return true;
    }();
    (void)installed;
}

GlyphButton::GlyphButton(char32_t glyph, int iconSize, QColor color, int minSide, QWidget* parent)
    : QAbstractButton(parent), _glyph(glyph), _iconSize(std::max(1, iconSize)), _minSide(minSide), _color(color) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

void GlyphButton::setGlyph(char32_t glyph) {
    if (glyph == _glyph) return;
    _glyph = glyph;
    update();
}

void GlyphButton::setColor(const QColor& color) {
    _color = color;
    update();
}

void GlyphButton::setToolTipText(const QString& text) {
    setToolTip(text);
    setAccessibleName(text);
}

QSize GlyphButton::sizeHint() const {
    const int side = std::max(_minSide, _iconSize + 8);
    return {side, side};
}

void GlyphButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    const QRectF circle(QRectF(rect()).center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    QColor glyphColour = _color;
    if (!isEnabled()) glyphColour.setAlpha(97);
    if (isEnabled() && (isDown() || underMouse() || hasFocus())) {
        QColor highlight = _color;
        highlight.setAlpha(isDown() ? 46 : 24);
        p.setPen(Qt::NoPen);
        p.setBrush(highlight);
        p.drawEllipse(circle);
    }
    p.setPen(glyphColour);
    p.setFont(AppTheme::face(FontFace::icons, _iconSize));
    p.drawText(circle, Qt::AlignCenter, QString::fromUcs4(&_glyph, 1));
}

}  // namespace morvel
