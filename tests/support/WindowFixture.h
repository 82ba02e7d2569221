#pragma once

#include "SimPlatform.h"

#include "Bat_Charge_Config_Main.h"
#include "CyclerApplication.h"

#include <QApplication>
#include <QEvent>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QPushButton;
class RadioGroup;

// Lets failures print texts as texts.
void PrintTo(const QString& s, std::ostream* os);

namespace simtest {

// What the user sees of one settings control: its selection or state, and whether it can
// be used. Compared before and after a procedure that must leave the settings alone.
struct ControlState {
    std::string name;
    int value = 0; // item index, or 1 for a ticked box
    bool enabled = false;
    bool hidden = false;
    bool operator==(const ControlState&) const = default;
};
void PrintTo(const ControlState& s, std::ostream* os);

// Every list, box, radio group, group box and caption of the settings tabs.
std::vector<ControlState> settingsControlsState(const TMain_Form& form);

// The cycle mode's job list and its captions are enabled, the other mode's disabled: the
// cycles list in restoration (1), the period list in periodic (0).
void expectJobListsOfMode(const TMain_Form& form, int cycleMode);

// Hides any tool tip at once; Qt's own hiding waits on a real timer.
void dismissToolTips();

// The shown top-level windows of one kind, those closed and deleted later gone first.
template <class Window> std::vector<Window*> shownWindows()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<Window*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* shown = qobject_cast<Window*>(w); shown && shown->isVisible())
            found.push_back(shown);
    return found;
}

// Names each case of a parameterised test after its `name` member.
struct CaseName {
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case>& info) const
    {
        return info.param.name;
    }
};

// The real windows on a given platform, the main window shown, worked like a user. Clicks
// go through the window system to the widget under the pointer (QTEST_QPA_MOUSE_HANDLING).
// The user's actions are public, so tables of cases can hold steps.
class WindowTest : public ::testing::Test {
protected:
    void TearDown() override;

    // (Re)builds the windows on `platform`.
    void buildWindows(Platform platform);

public:
    const Windows& windows() { return app->windows(); }

    // The user's ways of working the controls.
    void showTabOf(QWidget* w);                             // brings its tab to the front
    void chooseItem(QComboBox* combo, int index);           // opens the list, clicks the item
    void chooseText(QComboBox* combo, const QString& text); // the item showing `text`
    void clickCheckBox(QCheckBox* box);                     // inside the indicator
    void clickRadio(RadioGroup* group, int item);           // inside the item's indicator
    void clickButton(QPushButton* button);
    // Until every plot's or added curve's read has ended and been handed on.
    void waitForCurveReads();

    // The log window's lines (none while it is empty).
    std::vector<std::string> memoLines() const;

    // "Read From Bat. Cycler", then YES; "Write to Bat. Cycler", then YES.
    void readFromCycler();
    void writeToCycler();
    // "Close Window" of the popup that is up.
    void closeSuccessPopup();
    void closeErrorPopup();

protected:
    QTemporaryDir dir;

public:
    std::unique_ptr<CyclerApplication> app;
    TMain_Form* form = nullptr;
};

// The windows on the in-process cycler and virtual time.
class SimWindowTest : public WindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // (Re)builds the windows with a fresh cycler holding `options`.
    void startWindows(const sim::DeviceOptions& options = {});
    // (Re)builds the windows on a line that answers from `answers` instead of the cycler,
    // for answers it never gives. Windows built after these get the cycler again.
    void startWindowsOnScriptedLine(std::deque<std::string> answers = {});

    // The windows go before the platform they use, whatever way the test ends.
    ~SimWindowTest() override { app.reset(); }

public:
    sim::SimSerialBackend& serial() { return *rig.serial; }
    // The device with its job run up to the virtual clock.
    sim::DeviceModel& device() { return rig.serial->model(); }
    // The line of the last startWindowsOnScriptedLine.
    ScriptedSerialBackend& scriptedLine() { return *scriptedLine_; }

    // A tick as the timer delivers it: through the window's connection and the gate.
    static void fire(QTimer* timer);
    // The capture's tick at virtual time `ms`, not before now.
    void tickAt(std::int64_t ms);
    // "Capture Voltage File" clicked into the state `on`, from the other one.
    void switchCapture(bool on);

    SimPlatform rig; // their serial component owns rig.serial and refers to rig.clock

private:
    ScriptedSerialBackend* scriptedLine_ = nullptr; // owned by the windows
};

} // namespace simtest
