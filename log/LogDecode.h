#pragma once

#include "Frames.h"
#include "Protocol.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cyclerlog {

// Positions count from 1, as the cycler documents them.

// Answer to "L": "L", seven 6-character records, one unread byte, LF.
inline constexpr std::size_t kLogResponseLength = cyclerlink::kLogLfPosition;
inline constexpr std::size_t kRecordCount = 7;
inline constexpr std::size_t kRecordWidth = 6; // code digit, then a 5-digit time
inline constexpr std::size_t kTimeWidth = 5;
// Answer to "K": "K", one unread byte, the 5-digit timer, one unread byte, LF.
inline constexpr std::size_t kTimerResponseLength = cyclerlink::kTimerLfPosition;
inline constexpr std::size_t kTimerPos = 3;

// The cycler counts time in two-minute units.
inline constexpr long long kSecondsPerUnit = 120;

// Texts ending the log line of event codes 1 to 7; other codes give no line.
inline constexpr std::array<std::string_view, 7> kEventTexts{
    " - DISCHARGING Battery #1 started.",
    " - CHARGING Battery #1 started.",
    " - DISCHARGING Battery #2 started.",
    " - CHARGING Battery #2 started.",
    " - IDLE period started.",
    " - OFF period started.",
    " - End of Cycle reached.",
};

// One line per set alarm bit, bit 0 first.
inline constexpr std::array<std::string_view, 8> kAlarmLines{
    "ALM: Battery #1, Unable to generate the specified discharge current.",
    "ALM: Battery #1, Maximum allowed discharge duration reached.",
    "ALM: Battery #1, Unable to generate the specified charge current or voltage.",
    "ALM: Battery #1, Insufficient battery voltage during idle stage.",
    "ALM: Battery #2, Unable to generate the specified discharge current.",
    "ALM: Battery #2, Maximum allowed discharge duration reached.",
    "ALM: Battery #2, Unable to generate the specified charge current or voltage.",
    "ALM: Battery #2, Insufficient battery voltage during idle stage.",
};

inline constexpr std::string_view kErrorLine = "ERR: - Error Communicating with the Cycler.";
inline constexpr std::string_view kEraseLine = "LOG: - Log clear command requested.";
inline constexpr std::string_view kSeparatorLine =
    "---------------------------------------------------------------------------------------";
static_assert(kSeparatorLine.size() == 87);
inline constexpr std::string_view kTimerLineEnd = " - Current Timer value.";

// "DD day(s), HH hr(s), MM min(s)": days with at least two digits, hours and minutes
// with exactly two; seconds within the minute are dropped. Negative input counts as 0.
std::string FormatElapsedTime(long long seconds);

// The acceptance tests of the three answers: LF at the fixed last position and the
// expected first letter. Bytes after the LF are not looked at.
bool isLogResponse(std::string_view response);
bool isTimerResponse(std::string_view response);
bool isAlarmStatus(std::string_view response);

// The log lines of an accepted "L" answer, record 1 first. Codes 1-7 give a "LOG: " line,
// codes 0 and 8-F none whatever their time field. A record whose code digit, or whose
// time field under a code 1-7, is not hexadecimal gives the error line in its place, so a
// garbled record is never silently dropped; the other records are still decoded.
std::vector<std::string> decodeLogRecords(std::string_view logResponse);

// Positions 6-7 of a status frame, or less when the response is shorter.
std::string_view alarmFieldText(std::string_view statusResponse);

// The alarm lines for expanded alarm flags (eight binary digits, digit 8 = bit 0), bit 0
// first. Empty `bits`, as HexDigitsToBits gives for a non-hexadecimal field, give none.
std::vector<std::string> alarmLines(std::string_view bits);

// The alarm lines of a status answer: none unless isAlarmStatus, none for alarm flags
// that are not hexadecimal (the procedure that wants HexDigitsToBits' message for that
// case uses alarmFieldText and alarmLines instead).
std::vector<std::string> decodeAlarms(std::string_view statusResponse);

// The timer line of a "K" answer; nothing when the answer fails its test, the error line
// when it passed but its timer field is not hexadecimal.
std::optional<std::string> decodeTimer(std::string_view timerResponse);

} // namespace cyclerlog
