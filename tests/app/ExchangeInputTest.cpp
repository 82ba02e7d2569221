// The user's input and pointer while an exchange runs, through the real windows: input is
// queued as the window system queues it and taken in by the real pause's event loop.
#include "WindowFixture.h"

#include "QtPrompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace apptest {
namespace {

using simtest::SimWindowTest;

// A press or a release of the left button at `at` in `w`, as the window system queues it.
void queueButton(QWidget* w, QPoint at, QEvent::Type type)
{
    QWindow* window = w->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    const QPointF local(w->mapTo(w->window(), at));
    const QPointF global(w->mapToGlobal(at));
    const Qt::MouseButtons down = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        window, local, global, down, Qt::LeftButton, type);
}

void queueClick(QWidget* w, QPoint at)
{
    queueButton(w, at, QEvent::MouseButtonPress);
    queueButton(w, at, QEvent::MouseButtonRelease);
}

QPoint indicatorOf(QCheckBox* box)
{
    QStyleOptionButton opt;
    opt.initFrom(box);
    return box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box).center();
}

// What a desktop would still deliver once the handler has returned.
void settle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

std::optional<Qt::CursorShape> overrideShape()
{
    const QCursor* c = QGuiApplication::overrideCursor();
    if (!c)
        return std::nullopt;
    return c->shape();
}

// The windows on the in-process cycler, each pause advancing virtual time and then running
// the real pause's event loop briefly, until what the window system queued is taken in.
class ExchangeInputTest : public SimWindowTest {
protected:
    void SetUp() override
    {
        SimWindowTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(rebuild());
    }
    void rebuild(std::shared_ptr<cyclerlink::Prompts> prompts = {})
    {
        app.reset();
        Platform p = rig.platform(dir.path());
        if (prompts)
            p.prompts = std::move(prompts);
        p.pause = [virtualPause = p.pause](int ms) {
            virtualPause(ms);
            for (int i = 0; i < 50; ++i) {
                eventLoopPause(1);
                if (QWindowSystemInterface::windowSystemEventsQueued() == 0)
                    break;
            }
        };
        ASSERT_NO_FATAL_FAILURE(buildWindows(p));
    }

    QCheckBox* captureBox() const { return form->Capture_Voltage_File_CheckBox; }
    void switchCaptureOn()
    {
        ASSERT_FALSE(captureBox()->isChecked());
        ASSERT_NO_FATAL_FAILURE(clickCheckBox(captureBox()));
        ASSERT_TRUE(form->Volt_Read_Timer->isActive());
    }
    // A capture tick as the timer delivers it: through the window's connection and the gate.
    void fireCaptureTick()
    {
        ASSERT_TRUE(QMetaObject::invokeMethod(form->Volt_Read_Timer, "timeout"));
    }
    long count(const std::string& command) const
    {
        const std::vector<std::string> sent = simtest::commandsSent(*rig.serial);
        return std::count(sent.begin(), sent.end(), command);
    }
    std::vector<std::string> voltageFileLines() const
    {
        const QStringList files = QDir(dir.path()).entryList({"Bat*.txt"}, QDir::Files);
        if (files.size() != 1)
            return {"files: " + std::to_string(files.size())};
        QFile f(dir.path() + "/" + files.first());
        if (!f.open(QIODevice::ReadOnly))
            return {"unreadable"};
        std::vector<std::string> lines;
        for (const QByteArray& l : f.readAll().split('\n'))
            if (!l.isEmpty())
                lines.push_back(l.toStdString());
        return lines;
    }
};

// The second of two clicks 300 ms apart reaches the button while its reading has it
// disabled: it is dropped, not run as a second reading afterwards.
TEST_F(ExchangeInputTest, TwoClicksOnManualReadDuringAReadingRunOneReading)
{
    rig.clearRecords();
    const long long t0 = rig.clock.now();
    std::optional<bool> enabledAtSecondClick;
    rig.onPause = [&](int) {
        if (!enabledAtSecondClick && rig.clock.now() - t0 >= 300) {
            enabledAtSecondClick = form->ReadVI_BitButton->isEnabled();
            queueClick(form->ReadVI_BitButton, form->ReadVI_BitButton->rect().center());
        }
    };

    ASSERT_NO_FATAL_FAILURE(clickButton(form->ReadVI_BitButton));
    rig.onPause = nullptr;
    settle();

    ASSERT_EQ(enabledAtSecondClick, std::optional<bool>(false));
    EXPECT_EQ(count("S\r\n"), 1);
    EXPECT_EQ(count("V\r\n"), 30);
    EXPECT_EQ(form->Status_Result_StaticText->text(), "Reading OK");
    EXPECT_TRUE(form->ReadVI_BitButton->isEnabled());
}

