#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "Lists.h"
#include "Rules.h"
#include "Settings.h"

namespace config {
inline void PrintTo(const Fraction& f, std::ostream* os)
{
    *os << f.num << "/" << f.den;
}

// Item indexes, as the settings hold them.
inline void PrintTo(const Settings& s, std::ostream* os)
{
    *os << "{batteries " << s.numBatteries << " mode " << s.cycleMode << " period " << s.cyclePeriod
        << " cycles " << s.numCycles;
    for (const BatterySettings& b : s.battery)
        *os << " | cap " << b.capacity << " cells " << b.cells << " override " << b.override
            << " disch " << b.dischCurrent << " volt " << b.dischVolt << " chrg " << b.chrgCurrent
            << " dur " << b.chrgDuration;
    *os << "}";
}
} // namespace config

// Tests state settings in their units; these turn a value into its item index and -1 when
// the list has no such item, so a wrong value in a case shows up as an out-of-list index.
namespace configtest {

inline int itemWithValue(const config::ListDef& list, int scaled)
{
    for (int i = 0; i < list.count; ++i)
        if (config::scaledValue(list, i) == scaled)
            return i;
    return -1;
}

inline int capItem(int mah)
{
    return itemWithValue(config::kCapacityList, mah);
}
inline int cellsItem(int n)
{
    return itemWithValue(config::kCellsList, n);
}
inline int maItem(int ma)
{
    return itemWithValue(config::kDischCurrentList, ma);
}
inline int chrgMaItem(int ma)
{
    return itemWithValue(config::kChrgCurrentList, ma);
}
inline int voltItem(int centivolts)
{
    return itemWithValue(config::kDischVoltList, centivolts);
}
inline int hoursItem(int tenths)
{
    return itemWithValue(config::kChrgDurationList, tenths);
}
inline int daysItem(int days)
{
    return itemWithValue(config::kCyclePeriodList, days);
}

inline bool insideLists(const config::Settings& s)
{
    using namespace config;
    auto in = [](const ListDef& list, int i) { return i >= 0 && i < list.count; };
    bool ok = (s.numBatteries == 0 || s.numBatteries == 1) &&
              (s.cycleMode == 0 || s.cycleMode == 1) && in(kCyclePeriodList, s.cyclePeriod) &&
              in(kNumCyclesList, s.numCycles);
    for (const BatterySettings& b : s.battery)
        ok = ok && in(kCapacityList, b.capacity) && in(kCellsList, b.cells) &&
             in(kDischCurrentList, b.dischCurrent) && in(kDischVoltList, b.dischVolt) &&
             in(kChrgCurrentList, b.chrgCurrent) && in(kChrgDurationList, b.chrgDuration);
    return ok;
}

// The headroom rule written out from the list values, apart from the code under test.
inline bool headroomHolds(const config::BatterySettings& b)
{
    const int cells = b.cells + 1;
    const int millivoltsPerCell = 200 + 50 * b.dischVolt;
    const int ma = 50 + 10 * b.dischCurrent;
    return cells * millivoltsPerCell - 5 * ma >= 650;
}

// Whether `days` covers the job's discharge limits and charges, in integers only: every
// term is scaled by 20 x the currents of the calculated batteries.
inline bool periodCovers(const config::Settings& s, std::int64_t days)
{
    const int connected = s.numBatteries == 1 ? 2 : 1;
    std::int64_t scale = 20;
    for (int i = 0; i < connected; ++i)
        if (!s.battery[static_cast<std::size_t>(i)].override)
            scale *= 50 + 10 * s.battery[static_cast<std::size_t>(i)].dischCurrent;
    std::int64_t hoursScaled = 0;
    for (int i = 0; i < connected; ++i) {
        const config::BatterySettings& b = s.battery[static_cast<std::size_t>(i)];
        const std::int64_t ma = 50 + 10 * b.dischCurrent;
        const std::int64_t mah = 500 + 100 * b.capacity;
        hoursScaled += b.override ? 55 * scale : mah * 3 * (scale / (2 * ma));
        hoursScaled += (b.chrgDuration + 1) * 5 * (scale / 10); // 0.5 h steps
    }
    return days * 24 * scale >= hoursScaled;
}

} // namespace configtest
