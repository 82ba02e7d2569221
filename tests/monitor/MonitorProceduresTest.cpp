// The reading and the capture's status exchange over the in-process cycler, on virtual time.

#include "MonitorProcedures.h"
#include "VoltageFile.h"

#include "QCCom32.h"
#include "ScriptedPrompts.h"
#include "SimSerialBackend.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Kind = sim::TraceEvent::Kind;
using monitor::ReadingStatus;
using Decision = monitor::CaptureDecision::Kind;

// Virtual milliseconds: advancing by hours costs no real waiting.
constexpr std::int64_t kHourMs = 3'600'000;

// A command and the virtual time at which it was written. The defaulted comparison covers both, so
// a right command at the wrong moment fails a test too.
struct Write {
    std::int64_t atMs;
    std::string bytes;
    bool operator==(const Write&) const = default;
};

// Google Test finds this by argument-dependent lookup. PrintToString escapes the CR and LF, which
// would otherwise break up the failure message.
void PrintTo(const Write& w, std::ostream* os)
{
    *os << w.atMs << " ms " << testing::PrintToString(w.bytes);
}

// 500 ms after S, then 150 ms after each of the 30 V commands: 31 pauses and 5000 ms in all, not
// counting the time the commands spend on the line.
std::vector<int> readingPauses()
{
    std::vector<int> p{500};
    p.insert(p.end(), 30, 150);
    return p;
}

// Open, Purge, S, then 30 V; the port is not closed.
std::vector<Kind> readingSteps()
{
    std::vector<Kind> k{Kind::Open, Kind::Purge, Kind::Write};
    k.insert(k.end(), 30, Kind::Write);
    return k;
}

