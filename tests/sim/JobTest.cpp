// The job the device runs: stage sequences, stage ends, alarms, log and timer.

#include "DeviceModel.h"
#include "SimTestSupport.h"

#include <gtest/gtest.h>

namespace {

using devtest::ask;
using devtest::kDay;
using devtest::kHour;
using devtest::kMinute;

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

void PrintTo(const SequenceCase& c, std::ostream* os)
{
    *os << c.name;
}

class StageSequence : public testing::TestWithParam<SequenceCase> {};

// Default packs: 2000 mAh rated, 1800 actual, 6 cells; 400 mA down to 6.0 V (about 4.3 h),
// then 200 mA for 12 h.
TEST_P(StageSequence, FollowsTheModeForOneAndTwoBatteries)
{
    const SequenceCase& c = GetParam();
    sim::DeviceModel model(withFields({{sim::kFieldMode, c.mode},
                                       {sim::kFieldCyclePeriod, c.periodDays},
                                       {sim::kFieldNumCycles, c.cycles}}));
    const auto spans = devtest::runStages(model, c.runMs, kMinute);
    ASSERT_EQ(devtest::codes(spans), c.stages);

    // Each charge that ended within the run lasted its 12 hours (to the sampling minute).
    for (std::size_t i = 0; i + 1 < spans.size(); ++i) {
        const auto& s = spans[i];
        if (s.code == sim::kStageCharge1 || s.code == sim::kStageCharge2) {
            EXPECT_NEAR(double(s.lastMs + kMinute - s.startMs), double(12 * kHour),
                        double(kMinute));
        }
    }

    // Periodic cycles begin on the period grid, which the idle stage waits for exactly.
    std::vector<std::int64_t> starts;
    for (std::size_t i = 0; i < spans.size(); ++i)
        if (spans[i].code == sim::kStageDischarge1 &&
            (i == 0 || spans[i - 1].code != sim::kStageDischarge1))
            starts.push_back(spans[i].startMs);
    if (!c.gridStartsMs.empty()) {
        EXPECT_EQ(starts, c.gridStartsMs);
    }

    // The log holds the last seven stage entries (end of cycle just before off), each at
    // the two-minute unit in which its stage began.
    std::vector<std::pair<sim::Event, const devtest::StageSpan*>> entries;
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
        SequenceCase{"PeriodicOneBattery",
                     0x00,
                     1,
                     2,
                     3 * kDay - kMinute,
                     {0x02, 0x04, 0x01, 0x02, 0x04, 0x01, 0x02, 0x04, 0x01},
                     {0, kDay, 2 * kDay}},
        SequenceCase{"PeriodicTwoBatteries",
                     0x02,
                     2,
                     2,
                     4 * kDay - kMinute,
                     {0x02, 0x04, 0x08, 0x10, 0x01, 0x02, 0x04, 0x08, 0x10, 0x01},
                     {0, 2 * kDay}},
        // A period shorter than the work: the next cycle follows at once, without idle.
        SequenceCase{
            "PeriodicOverrun", 0x02, 1, 2, 46 * kHour, {0x02, 0x04, 0x08, 0x10, 0x02, 0x04}, {}},
        SequenceCase{"RestorationOneBattery",
                     0x01,
                     1,
                     3,
                     3 * kDay,
                     {0x02, 0x04, 0x02, 0x04, 0x02, 0x04, 0x20},
                     {}},
        SequenceCase{"RestorationTwoBatteries",
                     0x03,
                     1,
                     2,
                     4 * kDay,
                     {0x02, 0x04, 0x08, 0x10, 0x02, 0x04, 0x08, 0x10, 0x20},
                     {}}),
    [](const testing::TestParamInfo<SequenceCase>& param) { return param.param.name; });

struct DischargeEnd {
    std::uint8_t code = 0;       // the stage that followed
    std::int64_t durationMs = 0; // to the step
    double lastVolts = 0;        // last reading still in the discharge
    double deliveredMah = 0;
};

