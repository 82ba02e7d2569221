#pragma once

#include <string>

// The log window's texts, written out here rather than taken from the code, so the tests
// check the code against the cycler's documented wording.
namespace expectedtexts {

inline const char* const kEventTexts[] = {
    " - DISCHARGING Battery #1 started.",
    " - CHARGING Battery #1 started.",
    " - DISCHARGING Battery #2 started.",
    " - CHARGING Battery #2 started.",
    " - IDLE period started.",
    " - OFF period started.",
    " - End of Cycle reached.",
};
inline const char* const kAlarmTexts[] = {
    "ALM: Battery #1, Unable to generate the specified discharge current.",
    "ALM: Battery #1, Maximum allowed discharge duration reached.",
    "ALM: Battery #1, Unable to generate the specified charge current or voltage.",
    "ALM: Battery #1, Insufficient battery voltage during idle stage.",
    "ALM: Battery #2, Unable to generate the specified discharge current.",
    "ALM: Battery #2, Maximum allowed discharge duration reached.",
    "ALM: Battery #2, Unable to generate the specified charge current or voltage.",
    "ALM: Battery #2, Insufficient battery voltage during idle stage.",
};
inline const std::string kErrorLine = "ERR: - Error Communicating with the Cycler.";
inline const std::string kEraseLine = "LOG: - Log clear command requested.";
inline const std::string kSeparator(87, '-');

} // namespace expectedtexts
