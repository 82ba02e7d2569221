// The hint switch: no control shows its hint until "Hints" is ticked.
#include "WindowFixture.h"

#include "Hints.h"
#include "RadioGroup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolTip>

namespace apptest {
namespace {

using simtest::SimWindowTest;

class HintSwitch : public SimWindowTest {
protected:
    // What the toolkit sends once the pointer has rested on the control.
    void restPointerOn(QWidget* w)
    {
        showTabOf(w);
        const QPoint at = w->rect().center();
        QHelpEvent event(QEvent::ToolTip, at, w->mapToGlobal(at));
        QApplication::sendEvent(w, &event);
    }

    std::vector<QWidget*> controlsWithHints() const
    {
        return {form->Capacity1_ComboBox,
                form->Label6,
                form->BitBtn4,
                form->Number_Batt_RadioGroup->button(1),
                form->Log_TMemo,
                form->Capture_Voltage_File_CheckBox,
                form->Cycle_Duration_ComboBox};
    }
};

TEST_F(HintSwitch, OffAtStartUp)
{
    ASSERT_FALSE(form->Hints_CheckBox->isChecked());
    for (QWidget* w : controlsWithHints()) {
        ASSERT_FALSE(w->toolTip().isEmpty()) << w->objectName().toStdString();
        restPointerOn(w);
        EXPECT_FALSE(QToolTip::isVisible()) << w->objectName().toStdString();
    }
}

TEST_F(HintSwitch, TickingShowsEachControlsHintUntickingHidesThemAgain)
{
    clickCheckBox(form->Hints_CheckBox);
    ASSERT_TRUE(form->Hints_CheckBox->isChecked());
    EXPECT_TRUE(app->hints().showHint());
    EXPECT_EQ(app->hints().hintHidePause(), 12000);
    for (QWidget* w : controlsWithHints()) {
        SCOPED_TRACE(w->objectName().toStdString());
        simtest::dismissToolTips();
        restPointerOn(w);
        EXPECT_TRUE(QToolTip::isVisible());
        EXPECT_EQ(QToolTip::text(), w->toolTip());
    }

    // A control without a hint shows none, even with hints on.
    simtest::dismissToolTips();
    restPointerOn(form->Status_Result_StaticText);
    EXPECT_FALSE(QToolTip::isVisible());

    clickCheckBox(form->Hints_CheckBox);
    ASSERT_FALSE(form->Hints_CheckBox->isChecked());
    EXPECT_FALSE(app->hints().showHint());
    for (QWidget* w : controlsWithHints()) {
        simtest::dismissToolTips();
        restPointerOn(w);
        EXPECT_FALSE(QToolTip::isVisible()) << w->objectName().toStdString();
    }
}

} // namespace
} // namespace apptest
