// The settings' handlers: enabling rules, calculated defaults and the cycle-period rule.
#include "Bat_Charge_Config_Main.h"

#include "RadioGroup.h"
#include "Rules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>

// Takes a snapshot of the window as list positions, not as amperes or hours. A combo box with
// nothing chosen gives -1, which goes into the settings unchanged. WriteSettingsToCycler builds
// its upload from this same snapshot.
config::Settings TMain_Form::settingsFromControls() const
{
    config::Settings s;
    s.numBatteries = Number_Batt_RadioGroup->itemIndex();
    s.cycleMode = Cycle_Mode_RadioGroup->itemIndex();
    s.cyclePeriod = Cycle_Duration_ComboBox->currentIndex();
    s.numCycles = NumCycles_ComboBox->currentIndex();
    // The settings and the controls use the same pack index: 0 for the first battery, 1 for the
    // second.
    for (int b = 0; b < 2; ++b) {
        const BatteryControls& c = battery[static_cast<std::size_t>(b)];
        config::BatterySettings& v = s.battery[static_cast<std::size_t>(b)];
        v.capacity = c.capacity->currentIndex();
        v.cells = c.cells->currentIndex();
        v.override = c.override->isChecked();
        v.dischCurrent = c.dischCurrent->currentIndex();
        v.dischVolt = c.dischVolt->currentIndex();
        v.chrgCurrent = c.chrgCurrent->currentIndex();
        v.chrgDuration = c.chrgDuration->currentIndex();
    }
    return s;
}

// Shows the list choices of `s` and nothing else. The radio groups and override boxes are left
// alone, so a rule that changed those fields would have no effect on the window.
void TMain_Form::selectListItems(const config::Settings& s)
{
    // The start-up order of the lists; setCurrentIndex reaches no change handler.
    Cycle_Duration_ComboBox->setCurrentIndex(s.cyclePeriod);
    NumCycles_ComboBox->setCurrentIndex(s.numCycles);
    using Member = int config::BatterySettings::*;
    using Combo = QComboBox* BatteryControls::*;
    // Pairs each list with the field it shows, through member pointers, so one loop serves both
    // packs. A new list must be added here and in settingsFromControls, or a rule's change to it
    // is lost.
    const std::pair<Combo, Member> lists[] = {
        {&BatteryControls::capacity, &config::BatterySettings::capacity},
        {&BatteryControls::cells, &config::BatterySettings::cells},
        {&BatteryControls::dischCurrent, &config::BatterySettings::dischCurrent},
        {&BatteryControls::dischVolt, &config::BatterySettings::dischVolt},
        {&BatteryControls::chrgCurrent, &config::BatterySettings::chrgCurrent},
        {&BatteryControls::chrgDuration, &config::BatterySettings::chrgDuration},
    };
    for (const auto& [combo, member] : lists)
        for (std::size_t b = 0; b < 2; ++b)
            (battery[b].*combo)->setCurrentIndex(s.battery[b].*member);
}

// Runs a rule as read, change, show: the rule sees the controls as they are now, including the
// change that called the handler, and its results go back to the lists.
void TMain_Form::applyRule(const std::function<void(config::Settings&)>& rule)
{
    config::Settings s = settingsFromControls();
    rule(s);
    selectListItems(s);
}

// Item 1 of the group means two batteries.
void TMain_Form::Number_Batt_RadioGroupClick()
{
    // The "disabled" texts stand where the box is: seen exactly while it is hidden.
    const bool two = Number_Batt_RadioGroup->itemIndex() == 1;
    Bat2_GroupBox->setVisible(two);
    StaticText2->setVisible(!two);
    StaticText3->setVisible(!two);
    packControls[1].group->setEnabled(two);
    applyRule(config::cyclePeriodRule);
}

// Item 1 is restoration, which takes a number of cycles; the other mode takes a cycle period. The
// two sets of controls are therefore enabled in opposition.
void TMain_Form::Cycle_modeGroupClick()
{
    const bool restoration = Cycle_Mode_RadioGroup->itemIndex() == 1;
    for (QWidget* w :
         {static_cast<QWidget*>(StaticText8), static_cast<QWidget*>(NumCycles_ComboBox),
          static_cast<QWidget*>(StaticText10)})
        w->setEnabled(restoration);
    for (QWidget* w :
         {static_cast<QWidget*>(StaticText7), static_cast<QWidget*>(Cycle_Duration_ComboBox),
          static_cast<QWidget*>(StaticText9)})
        w->setEnabled(!restoration);
    applyRule(config::cyclePeriodRule);
}

void TMain_Form::Cycle_Duration_ComboBoxChange()
{
    applyRule(config::cyclePeriodRule);
}

// Ticked, the four calculated lists open for manual choice and the capacity is hidden; unticked,
// the reverse. ReadSettingsFromCycler calls this before it loads the lists, because the rule at
// the end may replace their values.
void TMain_Form::overrideClick(int b)
{
    const BatteryControls& c = battery[static_cast<std::size_t>(b)];
    const bool ticked = c.override->isChecked();
    for (QComboBox* w : {c.dischVolt, c.chrgCurrent, c.chrgDuration, c.dischCurrent})
        w->setEnabled(ticked);
    for (QWidget* w : {static_cast<QWidget*>(c.capacity), static_cast<QWidget*>(c.capacityUnit),
                       static_cast<QWidget*>(c.capacityCaption)})
        w->setVisible(!ticked);
    // The pack index is bound by value, which fits a rule for one pack to applyRule's single
    // argument.
    applyRule([b](config::Settings& s) { config::overrideChanged(s, b); });
}

void TMain_Form::capacityChange(int b)
{
    applyRule([b](config::Settings& s) { config::capacityChanged(s, b); });
}

void TMain_Form::cellsChange(int b)
{
    applyRule([b](config::Settings& s) { config::cellsChanged(s, b); });
}

void TMain_Form::dischCurrentChange(int b)
{
    applyRule([b](config::Settings& s) { config::dischCurrentChanged(s, b); });
}

void TMain_Form::dischVoltChange(int b)
{
    applyRule([b](config::Settings& s) { config::dischVoltChanged(s, b); });
}
