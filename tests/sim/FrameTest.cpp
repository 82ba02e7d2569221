// The device's answers, position by position, and how it takes settings.

#include "DeviceModel.h"
#include "SimTestSupport.h"

#include <gtest/gtest.h>

namespace {

using devtest::ask;
using devtest::at;
using devtest::hexAt;
using devtest::kDay;
using devtest::kHour;
using devtest::uploadLine;

// Builds upload fields from the factory settings with some of them changed. Fields are numbered
// from 1 as in the protocol, so field 1 lands at index 0. A number of 0 would wrap around to a
// huge index, so callers must stay within 1 to 19.
sim::UploadFields fieldsWith(std::initializer_list<std::pair<int, std::uint8_t>> changes)
{
    sim::UploadFields f = sim::kFactorySettings;
    for (auto [number, value] : changes)
        f[static_cast<std::size_t>(number - 1)] = value;
    return f;
}

TEST(StatusFrame, HasEveryFieldAtItsPosition)
{
    sim::DeviceOptions options;
    options.firmwareVersion = 0x2A;
    options.alarmsAtPowerUp = 0x81;
    sim::DeviceModel model(options);
    // The upload changes the mode, while the alarms come from the options, so the status must draw
    // on both sources.
    const std::string upload = uploadLine(fieldsWith({{sim::kFieldMode, 0x03}}));
    ask(model, upload, 0);

    const std::string s = ask(model, "S\r\n", 1000);
    // The 45 characters are P, two digits each for firmware, mode and alarms, 34 digits of
    // settings, two for the stage, CR and LF. `at` and `hexAt` count positions from 1, substr from
    // 0: position 8 is substr(7).
    ASSERT_EQ(s.size(), 45u);
    EXPECT_EQ(at(s, 1), 'P');
    EXPECT_EQ(hexAt(s, 2, 2), 0x2A);
    EXPECT_EQ(hexAt(s, 4, 2), 0x03);
    EXPECT_EQ(hexAt(s, 6, 2), 0x81);
    // The 34 digits are fields 3 to 19. The upload's substring starts at 5 to step over the U, the
    // mode and the alarm place.
    EXPECT_EQ(s.substr(7, 34), upload.substr(5, 34));
    EXPECT_EQ(s.substr(41, 2), "02"); // the power-up job discharges Battery #1 first
    EXPECT_EQ(at(s, 44), '\r');
    EXPECT_EQ(at(s, 45), '\n');
}

TEST(StatusFrame, DefaultFirmwareVersionIs0C)
{
    sim::DeviceModel model;
    EXPECT_EQ(ask(model, "S\r\n", 0).substr(1, 2), "0C");
}

// Upload positions 6-39 come back at status positions 8-41, the mode byte at 4-5; the
// alarm place of the upload (field 2) does not touch the device's own alarms.
TEST(UploadThenStatus, EchoesEveryField)
{
    const sim::UploadFields cases[] = {
        // Periodic, one battery, 7 days, 2000 mAh, 6 cells, 400 mA, limit 8 h.
        fieldsWith({{sim::kFieldCyclePeriod, 0x07}}),
        // Restoration, two batteries, both overridden, limits 37.
        fieldsWith({{sim::kFieldMode, 0x03},
                    {sim::kFieldOverride, 0x03},
                    {sim::kFieldDischLimit1, 0x37},
                    {sim::kFieldDischLimit2, 0x37}}),
        // List ends: 90 days, 36.0 h, 500 mA, 1.50 V, 20 cycles, 5000 mAh, 10 cells, 150 h.
        {0x02, 0x00, 0x5A, 0x47, 0x00, 0x2D, 0x00, 0x2D, 0x00, 0x1A, 0x00, 0x14, 0x32, 0x05, 0x0A,
         0x01, 0x00, 0x96, 0x02},
        // A non-zero alarm place.
        fieldsWith({{sim::kFieldAlarmPlace, 0xFF}}),
    };
    // A fresh device for every row, so that settings from an earlier upload cannot make a later
    // one pass.
    for (const auto& fields : cases) {
        sim::DeviceModel model;
        const std::string upload = uploadLine(fields);
        ASSERT_EQ(upload.size(), 41u);
        const auto replies = model.receive(upload, 0);
        ASSERT_EQ(replies.size(), 1u);
        // The device takes an upload without a word. Acceptance is visible only in the reply
        // record here, and over the line only through a later status request.
        EXPECT_TRUE(replies[0].accepted);
        EXPECT_TRUE(replies[0].answer.empty());

        const std::string s = ask(model, "S\r\n", 10);
        ASSERT_EQ(s.size(), 45u) << upload;
        EXPECT_EQ(s.substr(7, 34), upload.substr(5, 34)) << upload;
        EXPECT_EQ(s.substr(3, 2), upload.substr(1, 2)) << upload;
        EXPECT_EQ(s.substr(5, 2), "00") << upload;
        // The stored settings keep the whole upload, its alarm place included: the row with 0xFF
        // reads back as 0xFF here although the status shows 00 for the alarms.
        EXPECT_EQ(model.settings(), fields);
    }
}

TEST(UploadThenStatus, MalformedUploadIsIgnored)
{
    const std::string good = uploadLine(fieldsWith({{sim::kFieldCyclePeriod, 0x07}}));
    // The bare 38 digits, without the U and the line end, from which the wrong lengths and endings
    // below are put together.
    const std::string digits = good.substr(1, 38);
    std::string lower = good;
    lower[6] = 'a'; // "07" of the period becomes "0a": lower case is not what the tool sends
    std::string notHex = good;
    notHex[10] = 'G';
    std::string blank = good;
    blank[2] = ' ';
    const std::string cases[] = {
        lower,
        notHex,
        blank,
        "U" + digits.substr(0, 37) + "\r\n", // 37 digits
        "U" + digits + "0\r\n",              // 39 digits
        "U" + digits + "\n",                 // no CR
        "U" + digits + "\r\r\n",
        "U\r\n",
        " " + good,
    };
    for (const auto& line : cases) {
        sim::DeviceModel model;
        // Taken before the bad line, so that the comparison at the end shows that no part of a
        // rejected upload was stored.
        const std::string before = ask(model, "S\r\n", 0);
        const auto replies = model.receive(line, 5);
        // A rejected line still yields one reply, with `accepted` false. That differs from an
        // incomplete line, which yields none.
        ASSERT_EQ(replies.size(), 1u) << line;
        EXPECT_FALSE(replies[0].accepted) << line;
        EXPECT_TRUE(replies[0].answer.empty()) << line;
        EXPECT_EQ(model.settings(), sim::kFactorySettings) << line;
        EXPECT_EQ(ask(model, "S\r\n", 10).substr(7, 34), before.substr(7, 34)) << line;
    }
}

TEST(Commands, AnythingButAnExactCommandGetsNoAnswer)
{
    // Each of these ends in LF and so completes a line, even "S\n" without its CR. It is then
    // judged as a whole: wrong case, an extra blank or a doubled letter makes it no command.
    const char* cases[] = {"S\n",    "S \r\n", "s\r\n",   "X\r\n",
                           "SS\r\n", "\r\n",   "L\r\r\n", "V?\r\n"};
    for (const char* line : cases) {
        sim::DeviceModel model;
        const auto replies = model.receive(line, 0);
        ASSERT_EQ(replies.size(), 1u) << line;
        EXPECT_FALSE(replies[0].accepted) << line;
        EXPECT_TRUE(replies[0].answer.empty()) << line;
    }
}

TEST(Commands, LinesMaySpanSeveralWritesAndOneWriteMayHoldSeveral)
{
    sim::DeviceModel model;
    // Nothing is reported until the LF arrives; the model keeps the pieces between calls. The
    // third call then completes the S request and returns its 45 characters.
    EXPECT_TRUE(model.receive("S", 0).empty());
    EXPECT_TRUE(model.receive("\r", 1).empty());
    const auto one = model.receive("\n", 2);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].answer.size(), 45u);

    const auto two = model.receive("K\r\nV\r\n", 3);
    // One reply for each completed line, in the order in which the lines came.
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].command, 'K');
    EXPECT_EQ(two[1].command, 'V');
}

