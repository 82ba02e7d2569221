#pragma once

#include <QString>

class QImage;

// Writes the image as an opaque 8-bit RGB PNG. A report renders one per run, so it is made
// quickly (no row filters, the fastest deflate) rather than as small as it could be. Returns
// the reason it could not be written, or an empty text. The image is written whole to a new
// file and renamed over `path`: on failure `path` is as it was and nothing is left behind.
QString writePng(const QImage& image, const QString& path);
