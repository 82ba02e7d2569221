// The manual reading, its status line and the capture to voltage files through the real
// windows, against the in-process cycler or a scripted line, on virtual time.
#include "WindowFixture.h"

#include "CurveStatisticsFile.h"
#include "ExchangeGate.h"
#include "Pixels.h"
#include "Platform.h"
#include "TestPlatform.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTimeZone>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

// Failures print colours as their components.
static void PrintTo(const QColor& c, std::ostream* os)
{
    *os << "rgb(" << c.red() << ", " << c.green() << ", " << c.blue() << ")";
}

namespace {

using simtest::commandsSent;
using simtest::field;
using simtest::misbehaviours;
using simtest::SimWindowTest;
using Kind = sim::TraceEvent::Kind;

const QColor kPurple{128, 0, 128};
const QColor kGreen{0, 128, 0};
const QColor kRed{255, 0, 0};
const QColor kBlack{0, 0, 0};

constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;

// A whole status frame with `stage` at positions 42-43 and the factory settings before it.
std::string statusFrame(const std::string& stage)
{
    std::string frame = "P0C0000"
                        "1517170F0F232310100214140606000808" +
                        stage + "\r\n";
    EXPECT_EQ(frame.size(), 45u) << "stage " << stage;
    return frame;
}

std::string vAnswer(unsigned a, unsigned b)
{
    char text[16];
    std::snprintf(text, sizeof text, "V%04X%04X\r\n", a, b);
    return text;
}

// What the line answers to one reading: its status exchange, then 30 x V.
std::deque<std::string> readingAnswers(const std::string& status, const std::string& v)
{
    std::deque<std::string> answers{status};
    answers.insert(answers.end(), 30, v);
    return answers;
}

// ... and to one capture tick, which first makes its own status exchange.
std::deque<std::string> tickAnswers(const std::string& captureStatus, const std::string& status,
                                    const std::string& v)
{
    std::deque<std::string> answers = readingAnswers(status, v);
    answers.push_front(captureStatus);
    return answers;
}

// Bytes of every value, the same ones on every run.
std::string noise(std::size_t size, unsigned seed)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string s(size, '\0');
    for (char& c : s)
        c = static_cast<char>(byte(gen));
    return s;
}

// The pixel of the rendered text farthest from the background: the colour it is drawn in
// (the others are blends of it with the background).
QColor inkOf(const QImage& image)
{
    const QColor background = image.pixelColor(0, 0);
    auto distance = [&](const QColor& c) {
        return std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
               std::abs(c.blue() - background.blue());
    };
    QColor ink = background;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (distance(image.pixelColor(x, y)) > distance(ink))
                ink = image.pixelColor(x, y);
    return ink;
}

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 32 && std::abs(a.green() - b.green()) <= 32 &&
           std::abs(a.blue() - b.blue()) <= 32;
}

// A record as the plot reads it: elapsed seconds, a voltage text, a current text, CR LF.
const QRegularExpression kRecord(R"(^\d{6,},( - | *\d+\.\d\d),( - | *-?\d+)\r\n$)");

class MonitorWindowTest : public SimWindowTest {
protected:
    void SetUp() override
    {
        SimWindowTest::SetUp();
        ownHint = form->Status_Result_StaticText->toolTip();
    }

    std::string statusText() const { return form->Status_Result_StaticText->text().toStdString(); }
    QColor statusColour() const
    {
        return form->Status_Result_StaticText->palette().color(QPalette::Active,
                                                               QPalette::WindowText);
    }
    std::string volts() const { return form->Bat_Volt_Val->text().toStdString(); }
    std::string milliamps() const { return form->Bat_Curr_Val->text().toStdString(); }

    std::vector<QWidget*> lockedWhileAveraging() const
    {
        return {form->RdLog_SpeedButton, form->Clr_Log_SpeedButton,
                form->Capture_Voltage_File_CheckBox, form->BitBtn4, form->BitBtn3};
    }
    // After any outcome: every control usable, the button only while the capture is off.
    void expectUsable() const
    {
        for (QWidget* w : lockedWhileAveraging())
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        EXPECT_EQ(form->ReadVI_BitButton->isEnabled(),
                  !form->Capture_Voltage_File_CheckBox->isChecked());
    }
    void expectIdleTimerRestarted() const
    {
        EXPECT_TRUE(form->Volt_Status_Erase_Timer->isActive());
        EXPECT_EQ(form->Volt_Status_Erase_Timer->interval(), 5000);
    }

    void readManually() { ASSERT_NO_FATAL_FAILURE(clickButton(form->ReadVI_BitButton)); }

    // The name a file started at virtual time `ms` gets, from the local date and time.
    QString fileNameAt(const char* prefix, std::int64_t ms) const
    {
        return prefix + rig.startTime.addMSecs(ms).toString("dd-MM-yyyy_HHmmss") + ".txt";
    }
    QString pathOf(const QString& name) const { return dir.path() + "/" + name; }
    QStringList entries() const
    {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }
    std::string fileText(const QString& path) const
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll().toStdString();
    }
    std::vector<std::string> records(const QString& path) const
    {
        std::vector<std::string> out;
        const std::string text = fileText(path);
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = std::min(text.find('\n', at), text.size() - 1);
            out.push_back(text.substr(at, end + 1 - at));
            at = end + 1;
        }
        return out;
    }

    void queue(const std::deque<std::string>& answers)
    {
        for (const std::string& a : answers)
            scriptedLine().answers.push_back(a);
    }

    QString ownHint;
};

// --- The manual reading ----------------------------------------------------------------

struct PauseView {
    std::string status;
    QColor colour;
    std::string volts, milliamps;
    std::vector<bool> locked; // lockedWhileAveraging(), enabled?
    bool button = false;
};

