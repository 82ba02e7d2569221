/*
 * Runs the settings rules on worked examples with exact expected results. The handler table gives
 * a starting edit, one rule and the edits that rule should make; the period table gives the exact
 * days a job needs and the period that must result. Two smaller tables pin the quantities
 * underneath, the discharge time limit and the voltage headroom, so a failure there often explains
 * one in the larger tables. Cases are written in real units, and the TestValues helpers turn them
 * into list items.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Rules.h"
#include "TestValues.h"

namespace {

using namespace config;
using namespace configtest;

using Edit = std::function<void(Settings&)>;
using Rule = void (*)(Settings&, int);

// The expected edit works on a copy of the starting settings, so it lists only what the rule
// changes. An edit that sets a field to the value it already has would prove nothing.
struct ExampleCase {
    const char* name;
    Edit start; // applied to the start-up settings
    Rule rule;
    int battery;
    Edit expected; // applied to the starting settings: everything else must stay
};

// Battery #1 unless a case says otherwise; the other battery keeps its start-up values and the
// whole Settings is compared, so a rule that reaches into the wrong slot or field shows.
const ExampleCase kExamples[] = {
    // Default currents from the capacity (six cells, 1.00 V: the headroom rule holds).
    {"500 mAh", [](Settings& s) { s.battery[0].capacity = capItem(500); }, capacityChanged, 0,
     [](Settings& s) {
         // The defaults are a fifth of the capacity for discharge and a tenth for charge: 500 / 5
         // = 100 and 500 / 10 = 50.
         s.battery[0].dischCurrent = maItem(100);
         s.battery[0].chrgCurrent = chrgMaItem(50);
     }},
    {"2000 mAh from 500 mA / 50 mA",
     [](Settings& s) {
         s.battery[0].dischCurrent = maItem(500);
         s.battery[0].chrgCurrent = chrgMaItem(50);
     },
     capacityChanged, 0,
     [](Settings& s) {
         // Currents already in the settings are replaced, whether they were above or below the
         // defaults.
         s.battery[0].dischCurrent = maItem(400);
         s.battery[0].chrgCurrent = chrgMaItem(200);
     }},
    {"2500 mAh", [](Settings& s) { s.battery[0].capacity = capItem(2500); }, capacityChanged, 0,
     [](Settings& s) {
         s.battery[0].dischCurrent = maItem(500);
         s.battery[0].chrgCurrent = chrgMaItem(250);
     }},
    {"2600 mAh is capped", [](Settings& s) { s.battery[0].capacity = capItem(2600); },
     capacityChanged, 0,
     [](Settings& s) {
         // 2600 / 5 = 520 is past the 500 mA end of the list. The charge current is not affected
         // by that cap.
         s.battery[0].dischCurrent = maItem(500);
         s.battery[0].chrgCurrent = chrgMaItem(260);
     }},
    {"5000 mAh, Battery #2",
     [](Settings& s) {
         s.numBatteries = 1;
         s.battery[1].capacity = capItem(5000);
     },
     capacityChanged, 1,
     [](Settings& s) {
         s.battery[1].dischCurrent = maItem(500);
         s.battery[1].chrgCurrent = chrgMaItem(500);
     }},
    {"capacity with one cell lowers but keeps 1.00 V",
     [](Settings& s) {
         s.battery[0].cells = cellsItem(1);
         s.battery[0].capacity = capItem(5000);
         s.cyclePeriod = daysItem(30);
     },
     capacityChanged, 0,
     [](Settings& s) {
         // One cell at 1.00 V leaves 1000 - 650 = 350 mV for the current. At 5 mV per mA that is
         // 70 mA, far below the 500 mA default.
         s.battery[0].dischCurrent = maItem(70);
         s.battery[0].chrgCurrent = chrgMaItem(500);
     }},
    // Without override the limit may still be low after a read; the capacity rule leaves it.
    {"capacity rule does not raise a broken limit",
     [](Settings& s) {
         // At 0.20 V one cell fails even with 50 mA (200 - 250 = -50 mV), so the current stops at
         // the first item with the headroom rule still broken.
         s.battery[0].cells = cellsItem(1);
         s.battery[0].dischVolt = voltItem(20);
     },
     capacityChanged, 0, [](Settings& s) { s.battery[0].dischCurrent = maItem(50); }},

    // The cells handler: default current lowered by the headroom rule.
    {"six cells, defaults stand", [](Settings& s) { s.battery[0].dischCurrent = maItem(50); },
     cellsChanged, 0, [](Settings& s) { s.battery[0].dischCurrent = maItem(400); }},
    {"2000 mAh, 2 cells", [](Settings& s) { s.battery[0].cells = cellsItem(2); }, cellsChanged, 0,
     [](Settings& s) { s.battery[0].dischCurrent = maItem(270); }},
    {"2500 mAh, 3 cells: headroom exactly 0.65 V",
     [](Settings& s) {
         // The default is 500 mA, but 3000 - 5 x 470 = 650 mV is the least headroom allowed. 480
         // mA would leave 600.
         s.battery[0].capacity = capItem(2500);
         s.battery[0].cells = cellsItem(3);
     },
     cellsChanged, 0, [](Settings& s) { s.battery[0].dischCurrent = maItem(470); }},
    {"500 mAh, 1 cell: headroom exactly 0.65 V keeps 70 mA",
     [](Settings& s) {
         s.battery[0].capacity = capItem(500);
         s.battery[0].cells = cellsItem(1);
         s.battery[0].dischCurrent = maItem(100);
     },
     cellsChanged, 0, [](Settings& s) { s.battery[0].dischCurrent = maItem(70); }},
    // The period would have to be 3 days afterwards; the cells handler leaves it to others.
    {"2000 mAh, 1 cell: only the current moves",
     [](Settings& s) {
         // At 70 mA the job takes 300 / 7 h of discharge and 12 h of charge, about 2.3 days, yet
         // the period stays at 1.
         s.battery[0].cells = cellsItem(1);
         s.cyclePeriod = daysItem(1);
     },
     cellsChanged, 0, [](Settings& s) { s.battery[0].dischCurrent = maItem(70); }},
    {"override, cells replace a hand current and raise the limit",
     [](Settings& s) {
         s.battery[0].override = true;
         s.battery[0].cells = cellsItem(1);
         s.battery[0].dischCurrent = maItem(150);
         s.battery[0].dischVolt = voltItem(20);
     },
     cellsChanged, 0,
     [](Settings& s) {
         // The hand current of 150 mA does not count: the handler starts from the 400 mA default
         // and goes down to 50 mA. Only then does the limit rise, to 0.90 V, where 900 - 250 = 650
         // mV.
         s.battery[0].dischCurrent = maItem(50);
         s.battery[0].dischVolt = voltItem(90);
     }},

    // Hand choices under override.
    {"one cell, 300 mA, choosing 0.20 V",
     [](Settings& s) {
         s.battery[0].override = true;
         s.battery[0].cells = cellsItem(1);
         s.battery[0].dischCurrent = maItem(300);
         s.battery[0].dischVolt = voltItem(20);
     },
     dischVoltChanged, 0,
     [](Settings& s) {
         // A chosen limit is kept as long as lowering the current is enough. Here 50 mA is still
         // too much for 0.20 V, so the limit has to rise as well.
         s.battery[0].dischCurrent = maItem(50);
         s.battery[0].dischVolt = voltItem(90);
     }},
    {"one cell, 1.00 V, choosing 300 mA",
     [](Settings& s) {
         s.battery[0].override = true;
         s.battery[0].cells = cellsItem(1);
         s.battery[0].dischCurrent = maItem(300);
     },
     dischCurrentChanged, 0,
     [](Settings& s) {
         // Choosing a current works the other way round: the limit goes up first, to at most 1.20
         // V, and then the current comes down to what that holds, (1200 - 650) / 5 = 110 mA.
         s.battery[0].dischVolt = voltItem(120);
         s.battery[0].dischCurrent = maItem(110);
     }},
    {"two cells, 1.00 V, choosing 500 mA, Battery #2",
     [](Settings& s) {
         s.numBatteries = 1;
         s.battery[1].override = true;
         s.battery[1].cells = cellsItem(2);
         s.battery[1].dischCurrent = maItem(500);
     },
     dischCurrentChanged, 1,
     [](Settings& s) {
         // Two cells at 1.20 V give 2400 mV, so (2400 - 650) / 5 = 350 mA.
         s.battery[1].dischVolt = voltItem(120);
         s.battery[1].dischCurrent = maItem(350);
     }},
    {"a hand limit above 1.20 V is kept",
     [](Settings& s) {
         s.battery[0].override = true;
         s.battery[0].cells = cellsItem(1);
         s.battery[0].dischVolt = voltItem(140);
         // 1.20 V caps only the raising. The limit is already higher, so just the current moves,
         // to (1400 - 650) / 5 = 150 mA.
         s.battery[0].dischCurrent = maItem(500);
     },
     dischCurrentChanged, 0, [](Settings& s) { s.battery[0].dischCurrent = maItem(150); }},

    // Unticking after hand changes: 1.00 V, 12.0 h and the default currents for the cells.
    {"unticking restores the calculated values",
     [](Settings& s) {
         // Override is false here because the handler runs after the box has changed; the hand
         // values are what it finds left over.
         s.battery[0].capacity = capItem(2500);
         s.battery[0].cells = cellsItem(3);
         s.battery[0].dischCurrent = maItem(120);
         s.battery[0].dischVolt = voltItem(140);
         s.battery[0].chrgCurrent = chrgMaItem(80);
         s.battery[0].chrgDuration = hoursItem(300);
     },
     overrideChanged, 0,
     [](Settings& s) {
         s.battery[0].dischCurrent = maItem(470);
         s.battery[0].dischVolt = voltItem(100);
         s.battery[0].chrgCurrent = chrgMaItem(250);
         s.battery[0].chrgDuration = hoursItem(120);
     }},
    {"unticking one cell ends with the period raised",
     [](Settings& s) {
         s.battery[0].cells = cellsItem(1);
         s.battery[0].dischVolt = voltItem(150);
         s.battery[0].chrgDuration = hoursItem(5);
         s.cyclePeriod = daysItem(1);
     },
     overrideChanged, 0,
     [](Settings& s) {
         // The period rule has to run after the values are restored. With the leftover 0.5 h
         // charge it would see a shorter job than the 16 / 7 days that 70 mA and 12.0 h need.
         s.battery[0].dischCurrent = maItem(70);
         s.battery[0].dischVolt = voltItem(100);
         s.battery[0].chrgDuration = hoursItem(120);
         s.cyclePeriod = daysItem(3);
     }},
    {"ticking keeps the values and runs the period rule",
     [](Settings& s) {
         s.battery[0].override = true;
         // Six cells at 0.20 V with 400 mA break the headroom rule (1200 - 2000 = -800 mV), and
         // ticking leaves that alone. Only the period moves, since 55 h + 17 h is 3 days.
         s.battery[0].dischVolt = voltItem(20);
         s.battery[0].chrgDuration = hoursItem(170);
         s.cyclePeriod = daysItem(2);
     },
     overrideChanged, 0, [](Settings& s) { s.cyclePeriod = daysItem(3); }},
};

TEST(Rules, HandlerExamples)
{
    for (const ExampleCase& c : kExamples) {
        SCOPED_TRACE(c.name);
        Settings start;
        c.start(start);
        // Guards the rule from indexes outside the lists, which a mistyped value in a case could
        // produce.
        ASSERT_TRUE(insideLists(start));
        Settings expected = start;
        c.expected(expected);
        ASSERT_TRUE(insideLists(expected)) << "a value of the case is not in its list";

        Settings s = start;
        c.rule(s, c.battery);
        EXPECT_EQ(s, expected);
    }
}

// The required time is an exact fraction, so a job of just 3 days is not pushed to 4 by rounding.
// The expected period is that time rounded up to whole days, unless the chosen one is already
// longer or the mode switches the rule off.
struct PeriodCase {
    const char* name;
    Edit settings;
    Fraction requiredDays;
    int chosenDays;
    int expectedDays;
};

// Each battery in use adds its discharge time limit and its charge time. At start-up that is 7.5 h
// + 12 h = 19.5 h, or 13 / 16 of a day; two batteries need 13 / 8 days, so 2.
const PeriodCase kPeriods[] = {
    {"start-up, one battery", [](Settings&) {}, {13, 16}, 1, 1},
    {"start-up, two batteries", [](Settings& s) { s.numBatteries = 1; }, {13, 8}, 1, 2},
    {"two batteries, 2 days stays", [](Settings& s) { s.numBatteries = 1; }, {13, 8}, 2, 2},
    {"one cell at 2000 mAh, 70 mA",
     [](Settings& s) {
         s.battery[0].cells = cellsItem(1);
         s.battery[0].dischCurrent = maItem(70);
     },
     {16, 7},
     1,
     3},
    {"override, 17.0 h charge: exactly 3 days stays",
     [](Settings& s) {
         s.battery[0].override = true;
         // Under override the discharge part is a flat 55 h, and 55 + 17 = 72 h fits 3 days with
         // nothing to spare.
         s.battery[0].chrgDuration = hoursItem(170);
     },
     {3, 1},
     3,
     3},
    {"override, 17.0 h charge: 2 days becomes 3",
     [](Settings& s) {
         s.battery[0].override = true;
         s.battery[0].chrgDuration = hoursItem(170);
     },
     {3, 1},
     2,
     3},
    {"both overridden, two batteries, 36.0 h charges",
     [](Settings& s) {
         // 2 x (55 + 36) = 182 h, or 91 / 12 days. That is about 7.6, so 7 days is one too few.
         s.numBatteries = 1;
         for (BatterySettings& b : s.battery) {
             b.override = true;
             b.chrgDuration = hoursItem(360);
         }
     },
     {91, 12},
     7,
     8},
    {"one battery: Battery #2 adds nothing, override or not",
     [](Settings& s) {
         s.battery[1].override = true;
         s.battery[1].chrgDuration = hoursItem(360);
     },
     {13, 16},
     1,
     1},
    {"the period is never lowered", [](Settings& s) { s.numBatteries = 1; }, {13, 8}, 90, 90},
    {"restoration mode changes nothing",
     [](Settings& s) {
         // The required time is still worked out in this mode; only the raising of the period is
         // skipped.
         s.cycleMode = 1;
         s.numBatteries = 1;
         for (BatterySettings& b : s.battery) {
             b.override = true;
             b.chrgDuration = hoursItem(360);
         }
     },
     {91, 12},
     1,
     1},
    // 1000 / 500 x 1.5 = 3 h and a 0.5 h charge: R = 3.5 / 24 days, and 1 day is the floor.
    {"short job still needs a whole day",
     [](Settings& s) {
         s.battery[0].capacity = capItem(1000);
         s.battery[0].dischCurrent = maItem(500);
         s.battery[0].chrgDuration = hoursItem(5);
     },
     {7, 48},
     1,
     1},
};

TEST(Rules, CyclePeriodExamples)
{
    for (const PeriodCase& c : kPeriods) {
        SCOPED_TRACE(c.name);
        Settings s;
        c.settings(s);
        // Set after the case's own edit, so a period written in that edit would be lost.
        s.cyclePeriod = daysItem(c.chosenDays);
        ASSERT_TRUE(insideLists(s));
        // Checked before the rule runs, which separates a wrong sum from a wrong rounding or
        // comparison.
        EXPECT_EQ(requiredPeriodDays(s), c.requiredDays);

        Settings expected = s;
        expected.cyclePeriod = daysItem(c.expectedDays);
        cyclePeriodRule(s);
        EXPECT_EQ(s, expected);
    }
}

// Without override the limit is 1.5 times capacity over current: 2000 / 70 x 1.5 = 300 / 7 h. With
// override it is 55 h, whatever that formula would give.
TEST(Rules, DischargeTimeLimit)
{
    struct Case {
        bool override;
        int mah;
        int ma;
        Fraction hours;
        double shown;
    };
    const Case cases[] = {
        {false, 2000, 400, {15, 2}, 7.5},   {false, 2000, 70, {300, 7}, 300.0 / 7.0},
        {false, 5000, 50, {150, 1}, 150.0}, {false, 500, 100, {15, 2}, 7.5},
        {true, 2000, 70, {55, 1}, 55.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.mah << " mAh " << c.ma << " mA override " << c.override);
        BatterySettings b;
        b.override = c.override;
        b.capacity = capItem(c.mah);
        b.dischCurrent = maItem(c.ma);
        EXPECT_EQ(dischargeTimeLimitHours(b), c.hours);
        EXPECT_DOUBLE_EQ(dischargeTimeLimitHours(b).toDouble(), c.shown);
    }
}

// Headroom is cells times the voltage limit, less 5 mV per mA, and must be at least 650 mV. Three
// cells at 1.00 V and 470 mA give 3000 - 2350 = 650. Whole millivolts keep that comparison exact
// at the boundary, and the result may be negative.
TEST(Rules, HeadroomInWholeMillivolts)
{
    struct Case {
        int cells;
        int centivolts;
        int ma;
        int millivolts;
        bool met;
    };
    const Case cases[] = {
        {3, 100, 470, 650, true}, // equality meets the rule
        {3, 100, 480, 600, false},  {1, 100, 70, 650, true},     {1, 100, 80, 600, false},
        {1, 20, 300, -1300, false}, {10, 150, 500, 12500, true}, {1, 90, 50, 650, true},
        {1, 85, 50, 600, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cells << " cells " << c.centivolts << " cV " << c.ma);
        BatterySettings b;
        b.cells = cellsItem(c.cells);
        b.dischVolt = voltItem(c.centivolts);
        b.dischCurrent = maItem(c.ma);
        EXPECT_EQ(headroomMillivolts(b), c.millivolts);
        EXPECT_EQ(headroomMet(b), c.met);
    }
}

} // namespace
