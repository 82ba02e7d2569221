// The job the device runs: stage sequences, stage ends, alarms, log and timer.

#include "DeviceModel.h"
#include "SimTestSupport.h"

#include <gtest/gtest.h>

namespace {

using simtest::ask;
using simtest::kDay;
using simtest::kHour;
using simtest::kMinute;

sim::DeviceOptions withFields(std::initializer_list<std::pair<int, std::uint8_t>> changes)
{
    sim::DeviceOptions options;
    for (auto [number, value] : changes)
        options.settings[static_cast<std::size_t>(number - 1)] = value;
    return options;
}

sim::Event eventOf(std::uint8_t code)
{
    switch (code) {
    case sim::kStageDischarge1:
        return sim::Event::Discharging1;
    case sim::kStageCharge1:
        return sim::Event::Charging1;
    case sim::kStageDischarge2:
        return sim::Event::Discharging2;
    case sim::kStageCharge2:
        return sim::Event::Charging2;
    case sim::kStageIdle:
        return sim::Event::Idle;
    default:
        return sim::Event::Off;
    }
}

struct SequenceCase {
    const char* name;
    std::uint8_t mode;
    std::uint8_t periodDays;
    std::uint8_t cycles;
    std::int64_t runMs;
    std::vector<std::uint8_t> stages;
    std::vector<std::int64_t> gridStartsMs; // Periodic: when each cycle begins; empty: unchecked
};

class StageSequence : public testing::TestWithParam<SequenceCase> {};

// Default packs: 2000 mAh rated, 1800 actual, 6 cells; 400 mA down to 6.0 V (about 4.3 h),
// then 200 mA for 12 h.
TEST_P(StageSequence, FollowsTheModeForOneAndTwoBatteries)
{
    const SequenceCase& c = GetParam();
    sim::DeviceModel model(withFields({{sim::kFieldMode, c.mode},
                                       {sim::kFieldCyclePeriod, c.periodDays},
                                       {sim::kFieldNumCycles, c.cycles}}));
    const auto spans = simtest::runStages(model, c.runMs, kMinute);
    ASSERT_EQ(simtest::codes(spans), c.stages);

    // Each charge that ended within the run lasted its 12 hours (to the sampling minute).
    for (std::size_t i = 0; i + 1 < spans.size(); ++i) {
        const auto& s = spans[i];
        if (s.code == sim::kStageCharge1 || s.code == sim::kStageCharge2) {
            EXPECT_NEAR(double(s.lastMs + kMinute - s.startMs), double(12 * kHour), double(kMinute));
        }
    }

    // Periodic cycles begin on the period grid, which the idle stage waits for exactly.
    std::vector<std::int64_t> starts;
    for (std::size_t i = 0; i < spans.size(); ++i)
        if (spans[i].code == sim::kStageDischarge1 && (i == 0 || spans[i - 1].code != sim::kStageDischarge1))
            starts.push_back(spans[i].startMs);
    if (!c.gridStartsMs.empty()) {
        EXPECT_EQ(starts, c.gridStartsMs);
    }

    // The log holds the last seven stage entries (end of cycle just before off), each at
    // the two-minute unit in which its stage began.
    std::vector<std::pair<sim::Event, const simtest::StageSpan*>> entries;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        if (spans[i].code == sim::kStageOff)
            entries.push_back({sim::Event::EndOfCycle, &spans[i]});
        entries.push_back({eventOf(spans[i].code), &spans[i]});
    }
    const auto log = model.log();
    ASSERT_EQ(log.size(), std::min<std::size_t>(7, entries.size()));
    for (std::size_t k = 0; k < log.size(); ++k) {
        const auto& [event, span] = entries[entries.size() - log.size() + k];
        EXPECT_EQ(log[k].event, event) << "record " << k + 1;
        EXPECT_LE(std::int64_t(log[k].timeUnits) * 120'000, span->startMs) << "record " << k + 1;
        EXPECT_GT(std::int64_t(log[k].timeUnits + 1) * 120'000, span->startMs - kMinute)
            << "record " << k + 1;
    }
    EXPECT_EQ(model.timerUnits(), std::uint32_t(c.runMs / 120'000));
    EXPECT_EQ(ask(model, "S\r\n", c.runMs).substr(5, 2), "00"); // no alarm on the way
}

INSTANTIATE_TEST_SUITE_P(
    Modes, StageSequence,
    testing::Values(
        SequenceCase{"PeriodicOneBattery", 0x00, 1, 2, 3 * kDay - kMinute,
                     {0x02, 0x04, 0x01, 0x02, 0x04, 0x01, 0x02, 0x04, 0x01},
                     {0, kDay, 2 * kDay}},
        SequenceCase{"PeriodicTwoBatteries", 0x02, 2, 2, 4 * kDay - kMinute,
                     {0x02, 0x04, 0x08, 0x10, 0x01, 0x02, 0x04, 0x08, 0x10, 0x01},
                     {0, 2 * kDay}},
        // A period shorter than the work: the next cycle follows at once, without idle.
        SequenceCase{"PeriodicOverrun", 0x02, 1, 2, 46 * kHour,
                     {0x02, 0x04, 0x08, 0x10, 0x02, 0x04},
                     {}},
        SequenceCase{"RestorationOneBattery", 0x01, 1, 3, 3 * kDay,
                     {0x02, 0x04, 0x02, 0x04, 0x02, 0x04, 0x20},
                     {}},
        SequenceCase{"RestorationTwoBatteries", 0x03, 1, 2, 4 * kDay,
                     {0x02, 0x04, 0x08, 0x10, 0x02, 0x04, 0x08, 0x10, 0x20},
                     {}}),
    [](const testing::TestParamInfo<SequenceCase>& param) { return param.param.name; });

} // namespace
