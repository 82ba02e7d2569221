#pragma once

#include "Hex.h"
#include "Lists.h"
#include "Protocol.h"
#include "Result.h"
#include "Settings.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace transfer {

// Positions count from 1 at the first character of a line, as the cycler documents them.

// The cycler's answer to "S": "P", firmware, mode byte, alarm flags, the settings, the
// override flags, both discharge time limits, the stage code, one unread byte, LF.
inline constexpr std::size_t kStatusFrameLength = cyclerlink::kStatusLfPosition;
// "U", 19 two-digit fields, CR LF.
inline constexpr std::size_t kUploadFrameLength = 41;

inline constexpr std::size_t kStatusFirmwarePos = 2;
inline constexpr std::size_t kStatusModePos = 4;
inline constexpr std::size_t kStatusAlarmPos = 6;
inline constexpr std::size_t kStatusOverridePos = 36;
inline constexpr std::size_t kStatusStagePos = 42;
inline constexpr std::size_t kFieldWidth = 2;

// Every upload field stands two places further right in the status frame: the firmware
// version is in front of it there.
inline constexpr std::size_t kStatusShift = 2;

// The write is verified on fields 3 to 19 (cycle period to the second time limit): the
// mode byte and the alarm place are not compared.
inline constexpr std::size_t kVerifyUploadPos = 6;
inline constexpr std::size_t kVerifyStatusPos = kVerifyUploadPos + kStatusShift;
inline constexpr std::size_t kVerifyLength = 34;

// Sent in place of the computed discharge time limit when a battery is overridden.
inline constexpr unsigned kOverrideTimeLimit = 0x37;

// Bits of the mode byte and the override flags, as binary digits of HexDigitsToBits
// (digit 8 is bit 0).
inline constexpr std::size_t kCycleModeDigit = 8;
inline constexpr std::size_t kNumBatteriesDigit = 7;
inline constexpr std::size_t kOverrideDigit[2] = {8, 7};

enum class FieldKind {
    ModeByte,           // cycle mode + 2 x number of batteries
    AlwaysZero,         // the alarm flags' place
    ListValue,          // the number the item shows (divided by `divisor`)
    ListIndex,          // the item index itself
    OverrideFlags,      // bit 0 Battery #1, bit 1 Battery #2
    DischargeTimeLimit, // computed, never loaded back
};

// One two-digit field of the upload frame and its place in the status frame.
struct FrameField {
    const char* name;
    std::size_t uploadPos;
    std::size_t statusPos;
    FieldKind kind;
    int battery = -1; // 0 or 1 for a battery's field, -1 for a job-wide one
    int config::Settings::*jobMember = nullptr;
    int config::BatterySettings::*batteryMember = nullptr;
    const config::ListDef* list = nullptr;
    int divisor = 1; // ListValue: the field holds the item's value / divisor
};

// The 19 fields in frame order.
inline constexpr std::array<FrameField, 19> kFrameFields{{
    {"mode byte", 2, 4, FieldKind::ModeByte},
    {"alarm flags", 4, 6, FieldKind::AlwaysZero},
    {"cycle period", 6, 8, FieldKind::ListValue, -1, &config::Settings::cyclePeriod, nullptr,
     &config::kCyclePeriodList},
    {"charge duration, Battery #1", 8, 10, FieldKind::ListIndex, 0, nullptr,
     &config::BatterySettings::chrgDuration, &config::kChrgDurationList},
    {"charge duration, Battery #2", 10, 12, FieldKind::ListIndex, 1, nullptr,
     &config::BatterySettings::chrgDuration, &config::kChrgDurationList},
    {"charge current, Battery #1", 12, 14, FieldKind::ListIndex, 0, nullptr,
     &config::BatterySettings::chrgCurrent, &config::kChrgCurrentList},
    {"charge current, Battery #2", 14, 16, FieldKind::ListIndex, 1, nullptr,
     &config::BatterySettings::chrgCurrent, &config::kChrgCurrentList},
    {"discharge current, Battery #1", 16, 18, FieldKind::ListIndex, 0, nullptr,
     &config::BatterySettings::dischCurrent, &config::kDischCurrentList},
    {"discharge current, Battery #2", 18, 20, FieldKind::ListIndex, 1, nullptr,
     &config::BatterySettings::dischCurrent, &config::kDischCurrentList},
    {"discharged voltage limit, Battery #1", 20, 22, FieldKind::ListIndex, 0, nullptr,
     &config::BatterySettings::dischVolt, &config::kDischVoltList},
    {"discharged voltage limit, Battery #2", 22, 24, FieldKind::ListIndex, 1, nullptr,
     &config::BatterySettings::dischVolt, &config::kDischVoltList},
    {"number of cycles", 24, 26, FieldKind::ListValue, -1, &config::Settings::numCycles, nullptr,
     &config::kNumCyclesList},
    {"capacity, Battery #1", 26, 28, FieldKind::ListValue, 0, nullptr,
     &config::BatterySettings::capacity, &config::kCapacityList, 100},
    {"capacity, Battery #2", 28, 30, FieldKind::ListValue, 1, nullptr,
     &config::BatterySettings::capacity, &config::kCapacityList, 100},
    {"number of cells, Battery #1", 30, 32, FieldKind::ListValue, 0, nullptr,
     &config::BatterySettings::cells, &config::kCellsList},
    {"number of cells, Battery #2", 32, 34, FieldKind::ListValue, 1, nullptr,
     &config::BatterySettings::cells, &config::kCellsList},
    {"override flags", 34, 36, FieldKind::OverrideFlags},
    {"discharge time limit, Battery #1", 36, 38, FieldKind::DischargeTimeLimit, 0},
    {"discharge time limit, Battery #2", 38, 40, FieldKind::DischargeTimeLimit, 1},
}};