TEST(LogFrame, HoldsTheRecordsOldestFirstThenZeros)
{
    // Restoration, one cycle, one battery: discharge, charge, end of cycle, off.
    sim::DeviceOptions options;
    options.settings =
        fieldsWith({{sim::kFieldMode, sim::kModeRestoration}, {sim::kFieldNumCycles, 1}});
    sim::DeviceModel model(options);
    // Runs the job for two days, looking at the stage once a minute. A start time in `spans` can
    // therefore be up to a minute late.
    const auto spans = devtest::runStages(model, 2 * kDay, devtest::kMinute);
    // Has to hold before going on, since the expected records below read spans[0] to spans[2].
    ASSERT_EQ(devtest::codes(spans), (std::vector<std::uint8_t>{0x02, 0x04, 0x20}));

    const std::string l = ask(model, "L\r\n", 2 * kDay);
    ASSERT_EQ(l.size(), 45u);
    EXPECT_EQ(at(l, 1), 'L');
    EXPECT_EQ(at(l, 44), '\r');
    EXPECT_EQ(at(l, 45), '\n');
    // Events and their times in two-minute units from the job's start; the stage was
    // first seen at spans[i].startMs, at most a sample (one minute) after it began.
    const struct {
        int event;
        std::int64_t seenMs;
    } expected[] = {
        {1, spans[0].startMs}, {2, spans[1].startMs}, {7, spans[2].startMs}, {6, spans[2].startMs}};
    // Each of the seven records has six digits, one for the event and five for the time. Record n
    // starts at position 6n - 4: the first at 2, the last at 38, so it ends at 43, just before the
    // CR.
    for (std::size_t n = 1; n <= 7; ++n) {
        const std::size_t p = 6 * n - 4;
        if (n <= 4) {
            // Events 7 and 6, end of cycle and off, share one time because both belong to the
            // change into the last stage.
            const auto& e = expected[n - 1];
            EXPECT_EQ(hexAt(l, p, 1), e.event) << "record " << n;
            const long units = hexAt(l, p + 1, 5);
            // The two bounds allow for the late sampling. A stage seen at 180,000 ms began after
            // 120,000, so only unit 1 passes; one seen at 120,000 may have begun just before, so
            // units 0 and 1 both pass.
            EXPECT_LE(units * 120'000, e.seenMs) << "record " << n;
            EXPECT_GT((units + 1) * 120'000, e.seenMs - devtest::kMinute) << "record " << n;
        } else {
            EXPECT_EQ(l.substr(p - 1, 6), "000000") << "record " << n;
        }
    }
}

TEST(LogFrame, KeepsOnlyTheLastSevenRecords)
{
    // Restoration, two batteries, two cycles: 1 2 3 4 1 2 3 4, then 7 and 6.
    sim::DeviceOptions options;
    // Ten events are logged and seven fit, so the first three (1 2 3) drop out and the answer
    // starts with the 4 of the first cycle.
    options.settings = fieldsWith({{sim::kFieldMode, 0x03}, {sim::kFieldNumCycles, 2}});
    sim::DeviceModel model(options);
    model.advanceTo(10 * kDay);
    // Makes sure the ten days were enough for the whole job, since events 7 and 6 come only at its
    // end.
    ASSERT_EQ(model.stageCode(), sim::kStageOff);
    const std::string l = ask(model, "L\r\n", 10 * kDay);
    std::string events;
    for (std::size_t n = 1; n <= 7; ++n)
        events += l[6 * n - 5];
    EXPECT_EQ(events, "4123476");
}

TEST(TimerFrame, CountsTwoMinuteUnitsSinceTheJobStarted)
{
    const struct {
        std::int64_t atMs;
        const char* digits;
    } cases[] = {
        {0, "00000"},
        {119'999, "00000"},
        {120'000, "00001"},
        {10 * kHour, "0012C"},
        {1456 * kDay + 8 * kHour + 30 * devtest::kMinute, "FFFFF"},
        {2000 * kDay, "FFFFF"}, // held at the largest five-digit value
    };
    // Units are cut off, not rounded: 119,999 ms is still 0. Ten hours are 300 units, 12C in hex.
    // FFFFF is 1,048,575 units or 2,097,150 minutes, which is 1456 days, 8 hours and 30 minutes.
    // Each row gets its own device, as time in the model starts at 0.
    for (const auto& c : cases) {
        sim::DeviceOptions options;
        options.jobRunsAtPowerUp = false; // off: cheap to run for years
        sim::DeviceModel model(options);
        const std::string k = ask(model, "K\r\n", c.atMs);
        // K, a blank, five hex digits, CR and LF.
        ASSERT_EQ(k.size(), 9u);
        EXPECT_EQ(at(k, 1), 'K');
        EXPECT_EQ(at(k, 2), ' ');
        EXPECT_EQ(k.substr(2, 5), c.digits) << c.atMs;
        EXPECT_EQ(at(k, 8), '\r');
        EXPECT_EQ(at(k, 9), '\n');
    }
}

TEST(Restart, StartsTheJobAgainWithTheStoredSettings)
{
    sim::DeviceModel model;
    model.advanceTo(6 * kHour); // charging Battery #1 by now
    ASSERT_EQ(model.stageCode(), sim::kStageCharge1);

    // A new upload is stored but the running job goes on with what it started with.
    const auto twoBatteries = fieldsWith({{sim::kFieldMode, sim::kModeTwoBatteries}});
    ask(model, uploadLine(twoBatteries), 6 * kHour);
    // The model holds two sets of settings: the stored ones, which an upload replaces at once, and
    // those of the running job, which change only when the job starts again.
    EXPECT_EQ(model.settings(), twoBatteries);
    EXPECT_EQ(model.jobSettings(), sim::kFactorySettings);
    EXPECT_EQ(model.stageCode(), sim::kStageCharge1);

    const auto replies = model.receive("R\r\n", 7 * kHour);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(replies[0].accepted);
    EXPECT_TRUE(replies[0].answer.empty());
    // The restart copies the stored settings into the job, goes back to discharging Battery #1 and
    // sets the timer to zero, although the model's own clock stands at seven hours.
    EXPECT_EQ(model.jobSettings(), twoBatteries);
    EXPECT_EQ(model.stageCode(), sim::kStageDischarge1);
    EXPECT_EQ(ask(model, "K\r\n", 7 * kHour).substr(2, 5), "00000");
    const auto log = model.log();
    ASSERT_FALSE(log.empty());
    // Only the newest record is looked at. Its time is 0 because log times count from the start of
    // the job.
    EXPECT_EQ(log.back(), (sim::LogRecord{sim::Event::Discharging1, 0}));
}

TEST(Clear, EmptiesTheLogAndTheAlarms)
{
    sim::DeviceOptions options;
    options.alarmsAtPowerUp = 0x81;
    sim::DeviceModel model(options);
    model.advanceTo(6 * kHour);
    // These two checks make the zeros after the C command mean something: alarms and log both hold
    // data beforehand.
    ASSERT_EQ(ask(model, "S\r\n", 6 * kHour).substr(5, 2), "81");
    ASSERT_NE(ask(model, "L\r\n", 6 * kHour).substr(1, 42), std::string(42, '0'));

    const auto replies = model.receive("C\r\n", 6 * kHour);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(replies[0].accepted);
    EXPECT_TRUE(replies[0].answer.empty());
    EXPECT_EQ(ask(model, "S\r\n", 6 * kHour).substr(5, 2), "00");
    // 42 zeros are seven empty records of six digits each.
    EXPECT_EQ(ask(model, "L\r\n", 6 * kHour), "L" + std::string(42, '0') + "\r\n");
    EXPECT_EQ(model.stageCode(), sim::kStageCharge1); // the job goes on
}

// Converts a V answer the way the tool does and compares with what the device measured.
void expectReadingMatches(sim::DeviceModel& model, std::int64_t atMs)
{
    const std::string v = ask(model, "V\r\n", atMs);
    // V, two counts of four hex digits, CR and LF. A failed ASSERT leaves only this helper; the
    // calling test goes on.
    ASSERT_EQ(v.size(), 11u);
    EXPECT_EQ(at(v, 1), 'V');
    EXPECT_EQ(at(v, 10), '\r');
    EXPECT_EQ(at(v, 11), '\n');
    const long a = hexAt(v, 2, 4);
    const long b = hexAt(v, 6, 4);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const sim::Measurement m = model.measurement();
    // Half a count is allowed, the most that rounding to the nearest count can be off. A count is
    // about 19.5 mV, so 400 counts are 7.8125 V.
    EXPECT_NEAR(b * 0.01953125, m.volts, 0.01953125 / 2) << v;
    // The current is the difference of two counts, each with its own rounding, so a whole count is
    // allowed. 200 mA is 51.2 counts: 51 reads as 199.2 mA and 52 as 203.1, and both pass.
    EXPECT_NEAR((b - a) * 3.90625, m.milliamps, 3.90625) << v;
}

TEST(ReadingFrame, CountsFollowTheMeasurementInEveryStage)
{
    sim::DeviceOptions options;
    // The second pack gets four cells so that its voltage cannot be mistaken for that of the
    // first. The cycle period of three days matches the length of the loop below, which therefore
    // sees each stage once.
    options.settings = fieldsWith({{sim::kFieldMode, sim::kModeTwoBatteries},
                                   {sim::kFieldCells2, 4},
                                   {sim::kFieldCyclePeriod, 3}});
    sim::DeviceModel model(options);
    std::vector<std::uint8_t> seen;
    for (std::int64_t t = 0; t < 3 * kDay; t += 30 * devtest::kMinute) {
        model.advanceTo(t);
        const std::uint8_t code = model.stageCode();
        // The checks run only at the first sample of each new stage. `seen` thus ends up as the
        // order of stages, which is compared after the loop.
        if (seen.empty() || seen.back() != code) {
            seen.push_back(code);
            // Names the stage and time in any failure below, including those inside the helper.
            // The cast makes the code print as a number, since a uint8_t would be written as a
            // character.
            SCOPED_TRACE(testing::Message() << "stage " << int(code) << " at " << t);
            expectReadingMatches(model, t);
            const sim::Measurement m = model.measurement();
            switch (code) {
            case sim::kStageDischarge1:
                // The measured current has no sign: it is positive in discharge and charge alike.
                // The battery model does take a sign, hence -400 here and 200 for charging.
                EXPECT_NEAR(m.milliamps, 400, 0.01);
                EXPECT_NEAR(m.volts, model.battery(0).terminalVoltage(-400), 1e-9);
                break;
            case sim::kStageCharge1:
                EXPECT_NEAR(m.milliamps, 200, 0.01);
                EXPECT_NEAR(m.volts, model.battery(0).terminalVoltage(200), 1e-9);
                break;
            case sim::kStageDischarge2:
                EXPECT_NEAR(m.volts, model.battery(1).terminalVoltage(-400), 1e-9);
                EXPECT_LT(m.volts, 6.0); // four cells, not the six of Battery #1
                break;
            case sim::kStageCharge2:
                EXPECT_NEAR(m.volts, model.battery(1).terminalVoltage(200), 1e-9);
                break;
            case sim::kStageIdle: {
                EXPECT_EQ(m.milliamps, 0);
                // Between cycles the device measures Battery #1, even when the job works on two
                // batteries.
                EXPECT_NEAR(m.volts, model.battery(0).openCircuitVoltage(), 1e-9);
                const std::string v = ask(model, "V\r\n", t);
                EXPECT_EQ(v.substr(1, 4), v.substr(5, 4)); // no current: A equals B
                break;
            }
            default:
                ADD_FAILURE() << "unexpected stage";
            }
        }
    }
    EXPECT_EQ(seen, (std::vector<std::uint8_t>{0x02, 0x04, 0x08, 0x10, 0x01}));
}

TEST(ReadingFrame, OffReportsBatteryOneAtRest)
{
    sim::DeviceOptions options;
    options.jobRunsAtPowerUp = false;
    // Half charge instead of the default, so that the reading at rest has to follow the state the
    // pack was given.
    options.initialStateOfCharge = 0.5;
    sim::DeviceModel model(options);
    ASSERT_EQ(model.stageCode(), sim::kStageOff);
    // The stage digits at positions 42 and 43; 20 is the code for off, the same 0x20 that ends a
    // finished job.
    EXPECT_EQ(ask(model, "S\r\n", 0).substr(41, 2), "20");
    expectReadingMatches(model, 0);
    EXPECT_NEAR(model.measurement().volts, model.battery(0).openCircuitVoltage(), 1e-9);
    EXPECT_EQ(model.measurement().milliamps, 0);
}

} // namespace
