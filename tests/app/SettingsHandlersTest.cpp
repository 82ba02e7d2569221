// The settings' handlers driven as a user drives them. Each case compares the whole settings
// with what it expects, so a handler that moves anything else fails.
#include "WindowFixture.h"

#include "Pixels.h"
#include "RadioGroup.h"
#include "Widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QTabWidget>

#include <functional>

namespace apptest {
namespace {

using simtest::SimWindowTest;

// List indexes from the values the lists show.
constexpr int days(int d)
{
    // The list starts at one day, so its index is one less than the value it shows: 3 days is
    // index 2. The settings hold these indexes, not the values.
    return d - 1;
}
constexpr int cells(int n)
{
    return n - 1;
}
constexpr int mAh(int c)
{
    // The list starts at 500 mAh and goes up in steps of 100, so 2600 gives (2600 - 500) / 100 =
    // 21. The division drops any remainder: a value that is not in the list would quietly turn
    // into the item below it.
    return (c - 500) / 100;
}
constexpr int mA(int i)
{
    // Steps of 10 mA from 50 mA: 70 gives index 2 and 500 gives index 45.
    return (i - 50) / 10;
}
constexpr int centivoltsPerCell(int v)
{
    // The limit is given in hundredths of a volt per cell, in steps of 0.05 V from 0.20 V. The
    // list text "0.90" is written as 90 here and gives (90 - 20) / 5 = 14.
    return (v - 20) / 5;
}
constexpr int tenthHours(int h)
{
    // Hours are given in tenths so that half hours stay whole numbers. The first item is 0.5
    // hours: 5 / 5 - 1 = 0, and 17.0 hours, written 170, gives 33.
    return h / 5 - 1;
}

struct HandlerCase {
    const char* name;
    // Runs on the window of the test that is executing. A fatal assertion inside the steps returns
    // only from this function, so the caller has to check for it.
    std::function<void(SimWindowTest&)> userSteps;
    // The start-up settings, changed as the case expects.
    std::function<void(config::Settings&)> expected;
};
// GoogleTest finds this overload by the argument's type and uses it wherever it prints the
// parameter; without it the struct would be shown as raw bytes.
void PrintTo(const HandlerCase& c, std::ostream* os)
{
    *os << c.name;
}

// Two batteries, as the user selects them.
void twoBatteries(SimWindowTest& t)
{
    // Radio items count from 0, so item 1 stands for two batteries. The settings store the same
    // index, which is why the cases expect numBatteries = 1 after this step.
    t.clickRadio(t.form->Number_Batt_RadioGroup, 1);
}

// The order of the steps within a case matters: some handlers run the cycle-period rule and others
// do not, so the same picks in another order can end with another period.
const HandlerCase kCases[] = {
    // Calculated defaults without override.
    {"OneCellLowersCurrentOnly",
     [](SimWindowTest& t) { t.chooseText(t.form->NumCells1_ComboBox, "1"); },
     [](config::Settings& s) {
         s.battery[0].cells = cells(1);
         // One cell leaves so little voltage that only 70 mA is allowed, where two cells allow 270
         // mA in the next case. The charge current does not depend on the cells and stays.
         s.battery[0].dischCurrent = mA(70);
     }},
    {"TwoCells", [](SimWindowTest& t) { t.chooseText(t.form->NumCells1_ComboBox, "2"); },
     [](config::Settings& s) {
         s.battery[0].cells = cells(2);
         s.battery[0].dischCurrent = mA(270);
     }},
    {"CellsDoNotRunThePeriodRule",
     [](SimWindowTest& t) {
         t.chooseText(t.form->Cycle_Duration_ComboBox, "1");
         // The day is picked first, while it is still long enough. Lowering the cells afterwards
         // makes it too short, yet the cell handler leaves it; the opposite order, tested further
         // down, ends at 3 days.
         t.chooseText(t.form->NumCells1_ComboBox, "1");
     },
     [](config::Settings& s) {
         s.cyclePeriod = days(1);
         s.battery[0].cells = cells(1);
         s.battery[0].dischCurrent = mA(70);
     }},
    {"CapacityAboveCapTakes500mA",
     [](SimWindowTest& t) { t.chooseText(t.form->Capacity1_ComboBox, "2600"); },
     [](config::Settings& s) {
         s.battery[0].capacity = mAh(2600);
         // The calculated discharge current is a fifth of the capacity, as 500 mAh gives 100 mA
         // below. Here 2600 / 5 = 520 would exceed the cap of 500. The charge current is a tenth,
         // 260 mA, and is not touched by the cap.
         s.battery[0].dischCurrent = mA(500);
         s.battery[0].chrgCurrent = mA(260);
     }},
    {"SmallestCapacity", [](SimWindowTest& t) { t.chooseText(t.form->Capacity1_ComboBox, "500"); },
     [](config::Settings& s) {
         s.battery[0].capacity = mAh(500);
         s.battery[0].dischCurrent = mA(100);
         s.battery[0].chrgCurrent = mA(50);
     }},
    {"CapacityWithOneCellKeepsHeadroomAndRaisesPeriod",
     [](SimWindowTest& t) {
         t.chooseText(t.form->Cycle_Duration_ComboBox, "1");
         t.chooseText(t.form->NumCells1_ComboBox, "1");
         // Of the three picks it is this one that raises the period: the day was long enough when
         // picked, and the cell handler does not run the rule. A fifth of 1900 would be 380 mA,
         // but the single cell still holds the current at 70.
         t.chooseText(t.form->Capacity1_ComboBox, "1900");
     },
     [](config::Settings& s) {
         // 1900 / 70 x 1.5 + 12 = 52.7 hours: 2.2 days.
         s.cyclePeriod = days(3);
         s.battery[0].cells = cells(1);
         s.battery[0].capacity = mAh(1900);
         s.battery[0].dischCurrent = mA(70);
         s.battery[0].chrgCurrent = mA(190);
     }},
    {"Battery2CellsAndCapacity",
     [](SimWindowTest& t) {
         twoBatteries(t);
         t.chooseText(t.form->NumCells2_ComboBox, "1");
         t.chooseText(t.form->Capacity2_ComboBox, "2500");
     },
     [](config::Settings& s) {
         // Only battery[1] may change. A handler that used the first battery's cells or capacity
         // by mistake would show up as a difference in battery[0].
         s.numBatteries = 1;
         s.battery[1].cells = cells(1);
         s.battery[1].capacity = mAh(2500);
         s.battery[1].dischCurrent = mA(70);
         s.battery[1].chrgCurrent = mA(250);
     }},

    // The cycle-period rule.
    {"PeriodOfOneDayStaysForOneBattery",
     [](SimWindowTest& t) { t.chooseText(t.form->Cycle_Duration_ComboBox, "1"); },
     [](config::Settings& s) { s.cyclePeriod = days(1); }},
    {"TwoBatteriesRaiseOneDayToTwo",
     [](SimWindowTest& t) {
         twoBatteries(t);
         t.chooseText(t.form->Cycle_Duration_ComboBox, "1");
     },
     [](config::Settings& s) {
         s.numBatteries = 1;
         // The hours of connected batteries add up. At a fifth of the capacity a battery takes 5 x
         // 1.5 + 12 = 19.5 hours, which fits one day; two take 39 hours and need two.
         s.cyclePeriod = days(2);
     }},
    {"OneCellRaisesOneDayToThree",
     [](SimWindowTest& t) {
         t.chooseText(t.form->NumCells1_ComboBox, "1");
         t.chooseText(t.form->Cycle_Duration_ComboBox, "1");
     },
     [](config::Settings& s) {
         s.cyclePeriod = days(3);
         s.battery[0].cells = cells(1);
         s.battery[0].dischCurrent = mA(70);
     }},
    {"SecondBatteryCountsOnlyOnceConnected",
     [](SimWindowTest& t) {
         t.chooseText(t.form->Cycle_Duration_ComboBox, "1");
         // Selecting two batteries runs the period rule itself, so the day that was enough for one
         // battery is raised here without the period list being touched again.
         twoBatteries(t);
     },
     [](config::Settings& s) {
         s.numBatteries = 1;
         s.cyclePeriod = days(2);
     }},
    {"ClickingTheSelectedRadioItemRunsNothing",
     [](SimWindowTest& t) {
         t.chooseText(t.form->Cycle_Duration_ComboBox, "1");
         t.chooseText(t.form->NumCells1_ComboBox, "1"); // 1 day is now too short
         t.clickRadio(t.form->Number_Batt_RadioGroup, 0);
         // Had either click run a handler with the period rule, the day would have become 3, as it
         // does for one cell in the case above. The expected single day is the proof that nothing
         // ran.
         t.clickRadio(t.form->Cycle_Mode_RadioGroup, 0);
     },
     [](config::Settings& s) {
         s.cyclePeriod = days(1);
         s.battery[0].cells = cells(1);
         s.battery[0].dischCurrent = mA(70);
     }},

    // Override.
    {"TickingKeepsEveryValue", [](SimWindowTest& t) { t.clickCheckBox(t.form->CheckBox1); },
     [](config::Settings& s) { s.battery[0].override = true; }},
    {"TickingRunsThePeriodRule",
     [](SimWindowTest& t) {
         t.chooseText(t.form->Cycle_Duration_ComboBox, "1");
         t.clickCheckBox(t.form->CheckBox1); // 55 + 12 hours
     },
     [](config::Settings& s) {
         // An overridden battery counts as 55 hours plus its charge duration, whatever its
         // capacity. With the start-up 12 hours that is 67, or 2.8 days, rounded up to 3.
         s.cyclePeriod = days(3);
         s.battery[0].override = true;
     }},
    {"VoltageLimitLowersCurrentThenRaisesLimit",
     [](SimWindowTest& t) {
         t.clickCheckBox(t.form->CheckBox1);
         // One cell at 300 mA, as a read from the cycler leaves it; no handler runs.
         t.form->NumCells1_ComboBox->setCurrentIndex(cells(1));
         // Setting the index from code keeps the 300 mA that the handlers would have lowered, and
         // so builds a state that picks in the lists could not leave behind.
         t.form->Disch_Current1_Combobox->setCurrentIndex(mA(300));
         t.chooseText(t.form->DischVolt1_ComboBox, "0.20");
     },
     [](config::Settings& s) {
         s.battery[0].override = true;
         s.battery[0].cells = cells(1);
         // At 0.20 V one cell gives no headroom, so the current drops to 50 mA, the first item of
         // its list. The limit then climbs to 0.90 V, which leaves 900 - 500 = 400 mV for it.
         s.battery[0].dischCurrent = mA(50);
         s.battery[0].dischVolt = centivoltsPerCell(90);
     }},
    {"HandSetCurrentRaisesLimitToCeilingThenLowersCurrent",
     [](SimWindowTest& t) {
         t.clickCheckBox(t.form->CheckBox1);
         t.chooseText(t.form->NumCells1_ComboBox, "1");
         t.chooseText(t.form->Disch_Current1_Combobox, "300");
     },
     [](config::Settings& s) {
         s.battery[0].override = true;
         s.battery[0].cells = cells(1);
         // The rule raises the limit no further than 1.20 V, although the list offers more. The
         // 1200 - 500 = 700 mV left there are too few for 300 mA, so the current comes down to
         // 110.
         s.battery[0].dischVolt = centivoltsPerCell(120);
         s.battery[0].dischCurrent = mA(110);
     }},
    {"HandSetCurrentTwoCells",
     [](SimWindowTest& t) {
         t.clickCheckBox(t.form->CheckBox1);
         t.chooseText(t.form->NumCells1_ComboBox, "2");
         t.chooseText(t.form->Disch_Current1_Combobox, "500");
     },
     [](config::Settings& s) {
         s.battery[0].override = true;
         s.battery[0].cells = cells(2);
         s.battery[0].dischVolt = centivoltsPerCell(120);
         // Two cells at the 1.20 V ceiling leave 2400 - 500 = 1900 mV. The expected results fit
         // one line, current x 5 + 150 mV: 350 mA needs 1900, just as 110 needs 700 and 100 needs
         // 650.
         s.battery[0].dischCurrent = mA(350);
     }},
    {"HandSetCurrentStopsAtTheFirstLimitThatHolds",
     [](SimWindowTest& t) {
         t.clickCheckBox(t.form->CheckBox1);
         t.chooseText(t.form->NumCells1_ComboBox, "1");
         t.chooseText(t.form->Disch_Current1_Combobox, "100");
     },
     [](config::Settings& s) {
         s.battery[0].override = true;
         s.battery[0].cells = cells(1);
         s.battery[0].dischVolt = centivoltsPerCell(115); // 1150 - 500 = 650 mV
         s.battery[0].dischCurrent = mA(100);
     }},
    {"HandSetChargeValuesRunNothing",
     [](SimWindowTest& t) {
         t.clickCheckBox(t.form->CheckBox1);
         t.chooseText(t.form->Cycle_Duration_ComboBox, "3"); // 67 hours: 3 days hold
         t.chooseText(t.form->ChrgDuration1_ComboBox, "24.0");
         t.chooseText(t.form->ChrgCurr1_ComboBox, "500");
     },
     [](config::Settings& s) {
         s.battery[0].override = true;
         s.cyclePeriod = days(3); // 79 hours would need 4, but no rule ran
         s.battery[0].chrgDuration = tenthHours(240);
         s.battery[0].chrgCurrent = mA(500);
     }},
    {"PeriodEqualToRequiredStays",
     [](SimWindowTest& t) {
         t.clickCheckBox(t.form->CheckBox1);
         t.chooseText(t.form->ChrgDuration1_ComboBox, "17.0");
         // Exactly 72 hours in 3 days: the boundary where a comparison with "less than or equal"
         // would wrongly raise the period to 4.
         t.chooseText(t.form->Cycle_Duration_ComboBox, "3"); // 55 + 17 = 72 hours
     },
     [](config::Settings& s) {
         s.battery[0].override = true;
         s.battery[0].chrgDuration = tenthHours(170);
         s.cyclePeriod = days(3);
     }},
    {"PeriodBelowRequiredIsRaised",
     [](SimWindowTest& t) {
         t.clickCheckBox(t.form->CheckBox1);
         t.chooseText(t.form->ChrgDuration1_ComboBox, "17.0");
         t.chooseText(t.form->Cycle_Duration_ComboBox, "2");
     },
     [](config::Settings& s) {
         s.battery[0].override = true;
         s.battery[0].chrgDuration = tenthHours(170);
         s.cyclePeriod = days(3);
     }},
    {"BothOverriddenLongCharges",
     [](SimWindowTest& t) {
         twoBatteries(t);
         t.clickCheckBox(t.form->CheckBox1);
         t.clickCheckBox(t.form->CheckBox2);
         t.chooseText(t.form->ChrgDuration1_ComboBox, "36.0");
         t.chooseText(t.form->ChrgDuration2_ComboBox, "36.0");
         t.chooseText(t.form->Cycle_Duration_ComboBox, "7"); // 182 hours: 7.58 days
     },
     [](config::Settings& s) {
         s.numBatteries = 1;
         for (auto& b : s.battery) {
             b.override = true;
             b.chrgDuration = tenthHours(360);
         }
         // Both batteries count in full: 2 x (55 + 36) = 182 hours. Any fraction of a day takes a
         // whole further day, so 7.58 becomes 8.
         s.cyclePeriod = days(8);
     }},
    {"UntickingRestoresCalculatedValues",
     [](SimWindowTest& t) {
         t.clickCheckBox(t.form->CheckBox1);
         t.chooseText(t.form->DischVolt1_ComboBox, "1.50");
         t.chooseText(t.form->ChrgDuration1_ComboBox, "36.0");
         t.chooseText(t.form->ChrgCurr1_ComboBox, "500");
         t.chooseText(t.form->Disch_Current1_Combobox, "100");
         // Proves that the picks moved battery #1 away from its start-up values. Otherwise the
         // empty expectation below would also hold for an override that did nothing.
         ASSERT_NE(t.form->settingsFromControls().battery[0], config::BatterySettings{});
         t.clickCheckBox(t.form->CheckBox1);
     },
     [](config::Settings&) {}},
    {"UntickingRestoresCurrentWithinHeadroom",
     [](SimWindowTest& t) {
         t.chooseText(t.form->NumCells1_ComboBox, "1");
         t.clickCheckBox(t.form->CheckBox1);
         t.chooseText(t.form->Disch_Current1_Combobox, "100");
         t.chooseText(t.form->ChrgDuration1_ComboBox, "0.5");
         t.clickCheckBox(t.form->CheckBox1);
     },
     [](config::Settings& s) {
         s.battery[0].cells = cells(1);
         // Unticking calculates from the present cell count, so the current returns to the 70 mA
         // one cell allows and not to the start-up value. The charge duration of 0.5 hours goes
         // back to its default too.
         s.battery[0].dischCurrent = mA(70);
     }},
    {"UntickingBattery2",
     [](SimWindowTest& t) {
         twoBatteries(t);
         t.clickCheckBox(t.form->CheckBox2);
         t.chooseText(t.form->DischVolt2_ComboBox, "0.50");
         t.chooseText(t.form->ChrgCurr2_ComboBox, "80");
         t.clickCheckBox(t.form->CheckBox2);
     },
     [](config::Settings& s) { s.numBatteries = 1; }},
};

class SettingsHandlers : public SimWindowTest, public ::testing::WithParamInterface<HandlerCase> {};

TEST_P(SettingsHandlers, ChangeExactlyWhatTheRulesSay)
{
    // The expected settings are built from a default-constructed Settings, so the comparison below
    // means something only if the window starts in that very state.
    ASSERT_EQ(form->settingsFromControls(), config::Settings{});
    // The wrapper ends the test when a step failed fatally; a plain call would carry on and
    // compare settings after half-finished steps.
    ASSERT_NO_FATAL_FAILURE(GetParam().userSteps(*this));
    config::Settings expected;
    GetParam().expected(expected);
    EXPECT_EQ(form->settingsFromControls(), expected);
}

INSTANTIATE_TEST_SUITE_P(User, SettingsHandlers, ::testing::ValuesIn(kCases), simtest::CaseName());

using SettingsStates = SimWindowTest;

// Follows one window through both modes. The same expected object is carried along and changed
// step by step, so each comparison also checks that earlier selections survived the switch.
TEST_F(SettingsStates, RestorationModeSwapsTheListsAndPeriodicRunsThePeriodRule)
{
    chooseText(form->Cycle_Duration_ComboBox, "1");
    chooseText(form->NumCells1_ComboBox, "1"); // 1 day is now too short; nothing raises it yet
    config::Settings expected;
    expected.cyclePeriod = days(1);
    expected.battery[0].cells = cells(1);
    expected.battery[0].dischCurrent = mA(70);
    ASSERT_EQ(form->settingsFromControls(), expected);

    clickRadio(form->Cycle_Mode_RadioGroup, 1);
    expected.cycleMode = 1;
    EXPECT_EQ(form->settingsFromControls(), expected) << "the rule changes nothing in restoration";
    simtest::expectJobListsOfMode(*form, 1);

    chooseText(form->NumCycles_ComboBox, "20");
    // The number of cycles is stored as a list index as well: 20 cycles is index 19. It must still
    // be 19 after the return to periodic mode.
    expected.numCycles = 19;
    EXPECT_EQ(form->settingsFromControls(), expected);

    clickRadio(form->Cycle_Mode_RadioGroup, 0);
    expected.cycleMode = 0;
    // The return to periodic mode runs the period rule, which now catches up on the day left too
    // short by the single cell.
    expected.cyclePeriod = days(3);
    EXPECT_EQ(form->settingsFromControls(), expected);
    simtest::expectJobListsOfMode(*form, 0);
}

// Pixels of the designed purple text in what the tab paints where `text` stands.
int purplePixelsAt(const TMain_Form& form, const QLabel* text)
{
    // Grabs the tab and not the label, because grabbing a label paints it even when it is hidden.
    // The label's geometry is relative to its parent, so this works only for labels placed
    // directly on the tab.
    return simtest::pixelsNear(form.TabSheet2->grab(text->geometry()).toImage(), widgets::kPurple);
}

TEST_F(SettingsStates, OneBatteryHidesBattery2AndKeepsItsSelections)
{
    // The two texts stand where Battery #2's group is: seen exactly while it is hidden.
    auto expectBattery2Shown = [this](bool shown) {
        // A widget on a tab that is not current reports itself as not visible, so the tab has to
        // come to the front before isVisible() says anything about the group.
        showTabOf(form->Bat2_GroupBox);
        EXPECT_EQ(form->Bat2_GroupBox->isVisible(), shown);
        for (const QLabel* text : {form->StaticText2, form->StaticText3})
            EXPECT_EQ(text->isVisible(), !shown) << text->objectName().toStdString();
    };
    expectBattery2Shown(false);
    // Shows that the pixel count can find the purple text at all; without it the zero counts below
    // would pass even with a wrong colour.
    EXPECT_GT(purplePixelsAt(*form, form->StaticText2), 0) << "the text is not painted";
    clickRadio(form->Number_Batt_RadioGroup, 1);
    expectBattery2Shown(true);
    // A group box paints no background, so a text left visible would show through it.
    for (const QLabel* text : {form->StaticText2, form->StaticText3})
        EXPECT_EQ(purplePixelsAt(*form, text), 0)
            << text->objectName().toStdString() << " shows through the group";

    chooseText(form->Capacity2_ComboBox, "3000");
    chooseText(form->NumCells2_ComboBox, "4");
    const config::Settings twoBatteries = form->settingsFromControls();
    // Battery #2 must differ from its defaults, or the checks below could not tell kept selections
    // from reset ones.
    ASSERT_NE(twoBatteries.battery[1], config::BatterySettings{});

    clickRadio(form->Number_Batt_RadioGroup, 0);
    expectBattery2Shown(false);
    // The hidden group's lists are still read into the settings, so one battery differs from two
    // in numBatteries alone.
    config::Settings expected = twoBatteries;
    expected.numBatteries = 0;
    EXPECT_EQ(form->settingsFromControls(), expected);

    clickRadio(form->Number_Batt_RadioGroup, 1);
    expectBattery2Shown(true);
    EXPECT_EQ(form->settingsFromControls(), twoBatteries);
}

TEST_F(SettingsStates, OverrideEnablesTheDependentListsAndHidesTheCapacity)
{
    // Battery #2's group is hidden with one battery, and isVisible() is false for everything in a
    // hidden group. Both groups must be up for the loop to check them alike.
    clickRadio(form->Number_Batt_RadioGroup, 1);
    for (const auto& b : form->battery) {
        SCOPED_TRACE(b.group->objectName().toStdString());
        const std::vector<QComboBox*> dependent = {b.dischCurrent, b.dischVolt, b.chrgCurrent,
                                                   b.chrgDuration};
        const std::vector<QWidget*> capacity = {b.capacity, b.capacityCaption, b.capacityUnit};

        clickCheckBox(b.override);
        ASSERT_TRUE(b.override->isChecked());
        for (QComboBox* c : dependent)
            EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
        for (QWidget* w : capacity)
            EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
        EXPECT_TRUE(b.cells->isVisible());
        EXPECT_TRUE(b.cells->isEnabled());

        // The second click checks the way back: the lists are locked again and the capacity
        // returns. The cell count stays usable in both states.
        clickCheckBox(b.override);
        ASSERT_FALSE(b.override->isChecked());
        for (QComboBox* c : dependent)
            EXPECT_FALSE(c->isEnabled()) << c->objectName().toStdString();
        for (QWidget* w : capacity)
            EXPECT_TRUE(w->isVisible()) << w->objectName().toStdString();
        EXPECT_TRUE(b.cells->isEnabled());
    }
}

TEST_F(SettingsStates, Battery2OverrideTickedWhileOneBatteryActsInsideTheHiddenGroup)
{
    chooseText(form->Cycle_Duration_ComboBox, "1");
    // A read from the cycler ticks it from code, which runs the box's handler.
    form->CheckBox2->setChecked(true);
    const auto& b = form->battery[1];
    for (QComboBox* c : {b.dischCurrent, b.dischVolt, b.chrgCurrent, b.chrgDuration})
        EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
    // isVisibleTo() asks whether the widget would show if the group did. Plain isVisible() is
    // false throughout the hidden group and would pass even if the handler had hidden nothing. The
    // casts give the list one element type.
    for (QWidget* w : {static_cast<QWidget*>(b.capacity), static_cast<QWidget*>(b.capacityCaption),
                       static_cast<QWidget*>(b.capacityUnit)})
        EXPECT_FALSE(w->isVisibleTo(b.group)) << w->objectName().toStdString();
    EXPECT_FALSE(form->Bat2_GroupBox->isVisibleTo(form->TabSheet2));

    // Battery #2 is not connected, so its 55 hours do not count: 1 day still holds.
    config::Settings expected;
    expected.cyclePeriod = days(1);
    expected.battery[1].override = true;
    EXPECT_EQ(form->settingsFromControls(), expected);
}

// A setting changes only by selecting another item: picking the item already shown runs no
// handler, so a current chosen by hand under the override stays.
TEST_F(SettingsStates, PickingTheItemAlreadyShownChangesNothing)
{
    clickCheckBox(form->CheckBox1);
    chooseText(form->Disch_Current1_Combobox, "300");
    ASSERT_EQ(form->Disch_Current1_Combobox->currentText(), "300");
    const config::Settings before = form->settingsFromControls();
    for (QComboBox* list : {form->NumCells1_ComboBox, form->Disch_Current1_Combobox,
                            form->DischVolt1_ComboBox, form->Cycle_Duration_ComboBox}) {
        SCOPED_TRACE(list->objectName().toStdString());
        // Goes through the user's way of picking, with the index already selected; the period list
        // is included because its handler could otherwise raise the period.
        chooseItem(list, list->currentIndex());
        EXPECT_EQ(form->settingsFromControls(), before);
    }
    // Another item still runs the handler: 6 cells again after 5 give the calculated current.
    chooseText(form->NumCells1_ComboBox, "5");
    // Two picks are needed, since 6 is the start-up count and picking it directly would be no
    // change. The run through 5 replaces the hand-set 300 mA.
    chooseText(form->NumCells1_ComboBox, "6");
    EXPECT_NE(form->Disch_Current1_Combobox->currentText(), "300");
}

// A disabled control is drawn in the style's disabled colours, not in its designed ones.
TEST_F(SettingsStates, DisabledControlsLookDisabled)
{
    auto pixelsOf = [](QWidget* w, const QColor& colour) {
        return simtest::pixelsNear(w->grab().toImage(), colour, 47);
    };
    showTabOf(form->StaticText10);
    ASSERT_FALSE(form->StaticText10->isEnabled());
    EXPECT_EQ(pixelsOf(form->StaticText10, widgets::kBlack), 0) << "drawn in full black";
    EXPECT_EQ(pixelsOf(form->StaticText8, widgets::kBlack), 0);
    ASSERT_TRUE(form->StaticText9->isEnabled());
    // The counterpart to the zero counts above: the same measurement does find black in an enabled
    // text, so a zero means the colour is absent and not that the search fails.
    EXPECT_GT(pixelsOf(form->StaticText9, widgets::kBlack), 0) << "enabled text not black";

    showTabOf(form->Disch_Current1_Combobox);
    ASSERT_FALSE(form->Disch_Current1_Combobox->isEnabled());
    EXPECT_EQ(pixelsOf(form->Disch_Current1_Combobox, widgets::kNavy), 0) << "navy while locked";
    clickCheckBox(form->CheckBox1);
    // Ticking the override enables the list, and the same grab must now find navy. This also
    // confirms that the zero before it came from the disabled state.
    EXPECT_GT(pixelsOf(form->Disch_Current1_Combobox, widgets::kNavy), 0) << "navy when usable";
}

// A list item selected from code, as the read procedure does, runs no change handler.
TEST_F(SettingsStates, SelectionFromCodeRunsNoHandler)
{
    struct CodeCase {
        QComboBox* combo;
        int index;
        std::function<void(config::Settings&)> field;
    };
    const CodeCase cases[] = {
        {form->Capacity1_ComboBox, mAh(5000),
         [](config::Settings& s) { s.battery[0].capacity = mAh(5000); }},
        {form->Capacity2_ComboBox, mAh(500),
         [](config::Settings& s) { s.battery[1].capacity = mAh(500); }},
        {form->NumCells1_ComboBox, cells(1),
         [](config::Settings& s) { s.battery[0].cells = cells(1); }},
        {form->NumCells2_ComboBox, cells(1),
         [](config::Settings& s) { s.battery[1].cells = cells(1); }},
        {form->Disch_Current1_Combobox, mA(500),
         [](config::Settings& s) { s.battery[0].dischCurrent = mA(500); }},
        {form->DischVolt2_ComboBox, centivoltsPerCell(20),
         [](config::Settings& s) { s.battery[1].dischVolt = centivoltsPerCell(20); }},
        {form->ChrgDuration1_ComboBox, tenthHours(360),
         [](config::Settings& s) { s.battery[0].chrgDuration = tenthHours(360); }},
        {form->Cycle_Duration_ComboBox, days(1),
         [](config::Settings& s) { s.cyclePeriod = days(1); }},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.combo->objectName().toStdString());
        // The window is not reset between cases, so the selections pile up and each comparison
        // starts from the state just before its own change. After battery #1 is set to one cell,
        // for instance, its current must stay where it was.
        const config::Settings before = form->settingsFromControls();
        c.combo->setCurrentIndex(c.index);
        config::Settings expected = before;
        c.field(expected);
        EXPECT_EQ(form->settingsFromControls(), expected);
    }

    form->COMPortSel1_ComboBox->setCurrentIndex(5);
    // Selecting a port in the list from code leaves the component on port 1, and the second list
    // does not follow the first. The next lines check the same in the other direction.
    EXPECT_EQ(form->QCCom321->Port(), 1);
    EXPECT_EQ(form->COMPortSel2_ComboBox->currentIndex(), 0);
    form->COMPortSel2_ComboBox->setCurrentIndex(2);
    EXPECT_EQ(form->QCCom321->Port(), 1);
    EXPECT_EQ(form->COMPortSel1_ComboBox->currentIndex(), 5);
}

} // namespace
} // namespace apptest
