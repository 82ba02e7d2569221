// The cycler goes away in the middle of an exchange, over a pseudo-terminal: the window
// reports the failure and stays usable, and once a cycler is back on the same path the next
// exchange works.
#include "CyclerSimProcess.h"
#include "WindowFixture.h"

#include "Confirm_Write_Form.h"
#include "Error_Popup_Form.h"
#include "Success_Popup_Form.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

const std::string kSeparator(87, '-');

class DeviceGone : public simtest::WindowTest {
public:
    ~DeviceGone() override { app.reset(); }

    // cycler-sim behind a stable link, which the windows' COM1 names.
    void startSimulator(const QStringList& extra = {})
    {
        simulator = std::make_unique<e2e::CyclerSimProcess>(QStringList{"--link", link()} + extra);
        ASSERT_FALSE(simulator->ptyPath().empty()) << simulator->error();
    }
    QString link() const { return dir.filePath("cycler"); }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_NO_FATAL_FAILURE(startSimulator());
        Platform p = Platform::real();
        p.prompts = prompts;
        p.devicePath = [path = link().toStdString()](int) { return path; };
        p.programDir = dir.path();
        p.workingDir = dir.path();
        ASSERT_NO_FATAL_FAILURE(buildWindows(std::move(p)));
    }
    void TearDown() override
    {
        WindowTest::TearDown(); // the port closes before the terminal goes
        simulator.reset();
    }

    // The simulator is stopped `ms` into the exchange that the next action starts; the
    // pauses run timers, so it goes while the tool waits for an answer.
    void goAwayAfter(int ms)
    {
        QTimer::singleShot(ms, [this] { simulator.reset(); });
    }

    void expectUsable()
    {
        EXPECT_TRUE(form->isEnabled());
        EXPECT_FALSE(windows().Error_Popup->isVisible());
        EXPECT_FALSE(windows().Success_Popup->isVisible());
        for (QWidget* w : std::initializer_list<QWidget*>{
                 form->BitBtn3, form->BitBtn4, form->RdLog_SpeedButton, form->Clr_Log_SpeedButton,
                 form->ReadVI_BitButton, form->Capture_Voltage_File_CheckBox})
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    }

    std::vector<std::string> downloadBlock()
    {
        clickButton(form->ClrWindow_SpeedButton);
        clickButton(form->RdLog_SpeedButton);
        return memoLines();
    }
    static int linesTagged(const std::vector<std::string>& lines, const char* tag)
    {
        int n = 0;
        for (const auto& l : lines)
            n += l.rfind(tag, 0) == 0 ? 1 : 0;
        return n;
    }

    std::shared_ptr<simtest::ScriptedPrompts> prompts =
        std::make_shared<simtest::ScriptedPrompts>();
    std::unique_ptr<e2e::CyclerSimProcess> simulator;
};

// R, U and R take a second each before S: the cycler goes during the upload.
TEST_F(DeviceGone, DuringAWriteTheWriteFailsAndTheNextOneSucceeds)
{
    goAwayAfter(1500);
    ASSERT_NO_FATAL_FAILURE(writeToCycler());
    EXPECT_FALSE(simulator);
    EXPECT_EQ(form->Label31->text(), " Failure ");
    EXPECT_TRUE(prompts->warnings.empty()) << ::testing::PrintToString(prompts->warnings);
    ASSERT_NO_FATAL_FAILURE(closeErrorPopup());
    ASSERT_NO_FATAL_FAILURE(expectUsable());

    ASSERT_NO_FATAL_FAILURE(startSimulator());
    ASSERT_NO_FATAL_FAILURE(writeToCycler());
    EXPECT_EQ(form->Label31->text(), " Success ");
    ASSERT_NO_FATAL_FAILURE(closeSuccessPopup());
    ASSERT_NO_FATAL_FAILURE(expectUsable());
}

