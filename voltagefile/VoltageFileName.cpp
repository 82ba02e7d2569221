/*
 * Builds a capture's file name from its start time and reads battery, stage and start time back
 * out of such a name. The two directions share one fixed layout, a ten-character prefix and a
 * 17-character stamp, so a change to the format string must be matched in the offsets of
 * captureNameOf. The reader expects the bare name, since a folder in front would shift the prefix.
 */
#include "VoltageFileName.h"

#include <cstdio>

namespace voltagefile {

std::string voltageFileName(std::string_view folder, std::string_view prefix,
                            const LocalDateTime& started)
{
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%02d-%02d-%04d_%02d%02d%02d.txt", started.day,
                  started.month, started.year, started.hour, started.minute, started.second);
    std::string name(folder);
    name.append(prefix);
    name.append(stamp);
    return name;
}

namespace {

// Stops at the first non-digit or at the end of `s`, leaving in `value` what was read so far, so
// it counts only on true.
bool digitsAt(std::string_view s, std::size_t at, std::size_t count, int& value)
{
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (i >= s.size() || s[i] < '0' || s[i] > '9')
            return false;
        value = value * 10 + (s[i] - '0');
    }
    return true;
}

bool leapYear(int y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

} // namespace

std::optional<CaptureName> captureNameOf(std::string_view name)
{
    // "Bat1_Dsch_" then "dd-mm-yyyy_hhmmss"
    constexpr std::size_t kStamp = 10;
    // Guarantees the whole stamp, as the separators at 2, 5 and 10 are indexed without a bounds
    // check.
    if (name.size() < kStamp + 17)
        return std::nullopt;
    const std::string_view prefix = name.substr(0, kStamp);
    CaptureName c;
    if (prefix == kBattery1DischargePrefix || prefix == kBattery1ChargePrefix)
        c.battery = 1;
    else if (prefix == kBattery2DischargePrefix || prefix == kBattery2ChargePrefix)
        c.battery = 2;
    else
        return std::nullopt;
    c.stage = std::string(prefix.substr(5, 4));
    LocalDateTime& t = c.started;
    int hms = 0;
    const std::string_view stamp = name.substr(kStamp, 17);
    if (!digitsAt(stamp, 0, 2, t.day) || stamp[2] != '-' || !digitsAt(stamp, 3, 2, t.month) ||
        stamp[5] != '-' || !digitsAt(stamp, 6, 4, t.year) || stamp[10] != '_' ||
        !digitsAt(stamp, 11, 6, hms))
        return std::nullopt;
    if (name.size() > kStamp + 17 && name[kStamp + 17] >= '0' && name[kStamp + 17] <= '9')
        return std::nullopt; // more digits than a time has
    // 090507 is read as 90507, giving 9, 5 and 7.
    t.hour = hms / 10000;
    t.minute = hms / 100 % 100;
    t.second = hms % 100;
    constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked first because it indexes kDays; 29-02 passes in 2000 but not in 1900.
    if (t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > kDays[t.month - 1] + (t.month == 2 && leapYear(t.year) ? 1 : 0) || t.hour > 23 ||
        t.minute > 59 || t.second > 59)
        return std::nullopt;
    return c;
}

} // namespace voltagefile
