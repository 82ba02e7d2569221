/*
 * Paints the icon shape over shape on a transparent pixmap, so the order of the drawing calls
 * decides what covers what.
 */
#include "AppIcon.h"

#include <QPainter>
#include <QPolygon>

QPixmap programIcon()
{
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    // Body and terminal of the cell.
    p.setPen(QPen(QColor(0, 0, 128), 2));
    p.setBrush(QColor(192, 192, 192));
    p.drawRect(3, 8, 24, 18);
    p.setBrush(QColor(0, 0, 128));
    p.drawRect(27, 13, 3, 8);
    // Charge level.
    p.setPen(Qt::NoPen);
    // With no pen the fill is exactly 12 x 15 pixels, x 5 to 16; an outline would widen it.
    p.setBrush(QColor(0, 128, 0));
    p.drawRect(5, 10, 12, 15);
    // Cycling arrow: discharge and charge.
    p.setBrush(QColor(255, 255, 0));
    p.setPen(QPen(QColor(128, 0, 0), 1));
    const QPolygon bolt({QPoint(17, 9), QPoint(11, 18), QPoint(15, 18), QPoint(13, 25),
                         QPoint(21, 15), QPoint(17, 15), QPoint(19, 9)});
    p.drawPolygon(bolt);
    return pm;
}
