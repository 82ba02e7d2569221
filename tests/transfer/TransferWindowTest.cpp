// Settings read and write through the real windows, against the in-process cycler on
// virtual time.
#include "WindowFixture.h"

#include "Confirm_Read_Form.h"
#include "Confirm_Write_Form.h"
#include "Error_Popup_Form.h"
#include "Frames.h"
#include "RadioGroup.h"
#include "Success_Popup_Form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using simtest::field;
using simtest::misbehaviours;
using simtest::SimWindowTest;
using simtest::WindowTest;
using Kind = sim::TraceEvent::Kind;

const QColor kYellow{255, 255, 0};
const QColor kRed{255, 0, 0};
const QColor kGreen{0, 255, 0};

QColor background(const QLabel* label)
{
    return label->palette().color(QPalette::Window);
}

std::string hex2(unsigned value)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

// A job that differs from the window's start-up settings in every setting, with values a
// window would never calculate: Battery #1 discharges 500 mA from 500 mAh with one cell and
// no override, which breaks the headroom rule.
sim::UploadFields distinctFields()
{
    sim::UploadFields f{};
    field(f, sim::kFieldMode) = 0x03; // restoration, two batteries
    field(f, sim::kFieldCyclePeriod) = 7;
    field(f, sim::kFieldChrgDuration1) = 0x2F; // 24.0 h
    field(f, sim::kFieldChrgDuration2) = 0x05; // 3.0 h
    field(f, sim::kFieldChrgCurrent1) = 0x1E;  // 350 mA
    field(f, sim::kFieldChrgCurrent2) = 0x2D;  // 500 mA
    field(f, sim::kFieldDischCurrent1) = 0x2D; // 500 mA
    field(f, sim::kFieldDischCurrent2) = 0x00; // 50 mA
    field(f, sim::kFieldDischVolt1) = 0x1A;    // 1.50 V
    field(f, sim::kFieldDischVolt2) = 0x00;    // 0.20 V
    field(f, sim::kFieldNumCycles) = 0x14;     // 20
    field(f, sim::kFieldCapacity1) = 0x05;     // 500 mAh
    field(f, sim::kFieldCapacity2) = 0x32;     // 5000 mAh
    field(f, sim::kFieldCells1) = 0x01;
    field(f, sim::kFieldCells2) = 0x0A;
    field(f, sim::kFieldOverride) = 0x00;
    field(f, sim::kFieldDischLimit1) = 0x02;
    field(f, sim::kFieldDischLimit2) = 0x96;
    return f;
}

// distinctFields() as the window's list indexes.
config::Settings distinctSettings()
{
    config::Settings s;
    s.numBatteries = 1;
    s.cycleMode = 1;
    s.cyclePeriod = 6;
    s.numCycles = 19;
    s.battery[0] = {.capacity = 0,
                    .cells = 0,
                    .override = false,
                    .dischCurrent = 45,
                    .dischVolt = 26,
                    .chrgCurrent = 30,
                    .chrgDuration = 47};
    s.battery[1] = {.capacity = 45,
                    .cells = 9,
                    .override = false,
                    .dischCurrent = 0,
                    .dischVolt = 0,
                    .chrgCurrent = 45,
                    .chrgDuration = 5};
    return s;
}

// What the window shows at one pause of a transfer.
struct PauseView {
    int bar;
    QString result;
    QColor colour;
    bool mainEnabled;
};

class TransferWindowTest : public SimWindowTest {
protected:
    void SetUp() override
    {
        SimWindowTest::SetUp();
        rig.onPause = [this](int) {
            views.push_back({form->ProgressBar1->value(), form->Label31->text(),
                             background(form->Label31), form->isEnabled()});
        };
    }

