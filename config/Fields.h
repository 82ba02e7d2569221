#pragma once

#include <cstdint>

#include "Settings.h"

namespace config {

// A set of settings fields, one bit per field. The window uses it to write back only the
// controls whose item a rule moved; the rules use it to state what they may touch.
using FieldSet = std::uint32_t;

inline constexpr FieldSet kNumBatteriesField = 1u << 0;
inline constexpr FieldSet kCycleModeField = 1u << 1;
inline constexpr FieldSet kCyclePeriodField = 1u << 2;
inline constexpr FieldSet kNumCyclesField = 1u << 3;

enum class BatteryField {
    Capacity,
    Cells,
    Override,
    DischCurrent,
    DischVolt,
    ChrgCurrent,
    ChrgDuration
};
inline constexpr int kBatteryFieldCount = 7;

// The bit of one battery's field; battery is 0 (Battery #1) or 1 (Battery #2).
constexpr FieldSet batteryField(int battery, BatteryField f)
{
    return 1u << (8 + 8 * battery + static_cast<int>(f));
}

constexpr bool contains(FieldSet set, FieldSet fields)
{
    return (set & fields) == fields;
}

// Every field whose value differs between the two settings.
FieldSet changedFields(const Settings& before, const Settings& after);

} // namespace config
