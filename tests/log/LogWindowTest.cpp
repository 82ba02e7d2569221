// The log window through the real windows: download, erase, copy and clear, against the
// in-process cycler on virtual time.
#include "ExpectedTexts.h"
#include "WindowFixture.h"

#include "EraseLog_Confirm.h"
#include "LogDecode.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

namespace {

using simtest::commandsSent;
using simtest::field;
using simtest::misbehaviours;
using simtest::SimWindowTest;
using Kind = sim::TraceEvent::Kind;

using expectedtexts::kAlarmTexts;
using expectedtexts::kEraseLine;
using expectedtexts::kErrorLine;
using expectedtexts::kEventTexts;
using expectedtexts::kSeparator;

constexpr std::int64_t kMsPerUnit = 120'000; // the cycler counts two-minute units

// A day and a few hours of the two-battery job log more stage changes than the seven the
// cycler keeps, and both batteries' alarms.
sim::DeviceOptions runOptions()
{
    sim::DeviceOptions options;
    options.settings = simtest::twoBatteryPeriodicJob();
    return options;
}

// In the middle of a two-minute unit, so the timer does not move during a download.
constexpr std::int64_t kRunMs = 825 * kMsPerUnit + 10'000;

class LogWindowTest : public SimWindowTest {
protected:
    void SetUp() override
    {
        SimWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(startWindows(runOptions()));
        rig.clock.advance(kRunMs);
        // The run is worth reading: a full log and alarms.
        ASSERT_EQ(device().log().size(), 7u);
        ASSERT_NE(device().alarms() & sim::alarmBit(sim::kAlarmDischargeDuration, 0), 0);
        rig.clearRecords();
    }

    // The lines the cycler's present state should give, worked out from its own records.
    std::vector<std::string> expectedLogLines()
    {
        std::vector<std::string> lines;
        for (const sim::LogRecord& r : device().log()) {
            const int code = static_cast<int>(r.event);
            if (code >= 1 && code <= 7)
                lines.push_back("LOG: " + cyclerlog::FormatElapsedTime(r.timeUnits * 120LL) +
                                kEventTexts[code - 1]);
        }
        return lines;
    }
    std::vector<std::string> expectedAlarmLines()
    {
        std::vector<std::string> lines;
        for (int bit = 0; bit < 8; ++bit)
            if (device().alarms() & (1u << bit))
                lines.emplace_back(kAlarmTexts[bit]);
        return lines;
    }
    std::string expectedTimerLine()
    {
        return "TMR: " + cyclerlog::FormatElapsedTime(device().timerUnits() * 120LL) +
               " - Current Timer value.";
    }
    std::vector<std::string> expectedBlock()
    {
        std::vector<std::string> lines = expectedLogLines();
        for (auto& l : expectedAlarmLines())
            lines.push_back(l);
        lines.push_back(expectedTimerLine());
        lines.push_back(kSeparator);
        return lines;
    }

    void downloadLog() { ASSERT_NO_FATAL_FAILURE(clickButton(form->RdLog_SpeedButton)); }
    TConfirm_Erase_Logs_Form* eraseDialog() { return windows().Confirm_Erase_Logs_Form; }
};

// --- Download ------------------------------------------------------------------------

TEST_F(LogWindowTest, DownloadShowsTheCyclersEventsAlarmsAndTimerThenTheSeparator)
{
    const std::vector<std::string> expected = expectedBlock();
    const std::int64_t t0 = rig.clock.now();

    ASSERT_NO_FATAL_FAILURE(downloadLog());

    EXPECT_EQ(memoLines(), expected);
    // Seven records, each of a stage change.
    EXPECT_EQ(expectedLogLines().size(), 7u);
    EXPECT_EQ(commandsSent(serial()), (std::vector<std::string>{"L\r\n", "S\r\n", "K\r\n"}));
    EXPECT_EQ(rig.pauses, (std::vector<int>{500, 500, 500}));
    const auto& trace = serial().trace();
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.front().kind, Kind::Open);
    EXPECT_EQ(trace[2].kind, Kind::Purge) << serial().traceText();
    EXPECT_EQ(trace.back().kind, Kind::Close);
    EXPECT_EQ(trace.back().timeMs, t0 + 3 * sim::sendingMs(3) + 1500);
    EXPECT_FALSE(serial().isOpen());
    // The window stays usable and reading changed nothing on the cycler.
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(device().log().size(), 7u);
    EXPECT_EQ(expectedBlock(), expected);
}

struct NoLogCase {
    const char* name;
    std::vector<const char*> misbehaviours;
    bool portMissing = false;
    int warnings = 0;
};

void PrintTo(const NoLogCase& c, std::ostream* os)
{
    *os << c.name;
}

class NoLogTest : public LogWindowTest, public ::testing::WithParamInterface<NoLogCase> {};

