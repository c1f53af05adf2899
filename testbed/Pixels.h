#pragma once
// Counting what a grab painted, for the tests of appearance.

#include <QColor>
#include <QImage>
#include <QRect>

namespace morvel::testbed {

// How many pixels of the area lie near the colour: their red, green and blue differences to it
// add up to less than the tolerance.
int pixelsNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 40);

}  // namespace morvel::testbed
