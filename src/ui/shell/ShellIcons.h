#pragma once
// A label showing one glyph of the bundled icon font, for the shell's screens.

#include "kit/Glyphs.h"

#include <QColor>
#include <QLabel>

namespace morvel::glyph {

// A label that shows one glyph of the icon font at a pixel size in a colour.
QLabel* iconLabel(char16_t code, int size, const QColor& color, QWidget* parent = nullptr);

}  // namespace morvel::glyph