TEST_F(MonitorWindowTest, ReadingSendsSThenThirtyVAndLocksTheControlsWhileAveraging)
{
    // Values from an earlier reading, which the new one first clears.
    form->Bat_Volt_Val->setText("99.99");
    form->Bat_Curr_Val->setText("999");
    rig.clearRecords();
    const std::int64_t t0 = rig.clock.now();
    std::vector<PauseView> views;
    QImage onScreenWhileAveraging;
    rig.onPause = [&](int) {
        PauseView v{statusText(), statusColour(), volts(), milliamps(), {}, false};
        for (QWidget* w : lockedWhileAveraging())
            v.locked.push_back(w->isEnabled());
        v.button = form->ReadVI_BitButton->isEnabled();
        views.push_back(v);
        if (views.size() == 2) // what the screen shows, no event having run since the repaint
            onScreenWhileAveraging = form->screen()->grabWindow(form->winId()).toImage();
    };

    ASSERT_NO_FATAL_FAILURE(readManually());
    rig.onPause = nullptr;

    // Each pause starts when its command has left the line.
    const std::int64_t sent = sim::sendingMs(3);
    std::vector<std::pair<std::int64_t, std::string>> expected{{t0, "S\r\n"}};
    for (int i = 0; i < 30; ++i)
        expected.emplace_back(t0 + sent + 500 + (sent + 150) * i, "V\r\n");
    std::vector<std::pair<std::int64_t, std::string>> writes;
    for (const sim::TraceEvent& e : serial().trace())
        if (e.kind == Kind::Write)
            writes.emplace_back(e.timeMs, e.data);
    EXPECT_EQ(writes, expected) << serial().traceText();
    std::vector<int> pauses{500};
    pauses.insert(pauses.end(), 30, 150);
    EXPECT_EQ(rig.pauses, pauses);

    // During the status exchange only the button and the box are locked.
    ASSERT_EQ(views.size(), 31u);
    EXPECT_EQ(views[0].status, "Idle");
    EXPECT_EQ(views[0].volts, " - ");
    EXPECT_EQ(views[0].milliamps, " - ");
    EXPECT_EQ(views[0].locked, (std::vector<bool>{true, true, false, true, true}));
    EXPECT_FALSE(views[0].button);
    for (std::size_t i = 1; i < views.size(); ++i) {
        SCOPED_TRACE("pause " + std::to_string(i + 1));
        EXPECT_EQ(views[i].status, "Averaging...");
        EXPECT_EQ(views[i].colour, kPurple);
        EXPECT_EQ(views[i].locked, std::vector<bool>(5, false));
        EXPECT_FALSE(views[i].button);
    }
    // Painted before the first V: the status line's pixels hold the purple text.
    const QRect line(form->Status_Result_StaticText->mapTo(form, QPoint(0, 0)),
                     form->Status_Result_StaticText->size());
    ASSERT_FALSE(onScreenWhileAveraging.isNull());
    EXPECT_TRUE(near(inkOf(onScreenWhileAveraging.copy(line)), kPurple))
        << "the status line was not repainted before the averaging";

    EXPECT_EQ(statusText(), "Reading OK");
    EXPECT_EQ(statusColour(), kGreen);
    EXPECT_TRUE(near(inkOf(form->Status_Result_StaticText->grab().toImage()), kGreen));
    // The means of the battery's counts, shown as the cycler measures it.
    const sim::Measurement m = device().measurement();
    EXPECT_NEAR(std::stod(volts()), m.volts, 0.02) << volts();
    EXPECT_NEAR(std::stod(milliamps()), m.milliamps, 4.0) << milliamps();
    EXPECT_EQ(volts().size(), 5u) << volts();
    expectUsable();
    expectIdleTimerRestarted();
    EXPECT_TRUE(serial().isOpen()) << "the reading leaves the port open";
}

struct OutcomeCase {
    const char* name;
    std::deque<std::string> answers;
    std::string status;
    QColor colour;
    std::string volts, milliamps;
    std::size_t commands;
};

class OutcomeTest : public MonitorWindowTest, public ::testing::WithParamInterface<OutcomeCase> {};

// Each outcome after a sound reading, whose values it replaces.
TEST_P(OutcomeTest, ShowsItsTextColourAndValuesAndFreesTheControls)
{
    const OutcomeCase& c = GetParam();
    std::deque<std::string> answers = readingAnswers(statusFrame("02"), vAnswer(0x0123, 0x0200));
    answers.insert(answers.end(), c.answers.begin(), c.answers.end());
    ASSERT_NO_FATAL_FAILURE(startWindowsOnScriptedLine(answers));
    ASSERT_NO_FATAL_FAILURE(readManually());
    ASSERT_EQ(volts(), "10.00");
    ASSERT_EQ(milliamps(), "863");
    form->Volt_Status_Erase_Timer->stop();

    ASSERT_NO_FATAL_FAILURE(readManually());

    EXPECT_EQ(scriptedLine().writes.size(), 31u + c.commands);
    EXPECT_EQ(statusText(), c.status);
    EXPECT_EQ(statusColour(), c.colour);
    EXPECT_EQ(volts(), c.volts);
    EXPECT_EQ(milliamps(), c.milliamps);
    EXPECT_EQ(form->Status_Result_StaticText->toolTip(), ownHint);
    expectUsable();
    expectIdleTimerRestarted();
}