TEST_P(NoLogTest, GivesTheErrorLineAndTheSeparatorAndSendsNothingMore)
{
    device().setMisbehaviours(misbehaviours(GetParam().misbehaviours));
    serial().setDeviceMissing(GetParam().portMissing);

    ASSERT_NO_FATAL_FAILURE(downloadLog());

    EXPECT_EQ(memoLines(), (std::vector<std::string>{kErrorLine, kSeparator}));
    const std::vector<std::string> sent = commandsSent(serial());
    EXPECT_EQ(sent, GetParam().portMissing ? std::vector<std::string>{}
                                           : std::vector<std::string>{"L\r\n"});
    EXPECT_EQ(rig.pauses, std::vector<int>{500});
    EXPECT_EQ(rig.prompts->warnings.size(), static_cast<std::size_t>(GetParam().warnings));
    EXPECT_FALSE(serial().isOpen());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NoLogTest,
    ::testing::Values(NoLogCase{"NoAnswer", {"silent"}}, NoLogCase{"DeafCycler", {"deaf"}},
                      NoLogCase{"LNotAnswered", {"silent:L"}}, NoLogCase{"LShort", {"short:L"}},
                      NoLogCase{"L44", {"short=44:L"}}, NoLogCase{"LTooLate", {"late=400:L"}},
                      NoLogCase{"PortCannotBeOpened", {}, true, 3}),
    simtest::CaseName());

// After an accepted L, a bad S answer drops only the alarm lines and a bad K answer only
// the timer line. Bytes still arriving after a read are taken as the start of the next
// answer, with no purge between, and shift it.
struct PartialCase {
    const char* name;
    std::vector<const char*> misbehaviours;
    bool logLines = true;
    bool alarmLines = true;
    enum class Timer { Line, None, Error } timer = Timer::Line;
};

void PrintTo(const PartialCase& c, std::ostream* os)
{
    *os << c.name;
}

class PartialAnswerTest : public LogWindowTest,
                          public ::testing::WithParamInterface<PartialCase> {};

TEST_P(PartialAnswerTest, LeavesOutWhatWasNotAnsweredAndEndsWithTheSeparator)
{
    const PartialCase& c = GetParam();
    std::vector<std::string> expected;
    if (c.logLines)
        expected = expectedLogLines();
    else
        expected.assign(7, kErrorLine); // every record's event digit garbled
    if (c.alarmLines)
        for (auto& l : expectedAlarmLines())
            expected.push_back(l);
    if (c.timer == PartialCase::Timer::Line)
        expected.push_back(expectedTimerLine());
    else if (c.timer == PartialCase::Timer::Error)
        expected.push_back(kErrorLine);
    expected.push_back(kSeparator);
    device().setMisbehaviours(misbehaviours(c.misbehaviours));

    ASSERT_NO_FATAL_FAILURE(downloadLog());

    EXPECT_EQ(memoLines(), expected);
    EXPECT_EQ(commandsSent(serial()), (std::vector<std::string>{"L\r\n", "S\r\n", "K\r\n"}));
    EXPECT_FALSE(serial().isOpen());
}

using Timer = PartialCase::Timer;
INSTANTIATE_TEST_SUITE_P(
    Cases, PartialAnswerTest,
    ::testing::Values(PartialCase{"SNotAnswered", {"silent:S"}, true, false},
                      PartialCase{"SShort", {"short:S"}, true, false},
                      PartialCase{"S44", {"short=44:S"}, true, false},
                      PartialCase{"KNotAnswered", {"silent:K"}, true, true, Timer::None},
                      PartialCase{"KShort", {"short=8:K"}, true, true, Timer::None},
                      PartialCase{
                          "NeitherSNorK", {"silent:S", "silent:K"}, true, false, Timer::None},
                      // The late S answer arrives while K is awaited and is read in its place.
                      PartialCase{"SLateShiftsK", {"late=600:S"}, true, false, Timer::None},
                      // L's answer is still arriving when it is read; the rest starts S's answer.
                      PartialCase{"BytesAfterLShiftS", {"trailing=100:L"}, true, false},
                      PartialCase{"BytesAfterSShiftK", {"trailing=100:S"}, true, true, Timer::None},
                      // Answers that pass their test but hold non-hexadecimal times or codes.
                      PartialCase{"GarbledTimer", {"garbled:K"}, true, true, Timer::Error},
                      PartialCase{"GarbledRecords", {"garbled:L"}, false, true}),
    simtest::CaseName());

// A log the simulated cycler never gives: two records, then empty ones, and their lines.
const std::string kTwoRecordLog = "L100000"
                                  "20001E"
                                  "000000"
                                  "000000"
                                  "000000"
                                  "000000"
                                  "000000\r\n";
