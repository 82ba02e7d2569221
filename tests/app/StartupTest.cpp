// The main window as the program opens it: layout, start-up values, enabling, hints, buddies.
#include "WindowFixture.h"

#include "Hints.h"
#include "RadioGroup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

namespace apptest {
namespace {

using simtest::SimWindowTest;

using Startup = SimWindowTest;

// Size, minimum and maximum are pinned to the same 547 by 376, which is how a Qt window is kept
// from being resized; changing one of the three without the others would let the user drag the
// frame.
TEST_F(Startup, WindowOpensOnAboutTabWithFixedCaptionAndSize)
{
    EXPECT_EQ(QApplication::applicationName(), "Battery Cycler Configuration Tool");
    EXPECT_EQ(form->windowTitle(), "Cycler Config");
    EXPECT_EQ(form->size(), QSize(547, 376));
    EXPECT_EQ(form->minimumSize(), QSize(547, 376));
    EXPECT_EQ(form->maximumSize(), QSize(547, 376));
    const Qt::WindowFlags flags = form->windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_TRUE(form->isEnabled());

    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet5);
    EXPECT_TRUE(form->TabSheet5->isVisible());
}

// Walks the tabs in index order and compares each page by pointer, object name and caption, then
// checks that the title strip and the hint switch stay visible whichever page is in front. That
// holds only while those two are placed outside the pages.
TEST_F(Startup, TabsInOrderAndTitleStripOnEveryTab)
{
    struct Tab {
        QWidget* page;
        const char* name;
        const char* text;
    };
    const Tab tabs[] = {
        {form->TabSheet1, "TabSheet1", "System Configuration"},
        {form->TabSheet2, "TabSheet2", "Battery Configuration"},
        {form->TabSheet3, "TabSheet3", "Results Log"},
        {form->TabSheet4, "TabSheet4", "Settings Transfer"},
        {form->TabSheet5, "TabSheet5", "About..."},
        {form->TabSheet6, "TabSheet6", "Packs"},
    };
    // Fatal, because the loop pairs page i with row i: with a page added or missing, the later
    // rows would fail for the same cause.
    ASSERT_EQ(form->PageControl1->count(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(tabs[i].name);
        EXPECT_EQ(form->PageControl1->widget(i), tabs[i].page);
        EXPECT_EQ(tabs[i].page->objectName(), tabs[i].name);
        EXPECT_EQ(form->PageControl1->tabText(i), tabs[i].text);
        // A QTabWidget shows only its current page, so each page has to be brought forward before
        // isVisible can be true for it.
        form->PageControl1->setCurrentIndex(i);
        EXPECT_TRUE(tabs[i].page->isVisible());
        EXPECT_TRUE(form->StaticText1->isVisible());
        EXPECT_TRUE(form->Hints_CheckBox->isVisible());
    }
    EXPECT_EQ(form->PageControl1->geometry(), QRect(9, 39, 528, 329));
}

// Reads the start-up state from the controls themselves and then once more through
// settingsFromControls, so a fault in a control and a fault in the conversion can be told apart.
TEST_F(Startup, SettingsStartAtTheirStartUpItems)
{
    // Periodic, one battery, 21 days, 2 cycles; each battery 2000 mAh, 6 cells, not
    // overridden, 400 mA, 1.00 V per cell, 200 mA, 12.0 h.
    EXPECT_EQ(form->Cycle_Mode_RadioGroup->itemIndex(), 0);
    EXPECT_EQ(form->Number_Batt_RadioGroup->itemIndex(), 0);
    EXPECT_TRUE(form->Cycle_Mode_RadioGroup->button(0)->isChecked());
    EXPECT_FALSE(form->Cycle_Mode_RadioGroup->button(1)->isChecked());
    EXPECT_TRUE(form->Number_Batt_RadioGroup->button(0)->isChecked());
    EXPECT_FALSE(form->Number_Batt_RadioGroup->button(1)->isChecked());
    EXPECT_EQ(form->Cycle_Duration_ComboBox->currentText(), "21");
    EXPECT_EQ(form->NumCycles_ComboBox->currentText(), "2");
    for (const auto& b : form->battery) {
        SCOPED_TRACE(b.group->objectName().toStdString());
        // The item texts are compared, not their values, so the number of decimals is part of the
        // rule: 1 or 1.0 in place of 1.00 fails.
        EXPECT_EQ(b.capacity->currentText(), "2000");
        EXPECT_EQ(b.cells->currentText(), "6");
        EXPECT_FALSE(b.override->isChecked());
        EXPECT_EQ(b.dischCurrent->currentText(), "400");
        EXPECT_EQ(b.dischVolt->currentText(), "1.00");
        EXPECT_EQ(b.chrgCurrent->currentText(), "200");
        EXPECT_EQ(b.chrgDuration->currentText(), "12.0");
    }
    // Ties the window to the defaults of config::Settings: a default changed in the struct but not
    // in the controls, or the other way round, fails here even if the texts above were updated.
    EXPECT_EQ(form->settingsFromControls(), config::Settings{});
    EXPECT_FALSE(form->Hints_CheckBox->isChecked());
    EXPECT_FALSE(form->Capture_Voltage_File_CheckBox->isChecked());
}

TEST_F(Startup, EnablingAndVisibilityFollowTheStartUpSettings)
{
    simtest::expectJobListsOfMode(*form, 0);

    // Widgets on a page that is not in front report isVisible as false. Without this switch the
    // check on Bat2_GroupBox would pass for the wrong reason and the one on Bat1_GroupBox would
    // fail.
    form->PageControl1->setCurrentWidget(form->TabSheet2);
    EXPECT_FALSE(form->Bat2_GroupBox->isVisible());
    EXPECT_TRUE(form->Bat1_GroupBox->isVisible());
    EXPECT_TRUE(form->StaticText2->isVisible());
    EXPECT_TRUE(form->StaticText3->isVisible());
    EXPECT_EQ(form->StaticText2->text(), "Battery 2 Disabled");
    EXPECT_EQ(form->StaticText3->text(), "See System Configuration");

    // Runs for both batteries: the hidden group of Battery 2 must already be in the right state
    // for the moment it is shown. Hiding a widget does not disable it, so isEnabled can be asked
    // directly.
    for (const auto& b : form->battery) {
        SCOPED_TRACE(b.group->objectName().toStdString());
        // These four lists hold the calculated defaults and are locked while the override box is
        // unchecked, as it is at start-up.
        for (QComboBox* dependent : {b.dischCurrent, b.dischVolt, b.chrgCurrent, b.chrgDuration})
            EXPECT_FALSE(dependent->isEnabled()) << dependent->objectName().toStdString();
        EXPECT_TRUE(b.cells->isEnabled());
        EXPECT_TRUE(b.capacity->isEnabled());
        EXPECT_TRUE(b.override->isEnabled());
        // Battery #2's group is hidden, so ask what its own group would show.
        EXPECT_TRUE(b.capacity->isVisibleTo(b.group));
        EXPECT_TRUE(b.capacityCaption->isVisibleTo(b.group));
        EXPECT_TRUE(b.capacityUnit->isVisibleTo(b.group));
    }
}

// Checks that opening the window only prepares things: the timers have their intervals but do not
// run, the serial component has its line settings but no open port, and no warning was raised.
TEST_F(Startup, StatusTextsTimersAndSerialComponent)
{
    EXPECT_EQ(form->Label31->text(), "None");
    EXPECT_EQ(form->Label29->text(), "Unknown");
    EXPECT_EQ(form->ProgressBar1->value(), 0);
    EXPECT_EQ(form->ProgressBar1->minimum(), 0);
    EXPECT_EQ(form->ProgressBar1->maximum(), 100);
    EXPECT_EQ(form->Status_Result_StaticText->text(), "Idle");
    EXPECT_EQ(form->Status_StaticText->text(), "Status: ");
    EXPECT_EQ(form->Bat_Volt_Val->text(), " - ");
    EXPECT_EQ(form->Bat_Curr_Val->text(), " - ");
    EXPECT_TRUE(form->Log_TMemo->toPlainText().isEmpty());
    EXPECT_TRUE(form->Log_TMemo->isReadOnly());

    // QTimer intervals are in milliseconds: 30000 is 30 seconds and 5000 is 5 seconds. An interval
    // alone does not start a timer, so isActive is checked beside it.
    EXPECT_EQ(form->Volt_Read_Timer->interval(), 30000);
    EXPECT_FALSE(form->Volt_Read_Timer->isActive());
    EXPECT_EQ(form->Volt_Status_Erase_Timer->interval(), 5000);
    EXPECT_FALSE(form->Volt_Status_Erase_Timer->isActive());

    const cyclerlink::TQCCom32& com = *form->QCCom321;
    EXPECT_EQ(com.Baud(), 2400);
    EXPECT_EQ(com.Port(), 1);
    EXPECT_TRUE(com.ShowErrors());
    EXPECT_FALSE(com.AllowEvents());
    EXPECT_EQ(com.ResponseTime(), 1000);
    EXPECT_EQ(com.Handshaking(), cyclerlink::THandshake::hsNone);
    EXPECT_EQ(com.EndOfResponse(), "");
    EXPECT_EQ(com.Version(), "1.4.0");
    // Opened reports the present state only. The empty list of opens also rules out a port that
    // was opened during start-up and closed again, and the empty list of warnings a failure shown
    // to the user.
    EXPECT_FALSE(com.Opened());
    EXPECT_TRUE(serial().opens().empty());
    EXPECT_TRUE(rig.prompts->warnings.empty());

    EXPECT_EQ(form->CurrentVoltFileName, "XXXXXXXXXX");
    EXPECT_FALSE(app->hints().showHint());
    EXPECT_EQ(app->hints().hintHidePause(), 12000);
}

// Pins each list by its length, its first two items, its last item and its start index; the items
// between are not compared. The first two give the step: Cycle_Duration_ComboBox runs from 1 by 1,
// so item 89 is 90 and start index 20 is 21.
TEST_F(Startup, EveryListHasItsItemsAndStartItem)
{
    struct ListCase {
        QComboBox* combo;
        int count;
        const char* first;
        const char* second;
        const char* last;
        int start;
    };
    std::vector<ListCase> cases = {
        {form->Cycle_Duration_ComboBox, 90, "1", "2", "90", 20},
        {form->NumCycles_ComboBox, 20, "1", "2", "20", 1},
        {form->COMPortSel1_ComboBox, 8, "1", "2", "8", 0},
        {form->COMPortSel2_ComboBox, 8, "1", "2", "8", 0},
    };
    for (const auto& b : form->battery) {
        // Steps of 100: item 45 is 500 + 45 * 100 = 5000, and start index 15 is 500 + 15 * 100 =
        // 2000.
        cases.push_back({b.capacity, 46, "500", "600", "5000", 15});
        cases.push_back({b.cells, 10, "1", "2", "10", 5});
        // Steps of 10: start index 35 is 50 + 35 * 10 = 400. The charge current list is pinned to
        // the same items but starts at index 15, which is 200.
        cases.push_back({b.dischCurrent, 46, "50", "60", "500", 35});
        // Steps of 0.05: item 26 is 0.20 + 26 * 0.05 = 1.50, and start index 16 is 0.20 + 0.80 =
        // 1.00.
        cases.push_back({b.dischVolt, 27, "0.20", "0.25", "1.50", 16});
        cases.push_back({b.chrgCurrent, 46, "50", "60", "500", 15});
        // Steps of 0.5: item 71 is 0.5 + 71 * 0.5 = 36.0, and start index 23 is 0.5 + 11.5 = 12.0.
        cases.push_back({b.chrgDuration, 72, "0.5", "1.0", "36.0", 23});
    }
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.combo->objectName().toStdString());
        EXPECT_FALSE(c.combo->isEditable());
        // Fatal, since the last item is looked up at count - 1. It ends the whole test, so lists
        // after the failing one are not checked in that run.
        ASSERT_EQ(c.combo->count(), c.count);
        EXPECT_EQ(c.combo->itemText(0), c.first);
        EXPECT_EQ(c.combo->itemText(1), c.second);
        EXPECT_EQ(c.combo->itemText(c.count - 1), c.last);
        EXPECT_EQ(c.combo->currentIndex(), c.start);
    }
}