std::deque<std::string> sound(const std::string& stage, unsigned a, unsigned b)
{
    return readingAnswers(statusFrame(stage), vAnswer(a, b));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutcomeTest,
    ::testing::Values(OutcomeCase{"Counts80And100", sound("02", 0x80, 0x100), "Reading OK", kGreen,
                                  " 5.00", "500", 31},
                      OutcomeCase{"Counts100And200Charging", sound("44", 0x100, 0x200),
                                  "Reading OK", kGreen, "10.00", "1000", 31},
                      OutcomeCase{"EqualCountsStage00", sound("00", 0x200, 0x200), "Reading OK",
                                  kGreen, "10.00", " - ", 31},
                      OutcomeCase{"Below02VoltStage41", sound("41", 0x0, 0xA), "Reading OK", kGreen,
                                  " - ", " 39", 31},
                      OutcomeCase{"NegativeCurrent", sound("08", 0x200, 0x100), "Reading OK",
                                  kGreen, " 5.00", "-1000", 31},
                      OutcomeCase{"Stage01", sound("01", 0x80, 0x100), "Not in Dschrg or Chrg",
                                  kRed, " - ", " - ", 1},
                      OutcomeCase{"Stage20", sound("20", 0x80, 0x100), "Not in Dschrg or Chrg",
                                  kRed, " - ", " - ", 1},
                      OutcomeCase{"Status44",
                                  {statusFrame("02").substr(0, 44)},
                                  "Communication Error",
                                  kRed,
                                  " - ",
                                  " - ",
                                  1},
                      OutcomeCase{"NoStatus", {""}, "Communication Error", kRed, " - ", " - ", 1},
                      OutcomeCase{"OneVGarbled",
                                  [] {
                                      auto a = sound("02", 0x80, 0x100);
                                      a[10] = "V0080G100\r\n";
                                      return a;
                                  }(),
                                  "Communication Error", kRed, " - ", " - ", 31},
                      // Averaged in, its 3 digits of B would show 7.78 V and 348 mA.
                      OutcomeCase{"LastVCutToEight",
                                  [] {
                                      auto a = sound("02", 0x135, 0x19B);
                                      a[30] = "V0135019";
                                      return a;
                                  }(),
                                  "Communication Error", kRed, " - ", " - ", 31}),
    simtest::CaseName());

// Every outcome restarts the idle timer: with two readings less than 5 s apart, the tick
// due 5 s after the first comes in the middle of the second and must not cut its outcome.
TEST_F(MonitorWindowTest, StatusGoesIdleFiveSecondsAfterTheLastOutcome)
{
    ASSERT_NO_FATAL_FAILURE(readManually());
    ASSERT_EQ(statusText(), "Reading OK");
    expectIdleTimerRestarted();

    rig.clock.advance(3 * kSecond);
    int pauses = 0;
    rig.onPause = [&](int) {
        if (++pauses == 12) // 2 s into the second reading: 5 s after the first outcome
            fire(form->Volt_Status_Erase_Timer);
    };
    ASSERT_NO_FATAL_FAILURE(readManually());
    rig.onPause = nullptr;
    ASSERT_EQ(pauses, 31);

    EXPECT_EQ(statusText(), "Reading OK") << "the tick due before this outcome cut it";
    EXPECT_EQ(statusColour(), kGreen);
    expectIdleTimerRestarted();

    // Its own tick, 5 s after the outcome.
    fire(form->Volt_Status_Erase_Timer);
    EXPECT_EQ(statusText(), " Idle ");
    EXPECT_EQ(statusColour(), kBlack);
    EXPECT_TRUE(near(inkOf(form->Status_Result_StaticText->grab().toImage()), kBlack));
    EXPECT_FALSE(form->Volt_Status_Erase_Timer->isActive()) << "it fires once per restart";
}

// --- The capture -------------------------------------------------------------------------

TEST_F(MonitorWindowTest, TheBoxSwitchesTheTimerAndTheButtonAndTakesNoReading)
{
    rig.clearRecords();
    ASSERT_NO_FATAL_FAILURE(switchCapture(true));
    EXPECT_TRUE(form->Volt_Read_Timer->isActive());
    EXPECT_EQ(form->Volt_Read_Timer->interval(), 30000);
    EXPECT_FALSE(form->ReadVI_BitButton->isEnabled());
    EXPECT_TRUE(serial().trace().empty()) << "no reading at once";
    EXPECT_TRUE(rig.pauses.empty());

    ASSERT_NO_FATAL_FAILURE(switchCapture(false));
    EXPECT_FALSE(form->Volt_Read_Timer->isActive());
    EXPECT_TRUE(form->ReadVI_BitButton->isEnabled());
    EXPECT_TRUE(serial().trace().empty());
}

// Installed, the program writes its files to the per-user data folder, not its own: the
// box's hint names the folder a tick then writes to.
TEST_F(MonitorWindowTest, TheBoxsHintNamesTheFolderTheFilesGoTo)
{
    // An install's folder, which its users do not write (here it is not even there).
    const QString installed = dir.path() + "/installed/bin";
    const QString folder = voltageFileFolder(installed, installed, dir.path() + "/share");
    ASSERT_EQ(folder, dir.path() + "/share/cycler-config");
    ASSERT_TRUE(QDir().mkpath(folder));
    app.reset();
    Platform p = rig.platform(dir.path());
    p.programDir = folder;
    ASSERT_NO_FATAL_FAILURE(buildWindows(p));

    const QString hint = form->Capture_Voltage_File_CheckBox->toolTip();
    EXPECT_TRUE(hint.contains("in the folder " + QDir::toNativeSeparators(folder) + ". "))
        << hint.toStdString();
    EXPECT_FALSE(hint.contains("same directory as the program")) << hint.toStdString();
    EXPECT_EQ(form->StaticText11->toolTip(), hint);
    EXPECT_EQ(form->StaticText12->toolTip(), hint);

    ASSERT_NO_FATAL_FAILURE(switchCapture(true));
    const std::int64_t t0 = rig.clock.now() + 30 * kSecond;
    ASSERT_NO_FATAL_FAILURE(tickAt(t0));
    ASSERT_EQ(statusText(), "Reading OK");
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{fileNameAt("Bat1_Dsch_", t0 + 500)});
}

// One tick on the scripted line: the stage codes of its two status exchanges, the counts
// of its readings, and what it leaves.
struct ScriptedTick {
    std::int64_t atMs;
    std::deque<std::string> answers;
    std::size_t commands;
    std::string status;
};

