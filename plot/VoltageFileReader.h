#pragma once

#include "VoltageRecords.h"

#include <QString>

#include <functional>
#include <string_view>

class QFile;

// An open file from its start, chunk by chunk, in bounded memory. Returns the reason when
// the file could not be read, or an empty text.
QString readFileChunks(QFile& file, const std::function<void(std::string_view)>& onChunk);

// One pass over an open voltage file, line by line: every line of at most the splitter's
// length, whatever it holds.
template <class F> QString readVoltageLines(QFile& file, F&& onLine)
{
    plot::LineSplitter lines;
    const QString error =
        readFileChunks(file, [&](std::string_view chunk) { lines.feed(chunk, onLine); });
    if (error.isEmpty())
        lines.finish(onLine);
    return error;
}

// The same pass, record by record: onPoint(point, line) for each data record, the line
// for what else the caller reads of it.
template <class F> QString readVoltagePoints(QFile& file, F&& onPoint)
{
    return readVoltageLines(file, [&](std::string_view line) {
        if (const auto p = plot::parsePoint(line))
            onPoint(*p, line);
    });
}
