/*
 * Measures grabbed pixels: how many lie near a colour, the box they or the ink cover, the colours
 * ranked by count, and contrast from relative luminance. A pixel is near a colour when the sum of
 * its red, green and blue differences is strictly below the tolerance. Every function but
 * pixelsNear clips the area to the image first.
 */
#include "Pixels.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace morvel::testbed {

namespace {

// (100,100,100) against (120,110,100) differs by 20+10+0 = 30, which is near under the default 40;
// a sum of exactly 40 is not.
bool near(const QColor& c, const QColor& colour, int tolerance) {
    return std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
               std::abs(c.blue() - colour.blue()) <
           tolerance;
}

template <typename Keep>
QRect extentOf(const QImage& image, const QRect& area, Keep keep) {
    // A null box is the identity of |=, so the box grows one pixel at a time and stays empty when
    // no pixel is kept.
    QRect box;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (keep(image.pixelColor(x, y))) box |= QRect(x, y, 1, 1);
    return box;
}

}  // namespace

int pixelsNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            if (near(image.pixelColor(x, y), colour, tolerance)) ++n;
        }
    return n;
}

QRect paintedExtent(const QImage& image, const QRect& area, const QColor& colour, int tolerance) {
    return extentOf(image, area, [&](const QColor& c) { return near(c, colour, tolerance); });
}

QRect inkExtent(const QImage& image, const QRect& area, const QColor& background, int tolerance) {
    return extentOf(image, area, [&](const QColor& c) { return !near(c, background, tolerance); });
}

QList<ColourCount> coloursByFrequency(const QImage& image, const QRect& area) {
    QHash<QRgb, int> counts;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) ++counts[image.pixelColor(x, y).rgb()];
    QList<ColourCount> out;
    for (auto it = counts.begin(); it != counts.end(); ++it) out.append({QColor::fromRgb(it.key()), it.value()});
    // Equal counts are ordered by RGB value, so the result never depends on the hash's order.
    std::sort(out.begin(), out.end(), [](const ColourCount& a, const ColourCount& b) {
        return a.count != b.count ? a.count > b.count : a.colour.rgb() < b.colour.rgb();
    });
    return out;
}

namespace {

double luminance(const QColor& c) {
    // Each channel is linearised by the sRGB curve before weighting. White has luminance 1 and
    // black 0, so their ratio is 1.05 / 0.05 = 21.
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor mostContrasting(const QImage& image, const QRect& area, const QColor& against) {
    QColor best = against;
    // Starting at ratio 1, the lowest there is, an empty area or one holding only the given colour
    // returns that colour.
    double highest = 1.0;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const double r = contrastRatio(c, against);
            if (r > highest) {
                highest = r;
                best = c;
            }
        }
    return best;
}

}  // namespace morvel::testbed
