#pragma once

#include "LineSplitter.h"
#include "RecordReader.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <string_view>

class QFile;

// Asked before each chunk with the bytes the pass has read so far; false stops the pass
// there, as though the file ended.
using KeepReading = std::function<bool(qint64)>;

// An open file from its start, chunk by chunk, in bounded memory. Returns the reason when
// the file could not be read, or an empty text.
QString readFileChunks(QFile& file, const std::function<void(std::string_view)>& onChunk,
                       const KeepReading& keepReading = {});

// One pass over an open voltage file, line by line: every line of at most the splitter's
// length, whatever it holds.
template <class F>
QString readVoltageLines(QFile& file, F&& onLine, const KeepReading& keepReading = {})
{
    voltagefile::LineSplitter lines;
    const QString error = readFileChunks(
        file, [&](std::string_view chunk) { lines.feed(chunk, onLine); }, keepReading);
    if (error.isEmpty())
        lines.finish(onLine);
    return error;
}

// The same pass, record by record: onPoint(point, line) for each data record, the line
// for what else the caller reads of it.
template <class F>
QString readVoltagePoints(QFile& file, F&& onPoint, const KeepReading& keepReading = {})
{
    return readVoltageLines(
        file,
        [&](std::string_view line) {
            if (const auto p = voltagefile::parsePoint(line))
                onPoint(*p, line);
        },
        keepReading);
}