// The first argument is taken by value and extended. It may also be a braced list such as {500},
// because T is then deduced from the second argument alone.
template <typename T> std::vector<T> joined(std::vector<T> a, const std::vector<T>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Puts the real serial component in front of a simulated cycler, with one virtual clock driving
// both. A test calls start() before anything else, runs a procedure, and then compares the
// cycler's trace with the recorded pauses. The clock is not reset by start(), so tests that check
// times take their own t0.
class Procedures : public testing::Test {
protected:
    sim::VirtualClock clock;
    simtest::ScriptedPrompts prompts;
    // Points into the cycler made by the latest start(), and is null before the first one.
    sim::SimCycler* cycler = nullptr;
    std::vector<int> pauses;
    std::function<void(int pauseNumber)> onPause; // before the clock moves; counted from 1
    int hookCalls = 0;
    std::size_t writesAtHook = 0;

    // The component goes first, while the cycler behind its backend and the clock its tick
    // callback reads still exist.
    ~Procedures() override { com_.reset(); }

    // A fresh cycler at the present virtual time, behind a new serial component.
    void start(sim::DeviceOptions options = {})
    {
        com_.reset(); // its backend refers to the old cycler
        ownedCycler_ = std::make_unique<sim::SimCycler>(clock, std::move(options));
        cycler = ownedCycler_.get();
        cyclerlink::TQCCom32::Environment env;
        env.devicePath = [](int port) { return "/dev/sim" + std::to_string(port); };
        // The component's sense of time comes from the same clock that the pauses advance, so its
        // timing agrees with the cycler's.
        env.tickMs = [this] { return static_cast<long long>(clock.now()); };
        com_ = std::make_unique<cyclerlink::TQCCom32>(
            std::make_unique<sim::SimSerialBackend>(*cycler), prompts, std::move(env));
        com_->SetBaud(2400);
        // Counters from an earlier case are dropped, but onPause stays set across start() and has
        // to be cleared by the test that set it.
        pauses.clear();
        hookCalls = 0;
    }

    cyclerlink::TQCCom32& com() { return *com_; }

    // Stands in for real waiting: it notes the length, runs the hook, then moves the clock. In
    // that order, whatever the hook changes on the cycler is in force before the answer due in
    // this pause arrives.
    cyclerlink::Pause pause()
    {
        return [this](int ms) {
            pauses.push_back(ms);
            if (onPause)
                onPause(static_cast<int>(pauses.size()));
            clock.advance(ms);
        };
    }

    // The callback handed to takeReading notes how many commands had been written when it ran,
    // which shows its place between S and the first V.
    monitor::ReadingResult read()
    {
        return monitor::takeReading(com(), pause(), [this] {
            ++hookCalls;
            writesAtHook = writes().size();
        });
    }

    // Runs the device's job on until it reaches `code`, then forgets the trace.
    void runUntilStage(std::uint8_t code, std::int64_t limitMs)
    {
        // Advances in quarter-hour steps, so the stage may be up to 15 minutes old on return. The
        // limit is a point on the clock, not a duration. Clearing the trace lets a test compare
        // only what its own procedure did.
        while (cycler->model().stageCode() != code) {
            ASSERT_LT(clock.now(), limitMs) << "stage " << int(code) << " never reached";
            clock.advance(kHourMs / 4);
        }
        cycler->clearTrace();
    }

    std::vector<Write> writes() const
    {
        std::vector<Write> out;
        for (const auto& e : cycler->trace())
            if (e.kind == Kind::Write)
                out.push_back({e.timeMs, e.data});
        return out;
    }

    // The port operations a procedure orders, without the line set-up and the reads.
    std::vector<Kind> steps() const
    {
        std::vector<Kind> out;
        for (const auto& e : cycler->trace())
            if (e.kind == Kind::Open || e.kind == Kind::Close || e.kind == Kind::Purge ||
                e.kind == Kind::Write)
                out.push_back(e.kind);
        return out;
    }

private:
    // Declared before com_, so that the default reverse order of destruction also removes the
    // component before its cycler.
    std::unique_ptr<sim::SimCycler> ownedCycler_;
    std::unique_ptr<cyclerlink::TQCCom32> com_;
};

TEST_F(Procedures, ReadingTrace)
{
    start(); // the job starts with Battery #1 discharging
    ASSERT_EQ(cycler->model().stageCode(), 0x02);
    const std::int64_t t0 = clock.now();
    const auto result = read();

    // Each pause starts when its command has left the line.
    const std::int64_t sent = sim::sendingMs(3);
    // Command i of the V series waits for S and its 500 ms, then for i rounds of sending plus 150
    // ms. With i = 0 that is t0 + sent + 500, and with i = 29 it is t0 + 30 x sent + 4850.
    std::vector<Write> expected{{t0, "S\r\n"}};
    for (int i = 0; i < 30; ++i)
        expected.push_back({t0 + sent + 500 + (sent + 150) * i, "V\r\n"});
    EXPECT_EQ(writes(), expected) << cycler->traceText();
    EXPECT_EQ(pauses, readingPauses());
    EXPECT_EQ(steps(), readingSteps());
    EXPECT_TRUE(com().Opened());
    EXPECT_EQ(hookCalls, 1);
    EXPECT_EQ(writesAtHook, 1u) << "the hook runs after S and before the first V";

    // Both conditions must stop the test, since the lines below dereference the optional means.
    ASSERT_EQ(result.status, ReadingStatus::InStage);
    ASSERT_TRUE(result.means.has_value());
    EXPECT_EQ(result.means->samples, 30);
    // The means follow the battery within one count of each channel.
    const sim::Measurement m = cycler->model().measurement();
    EXPECT_NEAR(result.means->volts, m.volts, 0.02);
    EXPECT_NEAR(result.means->milliamps, m.milliamps, 3.90625);
    // Agreement with the model alone would also hold with no current flowing; this shows that a
    // real discharge was measured.
    EXPECT_GT(result.means->milliamps, 20.0);
}

// A sound status frame whose stage is neither charge nor discharge ends the reading after S: no V,
// no hook and no means. It is reported as NotInStage, distinct from a communication error, and the
// port stays open.
TEST_F(Procedures, NoStageSendsNoV)
{
    struct Case {
        const char* name;
        bool jobRuns;
        std::uint8_t stage;
    };
    const Case cases[] = {
        {"stage 20: no job", false, 0x20},
        {"stage 01: waiting for the next period", true, 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::DeviceOptions options;
        options.jobRunsAtPowerUp = c.jobRuns;
        start(options);
        // The clock carries on from the previous case, so the 30-day limit is counted from now.
        runUntilStage(c.stage, clock.now() + 30 * 24 * kHourMs);
        const std::int64_t t0 = clock.now();
        const auto result = read();
        EXPECT_EQ(result.status, ReadingStatus::NotInStage);
        EXPECT_FALSE(result.means.has_value());
        EXPECT_EQ(writes(), (std::vector<Write>{{t0, "S\r\n"}}));
        EXPECT_EQ(steps(), (std::vector<Kind>{Kind::Open, Kind::Purge, Kind::Write}));
        EXPECT_EQ(pauses, std::vector<int>{500});
        EXPECT_EQ(hookCalls, 0);
        EXPECT_TRUE(com().Opened());
    }
}

// Silence, a frame one character short of 45, a late frame and a cycler that hears nothing all end
// alike. The reading gives up after one S, without a retry, and leaves the port open.
TEST_F(Procedures, StatusNotWholeSendsNoV)
{
    // A late frame is still arriving when it is read: 5 + 400 + 45 x 4.17 ms > 500 ms.
    const char* rules[] = {"silent:S", "short=44:S", "late=400:S", "deaf"};
    for (const char* text : rules) {
        SCOPED_TRACE(text);
        sim::DeviceOptions options;
        options.misbehaviours.add(*sim::parseMisbehaviour(text));
        start(options);
        const auto result = read();
        EXPECT_EQ(result.status, ReadingStatus::CommunicationError);
        EXPECT_FALSE(result.means.has_value());
        EXPECT_EQ(writes().size(), 1u) << cycler->traceText();
        EXPECT_EQ(pauses, std::vector<int>{500});
        EXPECT_EQ(hookCalls, 0);
        EXPECT_TRUE(com().Opened());
    }
}

// The caller gets the same status as for a missing frame; the warning in the prompts is what tells
// the two apart.
TEST_F(Procedures, PortThatCannotOpenIsACommunicationError)
{
    start();
    cycler->setDeviceMissing(true);
    const auto result = read();
    EXPECT_EQ(result.status, ReadingStatus::CommunicationError);
    EXPECT_FALSE(result.means.has_value());
    EXPECT_EQ(hookCalls, 0);
    EXPECT_FALSE(prompts.warnings.empty()); // the component reported the failed open
}

// One answer to V in the middle misbehaves; the rest are sound.
TEST_F(Procedures, OneBadVAnswerAmongThirty)
{
    struct Case {
        const char* rule;
        bool voidReading;
    };
    // The limit lies between 8 and 9 characters: eight void the reading, nine are enough.
    // Lower-case digits and three extra bytes do no harm.
    const Case cases[] = {
        {"garbled:V", true}, {"short=5:V", true},  {"silent:V", true},     {"short=7:V", true},
        {"short=8:V", true}, {"short=9:V", false}, {"lowercase:V", false}, {"trailing=3:V", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        start();
        // Pause 1 follows S; pause 16 follows the 15th V, which is in flight then.
        onPause = [this, &c](int n) {
            // The set is built anew at each pause, so the rule holds during pause 16 alone and
            // pause 17 replaces it with an empty set.
            sim::MisbehaviourSet set;
            if (n == 16)
                set.add(*sim::parseMisbehaviour(c.rule));
            cycler->model().setMisbehaviours(set);
        };
        const auto result = read();
        // The hook holds a reference to this case and would otherwise outlive it.
        onPause = nullptr;

        // A bad answer does not cut the series short: all 30 V commands are still sent with the
        // usual pauses.
        EXPECT_EQ(steps(), readingSteps()) << cycler->traceText();
        const auto sent = writes();
        ASSERT_EQ(sent.size(), 31u);
        for (std::size_t i = 1; i < sent.size(); ++i)
            EXPECT_EQ(sent[i].bytes, "V\r\n");
        EXPECT_EQ(pauses, readingPauses());
        EXPECT_TRUE(com().Opened());
        EXPECT_EQ(hookCalls, 1);
        ASSERT_EQ(result.status, ReadingStatus::InStage);
        EXPECT_EQ(result.means.has_value(), !c.voidReading);
    }
}

// Follows two capture ticks: a status exchange that calls for a new file, the reading after it,
// and a second exchange that keeps the file.
TEST_F(Procedures, CaptureTickExchanges)
{
    sim::DeviceOptions options;
    options.stageFlag40 = sim::StageFlag40::Always; // 0x42: the same stage as 0x02
    start(options);
    const std::int64_t t0 = clock.now();
    const std::string folder = "/data/";

    const std::string status = monitor::captureStatus(com(), pause());
    EXPECT_EQ(writes(), (std::vector<Write>{{t0, "S\r\n"}}));
    EXPECT_TRUE(com().Opened());
    // The current name does not carry the prefix of the running stage, so a new file is due.
    const monitor::CaptureDecision first = monitor::decideCapture(status, "XXXXXXXXXX", folder);
    EXPECT_EQ(first.kind, Decision::NewFile);
    EXPECT_EQ(first.prefix, "Bat1_Dsch_");

    // The reading that follows reopens the port the status exchange left open.
    const auto result = read();
    ASSERT_EQ(result.status, ReadingStatus::InStage);
    EXPECT_TRUE(result.means.has_value());
    // The Close between the two parts comes from the reading, which closes the port left open
    // before opening it again.
    EXPECT_EQ(steps(), joined({Kind::Open, Kind::Purge, Kind::Write, Kind::Close}, readingSteps()))
        << cycler->traceText();
    EXPECT_EQ(pauses, joined({500}, readingPauses()));

    // The next tick, still in the same stage: the same file goes on.
    const std::string name =
        voltagefile::voltageFileName(folder, first.prefix, {5, 3, 2026, 14, 30, 5});
    // The name is built from the folder and the first decision's prefix, so it matches the
    // unchanged stage.
    const std::string again = monitor::captureStatus(com(), pause());
    const monitor::CaptureDecision next = monitor::decideCapture(again, name, folder);
    EXPECT_EQ(next.kind, Decision::ContinueFile);
}

TEST_F(Procedures, CaptureStatusNotWhole)
{
    sim::DeviceOptions options;
    options.misbehaviours.add(*sim::parseMisbehaviour("short=20:S"));
    start(options);
    const std::string status = monitor::captureStatus(com(), pause());
    // The partial text is returned as received; judging it is left to decideCapture.
    EXPECT_EQ(status.size(), 20u);
    // The file name carries a discharge prefix, yet an incomplete frame is an error and is not
    // taken as a reason to continue the file.
    EXPECT_EQ(monitor::decideCapture(status, "/d/Bat1_Dsch_x.txt", "/d/").kind,
              Decision::CommunicationError);
    EXPECT_EQ(writes().size(), 1u);
    EXPECT_EQ(pauses, std::vector<int>{500});
}

} // namespace
