#pragma once

#include <QByteArray>
#include <QString>

// An image named `path` is a PDF when the name ends in ".pdf", in any case; else a PNG.
bool isPdfName(const QString& path);

// Writes `path` whole or not at all: the bytes go to a new file in the same folder, which is
// renamed over `path` only once all of them are written. On any failure (no room, no
// permission, no such folder) `path` is as it was and the reason is returned; else empty.
QString replaceFile(const QString& path, const QByteArray& bytes);