// Runs the discharge stage that is on now in 5 s steps and reports how it ended.
DischargeEnd runDischarge(sim::DeviceModel& model, std::int64_t stepMs = 5000)
{
    DischargeEnd end;
    const std::uint8_t code = model.stageCode();
    const std::int64_t start = model.now();
    while (model.stageCode() == code && model.now() - start < 100 * kHour) {
        const sim::Measurement m = model.measurement();
        end.lastVolts = m.volts;
        model.advanceTo(model.now() + stepMs);
        end.deliveredMah += m.milliamps * double(stepMs) / 3'600'000.0;
    }
    end.code = model.stageCode();
    end.durationMs = model.now() - start;
    return end;
}

TEST(Discharge, EndsAtTheVoltageLimitTimesCells)
{
    const struct {
        std::uint8_t voltIndex; // 0.20 + 0.05 i V per cell
        std::uint8_t cells;
        std::uint8_t currentIndex; // 50 + 10 i mA, within the headroom down to the limit
        double endVolts;
    } cases[] = {{16, 6, 15, 6.0}, {16, 1, 2, 1.0}, {18, 4, 15, 4.4}, {12, 10, 45, 8.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "limit index " << int(c.voltIndex) << ", cells " << int(c.cells));
        sim::DeviceModel model(withFields({{sim::kFieldDischVolt1, c.voltIndex},
                                           {sim::kFieldCells1, c.cells},
                                           {sim::kFieldDischCurrent1, c.currentIndex},
                                           {sim::kFieldDischLimit1, 60}}));
        const DischargeEnd end = runDischarge(model);
        EXPECT_EQ(end.code, sim::kStageCharge1);
        EXPECT_GT(end.lastVolts, c.endVolts);
        EXPECT_LT(end.lastVolts, c.endVolts + 0.02 * c.cells);
        EXPECT_EQ(model.alarms(), 0);
    }
}

TEST(Discharge, DeliversAboutTheActualCapacity)
{
    for (const double factor : {0.9, 0.6, 1.1}) {
        SCOPED_TRACE(factor);
        sim::DeviceOptions options = withFields({{sim::kFieldDischLimit1, 20}});
        options.capacityFactor = {factor, 1.0};
        sim::DeviceModel model(options);
        const DischargeEnd end = runDischarge(model);
        // Down to 1.0 V per cell a NiMH cell gives nearly all of its charge.
        const double actual = 2000 * factor;
        EXPECT_GT(end.deliveredMah, 0.85 * actual);
        EXPECT_LT(end.deliveredMah, 1.0 * actual);
        EXPECT_NEAR(double(end.durationMs) / kHour, end.deliveredMah / 400.0, 0.01);
    }
}

// The uploaded limit is in whole hours; reaching it ends the discharge and raises that
// battery's duration alarm.
TEST(Discharge, StopsAtTheTimeLimitWithTheDurationAlarm)
{
    const struct {
        int battery;
        std::uint8_t alarm;
    } cases[] = {{0, 0x02}, {1, 0x20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.battery);
        sim::DeviceModel model(withFields(
            {{sim::kFieldMode, sim::kModeTwoBatteries}, {sim::kFieldDischLimit1 + c.battery, 2}}));
        if (c.battery == 1) {
            model.advanceTo(runDischarge(model).durationMs); // Battery #1 ends by voltage
            while (model.stageCode() != sim::kStageDischarge2)
                model.advanceTo(model.now() + kMinute);
        }
        ASSERT_EQ(model.alarms(), 0);
        const DischargeEnd end = runDischarge(model, kMinute);
        EXPECT_EQ(end.durationMs, 2 * kHour);
        EXPECT_EQ(end.code, c.battery == 0 ? sim::kStageCharge1 : sim::kStageCharge2);
        EXPECT_GT(end.lastVolts, 6.5); // far from the 6.0 V end voltage
        EXPECT_EQ(model.alarms(), c.alarm);
        EXPECT_EQ(ask(model, "S\r\n", model.now()).substr(5, 2), c.battery == 0 ? "02" : "20");
    }
}