// Stage changes 02, 42, 04, 20, 02 over hours and days: a file per battery and stage,
// elapsed times from each file's start (halves to even), 7 digits from 1,000,000 s on.
TEST_F(MonitorWindowTest, CaptureOverHoursWritesAFilePerStageWithItsRecords)
{
    ASSERT_NO_FATAL_FAILURE(startWindowsOnScriptedLine());
    ASSERT_NO_FATAL_FAILURE(switchCapture(true));
    const std::int64_t t0 = rig.clock.now() + 30 * kSecond;
    const std::int64_t days = 1'000'000 * kSecond;
    const std::string d02 = statusFrame("02"), d42 = statusFrame("42"), c04 = statusFrame("04");
    const ScriptedTick ticks[] = {
        {t0, tickAnswers(d02, d02, vAnswer(0x80, 0x100)), 32, "Reading OK"},
        {t0 + 30 * kSecond, tickAnswers(d42, d42, vAnswer(0x100, 0x200)), 32, "Reading OK"},
        {t0 + 2 * kHour, tickAnswers(d42, d02, vAnswer(0x200, 0x200)), 32, "Reading OK"},
        {t0 + 2 * kHour + 30 * kSecond, tickAnswers(c04, c04, vAnswer(0x0, 0xA)), 32, "Reading OK"},
        // The stage ended between the two status exchanges; then the second one failed.
        {t0 + 3 * kHour, {c04, statusFrame("20")}, 2, "Not in Dschrg or Chrg"},
        {t0 + 3 * kHour + 31 * kSecond, {c04, ""}, 2, "Communication Error"},
        {t0 + 4 * kHour, {statusFrame("20")}, 1, "Communication Error"},
        {t0 + 4 * kHour + 30 * kSecond, tickAnswers(d02, d02, vAnswer(0x80, 0x100)), 32,
         "Reading OK"},
        {t0 + 4 * kHour + 30 * kSecond + days, tickAnswers(d42, d42, vAnswer(0x100, 0x200)), 32,
         "Reading OK"},
    };
    const QString first = fileNameAt("Bat1_Dsch_", t0 + 500);
    const QString charge = fileNameAt("Bat1_Chrg_", t0 + 2 * kHour + 30 * kSecond + 500);
    const QString again = fileNameAt("Bat1_Dsch_", t0 + 4 * kHour + 30 * kSecond + 500);
    const QString currentAfter[] = {first, first, first, charge, charge, charge, "", again, again};

    for (std::size_t i = 0; i < std::size(ticks); ++i) {
        SCOPED_TRACE("tick " + std::to_string(i + 1));
        const std::size_t before = scriptedLine().writes.size();
        queue(ticks[i].answers);
        ASSERT_NO_FATAL_FAILURE(tickAt(ticks[i].atMs));
        EXPECT_EQ(scriptedLine().writes.size() - before, ticks[i].commands);
        EXPECT_TRUE(scriptedLine().answers.empty());
        scriptedLine().answers.clear();
        EXPECT_EQ(statusText(), ticks[i].status);
        EXPECT_EQ(form->CurrentVoltFileName,
                  currentAfter[i].isEmpty() ? QString() : pathOf(currentAfter[i]));
        expectUsable();
    }

    QStringList expected{first, charge, again};
    expected.sort();
    EXPECT_EQ(entries(), expected);
    // Second 3570.5 of the charge file goes down to 3570, second 3601.5 up to 3602.
    EXPECT_EQ(fileText(pathOf(first)), "000005, 5.00,500\r\n"
                                       "000035,10.00,1000\r\n"
                                       "007205,10.00, - \r\n");
    EXPECT_EQ(fileText(pathOf(charge)), "000005, - , 39\r\n"
                                        "003570, - , - \r\n"
                                        "003602, - , - \r\n");
    EXPECT_EQ(fileText(pathOf(again)), "000005, 5.00,500\r\n"
                                       "1000005,10.00,1000\r\n");
}

// Switched off and on during the same stage, the capture goes on in the same file.
TEST_F(MonitorWindowTest, CaptureSwitchedOffAndOnGoesOnInTheSameFile)
{
    ASSERT_NO_FATAL_FAILURE(switchCapture(true));
    const std::int64_t t0 = rig.clock.now() + 30 * kSecond;
    ASSERT_NO_FATAL_FAILURE(tickAt(t0));
    expectUsable();
    ASSERT_NO_FATAL_FAILURE(tickAt(t0 + 30 * kSecond));
    ASSERT_NO_FATAL_FAILURE(switchCapture(false));
    ASSERT_NO_FATAL_FAILURE(readManually()); // the button works again meanwhile
    rig.clock.advance(10 * kMinute);
    ASSERT_NO_FATAL_FAILURE(switchCapture(true));
    const std::int64_t resumed = t0 + 11 * kMinute;
    ASSERT_NO_FATAL_FAILURE(tickAt(resumed));
    ASSERT_EQ(device().stageCode(), 0x02);

    const QString name = fileNameAt("Bat1_Dsch_", t0 + 500);
    ASSERT_EQ(entries(), QStringList{name});
    const std::vector<std::string> lines = records(pathOf(name));
    ASSERT_EQ(lines.size(), 3u);
    const long long elapsed[] = {5, 35, (resumed - t0) / kSecond + 5};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_TRUE(kRecord.match(QString::fromStdString(lines[i])).hasMatch());
        char six[16];
        std::snprintf(six, sizeof six, "%06lld,", elapsed[i]);
        EXPECT_EQ(lines[i].rfind(six, 0), 0u);
    }
    EXPECT_FALSE(form->ReadVI_BitButton->isEnabled());
}

// The clocks go back an hour in the middle of a capture: the file's name keeps the local time
// it started at, and its time axis goes on by the seconds that really passed.
TEST_F(MonitorWindowTest, ElapsedTimesRunOnAcrossAChangeOfTheClocks)
{
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    // 01:50 summer time; at 03:00 the clocks go back to 02:00.
    rig.startTime = QDateTime(QDate(2024, 10, 27), QTime(1, 50, 0), berlin);
    ASSERT_NO_FATAL_FAILURE(startWindowsOnScriptedLine());
    ASSERT_NO_FATAL_FAILURE(switchCapture(true));
    const std::int64_t ticks[] = {30 * kSecond, 30 * kSecond + 75 * kMinute};
    for (const std::int64_t t : ticks) {
        queue(tickAnswers(statusFrame("02"), statusFrame("02"), vAnswer(1, 300)));
        ASSERT_NO_FATAL_FAILURE(tickAt(t));
    }

    ASSERT_EQ(entries(), QStringList{"Bat1_Dsch_27-10-2024_015030.txt"});
    const std::vector<std::string> lines = records(pathOf(entries().front()));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 7), "000005,");
    EXPECT_EQ(lines[1].substr(0, 7), "004505,") << "the hour the clocks went back was lost";
    EXPECT_EQ(rig.startTime.addMSecs(ticks[1]).time(), QTime(2, 5, 30)) << "no change of clocks";
}

