#pragma once

#include <string>
#include <string_view>

namespace voltagefile {

// One record: elapsed seconds in at least 6 zero-padded digits, ",", the voltage text,
// ",", the current text, CR LF (RecordLayout). The texts are written exactly as shown.
std::string voltageRecord(long long elapsedSeconds, std::string_view voltageText,
                          std::string_view currentText);

// Whole seconds of a duration in milliseconds, an exact half going to the even second.
// The caller measures between UTC instants, so a clock change for daylight saving does
// not make the time axis jump.
long long elapsedSeconds(long long milliseconds);

} // namespace voltagefile