// The caption of a QLabel, QAbstractButton or QGroupBox.
QString textOf(const QWidget* w)
{
    // qobject_cast gives null when the widget is not of the asked type, so the three kinds are
    // tried in turn. Check boxes, radio buttons and push buttons are all QAbstractButton.
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(w))
        return b->text();
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return g->title();
    // A visible marker and not an empty string: CheckBox1 and others are expected to have no
    // caption, and an unsupported widget would otherwise pass as one of them.
    return QStringLiteral("<no text>");
}

// Captions are compared character for character, padding and arrows included, so evening out the
// blanks in a radio caption breaks the test.
TEST_F(Startup, ControlTexts)
{
    struct TextCase {
        const QWidget* w;
        const char* text;
    };
    const TextCase cases[] = {
        {form->StaticText1, "Battery Cycler Configuration Tool"},
        {form->Hints_CheckBox, "Hints"},
        {form->Number_Batt_RadioGroup, "     Number of Batteries Connected     "},
        {form->Number_Batt_RadioGroup->button(0), "One Battery"},
        {form->Number_Batt_RadioGroup->button(1), "Two Batteries"},
        {form->Cycle_Mode_RadioGroup, "Cycle Mode"},
        {form->Cycle_Mode_RadioGroup->button(0),
         "Periodic (One Cycle per Period)              -------->"},
        {form->Cycle_Mode_RadioGroup->button(1),
         "Battery Restoration (Repeated Cycles)   -------->"},
        {form->StaticText9, "Overall Cycle Period:"},
        {form->StaticText7, "Days"},
        {form->StaticText10, "Num. of Discharge/Charge:"},
        {form->StaticText8, "Cycles"},
        {form->Bat1_GroupBox, "Battery 1"},
        {form->Bat2_GroupBox, "Battery 2"},
        {form->Label5, "mAH"},
        {form->Label6, "Battery Capacity:"},
        {form->Label17, "mAH"},
        {form->Label18, "Battery Capacity:"},
        {form->CheckBox1, ""},
        {form->CheckBox2, ""},
        {form->RdLog_SpeedButton, "Read Cycler Log"},
        {form->Clr_Log_SpeedButton, "Clear Cycler Log"},
        {form->Copy_Clipbrd_SpeedButton, "Copy to Clipboard"},
        {form->ClrWindow_SpeedButton, "Clear Window"},
        {form->ReadVI_BitButton, "Manual V/I Read"},
        {form->Capture_Voltage_File_CheckBox, ""},
        {form->StaticText11, "Capture Voltage File "},
        {form->StaticText12, "(and Automatic V/I Read)"},
        {form->Plot_Volt_BitBtn, "Plot Voltage File"},
        {form->Bat_Volt_Title_Display, "Battery Voltage:"},
        {form->Bat_Curr_Display, "Battery Current:"},
        {form->Label3, "mA"},
        {form->GroupBox2, "Setup"},
        {form->GroupBox1, "Settings Transfer"},
        {form->BitBtn4, "Read From Bat. Cycler"},
        {form->BitBtn3, "Write to Bat. Cycler"},
        {form->GroupBox3, "Transfer Results"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(textOf(c.w), c.text) << c.w->objectName().toStdString();
    EXPECT_TRUE(form->BitBtn4->isDefault());
}

// The one label under `parent` that shows `text`; fails when there is none or several.
QLabel* labelWithText(QWidget* parent, const QString& text)
{
    // Stays null when no label matches. With several matches it ends as the last one found, and
    // the count makes the test fail.
    QLabel* found = nullptr;
    int matches = 0;
    for (QLabel* l : parent->findChildren<QLabel*>())
        if (l->text() == text) {
            found = l;
            ++matches;
        }
    // Not fatal, so the function still returns after a failure; callers have to check for null
    // before they use the label.
    EXPECT_EQ(matches, 1) << "labels showing \"" << text.toStdString() << "\" under "
                          << parent->objectName().toStdString();
    return found;
}

TEST_F(Startup, CaptionLabelsNameTheirControls)
{
    struct BuddyCase {
        // The page or group to search. It has to be this narrow because captions repeat: "Select
        // COM Port" is on both TabSheet3 and TabSheet4, and both battery groups have a "Battery
        // Capacity:".
        QWidget* parent;
        const char* caption;
        QWidget* control;
    };
    std::vector<BuddyCase> cases = {
        {form->TabSheet1, "Overall Cycle Period:", form->Cycle_Duration_ComboBox},
        {form->TabSheet1, "Num. of Discharge/Charge:", form->NumCycles_ComboBox},
        {form->TabSheet3, "Select COM Port", form->COMPortSel2_ComboBox},
        {form->TabSheet3, "Capture Voltage File ", form->Capture_Voltage_File_CheckBox},
        {form->TabSheet4, "Select COM Port", form->COMPortSel1_ComboBox},
        {form->TabSheet4, "Transfer Progress", form->ProgressBar1},
        {form->TabSheet4, "Transfer Result: ", form->Label31},
        {form->TabSheet4, "Firmware Version: ", form->Label29},
    };
    // Adds the same seven captions for each battery, searched within its own group so that a
    // caption tied to the other battery's control fails.
    for (const auto& b : form->battery) {
        cases.push_back({b.group, "Battery Capacity:", b.capacity});
        cases.push_back({b.group, "Number of Cells:", b.cells});
        cases.push_back({b.group, "Override Calculated Defaults", b.override});
        cases.push_back({b.group, "Discharge Current:", b.dischCurrent});
        cases.push_back({b.group, "Discharged Voltage Limit:", b.dischVolt});
        cases.push_back({b.group, "Charge Current:", b.chrgCurrent});
        cases.push_back({b.group, "Charge Duration:", b.chrgDuration});
    }
    for (const BuddyCase& c : cases) {
        SCOPED_TRACE(c.caption);
        QLabel* l = labelWithText(c.parent, c.caption);
        // labelWithText only records its failure, so this stops the test before a null label is
        // dereferenced below.
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->buddy(), c.control)
            << "buddy of the caption in " << c.parent->objectName().toStdString();
    }
    // These boxes have no caption of their own, so a screen reader needs the accessible name. It
    // repeats the label's text exactly, including the blank at the end of the capture caption.
    EXPECT_EQ(form->CheckBox1->accessibleName(), "Override Calculated Defaults");
    EXPECT_EQ(form->CheckBox2->accessibleName(), "Override Calculated Defaults");
    EXPECT_EQ(form->Capture_Voltage_File_CheckBox->accessibleName(), "Capture Voltage File ");
}

const QString kCapacityHint = "Selects the battery capacity in milliAmperes-hour (mAh). Usually "
                              "written on each cell that make the battery.";
const QString kOverrideHint = "Putting a checkmark here allows to override the calculated battery "
                              "defaults. Not recommended as battery damage may occur.";
// The double blank before "this threshold" is part of the expected text; the comparison is exact,
// so tidying it here alone breaks HintTexts.
const QString kVoltHint =
    "Selects the end-of-discharge voltage threshold that will terminate a discharge stage. This "
    "is specified as a voltage per cell. The battery voltage will be  this threshold times the "
    "number of cells.";
const QString kPortHint =
    "This control selects the RS-232 (serial) port used to communicate with the Cycler. The Port "
    "numbers map the standard PC COM port address mapping.";
// Names the folder the files go to (the test's own here).
QString captureHint(const QString& folder)
{
    // toNativeSeparators turns forward slashes into backslashes on Windows and leaves them
    // elsewhere, so the expected path has the platform's own form. The folder comes in as an
    // argument because it is known only at run time.
    return "When checkmarked, initiates automated and repeated voltage and current measurements "
           "during the charge and discharge cycles. Results are saved in a text file in the "
           "folder " +
           QDir::toNativeSeparators(folder) + ". File names used are self-explanatory.";
}
const QString kResultsHint = "This box shows setting transfer result, progress and also displays "
                             "the Cycler Firmware (software) version after a Read or Write "
                             "operation";
const QString kTransferHint = "These buttons trigger the setting transfer to/from the Cycler. The "
                              "COM port selected in the Setup box is used to transfer data.";

// toolTip returns a widget's own text and never its parent's, so each button, caption and unit
// label listed must have been given the hint itself.
TEST_F(Startup, HintTexts)
{
    struct HintCase {
        QWidget* w;
        QString hint;
    };
    const QString numBatt = "Selects how many batteries are connected to the Cycler. If \"One "
                            "Battery\" is selected, the battery must be attached to Battery #1 "
                            "contacts on the PCB.";
    const QString mode = "Selects the cycling mode, either Periodic (repeats after a number of "
                         "days) or Restoration (repeatedly cycles the batteries without pause).";
    const QString period =
        "Selects the period in days after which a new discharge/charge cycle begins.";
    const QString cycles =
        "Selects how many discharge/charge cycles are performed in the restoration process.";
    const HintCase cases[] = {
        {form->Number_Batt_RadioGroup, numBatt},
        {form->Number_Batt_RadioGroup->button(1), numBatt},
        {form->Cycle_Mode_RadioGroup, mode},
        {form->Cycle_Mode_RadioGroup->button(0), mode},
        {form->Cycle_Duration_ComboBox, period},
        {form->StaticText9, period},
        {form->StaticText7, period},
        {form->NumCycles_ComboBox, cycles},
        {form->StaticText10, cycles},
        {form->StaticText8, cycles},
        {form->Capacity1_ComboBox, kCapacityHint},
        {form->Label5, kCapacityHint},
        {form->Label6, kCapacityHint},
        {form->Capacity2_ComboBox, kCapacityHint},
        {form->Label17, kCapacityHint},
        {form->Label18, kCapacityHint},
        {form->NumCells2_ComboBox, "Selects the number of cells that make the battery."},
        {form->CheckBox1, kOverrideHint},
        {form->CheckBox2, kOverrideHint},
        {form->Disch_Current1_Combobox,
         "Selects the target discharge current that the Cycler will try to generate."},
        {form->DischVolt2_ComboBox, kVoltHint},
        {form->ChrgCurr1_ComboBox,
         "Selects the target charge current that the Cycler will try to generate."},
        {form->ChrgDuration2_ComboBox, "Selects the charge stage duration in hours."},
        {form->COMPortSel1_ComboBox, kPortHint},
        {form->COMPortSel2_ComboBox, kPortHint},
        {form->GroupBox2, kPortHint},
        {form->Log_TMemo, "Displays the Logs, Alarms and current timer value."},
        {form->RdLog_SpeedButton,
         "Downloads the event logs and alarms from the Cycler volatile memory"},
        {form->Clr_Log_SpeedButton, "Erases the logs and alarms from the Cycler volatile memory."},
        {form->Copy_Clipbrd_SpeedButton,
         "Copies the contents of the logs and alarms window (to the right) to the Windows "
         "Clipboard so that it can be pasted to another Windows application."},
        {form->ClrWindow_SpeedButton, "Clears the logs and alarms from the window to the right. "
                                      "Does not erase the logs from the Cycler memory."},
        {form->ReadVI_BitButton,
         "Initiates a voltage and current measurement during a charge or discharge cycle."},
        {form->Capture_Voltage_File_CheckBox, captureHint(dir.path())},
        {form->StaticText11, captureHint(dir.path())},
        {form->StaticText12, captureHint(dir.path())},
        {form->Plot_Volt_BitBtn, "Plots a graph of a saved Voltage file. Both Discharge and "
                                 "Charge stage voltage files can be plotted."},
        {form->Bat_Volt_Title_Display, "Displays the approximate battery voltage in Volts."},
        {form->Bat_Volt_Val, "Displays the approximate battery voltage in Volts."},
        {form->Bat_Curr_Display, "Displays the approximate battery current in milliAmperes."},
        {form->Bat_Curr_Val, "Displays the approximate battery current in milliAmperes."},
        {form->Label3, "Displays the approximate battery current in milliAmperes."},
        {form->GroupBox1, kTransferHint},
        {form->BitBtn4, kTransferHint},
        {form->BitBtn3, kTransferHint},
        {form->GroupBox3, kResultsHint},
        {form->ProgressBar1, kResultsHint},
        {form->Label31, kResultsHint},
        {form->Label29, kResultsHint},
        // No hint on the title strip, the hint switch, the status texts and the About tab.
        {form->StaticText1, ""},
        {form->Hints_CheckBox, ""},
        {form->Status_StaticText, ""},
        {form->Status_Result_StaticText, ""},
        {form->StaticText4, ""},
        {form->StaticText5, ""},
        {form->StaticText6, ""},
    };
    // The tooltips are read directly, so the test does not depend on the hint switch, which is off
    // at start-up.
    for (const HintCase& c : cases)
        EXPECT_EQ(c.w->toolTip(), c.hint) << c.w->objectName().toStdString();
}

// Goes from the labels to the controls, the reverse of CaptionLabelsNameTheirControls, so it also
// covers captions that test does not list: that one names 2 + 2 + 4 + 14 = 22, while 26 are
// counted here.
TEST_F(Startup, CaptionLabelsCarryTheirControlsHint)
{
    // A setting's caption label shows the same hint as the setting.
    int captions = 0;
    for (QLabel* l : form->findChildren<QLabel*>()) {
        QWidget* control = l->buddy();
        if (!control)
            continue;
        // The count guards the loop: a caption that lost its buddy would be skipped without a
        // word, and only the total would show it.
        ++captions;
        EXPECT_EQ(l->toolTip(), control->toolTip()) << l->text().toStdString();
        // Two empty tooltips would be equal, so the hint must also be shown to exist.
        EXPECT_FALSE(l->toolTip().isEmpty()) << l->text().toStdString();
    }
    // System tab 2, log tab 2, transfer tab 4, each battery 7, packs tab 4.
    EXPECT_EQ(captions, 2 + 2 + 4 + 2 * 7 + 4);
}

} // namespace
} // namespace apptest
