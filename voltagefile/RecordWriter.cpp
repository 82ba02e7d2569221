/*
 * Rounds a duration to whole seconds and, separately, joins a seconds count with two ready-made
 * texts into one record line.
 */
#include "RecordWriter.h"

#include "RecordLayout.h"

#include <cstdio>

namespace voltagefile {

std::string voltageRecord(long long elapsedSeconds, std::string_view voltageText,
                          std::string_view currentText)
{
    char elapsed[32];
    // The precision sets a minimum digit count, so longer values stay whole; at 6, 42 gives 000042
    // and -42 gives -000042.
    std::snprintf(elapsed, sizeof elapsed, "%.*lld", static_cast<int>(kRecord.elapsedWidth),
                  elapsedSeconds);
    std::string record(elapsed);
    record.push_back(kRecord.separator);
    record.append(voltageText);
    record.push_back(kRecord.separator);
    record.append(currentText);
    record.append(kRecordEnd);
    return record;
}

long long elapsedSeconds(long long milliseconds)
{
    // Integer arithmetic: a half second is exact here, whatever the magnitude.
    const bool negative = milliseconds < 0;
    // Negating as unsigned keeps the lowest long long defined, where a signed negation would
    // overflow.
    const unsigned long long ms = negative ? 0ULL - static_cast<unsigned long long>(milliseconds)
                                           : static_cast<unsigned long long>(milliseconds);
    unsigned long long seconds = ms / 1000;
    const unsigned long long rest = ms % 1000;
    // 2500 stays at 2 because 2 is even; 3500 goes from 3 to 4.
    if (rest > 500 || (rest == 500 && seconds % 2 == 1))
        ++seconds;
    const auto magnitude = static_cast<long long>(seconds);
    return negative ? -magnitude : magnitude;
}

} // namespace voltagefile