struct NoFrameCase {
    const char* name;
    std::vector<const char*> misbehaviours;
    bool portMissing = false;
};

class NoFrameTest : public MonitorWindowTest, public ::testing::WithParamInterface<NoFrameCase> {
protected:
    void failingTickAt(std::int64_t ms)
    {
        device().setMisbehaviours(misbehaviours(GetParam().misbehaviours));
        serial().setDeviceMissing(GetParam().portMissing);
        form->Volt_Status_Erase_Timer->stop();
        rig.clearRecords();
        const QStringList before = entries();
        const QString name = form->CurrentVoltFileName;
        const std::string text = name.startsWith('X') ? "" : fileText(name);

        ASSERT_NO_FATAL_FAILURE(tickAt(ms));

        EXPECT_EQ(statusText(), "Communication Error");
        EXPECT_EQ(statusColour(), kRed);
        expectIdleTimerRestarted();
        EXPECT_LE(commandsSent(serial()).size(), 1u) << "the tick went on";
        EXPECT_EQ(form->CurrentVoltFileName, name);
        EXPECT_EQ(entries(), before);
        if (!text.empty()) {
            EXPECT_EQ(fileText(name), text);
        }
        EXPECT_TRUE(form->Capture_Voltage_File_CheckBox->isChecked());
        expectUsable();
        device().setMisbehaviours({});
        serial().setDeviceMissing(false);
    }
};

// Before the first file and in the middle of one: nothing written, the name kept, the
// next sound tick goes on in the same file.
TEST_P(NoFrameTest, TickWritesNothingAndKeepsTheName)
{
    ASSERT_NO_FATAL_FAILURE(switchCapture(true));
    const std::int64_t t0 = rig.clock.now() + 30 * kSecond;
    ASSERT_NO_FATAL_FAILURE(failingTickAt(t0));
    EXPECT_EQ(form->CurrentVoltFileName, "XXXXXXXXXX");
    ASSERT_NO_FATAL_FAILURE(tickAt(t0 + 30 * kSecond));
    ASSERT_NO_FATAL_FAILURE(failingTickAt(t0 + 60 * kSecond));
    ASSERT_NO_FATAL_FAILURE(tickAt(t0 + 90 * kSecond));

    const QString name = fileNameAt("Bat1_Dsch_", t0 + 30 * kSecond + 500);
    ASSERT_EQ(entries(), QStringList{name});
    const std::vector<std::string> lines = records(pathOf(name));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 7), "000005,");
    EXPECT_EQ(lines[1].substr(0, 7), "000065,");
}

INSTANTIATE_TEST_SUITE_P(Cases, NoFrameTest,
                         ::testing::Values(NoFrameCase{"NoAnswer", {"silent:S"}},
                                           NoFrameCase{"Status44", {"short=44:S"}},
                                           NoFrameCase{"TooLate", {"late=400:S"}},
                                           NoFrameCase{"PortCannotBeOpened", {}, true}),
                         simtest::CaseName());

struct UnwritableCase {
    const char* name;
    // Makes the tick at `ms` fail to write in `dir`; returns the folder the windows use.
    std::function<QString(const QString& dir, const QString& fileAtTick)> block;
    std::function<void(const QString& dir, const QString& fileAtTick)> unblock;
    int error;
};

class UnwritableTest : public MonitorWindowTest,
                       public ::testing::WithParamInterface<UnwritableCase> {
protected:
    // Builds the windows anew with a capture folder that cannot take `file`; `path` is where
    // the capture will try to write it.
    void buildBlocked(const QString& file, QString& path)
    {
        app.reset();
        Platform p = rig.platform(dir.path());
        p.programDir = GetParam().block(dir.path(), file);
        ASSERT_NO_FATAL_FAILURE(buildWindows(p));
        path = p.programDir + "/" + file;
    }
};

