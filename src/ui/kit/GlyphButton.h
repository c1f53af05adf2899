#pragma once
// A flat icon button: one glyph of the bundled icon font in a colour, with a round highlight
// while it is hovered, pressed or focused. Used where a screen offers a small action by an icon
// alone (toolbars, rows with copy and show buttons); its tooltip is also its accessible name.

#include <QAbstractButton>
#include <QColor>

#include <functional>

namespace morvel {

class GlyphButton : public QAbstractButton {
    Q_OBJECT
public:
    // glyph: a code point of the icon font; iconSize: the glyph's pixel size; minSide: the
    // smallest side of the button (the glyph plus a small margin when larger).
    GlyphButton(char32_t glyph, int iconSize, QColor color, int minSide = 0, QWidget* parent = nullptr);

    char32_t glyph() const { return _glyph; }
    void setGlyph(char32_t glyph);
    QColor color() const { return _color; }
    void setColor(const QColor& color);
    // Sets the tooltip and the accessible name together.
    void setToolTipText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    char32_t _glyph;
    int _iconSize;
    int _minSide;
    QColor _color;
};

}  // namespace morvel