// 5 ohm sense resistor and 0.65 V headroom: one cell cannot push 500 mA.
TEST(Discharge, ACurrentThePackCannotGiveRaisesTheCurrentAlarm)
{
    const struct {
        int battery;
        std::uint8_t alarm;
    } cases[] = {{0, 0x01}, {1, 0x10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.battery);
        sim::DeviceModel model(withFields({{sim::kFieldMode, sim::kModeTwoBatteries},
                                           {sim::kFieldCells1 + c.battery, 1},
                                           {sim::kFieldDischCurrent1 + c.battery, 45},
                                           {sim::kFieldDischVolt1 + c.battery, 0}}));
        while (model.stageCode() !=
               (c.battery == 0 ? sim::kStageDischarge1 : sim::kStageDischarge2))
            model.advanceTo(model.now() + kMinute);
        model.advanceTo(model.now() + kMinute);
        const sim::Measurement m = model.measurement();
        EXPECT_LT(m.milliamps, 500);
        EXPECT_GT(m.milliamps, 50);
        EXPECT_NEAR(m.volts - 5.0 * m.milliamps / 1000, 0.65, 0.01);
        EXPECT_EQ(model.alarms() & c.alarm, c.alarm);
        EXPECT_EQ(model.alarms() & ~c.alarm, 0);
    }
}

TEST(Idle, APackBelowItsEndVoltageRaisesTheIdleAlarm)
{
    // 1.50 V per cell: the discharge ends at once, and even a charged pack rests lower.
    sim::DeviceModel model(
        withFields({{sim::kFieldDischVolt1, 26}, {sim::kFieldChrgDuration1, 0}}));
    model.advanceTo(kMinute);
    ASSERT_EQ(model.stageCode(), sim::kStageCharge1);
    EXPECT_EQ(model.alarms(), 0);
    model.advanceTo(31 * kMinute);
    ASSERT_EQ(model.stageCode(), sim::kStageIdle);
    EXPECT_EQ(model.alarms(), 0x08);
}

TEST(StageFlag, Bit40BesideBatteryStagesOnly)
{
    const struct {
        sim::StageFlag40 mode;
        std::vector<std::string> discharge; // stage codes of three status frames in a row
    } cases[] = {
        {sim::StageFlag40::Never, {"02", "02", "02"}},
        {sim::StageFlag40::Always, {"42", "42", "42"}},
        {sim::StageFlag40::Alternate, {"02", "42", "02"}},
    };
    for (const auto& c : cases) {
        sim::DeviceOptions options;
        options.stageFlag40 = c.mode;
        sim::DeviceModel model(options);
        std::vector<std::string> seen;
        for (int i = 0; i < 3; ++i)
            seen.push_back(ask(model, "S\r\n", i).substr(41, 2));
        EXPECT_EQ(seen, c.discharge);
        model.advanceTo(20 * kHour);
        ASSERT_EQ(model.stageCode(), sim::kStageIdle);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(ask(model, "S\r\n", 20 * kHour).substr(41, 2), "01");
    }
}

// Settings outside the lists (only a foreign tool would upload them) still run a job:
// values are held to the device's ranges, and a zero time limit ends each discharge at once.
TEST(Job, RunsWhateverTheFieldsHold)
{
    const struct {
        std::uint8_t mode;
        std::uint8_t value;
    } cases[] = {{0x00, 0x00}, {0x03, 0x00}, {0x02, 0xFF}, {0xFF, 0xFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.mode) << " " << int(c.value));
        sim::UploadFields fields;
        fields.fill(c.value);
        fields[sim::kFieldMode - 1] = c.mode;
        sim::DeviceModel model;
        model.receive(devtest::uploadLine(fields), 0);
        model.receive("R\r\n", 0);
        const auto spans = devtest::runStages(model, 30 * kDay, 10 * kMinute);
        ASSERT_FALSE(spans.empty());
        for (const auto& s : spans) {
            const std::uint8_t code = s.code;
            EXPECT_TRUE(code == 0x01 || code == 0x02 || code == 0x04 || code == 0x08 ||
                        code == 0x10 || code == 0x20)
                << int(code);
        }
        EXPECT_EQ(ask(model, "S\r\n", model.now()).size(), 45u);
        EXPECT_EQ(ask(model, "V\r\n", model.now()).size(), 11u);
    }
}

} // namespace