// A click on the capture box while a tick's reading has it greyed: the capture stays on and
// goes on ticking.
TEST_F(ExchangeInputTest, AClickOnTheGreyedCaptureBoxDuringATickLeavesTheCaptureOn)
{
    ASSERT_NO_FATAL_FAILURE(switchCaptureOn());
    bool clicked = false;
    rig.onPause = [&](int) {
        if (!clicked && !captureBox()->isEnabled()) {
            clicked = true;
            queueClick(captureBox(), indicatorOf(captureBox()));
        }
    };

    ASSERT_NO_FATAL_FAILURE(fireCaptureTick());
    rig.onPause = nullptr;
    settle();

    ASSERT_TRUE(clicked) << "the box was never greyed during the tick";
    EXPECT_TRUE(captureBox()->isChecked());
    EXPECT_TRUE(captureBox()->isEnabled());
    EXPECT_TRUE(form->Volt_Read_Timer->isActive());
    EXPECT_EQ(voltageFileLines().size(), 1u);
    ASSERT_NO_FATAL_FAILURE(fireCaptureTick());
    EXPECT_EQ(voltageFileLines().size(), 2u) << "the capture took no second record";
}

// A press while the box can be used, its release once the tick's reading has greyed it: the
// click is dropped as one; the press alone does not come afterwards to leave the box down.
TEST_F(ExchangeInputTest, AClickWhoseReleaseComesOnTheGreyedBoxIsDroppedWhole)
{
    ASSERT_NO_FATAL_FAILURE(switchCaptureOn());
    bool pressed = false, released = false;
    rig.onPause = [&](int) {
        if (!pressed && captureBox()->isEnabled()) {
            pressed = true;
            queueButton(captureBox(), indicatorOf(captureBox()), QEvent::MouseButtonPress);
        } else if (pressed && !released && !captureBox()->isEnabled()) {
            released = true;
            queueButton(captureBox(), indicatorOf(captureBox()), QEvent::MouseButtonRelease);
        }
    };

    ASSERT_NO_FATAL_FAILURE(fireCaptureTick());
    rig.onPause = nullptr;
    settle();

    ASSERT_TRUE(pressed && released);
    EXPECT_TRUE(captureBox()->isChecked());
    EXPECT_FALSE(captureBox()->isDown()) << "half a click was delivered";
}

// Clicks on enabled controls during a log download, while the capture's timer ticks: they
// are delivered after the download, in order, before the held tick; a capture switched off
// by them takes that tick no more.
struct HeldClickCase {
    const char* name;
    std::vector<const char*> clicked; // object names of check boxes, in order
    std::vector<std::string> expectedLog;
    long ticksRun;
};