// "File Error" with the path and the reason as the hint; the capture stays on, and the
// next tick writes once the file can be written, counting from the file's start.
TEST_P(UnwritableTest, ShowsFileErrorAndTheNextTickWrites)
{
    const UnwritableCase& c = GetParam();
    const std::int64_t t0 = rig.clock.now() + 30 * kSecond;
    const QString file = fileNameAt("Bat1_Dsch_", t0 + 500);
    QString path;
    ASSERT_NO_FATAL_FAILURE(buildBlocked(file, path));
    ASSERT_NO_FATAL_FAILURE(switchCapture(true));

    ASSERT_NO_FATAL_FAILURE(tickAt(t0));

    EXPECT_EQ(form->CurrentVoltFileName, path);
    EXPECT_EQ(statusText(), "File Error");
    EXPECT_EQ(statusColour(), kRed);
    const QString hint = form->Status_Result_StaticText->toolTip();
    // The path as the user's system writes it.
    EXPECT_TRUE(hint.contains(QDir::toNativeSeparators(path))) << hint.toStdString();
    EXPECT_TRUE(hint.contains(QString::fromStdString(testplatform::fileErrorText(c.error))))
        << hint.toStdString();
    expectIdleTimerRestarted();
    EXPECT_TRUE(form->Capture_Voltage_File_CheckBox->isChecked());
    EXPECT_TRUE(form->Volt_Read_Timer->isActive());
    expectUsable();
    EXPECT_FALSE(QFileInfo(path).isFile());

    c.unblock(dir.path(), file);
    ASSERT_NO_FATAL_FAILURE(tickAt(t0 + 30 * kSecond));

    EXPECT_EQ(statusText(), "Reading OK");
    EXPECT_EQ(form->Status_Result_StaticText->toolTip(), ownHint);
    const std::vector<std::string> lines = records(path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(kRecord.match(QString::fromStdString(lines[0])).hasMatch()) << lines[0];
    EXPECT_EQ(lines[0].substr(0, 7), "000035,");
}

// A failure that repeats on every tick: the status line goes back to idle 5 s after each
// "File Error" as it does after any outcome, but the red mark beside "Capture Voltage File "
// stays, telling the path and the reason, until a record is written again.
TEST_P(UnwritableTest, AMarkBesideTheBoxStaysUntilARecordIsWrittenAgain)
{
    const UnwritableCase& c = GetParam();
    const std::int64_t t0 = rig.clock.now() + 30 * kSecond;
    const QString file = fileNameAt("Bat1_Dsch_", t0 + 500);
    QString path;
    ASSERT_NO_FATAL_FAILURE(buildBlocked(file, path));
    const QString reason = QString::fromStdString(testplatform::fileErrorText(c.error));
    auto* const mark = form->findChild<QLabel*>("Capture_File_Error_Mark");
    ASSERT_NE(mark, nullptr);
    showTabOf(form->Capture_Voltage_File_CheckBox);
    auto spoken = [&](QAccessible::Text t) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(mark);
        return a ? a->text(t) : QString("(no interface)");
    };
    EXPECT_FALSE(mark->isVisible()) << "before any failure";

    // Beside the caption's text, clear of the button to its right.
    const QLabel* caption = form->StaticText11;
    const QRect at = mark->geometry();
    EXPECT_GE(at.left(),
              caption->x() + caption->fontMetrics().horizontalAdvance("Capture Voltage File"));
    EXPECT_LT(at.right(), form->Plot_Volt_BitBtn->x());
    EXPECT_TRUE(at.intersects(QRect(0, caption->y(), 1000, caption->height())));

    ASSERT_NO_FATAL_FAILURE(switchCapture(true));
    for (int tick = 0; tick < 3; ++tick) {
        SCOPED_TRACE("failing tick " + std::to_string(tick + 1));
        ASSERT_NO_FATAL_FAILURE(tickAt(t0 + tick * 30 * kSecond));
        ASSERT_EQ(statusText(), "File Error");
        ASSERT_TRUE(form->Volt_Status_Erase_Timer->isActive());
        fire(form->Volt_Status_Erase_Timer); // 5 s on
        EXPECT_EQ(statusText(), " Idle ");
        EXPECT_EQ(form->Status_Result_StaticText->toolTip(), ownHint);

        EXPECT_TRUE(mark->isVisible());
        EXPECT_GT(simtest::pixelsNear(mark->grab().toImage(), kRed, 16), 40) << "not red";
        EXPECT_TRUE(mark->toolTip().contains(QDir::toNativeSeparators(path)))
            << mark->toolTip().toStdString();
        EXPECT_TRUE(mark->toolTip().contains(reason)) << mark->toolTip().toStdString();
        EXPECT_EQ(spoken(QAccessible::Name), "Voltage file not written");
        EXPECT_EQ(spoken(QAccessible::Description), mark->toolTip());
    }
    // The reason is a state, not a hint: resting on the mark shows it with Hints off too.
    ASSERT_FALSE(form->Hints_CheckBox->isChecked());
    simtest::dismissToolTips();
    const QPoint centre = mark->rect().center();
    QHelpEvent rest(QEvent::ToolTip, centre, mark->mapToGlobal(centre));
    QApplication::sendEvent(mark, &rest);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), mark->toolTip());
    simtest::dismissToolTips();
    if (qEnvironmentVariableIsSet("CYCLER_SHOTS"))
        form->grab().save(qEnvironmentVariable("CYCLER_SHOTS") + "/mark-shown.png");

    c.unblock(dir.path(), file);
    ASSERT_NO_FATAL_FAILURE(tickAt(t0 + 90 * kSecond));

    EXPECT_EQ(statusText(), "Reading OK");
    EXPECT_EQ(records(path).size(), 1u);
    EXPECT_FALSE(mark->isVisible()) << "a record was written";
    EXPECT_TRUE(mark->toolTip().isEmpty());
    if (qEnvironmentVariableIsSet("CYCLER_SHOTS"))
        form->grab().save(qEnvironmentVariable("CYCLER_SHOTS") + "/mark-gone.png");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnwritableTest,
    ::testing::Values(
        // Under a regular file: no one can create a folder there, root included.
        UnwritableCase{"FolderUnderAFile",
                       [](const QString& dir, const QString&) {
                           QFile f(dir + "/afile");
                           EXPECT_TRUE(f.open(QIODevice::WriteOnly));
                           return dir + "/afile/sub";
                       },
                       [](const QString& dir, const QString&) {
                           EXPECT_TRUE(QFile::remove(dir + "/afile"));
                           EXPECT_TRUE(QDir(dir).mkpath("afile/sub"));
                       },
                       ENOTDIR},
        UnwritableCase{
            "FileNameTakenByAFolder",
            [](const QString& dir, const QString& file) {
                EXPECT_TRUE(QDir(dir).mkdir(file));
                return dir;
            },
            [](const QString& dir, const QString& file) { EXPECT_TRUE(QDir(dir).rmdir(file)); },
            EISDIR}),
    simtest::CaseName());

struct BadVCase {
    const char* name;
    const char* rule; // how the cycler answers one V
    int answer;       // which of the 30
};

class BadVAnswerTest : public MonitorWindowTest, public ::testing::WithParamInterface<BadVCase> {};

