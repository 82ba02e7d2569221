/*
 * Joins the folder, prefix and a start-time stamp into one path, without touching the disk.
 */
#include "VoltageFileName.h"

#include <cstdio>

namespace voltagefile {

std::string voltageFileName(std::string_view folder, std::string_view prefix,
                            const LocalDateTime& started)
{
    char stamp[64];
    // Zero padding keeps the fields aligned: 5 March 2024, 9:07:03 gives 05-03-2024_090703.txt.
    std::snprintf(stamp, sizeof stamp, "%02d-%02d-%04d_%02d%02d%02d.txt", started.day,
                  started.month, started.year, started.hour, started.minute, started.second);
    std::string name(folder);
    name.append(prefix);
    name.append(stamp);
    return name;
}

} // namespace voltagefile
