#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

// An .ico file whose images are stored as PNG, as Windows reads them: a header, one
// directory entry per image, then the images. Each image must be square, 1 to 256 pixels;
// otherwise, or when an image cannot be encoded, the result is empty.
QByteArray icoFromImages(const QList<QImage>& images);
