/*
 * Builds the status screen's pieces from the current theme. toneColour maps a Tone to a colour,
 * and StatusBadge paints a pill sized from its text in that colour. InfoRow sets a label against a
 * right-aligned value, which a trailing control can replace, with action buttons after it.
 * StatusCard stacks a title row, a divider and its InfoRows. The text setters compare against what
 * is shown first, so a refresh with unchanged values triggers no relayout.
 */
#include "StatusWidgets.h"

#include "kit/AppTheme.h"
#include "kit/GlyphButton.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace morvel::status {

namespace {

// Built on each call; sizeHint and paintEvent both use it, so the measured size matches the
// painted text.
QFont badgeFont() {
    QFont f = AppTheme::face(FontFace::regular, 12);
    f.setBold(true);
    return f;
}

// Padding in pixels around the badge text, horizontal then vertical.
constexpr int kBadgePadX = 10, kBadgePadY = 4;

// Both text roles get the colour, so it holds whichever role the widget paints its text with.
void setTextColour(QWidget* label, const QColor& colour) {
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    label->setPalette(p);
}

}  // namespace

// The theme is read on each call, so a badge set after a theme change takes that theme's colour.
QColor toneColour(Tone tone) {
    const AppTheme& theme = AppTheme::current();
    const AppStatusColors colours = AppStatusColors::of(&theme);
    switch (tone) {
    case Tone::success:
        return colours.success;
    case Tone::warning:
        return colours.warning;
    case Tone::error:
        return colours.error;
    case Tone::info:
        return colours.info;
    case Tone::outline:
        return theme.scheme.outline;
    }
    // Reached only for a Tone value outside the listed cases, which falls back to the error
    // colour.
    return colours.error;
}

// ---- StatusBadge ----

StatusBadge::StatusBadge(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }

void StatusBadge::setBadge(const Badge& badge) {
    const QColor colour = toneColour(badge.tone);
    // The resolved colour is compared, not the tone, so a new tone that maps to the same colour
    // also changes nothing.
    if (badge.text == _text && colour == _colour) return;
    _text = badge.text;
    _colour = colour;
    setAccessibleName(_text);
    // The size hint depends on the text and the size policy is Fixed, so without updateGeometry
    // the layout would keep the old width.
    updateGeometry();
    update();
}

QSize StatusBadge::sizeHint() const {
    const QFontMetrics m(badgeFont());
    // Example: text 40 px wide in a font 16 px high gives 40 + 20 + 2 = 62 by 16 + 8 = 24; the
    // extra 2 leaves room for the 1 px border on each side.
    return {m.horizontalAdvance(_text) + 2 * kBadgePadX + 2, m.height() + 2 * kBadgePadY};
}

void StatusBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px antialiased border on whole pixels, and a radius of half
    // the height makes both ends fully round.
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = pill.height() / 2;
    QColor fill = _colour;
    // An alpha of 28 out of 255 turns the fill into a faint wash of the border colour.
    fill.setAlpha(28);
    p.setPen(QPen(_colour, 1));
    p.setBrush(fill);
    p.drawRoundedRect(pill, radius, radius);
    p.setFont(badgeFont());
    p.setPen(_colour);
    p.drawText(rect(), Qt::AlignCenter, _text);
}

// ---- InfoRow ----

InfoRow::InfoRow(const QString& name, QWidget* parent) : QWidget(parent) {
    // The parts' object names come from name: "imei" gives imeiRow, imeiLabel and imeiValue.
    setObjectName(name + QStringLiteral("Row"));
    const AppTheme& theme = AppTheme::current();
    _label = new QLabel(this);
    _label->setObjectName(name + QStringLiteral("Label"));
    // Plain text makes any text set later show literally instead of being parsed as rich text.
    _label->setTextFormat(Qt::PlainText);
    _label->setWordWrap(true);
    _label->setFont(AppTheme::face(FontFace::medium, 13));
    // Colours by palette rather than a style sheet of each label: a style sheet set on each of the
    // screen's labels is parsed and polished label by label, most of the cost of building the screen.
    setTextColour(_label, theme.scheme.onSurfaceVariant);
    _value = new QLabel(this);
    _value->setObjectName(name + QStringLiteral("Value"));
    _value->setTextFormat(Qt::PlainText);
    _value->setWordWrap(true);
    _value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The value can be selected with the mouse, so it can be copied by hand.
    _value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    _value->setFont(AppTheme::face(FontFace::medium, 14));
    setTextColour(_value, theme.scheme.onSurface);

    auto* valueArea = new QWidget(this);
    _valueBox = new QHBoxLayout(valueArea);
    _valueBox->setContentsMargins(0, 0, 0, 0);
    _valueBox->setSpacing(4);
    // The spacer takes the room of a hidden value, so that a trailing control stands at the right.
    _valueBox->addStretch(0);
    _valueBox->addWidget(_value, 1);

    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 6, 0, 6);
    line->setSpacing(8);
    // Stretch factors 3 and 5 give the label three eighths of the row and the value area five
    // eighths.
    line->addWidget(_label, 3);
    line->addWidget(valueArea, 5);
}

