// The hint switch: no control shows its hint until "Hints" is ticked.
#include "WindowFixture.h"

#include "Graph.h"
#include "Hints.h"
#include "RadioGroup.h"
#include "TChartfx.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>

#include <functional>

namespace apptest {
namespace {

using simtest::SimWindowTest;

// Lets the event loop run until `done` holds or `ms` have passed; whether it holds.
bool waitFor(const std::function<bool()>& done, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QTest::qWait(10);
    return done();
}

// Counts the tool tip requests the toolkit sends to one widget once the pointer rests on
// it. Installed after the hint switch, it sees them before it does.
class RestCounter : public QObject {
public:
    explicit RestCounter(QWidget* w) : widget_(w) { qApp->installEventFilter(this); }
    ~RestCounter() override { qApp->removeEventFilter(this); }
    int rests = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == widget_ && event->type() == QEvent::ToolTip)
            ++rests;
        return false;
    }

private:
    QWidget* widget_;
};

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

// A hint that is up goes once the pointer rests on a control without one.
TEST_F(HintSwitch, AHintGoesWhenThePointerRestsOnAControlWithoutOne)
{
    clickCheckBox(form->Hints_CheckBox);
    simtest::dismissToolTips();
    restPointerOn(form->Capacity1_ComboBox);
    ASSERT_TRUE(QToolTip::isVisible());
    restPointerOn(form->Status_Result_StaticText);
    EXPECT_TRUE(waitFor([] { return !QToolTip::isVisible(); }, 5000));
}

class ChartReadout : public SimWindowTest, public ::testing::WithParamInterface<bool> {};

// The readout of a graph window opened from the main window stays while the pointer rests
// on the chart, whatever the hint switch says; it is no hint.
TEST_P(ChartReadout, StaysWhileThePointerRestsOnTheChart)
{
    if (GetParam()) {
        ASSERT_NO_FATAL_FAILURE(clickCheckBox(form->Hints_CheckBox));
    }
    ASSERT_EQ(app->hints().showHint(), GetParam());
    const QString file = QDir(dir.path()).filePath(QStringLiteral("volts.txt"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 1; i <= 20; ++i)
        f.write(QStringLiteral("%1, 6.%2,500\r\n")
                    .arg(30 * i, 6, 10, QLatin1Char('0'))
                    .arg(i, 2, 10, QLatin1Char('0'))
                    .toLatin1());
    f.close();
    rig.prompts->fileAnswers.push_back(file.toStdString());
    ASSERT_NO_FATAL_FAILURE(clickButton(form->Plot_Volt_BitBtn));
    ASSERT_NO_FATAL_FAILURE(waitForCurveReads());
    TGraph_Form* graph = windows().Graph;
    ASSERT_NE(graph, nullptr);
    graph->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(graph));

    ChartView* chart = graph->Graph1->view();
    const QPoint at = chart->axisRect()->rect().center();
    const RestCounter counter(chart);
    simtest::dismissToolTips();
    QTest::mouseMove(chart, at);
    ASSERT_TRUE(QToolTip::isVisible());
    const QString readout = QToolTip::text();
    ASSERT_EQ(readout, chart->readoutAt(at));
    // The toolkit's own rest, then well past the moment a hidden tip would have gone.
    ASSERT_TRUE(waitFor([&] { return counter.rests > 0; }, 10000)) << "the pointer never rested";
    QTest::qWait(1000);
    EXPECT_TRUE(QToolTip::isVisible()) << "the readout went while the pointer rested";
    EXPECT_EQ(QToolTip::text(), readout);
    simtest::dismissToolTips();
}

INSTANTIATE_TEST_SUITE_P(HintsOnAndOff, ChartReadout, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? "HintsOn" : "HintsOff";
                         });

} // namespace
} // namespace apptest
