/*
 * Builds a plain-text label holding one glyph, marked decorative through the kDecorative property.
 */
#include "GlyphLabel.h"

#include "Decorative.h"

#include <QVariant>

namespace morvel {

GlyphLabel::GlyphLabel(const QString& glyph, QWidget* parent) : QLabel(parent) {
    installDecorativeAccessibility();
    setProperty(kDecorative, true);
    setTextFormat(Qt::PlainText);
    setText(glyph);
}

}  // namespace morvel
