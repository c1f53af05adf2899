#pragma once
// Counting what a grab painted, for the tests of appearance.

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>

namespace morvel::testbed {

// How many pixels of the area lie near the colour: their red, green and blue differences to it
// add up to less than the tolerance.
int pixelsNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 40);

// The bounding box of the area's pixels near the colour (empty when there are none).
QRect paintedExtent(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 40);

// The bounding box of the area's pixels that stand apart from its background colour: what was
// drawn on it (empty when nothing was).
QRect inkExtent(const QImage& image, const QRect& area, const QColor& background, int tolerance = 40);

// The colours of the area, the most frequent first, with how many pixels have each.
struct ColourCount {
    QColor colour;
    int count = 0;
};
QList<ColourCount> coloursByFrequency(const QImage& image, const QRect& area);

// The contrast ratio of two opaque colours as the accessibility guidelines define it: 1 (the
// same luminance) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

// Of the area's pixels, the one whose contrast against the colour is the highest (the core of a
// glyph drawn on that colour, say).
QColor mostContrasting(const QImage& image, const QRect& area, const QColor& against);

}  // namespace morvel::testbed
