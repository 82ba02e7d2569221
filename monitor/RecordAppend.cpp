/*
 * Forwards the record to fileops::appendWhole and hands back its answer.
 */
#include "RecordAppend.h"

#include "FileOps.h"

namespace monitor {

std::optional<std::string> appendRecord(const std::string& path, const std::string& record)
{
    return fileops::appendWhole(path, record);
}

} // namespace monitor
