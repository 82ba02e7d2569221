// The window's capture raising its alerts: on a scripted line with virtual time, each stage
// end, each alarm newly set and each time the cycler stops answering runs the event command
// set in the Packs tab once, with the event's fields.
#include "AlertsTestSupport.h"
#include "PacksFixture.h"

#include "Frames.h"

namespace apptest {
namespace {

using alertstest::RecordedRun;

// The factory status of `stage` with the alarm flags `alarm` (two hex digits).
std::string statusWithAlarm(const std::string& stage, const std::string& alarm)
{
    std::string frame = statusFrame(stage);
    frame.replace(transfer::kStatusAlarmPos - 1, 2, alarm);
    return frame;
}

class CaptureAlertsTest : public PacksTest {
protected:
    void SetUp() override
    {
        record = dir.filePath("events.txt");
        qputenv("CYCLER_TEST_RECORD", QFile::encodeName(record));
    }
    void TearDown() override { qunsetenv("CYCLER_TEST_RECORD"); }

    // Typed into the field, then Enter.
    void setEventCommand(const QString& program)
    {
        QLineEdit* edit = form->On_Event_Edit;
        showTabOf(edit);
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        QTest::keyClicks(edit, program);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // One tick 30 s after the last, the line answering `answers`.
    void tick(std::deque<std::string> answers)
    {
        at += 30 * kSecond;
        for (std::string& a : answers)
            scriptedLine().answers.push_back(std::move(a));
        ASSERT_NO_FATAL_FAILURE(tickAt(at));
        scriptedLine().answers.clear();
    }
    std::vector<RecordedRun> runsOnceThere(std::size_t count)
    {
        const bool there = QTest::qWaitFor(
            [&] { return alertstest::recordedRuns(record).size() >= count; }, 120'000);
        EXPECT_TRUE(there) << "the events' runs never all came";
        return alertstest::recordedRuns(record);
    }

    QString record;
    std::int64_t at = 0;
};

TEST_F(CaptureAlertsTest, EachStageEndAlarmAndLostCyclerRunsTheCommandOnce)
{
    ASSERT_NO_FATAL_FAILURE(startWindowsOnScriptedLine());
    ASSERT_NO_FATAL_FAILURE(enterPack(form->Pack1_Edit, "P-ALERT"));
    ASSERT_NO_FATAL_FAILURE(setEventCommand(alertstest::helper("event_recorder")));
    ASSERT_NO_FATAL_FAILURE(switchCapture(true));
    at = rig.clock.now();
    ASSERT_NO_FATAL_FAILURE(tick(tickAnswers("02", 0x80, 0x100)));
    ASSERT_NO_FATAL_FAILURE(tick(tickAnswers("02", 0x80, 0x100)));
    const QStringList discharge = voltageFiles();
    ASSERT_EQ(discharge.size(), 1);
    ASSERT_NO_FATAL_FAILURE(tick(tickAnswers("04", 0x80, 0x100))); // the discharge ended
    ASSERT_NO_FATAL_FAILURE(tick(tickAnswers("04", 0x80, 0x100)));
    QStringList files = voltageFiles();
    files.removeAll(discharge[0]);
    ASSERT_EQ(files.size(), 1);
    const QString charge = files[0];
    ASSERT_NO_FATAL_FAILURE(tick({statusFrame("20")}));           // the charge ended
    ASSERT_NO_FATAL_FAILURE(tick({""}));                          // no answer: lost
    ASSERT_NO_FATAL_FAILURE(tick({""}));                          // still lost: nothing new
    ASSERT_NO_FATAL_FAILURE(tick({statusWithAlarm("20", "10")})); // Battery #2's first alarm
    ASSERT_NO_FATAL_FAILURE(tick({statusWithAlarm("20", "10")})); // still set: nothing new
    ASSERT_NO_FATAL_FAILURE(tick({""}));                          // lost again

    // Run in the order raised: once the last is there, every one before it has run.
    const std::vector<RecordedRun> runs = runsOnceThere(5);
    struct Expected {
        const char* kind;
        const char* battery;
        const char* pack;
        const char* stage;
        QString file;
    };
    const Expected expected[] = {
        {"stage-end", "1", "P-ALERT", "Dsch", QDir::toNativeSeparators(dir.filePath(discharge[0]))},
        {"stage-end", "1", "P-ALERT", "Chrg", QDir::toNativeSeparators(dir.filePath(charge))},
        {"cycler-lost", "", "", "", ""},
        {"alarm", "2", "", "", ""},
        {"cycler-lost", "", "", "", ""},
    };
    ASSERT_EQ(runs.size(), std::size(expected));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE("event " + std::to_string(i + 1));
        const Expected& e = expected[i];
        EXPECT_EQ(runs[i].args, QStringList{e.kind});
        EXPECT_EQ(runs[i].env.value("CYCLER_EVENT"), e.kind);
        EXPECT_EQ(runs[i].env.value("CYCLER_PORT"), "COM1");
        EXPECT_EQ(runs[i].env.value("CYCLER_BATTERY"), e.battery);
        EXPECT_EQ(runs[i].env.value("CYCLER_PACK"), e.pack);
        EXPECT_EQ(runs[i].env.value("CYCLER_STAGE"), e.stage);
        EXPECT_EQ(QDir::fromNativeSeparators(runs[i].env.value("CYCLER_FILE")),
                  QDir::fromNativeSeparators(e.file));
    }
    // No failure told where the command is set.
    EXPECT_EQ(form->On_Event_Edit->accessibleDescription(), "");
}

TEST_F(CaptureAlertsTest, AFileThatCannotBeWrittenRunsTheCommandOnce)
{
    ASSERT_NO_FATAL_FAILURE(startWindowsOnScriptedLine());
    ASSERT_NO_FATAL_FAILURE(enterPack(form->Pack1_Edit, "P-FILE"));
    ASSERT_NO_FATAL_FAILURE(setEventCommand(alertstest::helper("event_recorder")));
    ASSERT_NO_FATAL_FAILURE(switchCapture(true));
    at = rig.clock.now();
    ASSERT_NO_FATAL_FAILURE(tick(tickAnswers("02", 0x80, 0x100)));
    ASSERT_EQ(voltageFiles().size(), 1);
    // A folder where the file was: no record can be appended.
    const QString file = dir.filePath(voltageFiles()[0]);
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkdir(file));
    ASSERT_NO_FATAL_FAILURE(tick(tickAnswers("02", 0x80, 0x100)));
    ASSERT_NO_FATAL_FAILURE(tick(tickAnswers("02", 0x80, 0x100))); // failing still: nothing new
    ASSERT_NO_FATAL_FAILURE(tick({""}));                           // the last event
    const std::vector<RecordedRun> runs = runsOnceThere(2);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].args, QStringList{"file-error"});
    EXPECT_EQ(runs[0].env.value("CYCLER_BATTERY"), "1");
    EXPECT_EQ(runs[0].env.value("CYCLER_PACK"), "P-FILE");
    EXPECT_EQ(runs[0].env.value("CYCLER_STAGE"), "Dsch");
    EXPECT_EQ(QDir::fromNativeSeparators(runs[0].env.value("CYCLER_FILE")), file);
    EXPECT_EQ(runs[1].args, QStringList{"cycler-lost"});
}

TEST_F(CaptureAlertsTest, AFailingCommandIsToldOnceBesideItsFieldAndTheCaptureGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(startWindowsOnScriptedLine());
    ASSERT_NO_FATAL_FAILURE(setEventCommand(alertstest::helper("event_fail")));
    ASSERT_NO_FATAL_FAILURE(switchCapture(true));
    at = rig.clock.now();
    for (const char* stage : {"02", "04", "02", "04"})
        ASSERT_NO_FATAL_FAILURE(tick(tickAnswers(stage, 0x80, 0x100)));
    EXPECT_EQ(voltageFiles().size(), 4);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !form->On_Event_Edit->accessibleDescription().isEmpty(); }, 120'000));
    EXPECT_TRUE(form->On_Event_Edit->accessibleDescription().contains("ended with status 1"));
    EXPECT_TRUE(form->On_Event_Edit->toolTip().contains("ended with status 1"));
}

} // namespace
} // namespace apptest
