#pragma once

#include <QPixmap>

// The program's 32 x 32 icon: a battery with a charge arrow, in the 16 standard colours.
QPixmap programIcon();
