/*
 * Checks the bit sets that tell which settings differ, and the ones that declare what each rule
 * may alter. One table pairs an edit of the start-up settings with the bits it must raise; a
 * second pairs each rule with its declared fields. Random settings then go through that second
 * table, and changedFields compares them before and after. That test leans on the first one,
 * because a field without its own bit would hide a stray write. Last, the start-up settings must
 * come through the same rules unaltered.
 */
#include <gtest/gtest.h>

#include <bit>
#include <random>

#include "Fields.h"
#include "Lists.h"
#include "Rules.h"
#include "TestValues.h"

namespace {

using namespace config;
using namespace configtest;

TEST(Fields, EachFieldHasItsOwnBit)
{
    struct Case {
        const char* name;
        // The edit has to move its field off the start-up item, or there is no difference to
        // report. Item 0 serves for the period and the battery lists because they all start higher
        // up.
        void (*edit)(Settings&);
        FieldSet expected;
    };
    const Case cases[] = {
        {"batteries", [](Settings& s) { s.numBatteries = 1; }, kNumBatteriesField},
        {"mode", [](Settings& s) { s.cycleMode = 1; }, kCycleModeField},
        {"period", [](Settings& s) { s.cyclePeriod = 0; }, kCyclePeriodField},
        {"cycles", [](Settings& s) { s.numCycles = 19; }, kNumCyclesField},
        {"capacity 1", [](Settings& s) { s.battery[0].capacity = 0; },
         batteryField(0, BatteryField::Capacity)},
        {"cells 2", [](Settings& s) { s.battery[1].cells = 0; },
         batteryField(1, BatteryField::Cells)},
        {"override 1", [](Settings& s) { s.battery[0].override = true; },
         batteryField(0, BatteryField::Override)},
        {"discharge current 2", [](Settings& s) { s.battery[1].dischCurrent = 0; },
         batteryField(1, BatteryField::DischCurrent)},
        {"voltage 1", [](Settings& s) { s.battery[0].dischVolt = 0; },
         batteryField(0, BatteryField::DischVolt)},
        {"charge current 2", [](Settings& s) { s.battery[1].chrgCurrent = 0; },
         batteryField(1, BatteryField::ChrgCurrent)},
        {"duration 1", [](Settings& s) { s.battery[0].chrgDuration = 0; },
         batteryField(0, BatteryField::ChrgDuration)},
        {"duration 2 and period",
         [](Settings& s) {
             // Two edits at once: a battery bit and a shared bit must both be in the result.
             s.battery[1].chrgDuration = 0;
             s.cyclePeriod = 0;
         },
         batteryField(1, BatteryField::ChrgDuration) | kCyclePeriodField},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        c.edit(s);
        EXPECT_EQ(changedFields(Settings{}, s), c.expected);
        // The result must not depend on which side holds the edited settings.
        EXPECT_EQ(changedFields(s, Settings{}), c.expected);
    }
    EXPECT_EQ(changedFields(Settings{}, Settings{}), 0u);

    // No two fields share a bit.
    FieldSet all = kNumBatteriesField | kCycleModeField | kCyclePeriodField | kNumCyclesField;
    // Starts from the four fields already in the set and adds one per battery field. The cast
    // needs the BatteryField values to run from 0 without gaps.
    int bits = 4;
    for (int b = 0; b < 2; ++b)
        for (int f = 0; f < kBatteryFieldCount; ++f, ++bits)
            all |= batteryField(b, static_cast<BatteryField>(f));
    // Two fields on one bit would merge in the OR and leave fewer set bits than fields counted.
    EXPECT_EQ(std::popcount(all), bits);
}

struct RuleCase {
    const char* name;
    void (*rule)(Settings&, int);
    FieldSet (*fields)(int);
    // Four cells at 0.20 V cannot hold even 50 mA: 800 - 250 = 550 mV, below the 650 needed. With
    // the limit raised to 0.25 V, a second run has room for 70 mA: 1000 - 350 = 650.
    bool idempotent;
};

// The cells rule is the one that may move on a second run: when it had to raise the limit at
// 50 mA, the higher limit lets the next run keep a larger current.
const RuleCase kRules[] = {
    {"capacity", capacityChanged, capacityChangedFields, true},
    {"cells", cellsChanged, cellsChangedFields, false},
    {"discharge current", dischCurrentChanged, dischCurrentChangedFields, true},
    {"voltage limit", dischVoltChanged, dischVoltChangedFields, true},
    {"override", overrideChanged, overrideChangedFields, true},
    {"cycle period", [](Settings& s, int) { cyclePeriodRule(s); },
     [](int) { return cyclePeriodRuleFields(); }, true},
};

// Each index is inside its list, but the combination may break the headroom or period rule, which
// gives the rules something to correct.
Settings randomSettings(std::mt19937& gen)
{
    // The distribution includes both its ends, hence count - 1.
    auto pick = [&gen](int count) { return std::uniform_int_distribution<int>(0, count - 1)(gen); };
    Settings s;
    s.numBatteries = pick(2);
    s.cycleMode = pick(2);
    s.cyclePeriod = pick(kCyclePeriodList.count);
    s.numCycles = pick(kNumCyclesList.count);
    for (BatterySettings& b : s.battery) {
        b.capacity = pick(kCapacityList.count);
        b.cells = pick(kCellsList.count);
        b.override = pick(2) == 1;
        b.dischCurrent = pick(kDischCurrentList.count);
        b.dischVolt = pick(kDischVoltList.count);
        b.chrgCurrent = pick(kChrgCurrentList.count);
        b.chrgDuration = pick(kChrgDurationList.count);
    }
    return s;
}

// Each rule touches only the fields it names, and over many settings touches every one of
// them; a second run changes nothing more (but see the cells rule above).
TEST(Fields, RulesChangeOnlyTheFieldsTheyName)
{
    for (const RuleCase& r : kRules)
        for (int battery = 0; battery < 2; ++battery) {
            SCOPED_TRACE(testing::Message() << r.name << " battery " << battery);
            // A fixed seed, started afresh for each rule and battery, so a reported case number
            // leads back to the same settings.
            std::mt19937 gen(12345);
            FieldSet seen = 0;
            for (int i = 0; i < 3000; ++i) {
                const Settings before = randomSettings(gen);
                Settings s = before;
                r.rule(s, battery);
                const FieldSet changed = changedFields(before, s);
                // A bit left outside the mask means the rule wrote to a field it does not declare,
                // such as one of the other battery.
                ASSERT_EQ(changed & ~r.fields(battery), 0u) << "case " << i;
                ASSERT_TRUE(insideLists(s)) << "case " << i;
                seen |= changed;

                Settings again = s;
                r.rule(again, battery);
                if (r.idempotent) {
                    ASSERT_EQ(again, s) << "case " << i;
                } else {
                    ASSERT_EQ(changedFields(s, again) & ~r.fields(battery), 0u) << "case " << i;
                }
            }
            // The reverse check: a declared field that no run altered fails here. It needs enough
            // runs for the rarer changes to turn up.
            EXPECT_EQ(seen, r.fields(battery));
        }
}

// Battery slot 1 is tried with one battery selected too, so the rules must also leave an unused
// slot at its start-up values.
TEST(Fields, StartUpSettingsAgreeWithEveryRule)
{
    for (const RuleCase& r : kRules)
        for (int batteries = 0; batteries < 2; ++batteries)
            for (int battery = 0; battery < 2; ++battery) {
                SCOPED_TRACE(testing::Message()
                             << r.name << " batteries " << batteries << " battery " << battery);
                Settings start;
                start.numBatteries = batteries;
                Settings s = start;
                r.rule(s, battery);
                EXPECT_EQ(s, start);
            }
}

} // namespace
