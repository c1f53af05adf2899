/*
 * Draws a flat button that shows one icon-font glyph. The constructor fixes its size policy,
 * cursor and tab focus. The setters store the new value and repaint. sizeHint gives a square side.
 * paintEvent draws a round highlight and then the glyph, both centred in the largest square that
 * fits.
 */
#include "GlyphButton.h"

#include "AppTheme.h"

#include <QPainter>

#include <algorithm>

namespace morvel {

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
    // The side is the glyph plus 8, or minSide when that is larger. For example, iconSize 24 with
    // minSide 40 gives 40x40; with minSide 0 it gives 32x32.
    const int side = std::max(_minSide, _iconSize + 8);
    return {side, side};
}

void GlyphButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    // The circle is a square of the shorter side, centred in the button, so a button stretched out
    // of square still gets a round highlight.
    const QRectF circle(QRectF(rect()).center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    QColor glyphColour = _color;
    if (!isEnabled()) glyphColour.setAlpha(97);
    // A pressed button gets the stronger tint (alpha 46) and a hovered or focused one the lighter
    // tint (24). A disabled button gets no disc, and its glyph is dimmed to alpha 97 instead.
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