// L's answer is in by 200 ms and S goes at 500 ms: the cycler goes in between.
TEST_F(DeviceGone, BetweenLogAndStatusTheBlockEndsWithoutTheTimerAndTheNextIsWhole)
{
    goAwayAfter(300);
    const auto cut = downloadBlock();
    EXPECT_FALSE(simulator);
    ASSERT_FALSE(cut.empty());
    EXPECT_EQ(cut.back(), kSeparator);
    EXPECT_EQ(linesTagged(cut, "TMR: "), 0) << ::testing::PrintToString(cut);
    ASSERT_NO_FATAL_FAILURE(expectUsable());

    ASSERT_NO_FATAL_FAILURE(startSimulator());
    const auto whole = downloadBlock();
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(whole.back(), kSeparator);
    EXPECT_EQ(linesTagged(whole, "ERR: "), 0) << ::testing::PrintToString(whole);
    EXPECT_GE(linesTagged(whole, "LOG: "), 1);
    EXPECT_EQ(linesTagged(whole, "TMR: "), 1);
}

// The cycler answers only 250 ms after a command, and goes at 100 ms, before any byte.
TEST_F(DeviceGone, DuringACaptureTickTheTickFailsAndTheNextOneWritesARecord)
{
    simulator.reset();
    ASSERT_NO_FATAL_FAILURE(startSimulator({"--turnaround", "250"}));
    ASSERT_NO_FATAL_FAILURE(clickCheckBox(form->Capture_Voltage_File_CheckBox));
    goAwayAfter(100);
    ASSERT_TRUE(QMetaObject::invokeMethod(form->Volt_Read_Timer, "timeout"));
    EXPECT_FALSE(simulator);
    EXPECT_EQ(form->Status_Result_StaticText->text(), "Communication Error");
    EXPECT_TRUE(QDir(dir.path()).entryList({"Bat*"}, QDir::Files).isEmpty());

    ASSERT_NO_FATAL_FAILURE(startSimulator());
    ASSERT_TRUE(QMetaObject::invokeMethod(form->Volt_Read_Timer, "timeout"));
    EXPECT_EQ(form->Status_Result_StaticText->text(), "Reading OK");
    const QStringList files = QDir(dir.path()).entryList({"Bat*"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    QFile file(dir.filePath(files[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromLatin1(file.readAll()).count("\r\n"), 1);
    ASSERT_NO_FATAL_FAILURE(clickCheckBox(form->Capture_Voltage_File_CheckBox));
    ASSERT_NO_FATAL_FAILURE(expectUsable());
}

// The cycler hangs up in the middle of an exchange, with answers due: the rest of the
// exchange fails without a box and ends in the procedure's own failure, and the next
// exchange's Open reports the lost port.
class DeviceGoneMidExchange;
struct MidExchangeCase {
    const char* name;
    int goAwayAfterMs; // from the click that starts the exchange
    std::function<void(DeviceGoneMidExchange&)> act;
    std::function<void(DeviceGoneMidExchange&)> expectFailure;
};

void PrintTo(const MidExchangeCase& c, std::ostream* os)
{
    *os << c.name;
}

class DeviceGoneMidExchange : public DeviceGone,
                              public ::testing::WithParamInterface<MidExchangeCase> {
public:
    void readVI() { clickButton(form->ReadVI_BitButton); }
    void captureTick()
    {
        if (!form->Capture_Voltage_File_CheckBox->isChecked()) {
            ASSERT_NO_FATAL_FAILURE(clickCheckBox(form->Capture_Voltage_File_CheckBox));
        }
        ASSERT_TRUE(QMetaObject::invokeMethod(form->Volt_Read_Timer, "timeout"));
    }
    void expectCommunicationError()
    {
        EXPECT_EQ(form->Status_Result_StaticText->text(), "Communication Error");
        EXPECT_EQ(form->Bat_Volt_Val->text(), " - ");
    }
    // A tick whose reading failed writes its record with " - " for both values.
    void expectNoRecordOfAReading()
    {
        for (const QString& name : QDir(dir.path()).entryList({"Bat*"}, QDir::Files)) {
            QFile file(dir.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            for (const QByteArray& line : file.readAll().split('\n')) {
                if (!line.trimmed().isEmpty()) {
                    EXPECT_EQ(line.count(" - "), 2) << line.toStdString();
                }
            }
        }
    }
    void untickCapture()
    {
        if (form->Capture_Voltage_File_CheckBox->isChecked()) {
            ASSERT_NO_FATAL_FAILURE(clickCheckBox(form->Capture_Voltage_File_CheckBox));
        }
    }
    void expectFailedTransfer()
    {
        EXPECT_EQ(form->Label31->text(), " Failure ");
        ASSERT_NO_FATAL_FAILURE(closeErrorPopup());
    }
    std::vector<std::string> block;
    void expectBlockEndsWithout(const char* missing)
    {
        ASSERT_FALSE(block.empty());
        EXPECT_EQ(block.back(), kSeparator);
        EXPECT_EQ(linesTagged(block, missing), 0) << ::testing::PrintToString(block);
    }
};

TEST_P(DeviceGoneMidExchange, TheRestFailsWithoutABoxAndTheNextOpenReportsTheLostPort)
{
    const auto& c = GetParam();
    goAwayAfter(c.goAwayAfterMs);
    ASSERT_NO_FATAL_FAILURE(c.act(*this));
    ASSERT_FALSE(simulator) << "the cycler was still there at the end of the exchange";
    EXPECT_TRUE(prompts->warnings.empty()) << ::testing::PrintToString(prompts->warnings);
    EXPECT_TRUE(prompts->messages.empty()) << ::testing::PrintToString(prompts->messages);
    ASSERT_NO_FATAL_FAILURE(c.expectFailure(*this));
    ASSERT_NO_FATAL_FAILURE(untickCapture());
    ASSERT_NO_FATAL_FAILURE(expectUsable());

    // The next exchange finds no cycler: its Open asks, and only about opening.
    prompts->warnings.clear();
    ASSERT_NO_FATAL_FAILURE(c.act(*this));
    EXPECT_FALSE(prompts->warnings.empty());
    EXPECT_LE(prompts->warnings.size(), 3u);
    for (const auto& w : prompts->warnings)
        EXPECT_EQ(w, "Error opening COM1: ");
    ASSERT_NO_FATAL_FAILURE(c.expectFailure(*this));
    ASSERT_NO_FATAL_FAILURE(untickCapture());
    ASSERT_NO_FATAL_FAILURE(expectUsable());
}

// Each answer of the protocol takes about 200 ms from its command: the offsets fall inside
// the answer a procedure waits for. The reading's 30 V commands run from about 0.5 s to
// 5.4 s, and a capture tick in a stage takes a whole reading after its status.
INSTANTIATE_TEST_SUITE_P(
    Procedures, DeviceGoneMidExchange,
    ::testing::Values(
        MidExchangeCase{"Reading", 2000, [](DeviceGoneMidExchange& f) { f.readVI(); },
                        [](DeviceGoneMidExchange& f) { f.expectCommunicationError(); }},
        MidExchangeCase{"CaptureTick", 2000, [](DeviceGoneMidExchange& f) { f.captureTick(); },
                        [](DeviceGoneMidExchange& f) {
                            f.expectCommunicationError();
                            f.expectNoRecordOfAReading();
                        }},
        MidExchangeCase{"SettingsRead", 150, [](DeviceGoneMidExchange& f) { f.readFromCycler(); },
                        [](DeviceGoneMidExchange& f) { f.expectFailedTransfer(); }},
        // L's answer is cut: the block is the error line and the separator.
        MidExchangeCase{"LogDownloadDuringTheLog", 100,
                        [](DeviceGoneMidExchange& f) { f.block = f.downloadBlock(); },
                        [](DeviceGoneMidExchange& f) {
                            EXPECT_EQ(f.block, (std::vector<std::string>{
                                                   "ERR: - Error Communicating with the Cycler.",
                                                   kSeparator}));
                        }},
        // S's answer is cut after the log came: the block ends without alarms or timer.
        MidExchangeCase{"LogDownloadDuringTheStatus", 620,
                        [](DeviceGoneMidExchange& f) { f.block = f.downloadBlock(); },
                        [](DeviceGoneMidExchange& f) { f.expectBlockEndsWithout("TMR: "); }}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