// One answer to V garbled or cut short of count B's last digit, whichever of the 30: the
// reading is void, its controls free again, and a capture tick writes its record with " - "
// in both fields.
TEST_P(BadVAnswerTest, VoidsTheReadingAndTheRecord)
{
    const BadVCase& c = GetParam();
    int pauses = 0;
    int badAfter = 0; // the pause before that answer's command
    rig.onPause = [&](int) {
        sim::MisbehaviourSet set;
        if (++pauses == badAfter)
            set = misbehaviours({c.rule});
        device().setMisbehaviours(set);
    };
    // The battery as a sound reading shows it.
    ASSERT_NO_FATAL_FAILURE(readManually());
    ASSERT_EQ(statusText(), "Reading OK");
    ASSERT_NE(volts(), " - ");

    // The cycler answers a command as it arrives, before the pause after it: the rule goes in
    // during the pause before that command.
    pauses = 0;
    badAfter = c.answer; // the status exchange's pause comes first
    rig.clearRecords();
    ASSERT_NO_FATAL_FAILURE(readManually());
    ASSERT_EQ(pauses, 31);
    EXPECT_EQ(commandsSent(serial()).size(), 31u);
    EXPECT_EQ(statusText(), "Communication Error");
    EXPECT_EQ(statusColour(), kRed);
    EXPECT_EQ(volts(), " - ");
    EXPECT_EQ(milliamps(), " - ");
    expectUsable();
    expectIdleTimerRestarted();

    ASSERT_NO_FATAL_FAILURE(switchCapture(true));
    pauses = 0;
    badAfter = 1 + c.answer; // after the tick's own status exchange and the reading's
    const std::int64_t t0 = rig.clock.now() + 30 * kSecond;
    ASSERT_NO_FATAL_FAILURE(tickAt(t0));
    ASSERT_EQ(pauses, 32);
    EXPECT_EQ(statusText(), "Communication Error");
    expectUsable();
    EXPECT_EQ(fileText(pathOf(fileNameAt("Bat1_Dsch_", t0 + 500))), "000005, - , - \r\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, BadVAnswerTest,
                         ::testing::Values(BadVCase{"FifteenthGarbled", "garbled:V", 15},
                                           BadVCase{"LastCutToEight", "short=8:V", 30},
                                           BadVCase{"FirstCutToSeven", "short=7:V", 1},
                                           BadVCase{"TenthCutToSix", "short=6:V", 10}),
                         simtest::CaseName());

struct BadInputCase {
    const char* name;
    std::deque<std::string> answers; // to the tick's status exchange, the reading's, 30 V
};

class BadInputTest : public MonitorWindowTest,
                     public ::testing::WithParamInterface<BadInputCase> {};

// Whatever the bytes: no crash, no control left locked, no record but one whole line.
TEST_P(BadInputTest, LeavesTheControlsFreeAndWritesOnlyWholeRecords)
{
    ASSERT_NO_FATAL_FAILURE(startWindowsOnScriptedLine());
    std::deque<std::string> reading = GetParam().answers;
    reading.pop_front();
    queue(reading);
    ASSERT_NO_FATAL_FAILURE(readManually());
    expectUsable();
    EXPECT_TRUE(form->ReadVI_BitButton->isEnabled());
    scriptedLine().answers.clear();

    ASSERT_NO_FATAL_FAILURE(switchCapture(true));
    queue(GetParam().answers);
    ASSERT_NO_FATAL_FAILURE(tickAt(rig.clock.now() + 30 * kSecond));
    expectUsable();
    EXPECT_FALSE(form->ReadVI_BitButton->isEnabled());
    const QStringList files = entries();
    ASSERT_LE(files.size(), 1);
    if (!files.isEmpty()) {
        const std::vector<std::string> lines = records(pathOf(files.front()));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(kRecord.match(QString::fromStdString(lines[0])).hasMatch()) << lines[0];
    }
}

std::deque<std::string> withV(std::size_t index, const std::string& answer)
{
    std::deque<std::string> a = tickAnswers(statusFrame("02"), statusFrame("02"), vAnswer(1, 300));
    a[2 + index] = answer;
    return a;
}

std::deque<std::string> everyV(const std::string& answer)
{
    return tickAnswers(statusFrame("02"), statusFrame("02"), answer);
}

const std::string kNoise = noise(10'000, 1);

INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputTest,
    ::testing::Values(
        BadInputCase{"StatusEmpty", {"", ""}}, BadInputCase{"StatusShort", {"P0C0", "P0C0"}},
        BadInputCase{"StatusNoise", {kNoise, kNoise}},
        BadInputCase{"StatusNoiseWithLfAt45",
                     {noise(44, 2) + "\n" + kNoise, noise(44, 3) + "\n" + kNoise}},
        BadInputCase{"StageNotHex",
                     tickAnswers(statusFrame("G2"), statusFrame("G2"), vAnswer(1, 300))},
        BadInputCase{
            "StageBlankAndNul",
            tickAnswers(statusFrame(" 2"), statusFrame(std::string("\0\2", 2)), vAnswer(1, 300))},
        BadInputCase{"SecondStatusNoise", tickAnswers(statusFrame("02"), kNoise, vAnswer(1, 300))},
        BadInputCase{"OneVEmpty", withV(3, "")}, BadInputCase{"OneVShort", withV(29, "V00")},
        BadInputCase{"OneVNul", withV(0, std::string("V\0\0\0\0\0\0\0\0\r\n", 11))},
        BadInputCase{"OneVNoise", withV(7, kNoise)},
        BadInputCase{"EveryVNoise", everyV(noise(300, 4))},
        BadInputCase{"EveryVLowerCase", everyV("v00ff0fff\r\n")},
        BadInputCase{"EveryVHuge", everyV("VFFFF0000\r\n")},
        BadInputCase{"EveryVMax", everyV("V0000FFFF\r\n")},
        BadInputCase{"EveryAnswerNoise", std::deque<std::string>(32, kNoise)}),
    simtest::CaseName());

// Records the file's lines at each close request that reaches the main window.
class CloseWatch : public QObject {
public:
    explicit CloseWatch(QWidget* window, std::function<std::size_t()> lines)
        : lines_(std::move(lines))
    {
        window->installEventFilter(this);
    }
    std::vector<std::size_t> linesAtClose;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Close)
            linesAtClose.push_back(lines_());
        return false;
    }

private:
    std::function<std::size_t()> lines_;
};

