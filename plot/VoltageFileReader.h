#pragma once

#include "VoltageRecords.h"

#include <QString>

#include <functional>

class QFile;

// One pass over an open voltage file from its start, record by record, in bounded memory.
// Returns the reason when the file could not be read, or an empty text.
QString readVoltageRecords(QFile& file, const std::function<void(const plot::Record&)>& onRecord);
