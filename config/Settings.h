#pragma once

#include <array>

namespace config {

// Every setting as the item index of its list; the lists give the values.
struct BatterySettings {
    int capacity = 15;     // 500 + 100 i mAh
    int cells = 5;         // i + 1 cells
    bool override = false; // calculated defaults overridden by hand
    int dischCurrent = 35; // 50 + 10 i mA
    int dischVolt = 16;    // 0.20 + 0.05 i V per cell
    int chrgCurrent = 15;  // 50 + 10 i mA
    int chrgDuration = 23; // 0.5 (i + 1) hours

    bool operator==(const BatterySettings&) const = default;
};

struct Settings {
    int numBatteries = 0; // 0: Battery #1 only, 1: both
    int cycleMode = 0;    // 0: Periodic, 1: Battery Restoration
    int cyclePeriod = 20; // i + 1 days
    int numCycles = 1;    // i + 1 cycles
    std::array<BatterySettings, 2> battery{};

    bool operator==(const Settings&) const = default;
};

} // namespace config
