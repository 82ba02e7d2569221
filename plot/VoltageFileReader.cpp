/*
 * Passes an open file's bytes to a callback in blocks of at most 64 KiB, which the header's
 * templates cut into lines and records.
 */
#include "VoltageFileReader.h"

#include <QDir>
#include <QFile>

#include <array>

QString readFileChunks(QFile& file, const std::function<void(std::string_view)>& onChunk,
                       const KeepReading& keepReading)
{
    if (!file.seek(0))
        return QStringLiteral("Cannot read ") + QDir::toNativeSeparators(file.fileName()) +
               QStringLiteral(": ") + file.errorString();
    std::array<char, 64 * 1024> buffer{};
    for (qint64 done = 0;;) {
        // A stop returns the empty text too, so readVoltageLines still finishes the line cut short
        // here.
        if (keepReading && !keepReading(done))
            return {};
        const qint64 got = file.read(buffer.data(), static_cast<qint64>(buffer.size()));
        if (got < 0)
            return QStringLiteral("Cannot read ") + QDir::toNativeSeparators(file.fileName()) +
                   QStringLiteral(": ") + file.errorString();
        if (got == 0)
            return {};
        // The view is good only during the call: the next read overwrites the buffer.
        onChunk(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        done += got;
    }
}
