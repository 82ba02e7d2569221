#pragma once

#include <QString>

class QFile;

// What the plot says of a name it cannot take as a voltage file because it is no regular
// file: missing, a folder, a FIFO, a device.
inline QString fileNotFound()
{
    return QStringLiteral("File Not Found !");
}

// Opens `path` for reading when it names a regular file (links followed), without waiting
// on a FIFO or a device on the way. Returns the descriptor, or -1 with the reason in `why`:
// fileNotFound() for what is missing or not a regular file.
int openRegularFile(const QString& path, QString* why);

// The same into `file`, which then owns the descriptor. Empty, or the reason.
QString openRegularFile(QFile& file, const QString& path);
