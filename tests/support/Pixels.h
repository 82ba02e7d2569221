#pragma once

#include <QColor>
#include <QImage>

#include <cstdlib>

namespace simtest {

// How many pixels are within `tolerance` of `colour` in each channel. Text and lines are
// smoothed at their edges: a tolerance counts their cores, 0 only the exact colour.
inline int pixelsNear(const QImage& image, const QColor& colour, int tolerance = 0)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            n += std::abs(p.red() - colour.red()) <= tolerance &&
                 std::abs(p.green() - colour.green()) <= tolerance &&
                 std::abs(p.blue() - colour.blue()) <= tolerance;
        }
    return n;
}

} // namespace simtest
