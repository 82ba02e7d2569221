#pragma once

#include <optional>
#include <string>

namespace monitor {

// Appends one record to the voltage file at `path`, creating the file when it does not
// exist. The record is written whole or not at all: a short write (a full disk) is cut off
// again, so the file never holds half a line. Returns the reason when it failed.
std::optional<std::string> appendRecord(const std::string& path, const std::string& record);

} // namespace monitor
