// The event command: the real helper programs run for each event, never through a shell;
// failures told once; a program that hangs killed while the caller's loop runs on.
#include "AlertsTestSupport.h"

#include "Alerts.h"
#include "EventCommand.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace alertstest {
namespace {

// Far beyond any run here; the waits end on their condition.
constexpr int kLongWaitMs = 120'000;

class EventCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        record = dir.filePath("record.txt");
        qputenv("CYCLER_TEST_RECORD", QFile::encodeName(record));
    }
    void TearDown() override { qunsetenv("CYCLER_TEST_RECORD"); }

    EventCommand makeCommand(int timeoutMs = EventCommand::kDefaultTimeoutMs)
    {
        return EventCommand([this](const QString& f) { failures << f; }, timeoutMs);
    }
    static bool waitIdle(const EventCommand& c)
    {
        return QTest::qWaitFor([&c] { return !c.busy(); }, kLongWaitMs);
    }

    QTemporaryDir dir;
    QString record;
    QStringList failures;
};

CaptureEvent event(CaptureEvent::Kind kind, int battery, const QString& pack, const QString& stage,
                   const QString& file)
{
    return {kind, "COM3", battery, pack, stage, file, "text"};
}

TEST_F(EventCommandTest, EachKindRunsTheProgramOnceWithTheEventsFields)
{
    struct Case {
        CaptureEvent e;
        const char* kind;
        const char* battery;
    };
    const Case cases[] = {
        {event(CaptureEvent::Kind::StageEnd, 1, "P-1", "Dsch", "/v/Bat1_Dsch_x.txt"), "stage-end",
         "1"},
        {event(CaptureEvent::Kind::Alarm, 2, "P-2", "Chrg", "/v/Bat2_Chrg_x.txt"), "alarm", "2"},
        {event(CaptureEvent::Kind::FileError, 1, "", "Dsch", "/v/Bat1_Dsch_y.txt"), "file-error",
         "1"},
        {event(CaptureEvent::Kind::CyclerLost, 0, "", "", ""), "cycler-lost", ""},
    };
    EventCommand command = makeCommand();
    command.setProgram(helper("event_recorder"));
    // Raised back to back: the later ones wait for the run before them.
    for (const Case& c : cases)
        command.run(c.e);
    ASSERT_TRUE(waitIdle(command));
    EXPECT_EQ(failures, QStringList{});
    const std::vector<RecordedRun> runs = recordedRuns(record);
    ASSERT_EQ(runs.size(), std::size(cases));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(runs[i].args, QStringList{c.kind});
        EXPECT_EQ(runs[i].env.value("CYCLER_EVENT"), c.kind);
        EXPECT_EQ(runs[i].env.value("CYCLER_PORT"), "COM3");
        EXPECT_EQ(runs[i].env.value("CYCLER_BATTERY"), c.battery);
        EXPECT_EQ(runs[i].env.value("CYCLER_PACK"), c.e.pack);
        EXPECT_EQ(runs[i].env.value("CYCLER_STAGE"), c.e.stage);
        EXPECT_EQ(runs[i].env.value("CYCLER_FILE"), c.e.file);
    }
}

TEST_F(EventCommandTest, NoShellSeesTheProgramOrTheFields)
{
    // A program in a folder whose name a shell would split and run, and fields that a shell
    // would expand: all arrive as they are, and nothing else runs.
    QDir d(dir.path());
    const QString folder = "with space; touch shell-ran";
    ASSERT_TRUE(d.mkpath(folder));
    const QString program =
        d.filePath(folder + "/" + QFileInfo(helper("event_recorder")).fileName());
    ASSERT_TRUE(QFile::copy(helper("event_recorder"), program));
    const QString oldCurrent = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    EventCommand command = makeCommand();
    command.setProgram(program);
    const CaptureEvent e = event(CaptureEvent::Kind::StageEnd, 1, "$(touch shell-ran) `x`",
                                 "Dsch; touch shell-ran", "a b; touch shell-ran");
    command.run(e);
    const bool idle = waitIdle(command);
    QDir::setCurrent(oldCurrent);
    ASSERT_TRUE(idle);
    EXPECT_EQ(failures, QStringList{});
    const std::vector<RecordedRun> runs = recordedRuns(record);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, QStringList{"stage-end"});
    EXPECT_EQ(runs[0].env.value("CYCLER_PACK"), e.pack);
    EXPECT_EQ(runs[0].env.value("CYCLER_STAGE"), e.stage);
    EXPECT_EQ(runs[0].env.value("CYCLER_FILE"), e.file);
    EXPECT_FALSE(QFile::exists(d.filePath("shell-ran")));
    EXPECT_FALSE(QFile::exists(d.filePath(folder + "/shell-ran")));
}

