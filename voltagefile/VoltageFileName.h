#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace voltagefile {

// The voltage file's name starts with the battery and stage it records.
inline constexpr std::string_view kBattery1DischargePrefix = "Bat1_Dsch_";
inline constexpr std::string_view kBattery1ChargePrefix = "Bat1_Chrg_";
inline constexpr std::string_view kBattery2DischargePrefix = "Bat2_Dsch_";
inline constexpr std::string_view kBattery2ChargePrefix = "Bat2_Chrg_";

// The current file name the window holds at start-up; it never matches a base name.
inline constexpr std::string_view kNoVoltageFile = "XXXXXXXXXX";

// Local date and time as the clock shows it; the file name is in local time.
struct LocalDateTime {
    int day = 1;
    int month = 1;
    int year = 2000;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// folder + prefix + "dd-mm-yyyy" + "_" + "hhmmss" + ".txt"; `folder` ends in the separator.
std::string voltageFileName(std::string_view folder, std::string_view prefix,
                            const LocalDateTime& started);

// What a capture's file name says: its battery (1 or 2), its stage ("Dsch" or "Chrg") and
// when it started. None for a name the capture does not make, or an impossible date; the
// name may go on after the time ("..._143005.txt", "..._143005 (copy).txt").
struct CaptureName {
    int battery = 1;
    std::string stage;
    LocalDateTime started;
};
std::optional<CaptureName> captureNameOf(std::string_view fileName);

} // namespace voltagefile