    void expectSuccess(const char* firmware)
    {
        EXPECT_TRUE(windows().Success_Popup->isVisible());
        EXPECT_FALSE(windows().Error_Popup->isVisible());
        EXPECT_EQ(form->Label31->text(), " Success ");
        EXPECT_EQ(background(form->Label31), kGreen);
        EXPECT_TRUE(form->Label31->autoFillBackground());
        EXPECT_EQ(form->Label29->text(), firmware);
        EXPECT_EQ(form->ProgressBar1->value(), 100);
        EXPECT_FALSE(form->isEnabled()) << "the main window waits for the popup";
    }

    void expectFailure()
    {
        EXPECT_TRUE(windows().Error_Popup->isVisible());
        EXPECT_FALSE(windows().Success_Popup->isVisible());
        EXPECT_EQ(form->Label31->text(), " Failure ");
        EXPECT_EQ(background(form->Label31), kRed);
        EXPECT_EQ(form->Label29->text(), " Unknown ");
        EXPECT_EQ(form->ProgressBar1->value(), 100);
        EXPECT_FALSE(form->isEnabled()) << "the main window waits for the popup";
    }

    // On fresh windows and cycler for each firmware version, `transfer` succeeds and shows
    // the version as `shown`.
    struct FirmwareShown {
        std::uint8_t version;
        const char* shown;
    };
    void expectFirmwareShown(void (WindowTest::*transfer)(),
                             const std::vector<FirmwareShown>& cases)
    {
        for (const FirmwareShown& c : cases) {
            SCOPED_TRACE(c.shown);
            sim::DeviceOptions options;
            options.firmwareVersion = c.version;
            ASSERT_NO_FATAL_FAILURE(startWindows(options));
            ASSERT_NO_FATAL_FAILURE((this->*transfer)());
            expectSuccess(c.shown);
        }
    }

    std::vector<PauseView> views;
};

// --- Reading -------------------------------------------------------------------------

TEST_F(TransferWindowTest, ReadShowsTheFrameExactlyEvenWhereItDiffersFromDefaults)
{
    simtest::putSettings(serial(), distinctFields());
    rig.clearRecords();
    const std::int64_t t0 = rig.clock.now();

    ASSERT_NO_FATAL_FAILURE(readFromCycler());

    EXPECT_EQ(form->settingsFromControls(), distinctSettings());
    expectSuccess("12");
    // Restoration with two batteries and no override: the cycles list is in use, the
    // period list is not, both batteries show, the dependent lists follow the capacity.
    EXPECT_TRUE(form->NumCycles_ComboBox->isEnabledTo(form));
    EXPECT_FALSE(form->Cycle_Duration_ComboBox->isEnabledTo(form));
    EXPECT_FALSE(form->Bat2_GroupBox->isHidden());
    for (const auto& b : form->battery) {
        EXPECT_FALSE(b.override->isChecked());
        EXPECT_FALSE(b.dischCurrent->isEnabledTo(form));
        EXPECT_FALSE(b.capacity->isHidden());
    }

    // Open, purge, S, one second once S has left, read, close.
    const std::string frame = serial().trace().size() > 4 ? serial().trace()[4].data : "";
    const std::int64_t read = t0 + sim::sendingMs(3) + 1000;
    const std::vector<sim::TraceEvent> expected{
        {t0, Kind::Open, "/dev/sim1", true}, {t0, Kind::Configure, "2400", true},
        {t0, Kind::Purge, "", true},         {t0, Kind::Write, "S\r\n", true},
        {read, Kind::Read, frame, true},     {read, Kind::Drain, "", true},
        {read, Kind::Close, "", true}};
    EXPECT_EQ(serial().trace(), expected) << serial().traceText();
    EXPECT_EQ(frame.size(), 45u);
    EXPECT_EQ(rig.pauses, std::vector<int>{1000});
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].bar, 25);
    EXPECT_EQ(views[0].result, "In Progress ");
    EXPECT_EQ(views[0].colour, kYellow);
    EXPECT_FALSE(views[0].mainEnabled);
    EXPECT_TRUE(rig.prompts->warnings.empty());
    EXPECT_TRUE(rig.prompts->messages.empty());

    ASSERT_NO_FATAL_FAILURE(closeSuccessPopup());
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(form->ProgressBar1->value(), 0);
    EXPECT_EQ(form->Label31->text(), " Success ");
}

