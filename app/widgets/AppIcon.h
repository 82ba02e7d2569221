#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>

// The program's icon: a battery with a charge arrow, in the 16 standard colours, drawn on a
// 32 x 32 grid. One set of shapes gives the window's picture, the installed PNG sizes and
// the scalable SVG.
QPixmap programIcon();
QImage programIconImage(int size);
QString programIconSvg();