TEST_F(EventCommandTest, AFailingProgramIsToldOnceAndNeverRetried)
{
    struct Case {
        const char* name;
        QString program;
        const char* told; // in the one message
    };
    const Case cases[] = {
        {"exits 1", helper("event_fail"), "ended with status 1"},
        {"missing", dir.filePath("no-such-program"), "could not be started"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        failures.clear();
        EventCommand command = makeCommand();
        command.setProgram(c.program);
        for (int i = 0; i < 3; ++i)
            command.run(event(CaptureEvent::Kind::Alarm, 1, "P", "Dsch", "f"));
        ASSERT_TRUE(waitIdle(command));
        ASSERT_EQ(failures.size(), 1) << failures.join('\n').toStdString();
        EXPECT_TRUE(failures[0].contains(c.told)) << failures[0].toStdString();
        EXPECT_TRUE(failures[0].contains(c.program)) << failures[0].toStdString();
        // Another program is told again, once.
        command.setProgram(dir.filePath("another-missing-program"));
        command.run(event(CaptureEvent::Kind::Alarm, 1, "P", "Dsch", "f"));
        command.run(event(CaptureEvent::Kind::Alarm, 1, "P", "Dsch", "f"));
        ASSERT_TRUE(waitIdle(command));
        EXPECT_EQ(failures.size(), 2);
    }
}

TEST_F(EventCommandTest, AHangingProgramIsKilledWhileTheCallersLoopRunsOn)
{
    EventCommand command = makeCommand(300);
    command.setProgram(helper("event_hang"));
    command.run(event(CaptureEvent::Kind::StageEnd, 1, "P", "Dsch", "f"));
    // The call came back at once, the program still running.
    EXPECT_TRUE(command.busy());
    int ticks = 0;
    QTimer loop;
    QObject::connect(&loop, &QTimer::timeout, [&ticks] { ++ticks; });
    loop.start(1);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !failures.isEmpty(); }, kLongWaitMs));
    const int ticksAtFailure = ticks;
    ASSERT_TRUE(waitIdle(command));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains("did not end within 0.3 s")) << failures[0].toStdString();
    EXPECT_GE(ticksAtFailure, 2) << "the caller's loop did not run while the program hung";
    // The next event runs, and is the next to be killed (told no more: the same program).
    command.run(event(CaptureEvent::Kind::StageEnd, 1, "P", "Dsch", "f"));
    EXPECT_TRUE(command.busy());
    ASSERT_TRUE(waitIdle(command));
    EXPECT_EQ(failures.size(), 1);
}

TEST_F(EventCommandTest, ARunOfAReplacedProgramSaysNothingOfTheNewOne)
{
    EventCommand command = makeCommand(300);
    command.setProgram(helper("event_hang"));
    command.run(event(CaptureEvent::Kind::StageEnd, 1, "P", "Dsch", "f"));
    // Set while the old one hangs: the next event waits for it, then runs the new program.
    command.setProgram(helper("event_fail"));
    command.run(event(CaptureEvent::Kind::StageEnd, 1, "P", "Dsch", "f"));
    ASSERT_TRUE(waitIdle(command));
    ASSERT_EQ(failures.size(), 1) << failures.join('\n').toStdString();
    EXPECT_TRUE(failures[0].contains("ended with status 1")) << failures[0].toStdString();
}

TEST_F(EventCommandTest, EventsWaitingForAHangingProgramAreBounded)
{
    EventCommand command = makeCommand(100);
    command.setProgram(helper("event_hang"));
    // One running, kMaxWaiting waiting, the rest dropped, said once.
    const std::size_t raised = EventCommand::kMaxWaiting + 4;
    for (std::size_t i = 0; i < raised; ++i)
        command.run(event(CaptureEvent::Kind::Alarm, 1, "P", "Dsch", "f"));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains("events dropped")) << failures[0].toStdString();
    ASSERT_TRUE(waitIdle(command));
    EXPECT_EQ(failures.size(), 1);
    // Each one that waited ran in its turn, and was killed in its turn.
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(static_cast<std::size_t>(f.readAll().count("started\n")),
              EventCommand::kMaxWaiting + 1);
}

TEST_F(EventCommandTest, NoProgramRunsNothing)
{
    EventCommand command = makeCommand();
    command.run(event(CaptureEvent::Kind::StageEnd, 1, "P", "Dsch", "f"));
    EXPECT_FALSE(command.busy());
    EXPECT_EQ(failures, QStringList{});
    EXPECT_FALSE(QFile::exists(record));
}

} // namespace
} // namespace alertstest