TEST_F(TransferWindowTest, ClosingTheSuccessPopupFromItsTitleBarLeavesTheBarFull)
{
    ASSERT_NO_FATAL_FAILURE(readFromCycler());
    expectSuccess("12");

    windows().Success_Popup->close();

    EXPECT_FALSE(windows().Success_Popup->isVisible());
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(form->ProgressBar1->value(), 100);
}

TEST_F(TransferWindowTest, ReadWithOverridesTicksBothBoxesAndKeepsTheLoadedValues)
{
    sim::UploadFields f = distinctFields();
    field(f, sim::kFieldOverride) = 0x03;
    field(f, sim::kFieldDischLimit1) = 0x37;
    field(f, sim::kFieldDischLimit2) = 0x37;
    simtest::putSettings(serial(), f);
    config::Settings expected = distinctSettings();
    expected.battery[0].override = true;
    expected.battery[1].override = true;

    ASSERT_NO_FATAL_FAILURE(readFromCycler());
    expectSuccess("12");
    ASSERT_NO_FATAL_FAILURE(closeSuccessPopup());

    EXPECT_EQ(form->settingsFromControls(), expected);
    for (const auto& b : form->battery) {
        SCOPED_TRACE(b.group->objectName().toStdString());
        EXPECT_TRUE(b.override->isChecked());
        for (QComboBox* list : {b.dischCurrent, b.dischVolt, b.chrgCurrent, b.chrgDuration})
            EXPECT_TRUE(list->isEnabled()) << list->objectName().toStdString();
        for (QWidget* w :
             {static_cast<QWidget*>(b.capacity), static_cast<QWidget*>(b.capacityCaption),
              static_cast<QWidget*>(b.capacityUnit)})
            EXPECT_TRUE(w->isHidden()) << w->objectName().toStdString();
    }
}

TEST_F(TransferWindowTest, ReadShowsTheFirmwareVersionInDecimal)
{
    expectFirmwareShown(&WindowTest::readFromCycler,
                        {{0x0C, "12"}, {0x0A, "10"}, {0x1F, "31"}, {0x00, "0"}, {0xFF, "255"}});
}

// LF at 45 is the only test of a settings read: bytes after it and lower-case hex digits
// are taken, and an answer that starts late but is complete within the second is too.
TEST_F(TransferWindowTest, ReadTakesTrailingBytesLowerCaseHexAndALateCompleteAnswer)
{
    for (const char* misbehaviour : {"trailing=20:S", "trailing:S", "lowercase:S", "late=700:S"}) {
        SCOPED_TRACE(misbehaviour);
        ASSERT_NO_FATAL_FAILURE(startWindows());
        simtest::putSettings(serial(), distinctFields());
        device().setMisbehaviours(misbehaviours({misbehaviour}));

        ASSERT_NO_FATAL_FAILURE(readFromCycler());

        expectSuccess("12");
        EXPECT_EQ(form->settingsFromControls(), distinctSettings());
    }
}

