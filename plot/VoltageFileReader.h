#pragma once

#include "VoltageRecords.h"

#include <QString>

#include <functional>
#include <string_view>

class QFile;

// One pass over an open voltage file from its start, record by record, in bounded memory.
// Returns the reason when the file could not be read, or an empty text.
QString readVoltageRecords(QFile& file, const std::function<void(const plot::Record&)>& onRecord);

// The same pass, line by line: every line of at most the splitter's length, whatever it holds.
QString readVoltageLines(QFile& file, const std::function<void(std::string_view)>& onLine);
