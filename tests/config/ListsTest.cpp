/*
 * Checks the choice lists that turn a stored index into a number and a text. A table of known
 * items is read through the list's own value function, scaledValue, itemText and itemValue, which
 * must all agree. A second test compares a default Settings with the start items of the lists,
 * then with literal values.
 */
#include <gtest/gtest.h>

#include <string>

#include "Lists.h"
#include "Settings.h"

namespace {

using namespace config;

struct EndCase {
    const char* name;
    const ListDef* list;
    // Fractions are kept as integers: 1.00 V is 100 centivolts and 12.0 h is 120 tenths of an
    // hour.
    int (*value)(int); // the list's value function in its scaled unit
    int index;
    int scaled; // expected value, scaled as the list keeps it
    const char* text;
};

// Indexes count from 0 in even steps, so voltage item 16 is 20 + 16 x 5 = 100 and duration item 23
// is 5 + 23 x 5 = 120.
const EndCase kEnds[] = {
    {"capacity first", &kCapacityList, capacityMah, 0, 500, "500"},
    {"capacity last", &kCapacityList, capacityMah, 45, 5000, "5000"},
    {"discharge current first", &kDischCurrentList, currentMa, 0, 50, "50"},
    {"discharge current last", &kDischCurrentList, currentMa, 45, 500, "500"},
    {"charge current first", &kChrgCurrentList, currentMa, 0, 50, "50"},
    {"charge current last", &kChrgCurrentList, currentMa, 45, 500, "500"},
    {"voltage first", &kDischVoltList, voltLimitCentivolts, 0, 20, "0.20"},
    {"voltage restored", &kDischVoltList, voltLimitCentivolts, 16, 100, "1.00"},
    {"voltage last", &kDischVoltList, voltLimitCentivolts, 26, 150, "1.50"},
    {"duration first", &kChrgDurationList, chrgDurationTenthHours, 0, 5, "0.5"},
    {"duration restored", &kChrgDurationList, chrgDurationTenthHours, 23, 120, "12.0"},
    {"duration last", &kChrgDurationList, chrgDurationTenthHours, 71, 360, "36.0"},
    {"period first", &kCyclePeriodList, cyclePeriodDays, 0, 1, "1"},
    {"period last", &kCyclePeriodList, cyclePeriodDays, 89, 90, "90"},
    {"cycles last", &kNumCyclesList, numCycles, 19, 20, "20"},
    {"cells first", &kCellsList, cellCount, 0, 1, "1"},
    {"cells last", &kCellsList, cellCount, 9, 10, "10"},
};

TEST(Lists, IndexValueAndTextAtTheEnds)
{
    for (const EndCase& c : kEnds) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value(c.index), c.scaled);
        EXPECT_EQ(scaledValue(*c.list, c.index), c.scaled);
        EXPECT_EQ(itemText(*c.list, c.index), c.text);
        EXPECT_DOUBLE_EQ(itemValue(*c.list, c.index), std::stod(c.text));
        // The named ends are the real ends: a last item is the list's last.
        if (std::string(c.name).ends_with("last")) {
            const auto texts = itemTexts(*c.list);
            // Stops the test on a wrong size, so back() is not reached on an empty list.
            ASSERT_EQ(static_cast<int>(texts.size()), c.index + 1);
            EXPECT_EQ(texts.back(), c.text);
        }
    }
}

// The start values are held both in Settings and in the lists, and the two must move together. The
// literals catch a change made to both.
TEST(Lists, StartUpSettingsAreTheListsStartItems)
{
    const Settings s;
    EXPECT_EQ(s.numBatteries, 0);
    EXPECT_EQ(s.cycleMode, 0);
    EXPECT_EQ(s.cyclePeriod, kCyclePeriodList.startItem);
    // Days start at 1 for item 0, so 21 days is item 20.
    EXPECT_EQ(cyclePeriodDays(s.cyclePeriod), 21);
    EXPECT_EQ(numCycles(s.numCycles), 2);
    for (const BatterySettings& b : s.battery) {
        EXPECT_EQ(b.capacity, kCapacityList.startItem);
        EXPECT_EQ(b.cells, kCellsList.startItem);
        EXPECT_EQ(b.dischCurrent, kDischCurrentList.startItem);
        EXPECT_EQ(b.dischVolt, kDischVoltList.startItem);
        EXPECT_EQ(b.chrgCurrent, kChrgCurrentList.startItem);
        EXPECT_EQ(b.chrgDuration, kChrgDurationList.startItem);
        EXPECT_FALSE(b.override);
        // The currents below follow from this capacity: 2000 / 5 = 400 mA discharge and 2000 / 10
        // = 200 mA charge.
        EXPECT_EQ(capacityMah(b.capacity), 2000);
        EXPECT_EQ(cellCount(b.cells), 6);
        EXPECT_EQ(currentMa(b.dischCurrent), 400);
        EXPECT_EQ(itemText(kDischVoltList, b.dischVolt), "1.00");
        EXPECT_EQ(currentMa(b.chrgCurrent), 200);
        EXPECT_EQ(itemText(kChrgDurationList, b.chrgDuration), "12.0");
    }
}

} // namespace