void InfoRow::setLabel(const QString& text) {
    if (_label->text() != text) _label->setText(text);
}

void InfoRow::setValue(const QString& text) {
    if (_value->text() != text) _value->setText(text);
    // The value is always shown and any trailing control hidden, so this also undoes
    // showTrailing(true).
    _value->show();
    if (_trailing) _trailing->hide();
}

void InfoRow::setTrailing(QWidget* control) {
    _trailing = control;
    // Reparented into the value area so it lays out beside the value; the row then owns it through
    // Qt parenting.
    control->setParent(_value->parentWidget());
    // In the value box the stretch is at index 0 and the value at 1, so index 2 puts the control
    // right after the value, ahead of any action buttons already added.
    _valueBox->insertWidget(2, control, 0, Qt::AlignVCenter);
    // Starts hidden until showTrailing(true) is called.
    control->hide();
}

void InfoRow::showTrailing(bool shown) {
    // Without a trailing control the call does nothing and the value keeps its visibility.
    if (!_trailing) return;
    _trailing->setVisible(shown);
    _value->setVisible(!shown);
}

GlyphButton* InfoRow::addAction(const QString& objectName, char32_t glyph, const QColor& colour) {
    auto* button = new GlyphButton(glyph, 20, colour, 32, _value->parentWidget());
    button->setObjectName(objectName);
    // Appended at the end of the value box, so it comes after the value and any trailing control.
    _valueBox->addWidget(button, 0, Qt::AlignVCenter);
    return button;
}

// ---- StatusCard ----

StatusCard::StatusCard(const QString& objectName, char32_t icon, QWidget* parent) : QFrame(parent) {
    setObjectName(objectName);
    const AppTheme& theme = AppTheme::current();
    const ColorScheme& s = theme.scheme;
    // Needed for the style sheet's background and border to be painted on this frame.
    setAttribute(Qt::WA_StyledBackground);
    // The rule selects by object name, so it applies to this frame only and not to the labels and
    // frames inside it.
    setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 12px; }")
                      .arg(objectName, s.surface.name(), s.outlineVariant.name()));
    auto* iconLabel = new QLabel(QString::fromUcs4(&icon, 1), this);
    iconLabel->setObjectName(objectName + QStringLiteral("Icon"));
    iconLabel->setFont(AppTheme::face(FontFace::icons, 22));
    // No border and a transparent background keep the icon label from drawing a box inside the
    // card.
    iconLabel->setStyleSheet(QStringLiteral("color: %1; border: none; background: transparent;").arg(s.primary.name()));
    _title = new QLabel(this);
    _title->setObjectName(objectName + QStringLiteral("Title"));
    _title->setTextFormat(Qt::PlainText);
    QFont titleFont = AppTheme::face(FontFace::regular, 16);
    titleFont.setBold(true);
    _title->setFont(titleFont);
    _title->setStyleSheet(QStringLiteral("color: %1; border: none; background: transparent;").arg(s.onSurface.name()));
    // Created without a parent; the title row is adopted when it is added to the card's column
    // layout.
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(10);
    titleRow->addWidget(iconLabel);
    titleRow->addWidget(_title, 1);
    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(theme.dividerThemeColor.name()));
    _rows = new QVBoxLayout;
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 12);
    column->setSpacing(10);
    column->addLayout(titleRow);
    column->addWidget(divider);
    column->addLayout(_rows);
}

void StatusCard::setTitle(const QString& title) {
    if (_title->text() != title) _title->setText(title);
    // The accessible name follows the title, so a screen reader announces the card by its title.
    setAccessibleName(title);
}

InfoRow* StatusCard::addRow(const QString& name) {
    auto* row = new InfoRow(name, this);
    _rows->addWidget(row);
    return row;
}

int StatusCard::heightAt(int width) const {
    // With word-wrapped labels the height depends on the width, so the layout's height-for-width,
    // margins included, is used when it exists; otherwise the height comes from the size hint.
    if (layout() && layout()->hasHeightForWidth()) return layout()->totalHeightForWidth(width);
    return sizeHint().height();
}

}  // namespace morvel::status
