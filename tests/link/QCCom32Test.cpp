/*
 * Drives the serial component over a fake line with a virtual clock and scripted answers to its
 * boxes, so that waits, timeouts and retries take no real time. Tests schedule incoming bytes by
 * arrival time, call the component, then compare what reached the line and the prompts with exact
 * lists and counts. With no end text set, a read takes what is queued at once; with one set, it
 * polls until the text arrives or the response time runs out. Tables of cases cover failed opens,
 * changed settings, draining before a close and the decoding of the end text.
 */
#include "FakeSerial.h"

#include "QCCom32.h"
#include "TestPlatform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using cyclerlink::Prompts;
using cyclerlink::THandshake;
using cyclerlink::TQCCom32;
using linktest::FakeRig;

namespace {

constexpr const char* kTimeoutText = "Timeout waiting for response.";
constexpr const char* kInUseText = "Port is in use -- operation aborted";

class QCCom32Test : public ::testing::Test {
protected:
    FakeRig rig;
    // Refers to the component owned by rig, which is declared first and so is built first. A test
    // that destroys the component needs a rig of its own, as this reference would dangle.
    TQCCom32& com = *rig.com;
};

TEST_F(QCCom32Test, ConstructedClosedWithDefaults)
{
    EXPECT_FALSE(com.AllowEvents());
    EXPECT_EQ(com.Baud(), 9600);
    EXPECT_EQ(com.EndOfResponse(), "");
    EXPECT_EQ(com.MatchText(), "");
    EXPECT_EQ(com.Handshaking(), THandshake::hsNone);
    EXPECT_FALSE(com.InUse());
    EXPECT_EQ(com.ResponseTime(), 1000);
    EXPECT_EQ(com.Port(), 1);
    EXPECT_TRUE(com.ShowErrors());
    EXPECT_FALSE(com.TimedOut());
    EXPECT_EQ(com.Version(), "1.4.0");
    EXPECT_FALSE(com.OnTimeout);
    EXPECT_EQ(rig.line.openAttempts, 0);
}

TEST_F(QCCom32Test, VersionCannotBeWritten)
{
    com.SetVersion("2.0.0");
    EXPECT_EQ(com.Version(), "1.4.0");
}

TEST_F(QCCom32Test, ClosedComponentHasNothingAndPurgeCloseDoNothing)
{
    // These bytes are due already, yet InCount gives 0 without asking the backend, as queuedCalls
    // shows.
    rig.line.arriveAt(0, "stale");
    EXPECT_EQ(com.InCount(), 0);
    EXPECT_FALSE(com.Opened());
    com.Purge();
    com.Close();
    EXPECT_EQ(rig.line.purges, 0);
    EXPECT_EQ(rig.line.closes, 0);
    EXPECT_EQ(rig.line.queuedCalls, 0);
    EXPECT_EQ(rig.line.openAttempts, 0);
}

TEST_F(QCCom32Test, OpenUsesDevicePathAndLineSettings)
{
    com.SetPort(3);
    com.SetBaud(2400);
    com.SetHandshaking(THandshake::hsHardware);
    EXPECT_TRUE(com.Open());
    EXPECT_TRUE(com.Opened());
    ASSERT_EQ(rig.line.openedPaths, std::vector<std::string>{"/dev/fake3"});
    ASSERT_EQ(rig.line.configured.size(), 1u);
    EXPECT_EQ(rig.line.configured[0].baud, 2400);
    EXPECT_TRUE(rig.line.configured[0].hardwareHandshake);
}

// Without a device mapping the component knows no platform's names: only an override
// names the port, else the open is asked of no device at all.
TEST(QCCom32DefaultDevice, OnlyTheEnvironmentNamesThePort)
{
    struct Case {
        const char* value; // CYCLER_COM4, or unset
        const char* path;
    };
    // An empty variable counts as unset, so both leave the path empty. The fake backend opens an
    // empty path all the same, which lets the test see what was asked for.
    const Case cases[] = {{"/dev/pts/9", "/dev/pts/9"}, {"", ""}, {nullptr, ""}};
    for (const auto& c : cases) {
        if (c.value)
            testplatform::setEnvironment("CYCLER_COM4", c.value);
        else
            testplatform::unsetEnvironment("CYCLER_COM4");
        // Declared before the component, whose destructor closes the port through the backend and
        // so still needs the line.
        linktest::FakeLine line;
        linktest::FakePrompts prompts;
        cyclerlink::TQCCom32 com(std::make_unique<linktest::FakeBackend>(line), prompts, {});
        com.SetPort(4);
        com.Open();
        EXPECT_EQ(line.openedPaths, std::vector<std::string>{c.path})
            << (c.value ? c.value : "unset");
    }
    testplatform::unsetEnvironment("CYCLER_COM4");
}

TEST_F(QCCom32Test, OpenWhileOpenClosesFirst)
{
    ASSERT_TRUE(com.Open());
    ASSERT_TRUE(com.Open());
    EXPECT_EQ(rig.line.closes, 1);
    EXPECT_EQ(rig.line.openAttempts, 2);
    EXPECT_TRUE(com.Opened());
}

TEST_F(QCCom32Test, RefusedConfigurationLeavesPortOpenSilently)
{
    rig.line.configureFails = true;
    EXPECT_TRUE(com.Open());
    EXPECT_TRUE(com.Opened());
    EXPECT_TRUE(rig.prompts.warnings.empty());
    EXPECT_TRUE(rig.prompts.messages.empty());
}

// One run of Open against a line that fails its first `failures` attempts, with `answers` given to
// the warning boxes in order.
struct OpenFailureCase {
    const char* name;
    bool showErrors;
    int failures;
    std::vector<Prompts::Answer> answers;
    int expectedAttempts;
    int expectedWarnings;
    bool expectedOpen;
};

// GoogleTest finds this by its name and argument type, and prints the case's name on a failure in
// place of the raw bytes.
void PrintTo(const OpenFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class OpenFailureTest : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(OpenFailureTest, AttemptsAndWarnings)
{
    const auto& c = GetParam();
    FakeRig rig;
    rig.com->SetPort(4);
    rig.com->SetShowErrors(c.showErrors);
    rig.line.openFailures = c.failures;
    rig.prompts.answers.assign(c.answers.begin(), c.answers.end());

    EXPECT_EQ(rig.com->Open(), c.expectedOpen);
    EXPECT_EQ(rig.com->Opened(), c.expectedOpen);
    EXPECT_EQ(rig.line.openAttempts, c.expectedAttempts);
    ASSERT_EQ(static_cast<int>(rig.prompts.warnings.size()), c.expectedWarnings);
    for (const auto& w : rig.prompts.warnings)
        EXPECT_EQ(w, "Error opening COM4: ");
}

// ClosedBoxTriesAgain shows the full count: the first open fails and its box is closed, the second
// fails and is answered Retry, the third succeeds, giving three attempts and two warnings. A
// closed box counts as a retry; only Abort gives up.
INSTANTIATE_TEST_SUITE_P(
    Open, OpenFailureTest,
    ::testing::Values(
        OpenFailureCase{"SilentTriesOnce", false, 5, {}, 1, 0, false},
        OpenFailureCase{"SilentSucceedsFirstTime", false, 0, {}, 1, 0, true},
        OpenFailureCase{"AbortEndsAttempts", true, 5, {Prompts::Answer::Abort}, 1, 1, false},
        OpenFailureCase{"RetryTriesAgain", true, 1, {Prompts::Answer::Retry}, 2, 1, true},
        OpenFailureCase{"ClosedBoxTriesAgain",
                        true,
                        2,
                        {Prompts::Answer::Closed, Prompts::Answer::Retry},
                        3,
                        2,
                        true},
        OpenFailureCase{"RetryThenAbort",
                        true,
                        5,
                        {Prompts::Answer::Retry, Prompts::Answer::Abort},
                        2,
                        2,
                        false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(QCCom32Test, SendOpensFirstAndWritesWholeText)
{
    EXPECT_TRUE(com.Send("S\r\n"));
    EXPECT_TRUE(com.Opened());
    EXPECT_EQ(rig.line.openAttempts, 1);
    EXPECT_EQ(rig.line.writes, std::vector<std::string>{"S\r\n"});
}

TEST_F(QCCom32Test, SendOfEmptyTextOnOpenPortIsTrue)
{
    ASSERT_TRUE(com.Open());
    EXPECT_TRUE(com.Send(""));
}

TEST_F(QCCom32Test, SendShortWriteIsFalse)
{
    rig.line.shortWrite = 1;
    EXPECT_FALSE(com.Send("S\r\n"));
}

TEST_F(QCCom32Test, SendAndReadOnUnopenablePortAskAgainEachTime)
{
    rig.line.openFailures = 100;
    EXPECT_FALSE(com.Send("S\r\n"));
    EXPECT_TRUE(rig.line.writes.empty());
    EXPECT_EQ(com.ReadResponse(), "");
    EXPECT_FALSE(com.InUse());
    // One box and one attempt for each of the two calls: a failure is not remembered, so the read
    // tries to open again.
    EXPECT_EQ(rig.prompts.warnings.size(), 2u);
    EXPECT_EQ(rig.line.openAttempts, 2);
}

TEST_F(QCCom32Test, SingleReadTakesWhatIsQueuedAtOnce)
{
    ASSERT_TRUE(com.Open());
    rig.line.arriveAt(0, "P0123\r\n");
    // Still on the wire at time 0. With no end text the read does not pause, so the clock stays at
    // 0 and these bytes are left alone.
    rig.line.arriveAt(50, "late");
    EXPECT_EQ(com.ReadResponse(), "P0123\r\n");
    EXPECT_EQ(rig.line.readSizes, std::vector<int>{7});
    EXPECT_EQ(rig.pollPauses, 0);
    EXPECT_TRUE(rig.prompts.warnings.empty());
}

TEST_F(QCCom32Test, SingleReadOpensClosedPort)
{
    EXPECT_EQ(com.ReadResponse(), "");
    EXPECT_TRUE(com.Opened());
    EXPECT_FALSE(com.InUse());
}

TEST_F(QCCom32Test, SingleReadWithNothingQueuedReadsNothingAndKeepsTimedOut)
{
    // First leave TimedOut set by a wait that runs out.
    com.SetShowErrors(false);
    // An end text makes the read wait; "#10" is LF, which does not come within the 20 ms.
    com.SetEndOfResponse("#10");
    com.SetResponseTime(20);
    EXPECT_EQ(com.ReadResponse(), "");
    ASSERT_TRUE(com.TimedOut());

    // Back to the single read, which neither calls the backend's read for an empty queue nor
    // touches TimedOut; the flag still tells of the earlier wait.
    com.SetEndOfResponse("");
    rig.line.readSizes.clear();
    EXPECT_EQ(com.ReadResponse(), "");
    EXPECT_TRUE(rig.line.readSizes.empty());
    EXPECT_TRUE(com.TimedOut());
}

// Starts each test with an open port and CR LF as the end text, so ReadResponse polls for up to
// 1000 ms of virtual time per wait. A test may still change the time or the end text before it
// reads.
class WaitingTest : public QCCom32Test {
protected:
    void SetUp() override
    {
        com.SetEndOfResponse("#13#10");
        com.SetResponseTime(1000);
        ASSERT_TRUE(com.Open());
    }
};

TEST_F(WaitingTest, SplitMatchTextFoundAfterSecondPartKeepsTrailingBytes)
{
    // The match has to be sought in all the text gathered so far, as CR comes at 10 ms and LF at
    // 20. XY arrives in the same piece as LF and is returned with it; the read ends there, so the
    // bytes due at 30 ms are not taken.
    rig.line.arriveAt(10, "P01\r");
    rig.line.arriveAt(20, "\nXY");
    rig.line.arriveAt(30, "never read");
    EXPECT_EQ(com.ReadResponse(), "P01\r\nXY");
    EXPECT_FALSE(com.TimedOut());
    EXPECT_TRUE(rig.prompts.warnings.empty());
    EXPECT_LT(rig.line.now, 30);
}

TEST_F(WaitingTest, TimeoutThenRetryReturnsBothWaitsInOrder)
{
    rig.line.arriveAt(10, "first ");
    // Beyond the first deadline of 1000 ms but inside the second wait, which Retry starts with
    // time of its own. The text of the first wait is kept in front.
    rig.line.arriveAt(1500, "second\r\n");
    rig.prompts.answers = {Prompts::Answer::Retry};
    EXPECT_EQ(com.ReadResponse(), "first second\r\n");
    EXPECT_FALSE(com.TimedOut());
    EXPECT_EQ(rig.prompts.warnings, std::vector<std::string>{kTimeoutText});
}

TEST_F(WaitingTest, TimeoutAbortReturnsWhatCameAndSetsTimedOut)
{
    rig.line.arriveAt(10, "partial");
    // Would complete the match, so a wait that went on too long would show up in the returned
    // text.
    rig.line.arriveAt(1500, "\r\n");
    rig.prompts.answers = {Prompts::Answer::Abort};
    EXPECT_EQ(com.ReadResponse(), "partial");
    EXPECT_TRUE(com.TimedOut());
    EXPECT_FALSE(com.InUse());
    // The deadline is ResponseTime after the start, not earlier.
    EXPECT_GT(rig.line.now, 1000);
    EXPECT_LT(rig.line.now, 1500);
}

TEST_F(WaitingTest, OnTimeoutRunsBeforeTheBoxOnEveryTimeout)
{
    std::vector<std::string> order;
    // The flag is set before the handler runs, and the handler runs before the box, so a handler
    // can already read the outcome.
    com.OnTimeout = [&](TQCCom32& c) {
        EXPECT_EQ(&c, &com);
        EXPECT_TRUE(c.TimedOut());
        order.push_back("OnTimeout");
    };
    rig.prompts.onWarning = [&](const std::string& text) { order.push_back(text); };
    rig.prompts.answers = {Prompts::Answer::Retry, Prompts::Answer::Abort};
    EXPECT_EQ(com.ReadResponse(), "");
    EXPECT_EQ(order,
              (std::vector<std::string>{"OnTimeout", kTimeoutText, "OnTimeout", kTimeoutText}));
    EXPECT_TRUE(com.TimedOut());
}

TEST_F(WaitingTest, OnTimeoutRunsWithoutShowErrorsAndNoBox)
{
    int calls = 0;
    com.OnTimeout = [&](TQCCom32&) { ++calls; };
    com.SetShowErrors(false);
    EXPECT_EQ(com.ReadResponse(), "");
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(rig.prompts.warnings.empty());
    EXPECT_TRUE(com.TimedOut());
}

TEST_F(WaitingTest, AllowEventsProcessesEventsWhileWaiting)
{
    com.SetShowErrors(false);
    com.SetResponseTime(50);
    EXPECT_EQ(com.ReadResponse(), "");
    EXPECT_EQ(rig.processedEvents, 0);

    com.SetAllowEvents(true);
    EXPECT_EQ(com.ReadResponse(), "");
    EXPECT_GT(rig.processedEvents, 0);
}

TEST_F(WaitingTest, ReentrantReadFromOnTimeoutIsRefused)
{
    // Differs from the empty text a refused read returns, so the checks can tell a refusal from a
    // handler that was not run.
    std::string inner = "not called";
    bool inUseInside = false;
    com.OnTimeout = [&](TQCCom32& c) {
        inUseInside = c.InUse();
        inner = c.ReadResponse();
    };
    rig.line.arriveAt(5, "abc");
    EXPECT_EQ(com.ReadResponse(), "abc");
    EXPECT_TRUE(inUseInside);
    EXPECT_EQ(inner, "");
    EXPECT_EQ(rig.prompts.messages, std::vector<std::string>{kInUseText});
    EXPECT_FALSE(com.InUse());
}

TEST_F(WaitingTest, ReentrantReadFromTimeoutBoxIsRefusedAndOuterCallGoesOn)
{
    std::string inner = "not called";
    rig.prompts.onWarning = [&](const std::string&) {
        // Calls back from the first box only; a further box would otherwise overwrite the result
        // and add a message.
        if (inner == "not called")
            inner = com.ReadResponse();
    };
    rig.prompts.answers = {Prompts::Answer::Retry};
    rig.line.arriveAt(1200, "late\r\n");
    EXPECT_EQ(com.ReadResponse(), "late\r\n");
    EXPECT_EQ(inner, "");
    EXPECT_EQ(rig.prompts.messages, std::vector<std::string>{kInUseText});
}

TEST_F(WaitingTest, ReentrantReadWithoutShowErrorsIsRefusedSilently)
{
    // Turned off, ShowErrors silences the refusal message as well as the timeout box.
    com.SetShowErrors(false);
    std::string inner = "not called";
    com.OnTimeout = [&](TQCCom32& c) { inner = c.ReadResponse(); };
    com.ReadResponse();
    EXPECT_EQ(inner, "");
    EXPECT_TRUE(rig.prompts.messages.empty());
}

TEST_F(WaitingTest, PortClosedDuringTheBoxDoesNotHang)
{
    // Time moves only in the pauses between polls, so a wait that stopped pausing on a closed port
    // would never reach its deadline. The x was read at 3 ms, before the first box, and so
    // outlives the closing, which clears the fake's queue. Retry sends the read on with the port
    // closed, and it must still come to an end.
    rig.prompts.onWarning = [&](const std::string&) { com.Close(); };
    rig.prompts.answers = {Prompts::Answer::Retry, Prompts::Answer::Abort};
    rig.line.arriveAt(3, "x");
    EXPECT_EQ(com.ReadResponse(), "x");
    EXPECT_TRUE(com.TimedOut());
}

TEST_F(WaitingTest, PausesBetweenPollsUntilTheMatchArrives)
{
    rig.msBetweenPolls = 10;
    rig.line.arriveAt(55, "\r\n");
    EXPECT_EQ(com.ReadResponse(), "\r\n");
    EXPECT_EQ(rig.pollPauses, 6); // polls at 0, 10, ..., 50 find nothing; 60 finds it
}

struct SetterCase {
    const char* name;
    // Passes the value a new component already has: port 1, 9600 baud, no handshake.
    std::function<void(TQCCom32&)> sameValue;
    std::function<void(TQCCom32&)> newValue;
    std::function<void(const linktest::FakeLine&)> checkReopened;
};

void PrintTo(const SetterCase& c, std::ostream* os)
{
    *os << c.name;
}

class SetterTest : public ::testing::TestWithParam<SetterCase> {};

TEST_P(SetterTest, UnchangedDoesNothingChangedReopensOnlyWhenOpen)
{
    const auto& c = GetParam();
    {
        // Open port: the same value leaves it alone, a new one takes exactly one close and one
        // open.
        FakeRig rig;
        ASSERT_TRUE(rig.com->Open());
        c.sameValue(*rig.com);
        EXPECT_EQ(rig.line.openAttempts, 1);
        EXPECT_EQ(rig.line.closes, 0);
        c.newValue(*rig.com);
        EXPECT_EQ(rig.line.closes, 1);
        EXPECT_EQ(rig.line.openAttempts, 2);
        EXPECT_TRUE(rig.com->Opened());
        c.checkReopened(rig.line);
    }
    {
        FakeRig rig;
        c.sameValue(*rig.com);
        c.newValue(*rig.com);
        EXPECT_EQ(rig.line.openAttempts, 0);
        EXPECT_EQ(rig.line.closes, 0);
        EXPECT_FALSE(rig.com->Opened());
        ASSERT_TRUE(rig.com->Open());
        c.checkReopened(rig.line);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Setters, SetterTest,
    ::testing::Values(
        SetterCase{
            "Port", [](TQCCom32& c) { c.SetPort(1); }, [](TQCCom32& c) { c.SetPort(2); },
            [](const linktest::FakeLine& l) { EXPECT_EQ(l.openedPaths.back(), "/dev/fake2"); }},
        SetterCase{"Baud", [](TQCCom32& c) { c.SetBaud(9600); },
                   [](TQCCom32& c) { c.SetBaud(2400); },
                   [](const linktest::FakeLine& l) { EXPECT_EQ(l.configured.back().baud, 2400); }},
        SetterCase{"Handshaking", [](TQCCom32& c) { c.SetHandshaking(THandshake::hsNone); },
                   [](TQCCom32& c) { c.SetHandshaking(THandshake::hsHardware); },
                   [](const linktest::FakeLine& l) {
                       EXPECT_TRUE(l.configured.back().hardwareHandshake);
                   }}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(QCCom32Test, ChangedPortThatCannotOpenIsReported)
{
    ASSERT_TRUE(com.Open());
    // A second attempt would succeed, so finding the port closed shows that SetPort gave up after
    // its one box. The warning names COM5: the new number was stored before the reopening.
    rig.line.openFailures = 1;
    com.SetPort(5);
    EXPECT_FALSE(com.Opened());
    EXPECT_EQ(rig.prompts.warnings, std::vector<std::string>{"Error opening COM5: "});
}

TEST(QCCom32Lifetime, DestructorClosesThePort)
{
    FakeRig rig;
    ASSERT_TRUE(rig.com->Open());
    // The line belongs to the rig, so its record can still be read once the component is gone.
    rig.com.reset();
    EXPECT_FALSE(rig.line.open);
    EXPECT_EQ(rig.line.closes, 1);
}

// At 2400 baud a command is still on the wire for milliseconds after the write returns:
// every way the component lets go of the line or reopens it drains first.
struct DrainCase {
    const char* name;
    std::function<void(FakeRig&)> act; // right after a write on the open port
    std::vector<std::string> calls;    // what reaches the line from the write on
};

void PrintTo(const DrainCase& c, std::ostream* os)
{
    *os << c.name;
}

class DrainTest : public ::testing::TestWithParam<DrainCase> {};

TEST_P(DrainTest, TheLineIsDrainedBeforeItIsClosed)
{
    const auto& c = GetParam();
    FakeRig rig;
    rig.com->SetBaud(2400);
    ASSERT_TRUE(rig.com->Open());
    // Drops the calls of the first open, so the list begins with the write.
    rig.line.calls.clear();
    ASSERT_TRUE(rig.com->Send("C\r\n"));
    c.act(rig);
    EXPECT_EQ(rig.line.calls, c.calls);
}

// Also the result for CloseTwice: the second Close finds the port closed and does not reach the
// line.
const std::vector<std::string> kDrainedClose{"write", "drain", "close"};
const std::vector<std::string> kDrainedReopen{"write", "drain", "close", "open", "configure"};

// Each case starts at port 1, 2400 baud and no handshake, so the setters here all bring a real
// change.
INSTANTIATE_TEST_SUITE_P(
    Close, DrainTest,
    ::testing::Values(
        DrainCase{"Close", [](FakeRig& r) { r.com->Close(); }, kDrainedClose},
        DrainCase{"CloseTwice",
                  [](FakeRig& r) {
                      r.com->Close();
                      r.com->Close();
                  },
                  kDrainedClose},
        DrainCase{"Destructor", [](FakeRig& r) { r.com.reset(); }, kDrainedClose},
        DrainCase{"OpenWhileOpen", [](FakeRig& r) { r.com->Open(); }, kDrainedReopen},
        DrainCase{"ChangedPort", [](FakeRig& r) { r.com->SetPort(2); }, kDrainedReopen},
        DrainCase{"ChangedBaud", [](FakeRig& r) { r.com->SetBaud(9600); }, kDrainedReopen},
        DrainCase{"ChangedHandshaking",
                  [](FakeRig& r) { r.com->SetHandshaking(THandshake::hsHardware); },
                  kDrainedReopen}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(QCCom32Test, InCountAndPurgeWhileOpen)
{
    ASSERT_TRUE(com.Open());
    rig.line.arriveAt(0, "stale");
    // In the fake, this count also moves the bytes from the wire into the queue. Its purge clears
    // the queue only, so bytes still on the wire would turn up in the last count.
    EXPECT_EQ(com.InCount(), 5);
    com.Purge();
    EXPECT_EQ(rig.line.purges, 1);
    EXPECT_EQ(com.InCount(), 0);
}

TEST_F(QCCom32Test, SetEndOfResponseStoresTextAndMatch)
{
    com.SetEndOfResponse("OK#13");
    EXPECT_EQ(com.EndOfResponse(), "OK#13");
    EXPECT_EQ(com.MatchText(), "OK\r");
}

struct DecodeCase {
    const char* text;
    std::string match;
};

void PrintTo(const DecodeCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class DecodeEndOfResponseTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeEndOfResponseTest, Decodes)
{
    EXPECT_EQ(cyclerlink::decodeEndOfResponse(GetParam().text), GetParam().match);
}

// A number maps to its low byte: 269 is 256 + 13 and -243 is -256 + 13, so both give CR. Decimal
// numbers must fit a signed 32-bit integer, so 2147483648 is refused, while "$" takes all 32 bits,
// up to $FFFFFFFF, which gives 0xFF.
INSTANTIATE_TEST_SUITE_P(
    EndOfResponse, DecodeEndOfResponseTest,
    ::testing::Values(
        DecodeCase{"#13#10", "\r\n"}, DecodeCase{"OK#13", "OK\r"}, DecodeCase{"#10", "\n"},
        DecodeCase{"abc", "abc"}, DecodeCase{"", ""},
        // A code followed by a letter, or an empty code, leaves the whole text undecoded.
        DecodeCase{"#13A", "#13A"}, DecodeCase{"##", "##"}, DecodeCase{"OK##10", "OK##10"},
        DecodeCase{"#13A#10", "#13A#10"},
        // A hash at the very end adds nothing.
        DecodeCase{"#13#", "\r"}, DecodeCase{"OK#", "OK"}, DecodeCase{"#", ""},
        // The integer reader: leading blanks, sign, "$" hex of either case, nothing after.
        DecodeCase{" #  13", " \r"}, DecodeCase{"#$0D", "\r"}, DecodeCase{"#$0a", "\n"},
        DecodeCase{"#+13", "\r"}, DecodeCase{"#  $41", "A"}, DecodeCase{"#13 ", "#13 "},
        DecodeCase{"#1 3", "#1 3"}, DecodeCase{"# ", "# "}, DecodeCase{"#+", "#+"},
        DecodeCase{"#$", "#$"}, DecodeCase{"#-$0D", "#-$0D"}, DecodeCase{"#$0G", "#$0G"},
        DecodeCase{"#0x0D", "#0x0D"}, DecodeCase{"#+-1", "#+-1"},
        // Only the low 8 bits of the number count.
        DecodeCase{"#256", std::string(1, '\0')}, DecodeCase{"#269", "\r"},
        DecodeCase{"#-243", "\r"}, DecodeCase{"#-1", "\xFF"}, DecodeCase{"#$10D", "\r"},
        DecodeCase{"#$FFFFFFFF", "\xFF"}, DecodeCase{"#2147483647", "\xFF"},
        DecodeCase{"#-2147483648", std::string(1, '\0')},
        // Numbers beyond 32 bits are not valid integers.
        DecodeCase{"#2147483648", "#2147483648"}, DecodeCase{"#$100000000", "#$100000000"}));

TEST_F(WaitingTest, MatchTextWithNulCharacterIsFound)
{
    com.SetEndOfResponse("#0");
    // The length of 5 is given because a string built from the literal alone would end at the NUL.
    // The match is at the third character, and cd, which came in the same piece, is returned with
    // it.
    rig.line.arriveAt(5, std::string("ab\0cd", 5));
    EXPECT_EQ(com.ReadResponse(), std::string("ab\0cd", 5));
    EXPECT_FALSE(com.TimedOut());
}

} // namespace