// The capture runs under the gate: a tick that comes during a log download runs after it,
// and a close of the main window during a tick ends the program after the tick.
TEST_F(MonitorWindowTest, ATickDuringALogDownloadRunsAfterIt)
{
    ASSERT_NO_FATAL_FAILURE(switchCapture(true));
    rig.clearRecords();
    std::vector<std::size_t> commandsAtPause;
    rig.onPause = [&](int) {
        if (commandsAtPause.empty())
            fire(form->Volt_Read_Timer);
        commandsAtPause.push_back(commandsSent(serial()).size());
    };
    const std::int64_t t0 = rig.clock.now();

    ASSERT_NO_FATAL_FAILURE(clickButton(form->RdLog_SpeedButton));
    rig.onPause = nullptr;

    std::vector<std::string> expected{"L\r\n", "S\r\n", "K\r\n", "S\r\n", "S\r\n"};
    expected.insert(expected.end(), 30, "V\r\n");
    EXPECT_EQ(commandsSent(serial()), expected);
    ASSERT_GE(commandsAtPause.size(), 3u);
    EXPECT_EQ(std::vector<std::size_t>(commandsAtPause.begin(), commandsAtPause.begin() + 3),
              (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_EQ(memoLines().back(), std::string(87, '-'));
    // The tick started when the download's three 500 ms waits were over.
    EXPECT_EQ(fileText(pathOf(fileNameAt("Bat1_Dsch_", t0 + 1500 + 500))).substr(0, 7), "000005,");
    EXPECT_EQ(statusText(), "Reading OK");
}

TEST_F(MonitorWindowTest, ACloseDuringATickEndsTheProgramAfterIt)
{
    ASSERT_NO_FATAL_FAILURE(switchCapture(true));
    const std::int64_t t0 = rig.clock.now() + 30 * kSecond;
    const QString path = pathOf(fileNameAt("Bat1_Dsch_", t0 + 500));
    CloseWatch watch(form, [&] { return records(path).size(); });
    bool asked = false;
    rig.onPause = [&](int) {
        if (!std::exchange(asked, true))
            form->windowHandle()->close();
    };
    // The program's event loop, which ends when its last window closes; the guard only
    // keeps a failing run from hanging.
    QTimer::singleShot(0, form, [&] { tickAt(t0); });
    bool guardFired = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        guardFired = true;
        QCoreApplication::exit(1);
    });
    guard.start(60'000);

    const int code = QApplication::exec();
    rig.onPause = nullptr;

    EXPECT_FALSE(guardFired) << "the program did not end";
    EXPECT_EQ(code, 0);
    EXPECT_EQ(watch.linesAtClose, (std::vector<std::size_t>{0, 1}));
    EXPECT_FALSE(form->isVisible());
}

// --- Curves of a whole discharge and charge ---------------------------------------------

struct Point {
    double seconds, volts, milliamps;
};

std::vector<Point> curve(const std::vector<std::string>& lines)
{
    std::vector<Point> points;
    for (const std::string& l : lines) {
        const QStringList f = QString::fromStdString(l).trimmed().split(',');
        if (f.size() == 3 && f[1].trimmed() != "-" && f[2].trimmed() != "-")
            points.push_back({f[0].toDouble(), f[1].toDouble(), f[2].toDouble()});
    }
    return points;
}

// Voltage moving one way (`sign`): from first to last by more than `minChange`, and in 95 %
// of the steps no more than a count the other way; the current steady within 3 %.
void expectBatteryCurve(const std::vector<Point>& points, int sign, double minChange,
                        double milliamps)
{
    ASSERT_GE(points.size(), 60u);
    EXPECT_GT(sign * (points.back().volts - points.front().volts), minChange);
    std::size_t against = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        EXPECT_GT(points[i].seconds, points[i - 1].seconds);
        if (sign * (points[i].volts - points[i - 1].volts) < -0.02)
            ++against;
    }
    EXPECT_LE(against, points.size() / 20) << "the voltage does not move one way";
    for (const Point& p : points)
        EXPECT_NEAR(p.milliamps, milliamps, milliamps * 0.03) << "at " << p.seconds << " s";
}

TEST_F(MonitorWindowTest, ACaptureOfAWholeDischargeAndChargeGivesABatterysCurves)
{
    // A 500 mAh pack of 6 cells: 400 mA down to 1.00 V per cell, then 200 mA for 2 h.
    sim::DeviceOptions options;
    field(options.settings, sim::kFieldCapacity1) = 0x05;
    field(options.settings, sim::kFieldChrgDuration1) = 0x03;
    ASSERT_NO_FATAL_FAILURE(startWindows(options));
    ASSERT_NO_FATAL_FAILURE(switchCapture(true));
    std::int64_t at = rig.clock.now();
    const double full = device().battery(0).chargeMah();
    double emptiest = full;
    while (device().stageCode() != 0x01) {
        ASSERT_LT(at, 6 * kHour) << "the job never went idle";
        at += 30 * kSecond;
        ASSERT_NO_FATAL_FAILURE(tickAt(at));
        emptiest = std::min(emptiest, device().battery(0).chargeMah());
    }

    const QStringList files = entries();
    ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
    ASSERT_TRUE(files[0].startsWith("Bat1_Chrg_"));
    ASSERT_TRUE(files[1].startsWith("Bat1_Dsch_"));
    {
        SCOPED_TRACE("discharge");
        expectBatteryCurve(curve(records(pathOf(files[1]))), -1, 1.0, 400);
    }
    {
        SCOPED_TRACE("charge");
        expectBatteryCurve(curve(records(pathOf(files[0]))), +1, 0.2, 200);
    }
    // What the capture measured is what the pack gave from full down to its end voltage,
    // short of the last records' half minute: well within 2 %.
    QString error;
    const auto discharge = curveStatisticsOfFile(pathOf(files[1]), &error);
    ASSERT_TRUE(discharge) << error.toStdString();
    const double given = full - emptiest;
    ASSERT_GT(given, 0.8 * device().battery(0).actualCapacityMah()) << "the pack was not emptied";
    EXPECT_NEAR(discharge->milliampHours, given, 0.02 * given)
        << "measured " << discharge->milliampHours << " mAh; the pack gave " << given << " of its "
        << device().battery(0).actualCapacityMah() << " mAh";
}

} // namespace
