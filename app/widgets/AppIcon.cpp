/*
 * Draws the program's icon from one list of shapes, painted into an image or written out as SVG
 * text. Both walk the list in order on a 32 by 32 grid, so a changed shape or colour reaches both.
 */
#include "AppIcon.h"

#include <QPainter>
#include <QPolygon>

#include <vector>

namespace {

struct Shape {
    std::vector<QPoint> points; // two corners of a rectangle, or a polygon's corners
    QColor fill;
    QColor line; // no line when invalid
    int lineWidth = 0;
    // Two points are read as top-left and bottom-right; a polygon needs at least three.
    bool rect() const { return points.size() == 2; }
};

const std::vector<Shape>& shapes()
{
    // Later entries cover earlier ones, so the arrow stays last to lie over the charge level and
    // the cell.
    static const std::vector<Shape> s = {
        // Body and terminal of the cell.
        {{{3, 8}, {27, 26}}, QColor(192, 192, 192), QColor(0, 0, 128), 2},
        {{{27, 13}, {30, 21}}, QColor(0, 0, 128), QColor(0, 0, 128), 2},
        // Charge level.
        {{{5, 10}, {17, 25}}, QColor(0, 128, 0), QColor(), 0},
        // Cycling arrow: discharge and charge.
        {{{17, 9}, {11, 18}, {15, 18}, {13, 25}, {21, 15}, {17, 15}, {19, 9}},
         QColor(255, 255, 0),
         QColor(128, 0, 0),
         1},
    };
    return s;
}

} // namespace

QImage programIconImage(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // The 32-pixel picture is pixel art; larger ones are smoothed.
    p.setRenderHint(QPainter::Antialiasing, size > 32);
    p.scale(size / 32.0, size / 32.0);
    for (const Shape& s : shapes()) {
        // Without NoPen the painter's default black pen would outline the charge level.
        p.setPen(s.line.isValid() ? QPen(s.line, s.lineWidth) : QPen(Qt::NoPen));
        p.setBrush(s.fill);
        // QRect counts both corners in, so (3,8) to (27,26) is 25 by 19; taking one off each gives
        // 24 by 18, as in the SVG.
        if (s.rect())
            p.drawRect(QRect(s.points[0], s.points[1]).adjusted(0, 0, -1, -1));
        else
            p.drawPolygon(QPolygon(QList<QPoint>(s.points.begin(), s.points.end())));
    }
    return image;
}

QPixmap programIcon()
{
    return QPixmap::fromImage(programIconImage(32));
}

QString programIconSvg()
{
    QString svg =
        QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" "
                       "viewBox=\"0 0 32 32\">\n");
    for (const Shape& s : shapes()) {
        // With no stroke attribute SVG draws no outline, which matches NoPen in the painted image.
        const QString paint =
            QStringLiteral("fill=\"%1\"").arg(s.fill.name()) +
            (s.line.isValid() ? QStringLiteral(" stroke=\"%1\" stroke-width=\"%2\"")
                                    .arg(s.line.name())
                                    .arg(s.lineWidth)
                              : QString());
        if (s.rect()) {
            const QPoint a = s.points[0], b = s.points[1];
            svg += QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" %5/>\n")
                       .arg(a.x())
                       .arg(a.y())
                       .arg(b.x() - a.x())
                       .arg(b.y() - a.y())
                       .arg(paint);
        } else {
            QStringList corners;
            for (const QPoint& c : s.points)
                corners << QStringLiteral("%1,%2").arg(c.x()).arg(c.y());
            svg += QStringLiteral("  <polygon points=\"%1\" %2/>\n").arg(corners.join(' '), paint);
        }
    }
    return svg + QStringLiteral("</svg>\n");
}
