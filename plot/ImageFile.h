#pragma once

#include <QString>

#include <functional>

class QIODevice;

// An image named `path` is a PDF when the name ends in ".pdf", in any case; else a PNG.
bool isPdfName(const QString& path);

// Writes `path` whole or not at all: `write` fills a new file in the same folder, which is
// renamed over `path` only once all of it is written. On any failure (no room, no
// permission, no such folder) `path` is as it was and the reason is returned; else empty.
// `write` returns the reason it failed, or an empty text.
QString replaceFile(const QString& path, const std::function<QString(QIODevice&)>& write);