const std::vector<std::string> kTwoRecordLogLines{
    "LOG: 00 day(s), 00 hr(s), 00 min(s) - DISCHARGING Battery #1 started.",
    "LOG: 00 day(s), 01 hr(s), 00 min(s) - CHARGING Battery #1 started."};

// Answers the simulated cycler never gives: the first letters are tested too.
TEST_F(LogWindowTest, AnswersWithTheWrongFirstLetterAreNotTaken)
{
    const std::string log = kTwoRecordLog;
    const std::string status = "P0C0081"
                               "1517170F0F23231010021414060600080801\r\n";
    const std::string timer = "K 0012C\r\n";
    auto withLetter = [](std::string answer, char letter) {
        answer[0] = letter;
        return answer;
    };
    const std::vector<std::string> logLines = kTwoRecordLogLines;
    const std::vector<std::string> alarmLines{kAlarmTexts[0], kAlarmTexts[7]};
    const std::string timerLine = "TMR: 00 day(s), 10 hr(s), 00 min(s) - Current Timer value.";
    auto join = [](std::initializer_list<std::vector<std::string>> parts) {
        std::vector<std::string> all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        all.push_back(kSeparator);
        return all;
    };
    const struct {
        const char* name;
        std::deque<std::string> answers;
        std::vector<std::string> lines;
        std::size_t commands;
    } cases[] = {
        {"sound", {log, status, timer}, join({logLines, alarmLines, {timerLine}}), 3},
        {"L answered with M", {withLetter(log, 'M'), status, timer}, join({{kErrorLine}}), 1},
        {"S answered with Q",
         {log, withLetter(status, 'Q'), timer},
         join({logLines, {timerLine}}),
         3},
        {"K answered with J",
         {log, status, withLetter(timer, 'J')},
         join({logLines, alarmLines}),
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(startWindowsOnScriptedLine(c.answers));

        ASSERT_NO_FATAL_FAILURE(downloadLog());

        EXPECT_EQ(memoLines(), c.lines);
        EXPECT_EQ(scriptedLine().writes.size(), c.commands);
        EXPECT_FALSE(scriptedLine().isOpen());
    }
}

// Each line is in the window as soon as it is decoded: when a garbled alarm field brings up
// its message, the block's log lines are already there, and the rest follows after it.
TEST_F(LogWindowTest, LinesAppearAsTheyAreDecoded)
{
    const std::string log = kTwoRecordLog;
    const std::string status = "P0C00G1" // alarm flags "G1"
                               "1517170F0F23231010021414060600080801\r\n";
    ASSERT_EQ(status.size(), 45u);
    ASSERT_NO_FATAL_FAILURE(startWindowsOnScriptedLine({log, status, "K 0012C\r\n"}));
    std::vector<std::string> seenAtMessage;
    bool openAtMessage = false;
    rig.prompts->onMessage = [&](const std::string&) {
        seenAtMessage = memoLines();
        openAtMessage = scriptedLine().isOpen();
    };

    ASSERT_NO_FATAL_FAILURE(downloadLog());

    const std::vector<std::string> logLines = kTwoRecordLogLines;
    ASSERT_EQ(rig.prompts->messages, (std::vector<std::string>{"This is not hexadecimal number"}));
    EXPECT_EQ(seenAtMessage, logLines);
    EXPECT_TRUE(openAtMessage);
    std::vector<std::string> all = logLines;
    all.push_back("TMR: 00 day(s), 10 hr(s), 00 min(s) - Current Timer value.");
    all.push_back(kSeparator);
    EXPECT_EQ(memoLines(), all);
    EXPECT_FALSE(scriptedLine().isOpen());
}

// --- Erase ---------------------------------------------------------------------------

TEST_F(LogWindowTest, EraseWithYesSendsExactlyCAndAppendsOneLine)
{
    ASSERT_NO_FATAL_FAILURE(downloadLog());
    const std::vector<std::string> earlier = memoLines();
    ASSERT_FALSE(earlier.empty());
    rig.clearRecords();
    const std::int64_t t0 = rig.clock.now();

    ASSERT_NO_FATAL_FAILURE(clickButton(form->Clr_Log_SpeedButton));
    EXPECT_TRUE(eraseDialog()->isVisible());
    EXPECT_FALSE(form->isEnabled());
    EXPECT_TRUE(serial().trace().empty()) << "nothing is sent before YES";
    ASSERT_NO_FATAL_FAILURE(clickButton(eraseDialog()->Yes_log_erase_button));

    const std::vector<sim::TraceEvent> expected{{t0, Kind::Open, "/dev/sim1", true},
                                                {t0, Kind::Configure, "2400", true},
                                                {t0, Kind::Purge, "", true},
                                                {t0, Kind::Write, "C\r\n", true},
                                                {t0 + sim::sendingMs(3), Kind::Drain, "", true},
                                                {t0 + sim::sendingMs(3), Kind::Close, "", true}};
    EXPECT_EQ(serial().trace(), expected) << serial().traceText();
    EXPECT_TRUE(rig.pauses.empty());
    std::vector<std::string> after = earlier;
    after.push_back(kEraseLine);
    EXPECT_EQ(memoLines(), after);
    EXPECT_FALSE(eraseDialog()->isVisible());
    EXPECT_TRUE(form->isEnabled());
    // The cycler takes the command once its three characters have crossed the line.
    rig.clock.advance(20);
    EXPECT_TRUE(device().log().empty());
    // Battery #1's alarm from the first hour is gone (Battery #2, still discharging,
    // raises its current alarm again at once).
    EXPECT_EQ(device().alarms() & sim::alarmBit(sim::kAlarmDischargeDuration, 0), 0);
}

TEST_F(LogWindowTest, EraseWithoutAPortStillAppendsTheLine)
{
    serial().setDeviceMissing(true);
    ASSERT_NO_FATAL_FAILURE(clickButton(form->Clr_Log_SpeedButton));
    ASSERT_NO_FATAL_FAILURE(clickButton(eraseDialog()->Yes_log_erase_button));

    EXPECT_EQ(memoLines(), std::vector<std::string>{kEraseLine});
    EXPECT_TRUE(commandsSent(serial()).empty());
    // Open reports the port, and Send once more when it tries to open it.
    EXPECT_EQ(rig.prompts->warnings,
              (std::vector<std::string>{"Error opening COM1: ", "Error opening COM1: "}));
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(device().log().size(), 7u);
}

TEST_F(LogWindowTest, EraseAnsweredNoOrClosedSendsNothingAndLeavesTheWindowUsable)
{
    const struct {
        const char* name;
        void (*answer)(TConfirm_Erase_Logs_Form*);
    } answers[] = {
        {"NO",
         [](TConfirm_Erase_Logs_Form* d) {
             QTest::mouseClick(d->No_log_erase_button, Qt::LeftButton);
         }},
        {"closed", [](TConfirm_Erase_Logs_Form* d) { d->close(); }},
    };
    ASSERT_NO_FATAL_FAILURE(downloadLog());
    const std::vector<std::string> lines = memoLines();
    for (const auto& a : answers) {
        SCOPED_TRACE(a.name);
        rig.clearRecords();
        ASSERT_NO_FATAL_FAILURE(clickButton(form->Clr_Log_SpeedButton));
        ASSERT_TRUE(eraseDialog()->isVisible());
        ASSERT_FALSE(form->isEnabled());

        a.answer(eraseDialog());

        EXPECT_FALSE(eraseDialog()->isVisible());
        EXPECT_TRUE(form->isEnabled());
        EXPECT_TRUE(serial().trace().empty()) << serial().traceText();
        EXPECT_EQ(memoLines(), lines);
        EXPECT_EQ(device().log().size(), 7u);
    }
}

// --- Copy and clear ------------------------------------------------------------------

TEST_F(LogWindowTest, CopyPutsEveryLineOnTheClipboardAndLeavesAllSelected)
{
    ASSERT_NO_FATAL_FAILURE(downloadLog());
    ASSERT_NO_FATAL_FAILURE(downloadLog());
    QGuiApplication::clipboard()->setText("something older");

    ASSERT_NO_FATAL_FAILURE(clickButton(form->Copy_Clipbrd_SpeedButton));

    const QString text = form->Log_TMemo->toPlainText();
    std::vector<std::string> twoBlocks = expectedBlock();
    const std::vector<std::string> block = twoBlocks;
    twoBlocks.insert(twoBlocks.end(), block.begin(), block.end());
    ASSERT_EQ(memoLines(), twoBlocks);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    const QTextCursor cursor = form->Log_TMemo->textCursor();
    EXPECT_EQ(cursor.selectionStart(), 0);
    EXPECT_EQ(cursor.selectionEnd(), text.size());
}

TEST_F(LogWindowTest, ClearWindowEmptiesItAndTheNextDownloadStartsAtTheTop)
{
    ASSERT_NO_FATAL_FAILURE(downloadLog());
    ASSERT_NO_FATAL_FAILURE(downloadLog());
    ASSERT_EQ(memoLines().size(), 2 * expectedBlock().size());
    rig.clearRecords();

    ASSERT_NO_FATAL_FAILURE(clickButton(form->ClrWindow_SpeedButton));

    EXPECT_TRUE(form->Log_TMemo->toPlainText().isEmpty());
    EXPECT_TRUE(serial().trace().empty()) << "clearing the window leaves the cycler alone";
    EXPECT_EQ(device().log().size(), 7u);

    ASSERT_NO_FATAL_FAILURE(downloadLog());
    EXPECT_EQ(memoLines(), expectedBlock());
}

} // namespace
