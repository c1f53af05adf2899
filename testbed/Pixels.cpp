#include "Pixels.h"

#include <cstdlib>

namespace morvel::testbed {

int pixelsNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                tolerance)
                ++n;
        }
    return n;
}

}  // namespace morvel::testbed