// The mode byte and the override flags go through HexDigitsToBits: a field that is not
// hexadecimal shows its message and reads as all bits clear; the lists still load.
TEST_F(TransferWindowTest, ReadOfABitFieldThatIsNotHexadecimalShowsTheMessageAndReadsBitsClear)
{
    const std::string lists = "0717170F0F0F0F10100214140606"; // positions 8-35
    const struct {
        const char* name;
        std::string frame;
        int cycleMode, numBatteries;
        bool override1, override2;
    } cases[] = {
        {"mode byte", "P0CG000" + lists + "030F0F01\r\n", 0, 0, true, true},
        {"override flags", "P0C0300" + lists + "0Z0F0F01\r\n", 1, 1, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(startWindowsOnScriptedLine({c.frame}));
        // Start from the other state of every bit, so each one visibly moves.
        if (c.cycleMode == 0) {
            ASSERT_NO_FATAL_FAILURE(clickRadio(form->Cycle_Mode_RadioGroup, 1));
        }
        if (c.numBatteries == 0) {
            ASSERT_NO_FATAL_FAILURE(clickRadio(form->Number_Batt_RadioGroup, 1));
        }
        rig.prompts->messages.clear();

        ASSERT_NO_FATAL_FAILURE(readFromCycler());

        expectSuccess("12");
        EXPECT_EQ(rig.prompts->messages,
                  std::vector<std::string>{"This is not hexadecimal number"});
        const config::Settings s = form->settingsFromControls();
        EXPECT_EQ(s.cycleMode, c.cycleMode);
        EXPECT_EQ(s.numBatteries, c.numBatteries);
        EXPECT_EQ(s.battery[0].override, c.override1);
        EXPECT_EQ(s.battery[1].override, c.override2);
        // The lists still load, over the calculated defaults.
        EXPECT_EQ(s.cyclePeriod, 6);
        EXPECT_EQ(s.battery[0].dischCurrent, 15);
        EXPECT_EQ(s.battery[1].dischCurrent, 15);
    }
}

// --- Failures ------------------------------------------------------------------------

struct FailureCase {
    const char* name;
    std::vector<const char*> misbehaviours;
    int field = 0; // a held setting replaced by `value` (0: none)
    std::uint8_t value = 0;
    bool portMissing = false;
    int warnings = 0; // "Error opening COM1: " boxes, each answered Abort
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class TransferFailureTest : public TransferWindowTest,
                            public ::testing::WithParamInterface<FailureCase> {
protected:
    void breakTheCycler()
    {
        const FailureCase& c = GetParam();
        if (c.field != 0) {
            sim::UploadFields f = device().settings();
            field(f, c.field) = c.value;
            simtest::putSettings(serial(), f);
        }
        device().setMisbehaviours(misbehaviours(c.misbehaviours));
        serial().setDeviceMissing(c.portMissing);
    }
    void repairTheCycler()
    {
        device().setMisbehaviours({});
        serial().setDeviceMissing(false);
    }

    // `transfer` against the broken cycler ends in the failure outcome with the port closed,
    // and once its popup is closed the window is usable with every setting as it was.
    void expectFailureChangingNoSetting(void (WindowTest::*transfer)())
    {
        const auto before = simtest::settingsControlsState(*form);
        const config::Settings settingsBefore = form->settingsFromControls();

        ASSERT_NO_FATAL_FAILURE((this->*transfer)());

        expectFailure();
        EXPECT_EQ(rig.prompts->warnings.size(), static_cast<std::size_t>(GetParam().warnings));
        EXPECT_FALSE(serial().isOpen());
        ASSERT_NO_FATAL_FAILURE(closeErrorPopup());
        EXPECT_TRUE(form->isEnabled());
        EXPECT_EQ(form->ProgressBar1->value(), 100);
        EXPECT_EQ(form->Label31->text(), " Failure ");
        EXPECT_EQ(form->settingsFromControls(), settingsBefore);
        EXPECT_EQ(simtest::settingsControlsState(*form), before);
    }
};

using ReadFailureTest = TransferFailureTest;

TEST_P(ReadFailureTest, EndsInTheFailureOutcomeAndChangesNoSetting)
{
    // The cycler holds settings that differ from the window's in every list, so any value
    // loaded from the bad answer would show.
    simtest::putSettings(serial(), distinctFields());
    breakTheCycler();
    ASSERT_NO_FATAL_FAILURE(expectFailureChangingNoSetting(&WindowTest::readFromCycler));

    // The window is usable: once the cycler answers soundly, a read loads its settings.
    repairTheCycler();
    simtest::putSettings(serial(), distinctFields());
    ASSERT_NO_FATAL_FAILURE(readFromCycler());
    expectSuccess("12");
    EXPECT_EQ(form->settingsFromControls(), distinctSettings());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadFailureTest,
    ::testing::Values(FailureCase{"NoAnswer", {"silent"}}, FailureCase{"DeafCycler", {"deaf"}},
                      FailureCase{"AnswerTooLate", {"late=900:S"}},
                      FailureCase{"Short44", {"short=44:S"}}, FailureCase{"ShortHalf", {"short:S"}},
                      FailureCase{"Garbled", {"garbled:S"}},
                      FailureCase{"PortCannotBeOpened", {}, 0, 0, true, 3},
                      FailureCase{"Cells0B", {}, sim::kFieldCells1, 0x0B},
                      FailureCase{"Cells00", {}, sim::kFieldCells2, 0x00},
                      FailureCase{"Capacity04", {}, sim::kFieldCapacity1, 0x04},
                      FailureCase{"Capacity33", {}, sim::kFieldCapacity2, 0x33},
                      FailureCase{"CyclePeriod00", {}, sim::kFieldCyclePeriod, 0x00},
                      FailureCase{"CyclePeriod5B", {}, sim::kFieldCyclePeriod, 0x5B},
                      FailureCase{"Cycles15", {}, sim::kFieldNumCycles, 0x15},
                      FailureCase{"ChargeDuration48", {}, sim::kFieldChrgDuration2, 0x48},
                      FailureCase{"ChargeCurrent2E", {}, sim::kFieldChrgCurrent1, 0x2E},
                      FailureCase{"DischargeCurrentFF", {}, sim::kFieldDischCurrent2, 0xFF},
                      FailureCase{"DischargeVolt1B", {}, sim::kFieldDischVolt1, 0x1B}),
    simtest::CaseName());

class WriteFailureTest : public TransferFailureTest {
protected:
    void SetUp() override
    {
        TransferFailureTest::SetUp();
        // Ten cells: the frame carries 0A, so a lower-case echo differs, and the setting
        // differs from what the cycler holds.
        ASSERT_NO_FATAL_FAILURE(chooseItem(form->NumCells1_ComboBox, 9));
    }
};

TEST_P(WriteFailureTest, EndsInTheFailureOutcomeAndChangesNoSetting)
{
    breakTheCycler();
    ASSERT_NO_FATAL_FAILURE(expectFailureChangingNoSetting(&WindowTest::writeToCycler));

    repairTheCycler();
    ASSERT_NO_FATAL_FAILURE(writeToCycler());
    expectSuccess("0C");
}

INSTANTIATE_TEST_SUITE_P(Cases, WriteFailureTest,
                         ::testing::Values(FailureCase{"NoAnswer", {"silent:S"}},
                                           FailureCase{"DeafCycler", {"deaf"}},
                                           FailureCase{"UploadNotTaken", {"deaf:U"}},
                                           FailureCase{"AnswerTooLate", {"late=900:S"}},
                                           FailureCase{"ShortHalf", {"short:S"}},
                                           FailureCase{"Short40", {"short=40:S"}},
                                           FailureCase{"Garbled", {"garbled:S"}},
                                           FailureCase{"LowerCase", {"lowercase:S"}},
                                           FailureCase{"PortCannotBeOpened", {}, 0, 0, true, 7}),
                         simtest::CaseName());

// --- Writing -------------------------------------------------------------------------

TEST_F(TransferWindowTest, WriteSendsTheFrameFramedByResetsWithTheExpectedPauses)
{
    ASSERT_NO_FATAL_FAILURE(chooseItem(form->Capacity1_ComboBox, 30)); // 3500 mAh
    ASSERT_NO_FATAL_FAILURE(chooseItem(form->NumCells1_ComboBox, 9));  // 10 cells
    ASSERT_NO_FATAL_FAILURE(clickRadio(form->Number_Batt_RadioGroup, 1));
    const auto before = simtest::settingsControlsState(*form);
    const std::string upload = transfer::buildUploadFrame(form->settingsFromControls());
    ASSERT_EQ(upload.size(), 41u);
    rig.clearRecords();
    const std::int64_t t0 = rig.clock.now();

    ASSERT_NO_FATAL_FAILURE(writeToCycler());

    const std::vector<sim::TraceEvent>& trace = serial().trace();
    const std::string readBack = trace.size() > 7 ? trace[7].data : "";
    // Each pause starts when its command has left the line.
    const std::int64_t sentR = sim::sendingMs(3);
    const std::int64_t sentU = sim::sendingMs(upload.size());
    const std::int64_t u = t0 + sentR + 1000;
    const std::int64_t r = u + sentU + 1000;
    const std::int64_t s = r + sentR + 1000;
    const std::int64_t end = s + sentR + 1000;
    const std::vector<sim::TraceEvent> expected{
        {t0, Kind::Open, "/dev/sim1", true},  {t0, Kind::Configure, "2400", true},
        {t0, Kind::Write, "R\r\n", true},     {u, Kind::Write, upload, true},
        {r, Kind::Write, "R\r\n", true},      {s, Kind::Purge, "", true},
        {s, Kind::Write, "S\r\n", true},      {end, Kind::Read, readBack, true},
        {end, Kind::Write, "R\r\n", true},    {end + sentR, Kind::Drain, "", true},
        {end + sentR, Kind::Close, "", true},
    };
    EXPECT_EQ(trace, expected) << serial().traceText();
    EXPECT_EQ(rig.pauses, (std::vector<int>{1000, 1000, 1000, 1000}));
    // The cycler took the frame and reported it back two places further right.
    EXPECT_EQ(readBack, "P0C" + upload.substr(1, 2) + "00" + upload.substr(5, 34) +
                            hex2(device().stageCode()) + "\r\n");
    sim::UploadFields sent{};
    ASSERT_TRUE(sim::DeviceModel::parseUploadLine(upload, sent));
    EXPECT_EQ(device().settings(), sent);

    expectSuccess("0C");
    ASSERT_EQ(views.size(), 4u);
    for (std::size_t i = 0; i < views.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(views[i].bar, 20 * static_cast<int>(i + 1));
        EXPECT_EQ(views[i].result, " In Progress ");
        EXPECT_EQ(views[i].colour, kYellow);
        EXPECT_FALSE(views[i].mainEnabled);
    }
    EXPECT_EQ(simtest::settingsControlsState(*form), before);
    ASSERT_NO_FATAL_FAILURE(closeSuccessPopup());
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(form->ProgressBar1->value(), 0);
}

TEST_F(TransferWindowTest, WriteWithBothOverridesSendsTheOverrideFieldsAndPasses)
{
    ASSERT_NO_FATAL_FAILURE(clickRadio(form->Number_Batt_RadioGroup, 1));
    ASSERT_NO_FATAL_FAILURE(clickCheckBox(form->CheckBox1));
    ASSERT_NO_FATAL_FAILURE(clickCheckBox(form->CheckBox2));
    rig.clearRecords();

    ASSERT_NO_FATAL_FAILURE(writeToCycler());

    const std::vector<std::string> sent = simtest::commandsSent(serial());
    ASSERT_GE(sent.size(), 2u);
    ASSERT_EQ(sent[1].size(), 41u);
    EXPECT_EQ(sent[1].substr(33, 6), "033737");
    expectSuccess("0C");
    EXPECT_EQ(field(device().settings(), sim::kFieldOverride), 0x03);
}

// Whatever the cycler says to R and U is dropped by the purge before S; bytes after the
// read-back's settings fields and an answer complete within its second do not matter.
TEST_F(TransferWindowTest, WritePassesWhateverComesBeforeOrAfterTheReadBack)
{
    for (const char* misbehaviour : {"trailing:R", "trailing=30:U", "trailing", "late=700:S"}) {
        SCOPED_TRACE(misbehaviour);
        ASSERT_NO_FATAL_FAILURE(startWindows());
        ASSERT_NO_FATAL_FAILURE(chooseItem(form->NumCells1_ComboBox, 9));
        device().setMisbehaviours(misbehaviours({misbehaviour}));

        ASSERT_NO_FATAL_FAILURE(writeToCycler());

        expectSuccess("0C");
    }
}

TEST_F(TransferWindowTest, WriteShowsTheFirmwareVersionAsReceived)
{
    expectFirmwareShown(&WindowTest::writeToCycler, {{0x0C, "0C"}, {0x1F, "1F"}, {0x00, "00"}});
}

// Only positions 8-41 of the read-back are compared with the frame sent: the firmware
// version, the mode byte and the alarm flags may be anything.
TEST_F(TransferWindowTest, WriteVerifiesExactlyTheSettingsFieldsOfTheReadBack)
{
    const struct {
        const char* name;
        std::string head;    // positions 1-7
        int changedPosition; // 8-41 (0: none), set to another hex digit
        bool passes;
        const char* firmwareShown;
    } cases[] = {
        {"same", "P0C0000", 0, true, "0C"},
        {"other firmware and mode byte", "P1F0300", 0, true, "1F"},
        {"alarm flags set", "P0C0081", 0, true, "0C"},
        {"cycle period differs", "P0C0000", 8, false, " Unknown "},
        {"second time limit differs", "P0C0000", 41, false, " Unknown "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(startWindowsOnScriptedLine());
        const std::string upload = transfer::buildUploadFrame(form->settingsFromControls());
        std::string readBack = c.head + upload.substr(5, 34) + "01\r\n";
        if (c.changedPosition > 0) {
            char& ch = readBack[static_cast<std::size_t>(c.changedPosition - 1)];
            ch = ch == '0' ? '1' : '0';
        }
        // R, U and R get no answer; S gets the read-back.
        scriptedLine().answers = {"", "", "", readBack};

        ASSERT_NO_FATAL_FAILURE(writeToCycler());

        EXPECT_EQ(scriptedLine().writes,
                  (std::vector<std::string>{"R\r\n", upload, "R\r\n", "S\r\n", "R\r\n"}));
        EXPECT_EQ(windows().Success_Popup->isVisible(), c.passes);
        EXPECT_EQ(windows().Error_Popup->isVisible(), !c.passes);
        EXPECT_EQ(form->Label31->text(), c.passes ? " Success " : " Failure ");
        EXPECT_EQ(form->Label29->text(), c.firmwareShown);
    }
}

// After a failure the bar stays full; the next transfer's steps start from there (the bar
// starts over past its maximum) and the transfer still ends with a full bar.
TEST_F(TransferWindowTest, BarAfterAFailureStaysFullAndTheNextTransferStillEndsFull)
{
    device().setMisbehaviours(misbehaviours({"silent:S"}));
    ASSERT_NO_FATAL_FAILURE(readFromCycler());
    expectFailure();
    // Closed from the title bar: as with its button, the bar stays full.
    windows().Error_Popup->close();
    EXPECT_FALSE(windows().Error_Popup->isVisible());
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(form->Label31->text(), " Failure ");
    ASSERT_EQ(form->ProgressBar1->value(), 100);
    device().setMisbehaviours({});

    views.clear();
    ASSERT_NO_FATAL_FAILURE(writeToCycler());
    expectSuccess("0C");
    ASSERT_EQ(views.size(), 4u);
    EXPECT_EQ(views[0].bar, 20);
    EXPECT_EQ(views[3].bar, 80);
    // Closed from the title bar: the bar stays full for the next read.
    windows().Success_Popup->close();
    ASSERT_EQ(form->ProgressBar1->value(), 100);

    views.clear();
    ASSERT_NO_FATAL_FAILURE(readFromCycler());
    expectSuccess("12");
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0].bar, 25);
    ASSERT_NO_FATAL_FAILURE(closeSuccessPopup());
    EXPECT_EQ(form->ProgressBar1->value(), 0);
}

// --- Round trip ----------------------------------------------------------------------

class RoundTripTest : public TransferWindowTest {
protected:
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); }

    // Random settings, set the way a user sets them.
    void chooseRandomSettings()
    {
        ASSERT_NO_FATAL_FAILURE(clickRadio(form->Number_Batt_RadioGroup, pick(2)));
        ASSERT_NO_FATAL_FAILURE(clickRadio(form->Cycle_Mode_RadioGroup, pick(2)));
        const int batteries = form->Number_Batt_RadioGroup->itemIndex() + 1;
        for (int b = 0; b < batteries; ++b) {
            const auto& c = form->battery[static_cast<std::size_t>(b)];
            ASSERT_NO_FATAL_FAILURE(chooseItem(c.capacity, pick(c.capacity->count())));
            ASSERT_NO_FATAL_FAILURE(chooseItem(c.cells, pick(c.cells->count())));
            if (pick(2) == 1) {
                ASSERT_NO_FATAL_FAILURE(clickCheckBox(c.override));
                for (QComboBox* list : {c.dischCurrent, c.dischVolt, c.chrgCurrent, c.chrgDuration})
                    ASSERT_NO_FATAL_FAILURE(chooseItem(list, pick(list->count())));
            }
        }
        QComboBox* jobList = form->Cycle_Mode_RadioGroup->itemIndex() == 0
                                 ? form->Cycle_Duration_ComboBox
                                 : form->NumCycles_ComboBox;
        ASSERT_NO_FATAL_FAILURE(chooseItem(jobList, pick(jobList->count())));
    }

    // Some other settings, so the read has something to undo.
    void changeTheWindow()
    {
        ASSERT_NO_FATAL_FAILURE(clickRadio(form->Number_Batt_RadioGroup,
                                           1 - form->Number_Batt_RadioGroup->itemIndex()));
        ASSERT_NO_FATAL_FAILURE(
            clickRadio(form->Cycle_Mode_RadioGroup, 1 - form->Cycle_Mode_RadioGroup->itemIndex()));
        ASSERT_NO_FATAL_FAILURE(clickCheckBox(form->CheckBox1));
        QComboBox* cells = form->NumCells1_ComboBox;
        ASSERT_NO_FATAL_FAILURE(chooseItem(cells, (cells->currentIndex() + 3) % cells->count()));
    }

    std::mt19937 random;
};

TEST_F(RoundTripTest, WhatTheWindowWritesItReadsBack)
{
    for (const unsigned seed : {1u, 7u, 42u, 2024u, 65535u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        random.seed(seed);
        ASSERT_NO_FATAL_FAILURE(startWindows());
        ASSERT_NO_FATAL_FAILURE(chooseRandomSettings());
        const config::Settings written = form->settingsFromControls();
        const auto writtenState = simtest::settingsControlsState(*form);

        ASSERT_NO_FATAL_FAILURE(writeToCycler());
        expectSuccess("0C");
        ASSERT_NO_FATAL_FAILURE(closeSuccessPopup());

        ASSERT_NO_FATAL_FAILURE(changeTheWindow());
        ASSERT_NE(form->settingsFromControls(), written);

        ASSERT_NO_FATAL_FAILURE(readFromCycler());
        expectSuccess("12");
        ASSERT_NO_FATAL_FAILURE(closeSuccessPopup());
        EXPECT_EQ(form->settingsFromControls(), written);
        EXPECT_EQ(simtest::settingsControlsState(*form), writtenState);
    }
}

} // namespace