// The smallest and largest number a list field can carry on the wire.
int fieldMinimum(const FrameField& field);
int fieldMaximum(const FrameField& field);

// LF at position 45; anything after it is ignored, nothing before it is looked at.
bool isStatusFrame(std::string_view response);

// One and a half times the nominal discharge time (capacity / current, in hours), rounded
// to the nearest integer with an exact half going to even; kOverrideTimeLimit when the
// battery's defaults are overridden. Computed on the exact rational 3C / 2I.
unsigned dischargeTimeLimit(const config::BatterySettings& battery);

// The "U" line for `settings`, CR LF included: always kUploadFrameLength characters.
// Every index of `settings` must be an item of its list.
std::string buildUploadFrame(const config::Settings& settings);

struct ParsedStatus {
    // The lists as the frame gives them. cycleMode, numBatteries and the override flags
    // come from the bit fields, reading 0 where a bit field is not hexadecimal.
    config::Settings settings;
    unsigned firmware = 0;
    std::string modeText;     // positions 4-5 as received
    std::string overrideText; // positions 36-37 as received
    std::string modeBits;     // eight binary digits, empty when modeText is not hexadecimal
    std::string overrideBits; // likewise for overrideText
};

// Checks everything a settings read loads before anything is loaded: the LF, the
// firmware version and every list field at positions 8-35 (hexadecimal and inside its
// list). The mode byte and override flags are not part of the check: like the program's
// own HexDigitsToBits, a non-hexadecimal bit field reads as all bits clear (the window
// shows its message from modeText / overrideText). The failure message names the field.
cyclerlink::Result<ParsedStatus> parseStatusFrame(std::string_view response);

// A two-digit bit field as eight binary digits (most significant first), or the failure
// of a character that is not a hexadecimal digit.
cyclerlink::Result<std::string> bitFieldBits(std::string_view fieldText);

// Apply expanded bit fields to `settings`; an empty `bits` (the non-hexadecimal case)
// clears them.
void applyModeBits(config::Settings& settings, std::string_view bits);
void applyOverrideBits(config::Settings& settings, std::string_view bits);

// The write verification: upload positions 6-39 equal status positions 8-41, as exact
// text (case matters). A short or missing response fails.
bool verifyUpload(std::string_view upload, std::string_view response);

// Positions 2-3 exactly as received (fewer characters if the response is shorter).
std::string firmwareTextAsReceived(std::string_view response);

// The firmware version as shown after a read: decimal, no leading zeros.
std::string firmwareDecimal(unsigned firmware);

// Positions 42-43 of a status frame; a view into `response` (empty or shorter when the
// response does not reach them).
std::string_view stageCodeText(std::string_view response);

enum class Stage { None, Battery1Discharge, Battery1Charge, Battery2Discharge, Battery2Charge };

// The stage a numeric stage code names: 0x02, 0x04, 0x08, 0x10, each also with bit 6
// (0x40) set; every other code names none.
Stage stageFromCode(unsigned code);

} // namespace transfer