void PrintTo(const HeldClickCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeldClickTest : public ExchangeInputTest,
                      public ::testing::WithParamInterface<HeldClickCase> {};

TEST_P(HeldClickTest, ClicksOnEnabledControlsComeAfterTheExchangeBeforeTheHeldTick)
{
    ASSERT_NO_FATAL_FAILURE(switchCaptureOn());
    rig.clearRecords();
    std::vector<std::string> log; // each box's change with the commands sent by then
    for (QCheckBox* box : {form->Hints_CheckBox, captureBox()})
        QObject::connect(box, &QCheckBox::toggled, box, [this, &log, box] {
            log.push_back(box->objectName().toStdString() + " after " +
                          std::to_string(simtest::commandsSent(*rig.serial).size()));
        });
    bool queued = false;
    rig.onPause = [&](int) {
        if (!std::exchange(queued, true)) {
            for (const char* name : GetParam().clicked) {
                auto* box = form->findChild<QCheckBox*>(name);
                ASSERT_NE(box, nullptr);
                ASSERT_TRUE(box->isEnabled());
                queueClick(box, indicatorOf(box));
            }
            ASSERT_NO_FATAL_FAILURE(fireCaptureTick()); // held: the download runs
        }
    };

    ASSERT_NO_FATAL_FAILURE(clickButton(form->RdLog_SpeedButton));
    rig.onPause = nullptr;
    settle();

    EXPECT_EQ(memoLines().back(), std::string(87, '-')) << "the download did not end";
    // The download sends three commands, the tick's thirty-two follow.
    EXPECT_EQ(log, GetParam().expectedLog);
    EXPECT_EQ(count("L\r\n"), 1);
    EXPECT_EQ(count("V\r\n"), 30 * GetParam().ticksRun);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeldClickTest,
    ::testing::Values(
        HeldClickCase{"HintsThenTheTick", {"Hints_CheckBox"}, {"Hints_CheckBox after 3"}, 1},
        HeldClickCase{"HintsAndCaptureOffThenNoTick",
                      {"Hints_CheckBox", "Capture_Voltage_File_CheckBox"},
                      {"Hints_CheckBox after 3", "Capture_Voltage_File_CheckBox after 3"},
                      0}),
    simtest::CaseName{});

// Keys go to the focus widget: Space on the download button, which keeps the focus its
// click gave it and stays enabled, runs a second download after the first, before the tick
// held meanwhile.
TEST_F(ExchangeInputTest, ASpaceOnTheFocusedButtonDuringItsExchangeComesAfterItBeforeTheHeldTick)
{
    ASSERT_NO_FATAL_FAILURE(switchCaptureOn());
    rig.clearRecords();
    bool queued = false;
    QWidget* focusAtKey = nullptr;
    rig.onPause = [&](int) {
        if (std::exchange(queued, true))
            return;
        focusAtKey = QApplication::focusWidget();
        for (QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                form->windowHandle(), type, Qt::Key_Space, Qt::NoModifier, " ");
        ASSERT_NO_FATAL_FAILURE(fireCaptureTick());
    };

    ASSERT_NO_FATAL_FAILURE(clickButton(form->RdLog_SpeedButton));
    rig.onPause = nullptr;
    settle();

    ASSERT_EQ(focusAtKey, form->RdLog_SpeedButton);
    std::vector<std::string> expected{"L\r\n", "S\r\n", "K\r\n", "L\r\n",
                                      "S\r\n", "K\r\n", "S\r\n", "S\r\n"};
    expected.insert(expected.end(), 30, "V\r\n");
    EXPECT_EQ(simtest::commandsSent(*rig.serial), expected);
}

// --- The pointer -------------------------------------------------------------------------

// Busy at every pause of a write, none left after it.
TEST_F(ExchangeInputTest, ThePointerIsBusyThroughAnExchangeAndRestoredAfter)
{
    std::vector<std::optional<Qt::CursorShape>> atPauses;
    rig.onPause = [&](int) { atPauses.push_back(overrideShape()); };
    ASSERT_EQ(overrideShape(), std::nullopt);

    ASSERT_NO_FATAL_FAILURE(writeToCycler());
    rig.onPause = nullptr;

    ASSERT_FALSE(atPauses.empty());
    for (const auto& shape : atPauses)
        EXPECT_EQ(shape, std::optional<Qt::CursorShape>(Qt::BusyCursor));
    EXPECT_EQ(overrideShape(), std::nullopt);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    ASSERT_NO_FATAL_FAILURE(closeSuccessPopup());
}

// A reading from a cycler whose port cannot be opened: the arrow in each real "Error
// opening" box that waits for the user, busy between them, nothing once it has failed.
TEST_F(ExchangeInputTest, EachErrorBoxShowsTheArrowAndAFailedExchangeRestoresThePointer)
{
    ASSERT_NO_FATAL_FAILURE(rebuild(std::make_shared<QtPrompts>()));
    serial().setDeviceMissing(true);
    std::vector<std::optional<Qt::CursorShape>> atPauses;
    rig.onPause = [&](int) { atPauses.push_back(overrideShape()); };
    struct BoxSeen {
        std::optional<Qt::CursorShape> whileUp, afterAbort;
    };
    std::vector<BoxSeen> boxes;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !box->button(QMessageBox::Abort))
            return;
        if (boxes.size() > 10) { // the clicks do not reach it: end the test, not hang
            box->done(0);
            return;
        }
        BoxSeen seen{overrideShape(), {}};
        QTest::mouseClick(box->button(QMessageBox::Abort), Qt::LeftButton);
        seen.afterAbort = overrideShape(); // the box is hidden; the reading goes on
        boxes.push_back(seen);
    });
    answer.start(10);

    ASSERT_NO_FATAL_FAILURE(clickButton(form->ReadVI_BitButton));
    answer.stop();
    rig.onPause = nullptr;

    ASSERT_GE(boxes.size(), 1u);
    ASSERT_LE(boxes.size(), 10u) << "a click on the box's Abort did not reach it";
    for (const BoxSeen& b : boxes) {
        EXPECT_EQ(b.whileUp, std::optional<Qt::CursorShape>(Qt::ArrowCursor));
        EXPECT_EQ(b.afterAbort, std::optional<Qt::CursorShape>(Qt::BusyCursor));
    }
    for (const auto& shape : atPauses)
        EXPECT_EQ(shape, std::optional<Qt::CursorShape>(Qt::BusyCursor));
    EXPECT_EQ(form->Status_Result_StaticText->text(), "Communication Error");
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
} // namespace apptest
