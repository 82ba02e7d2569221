#include <gtest/gtest.h>

#include "Lists.h"
#include "Rules.h"
#include "TestValues.h"

namespace {

using namespace config;
using namespace configtest;

// Capacity and cells handlers over every capacity, cell count and voltage limit a battery can
// hold (a read from the cycler may leave any limit), on both slots, from a 1-day period.
TEST(RulesSweep, CalculatedDefaultsOverEveryCapacityAndCells)
{
    for (int battery = 0; battery < 2; ++battery)
        for (int cap = 0; cap < kCapacityList.count; ++cap)
            for (int cells = 0; cells < kCellsList.count; ++cells)
                for (int volt = 0; volt < kDischVoltList.count; ++volt) {
                    SCOPED_TRACE(testing::Message() << "battery " << battery << " cap " << cap
                                                    << " cells " << cells << " volt " << volt);
                    Settings start;
                    start.numBatteries = 1;
                    start.cyclePeriod = 0;
                    BatterySettings& b0 = start.battery[static_cast<std::size_t>(battery)];
                    b0.capacity = cap;
                    b0.cells = cells;
                    b0.dischVolt = volt;
                    const int mah = capacityMah(cap);

                    Settings s = start;
                    capacityChanged(s, battery);
                    const BatterySettings& b = s.battery[static_cast<std::size_t>(battery)];
                    ASSERT_TRUE(insideLists(s));
                    EXPECT_TRUE(headroomHolds(b) || b.dischCurrent == 0);
                    EXPECT_EQ(b.dischVolt, volt);
                    EXPECT_EQ(currentMa(b.chrgCurrent) * 10, mah);
                    // B lowers only as far as needed: one item up would break the rule.
                    const int defaultMa = mah / 5 > 500 ? 500 : mah / 5;
                    EXPECT_LE(currentMa(b.dischCurrent), defaultMa);
                    if (currentMa(b.dischCurrent) < defaultMa) {
                        BatterySettings up = b;
                        ++up.dischCurrent;
                        EXPECT_FALSE(headroomHolds(up));
                    }
                    // The smallest whole number of days that covers the job.
                    const int days = cyclePeriodDays(s.cyclePeriod);
                    EXPECT_TRUE(periodCovers(s, days));
                    EXPECT_TRUE(days == 1 || !periodCovers(s, days - 1));

                    Settings c = start;
                    cellsChanged(c, battery);
                    const BatterySettings& bc = c.battery[static_cast<std::size_t>(battery)];
                    ASSERT_TRUE(insideLists(c));
                    EXPECT_TRUE(headroomHolds(bc));
                    EXPECT_GE(bc.dischVolt, volt);
                    // The limit moves only once the current has reached 50 mA.
                    EXPECT_TRUE(bc.dischVolt == volt || bc.dischCurrent == 0);
                    EXPECT_EQ(c.cyclePeriod, start.cyclePeriod);
                }
}

// Hand choices under override: every current, voltage limit and cell count.
TEST(RulesSweep, HandChoicesOverEveryCurrentVoltageAndCells)
{
    for (int ma = 0; ma < kDischCurrentList.count; ++ma)
        for (int volt = 0; volt < kDischVoltList.count; ++volt)
            for (int cells = 0; cells < kCellsList.count; ++cells) {
                SCOPED_TRACE(testing::Message()
                             << "current " << ma << " volt " << volt << " cells " << cells);
                Settings start;
                start.battery[0].override = true;
                start.battery[0].dischCurrent = ma;
                start.battery[0].dischVolt = volt;
                start.battery[0].cells = cells;
                const bool heldAlready = headroomHolds(start.battery[0]);

                Settings s = start;
                dischCurrentChanged(s, 0);
                const BatterySettings& bi = s.battery[0];
                ASSERT_TRUE(insideLists(s));
                EXPECT_TRUE(headroomHolds(bi));
                EXPECT_LE(bi.dischCurrent, ma);
                EXPECT_GE(bi.dischVolt, volt);
                EXPECT_LE(bi.dischVolt, volt > 20 ? volt : 20);
                // 1.20 V holds one cell up to 110 mA, so the current never falls to 50 mA.
                EXPECT_TRUE(bi.dischCurrent > 0 || ma == 0);
                if (heldAlready) {
                    EXPECT_EQ(s, start);
                }

                Settings v = start;
                dischVoltChanged(v, 0);
                const BatterySettings& bv = v.battery[0];
                ASSERT_TRUE(insideLists(v));
                EXPECT_TRUE(headroomHolds(bv));
                EXPECT_LE(bv.dischCurrent, ma);
                EXPECT_TRUE(bv.dischVolt == volt || bv.dischCurrent == 0);
                if (heldAlready) {
                    EXPECT_EQ(v, start);
                }

                Settings c = start;
                cellsChanged(c, 0);
                ASSERT_TRUE(insideLists(c));
                EXPECT_TRUE(headroomHolds(c.battery[0]));
            }
}

} // namespace
