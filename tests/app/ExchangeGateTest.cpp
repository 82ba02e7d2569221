// While the UI thread waits for the cycler the event loop runs: the windows stay painted,
// user input waits, and the gate hands timer ticks and close requests on after the exchange.
#include "WindowFixture.h"

#include "Confirm_Write_Form.h"
#include "ExchangeGate.h"
#include "Success_Popup_Form.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace apptest {
namespace {

using simtest::SimWindowTest;

// A window that records the close requests that reach it and closes.
class Recorder : public QWidget {
public:
    explicit Recorder(std::vector<std::string>& log) : log_(log) {}

protected:
    void closeEvent(QCloseEvent* event) override
    {
        log_.push_back("close");
        QWidget::closeEvent(event);
    }

private:
    std::vector<std::string>& log_;
};

TEST(Gate, HoldsTicksAndClosesUntilTheExchangeEndsThenHandsThemOnInOrder)
{
    ExchangeGate gate;
    std::vector<std::string> log;
    Recorder window(log);
    const int timerA = 0, timerB = 0;

    gate.tick(&timerA, [&] { log.push_back("A now"); });
    EXPECT_EQ(log, (std::vector<std::string>{"A now"}));
    EXPECT_FALSE(gate.holdClose(&window)) << "nothing runs: nothing to hold";
    log.clear();
    {
        ExchangeGate::Scope exchange(gate);
        {
            ExchangeGate::Scope inner(gate); // a handler called by another counts as one
        }
        EXPECT_TRUE(gate.busy());
        EXPECT_TRUE(gate.holdClose(&window));
        gate.tick(&timerA, [&] { log.push_back("A"); });
        gate.tick(&timerB, [&] { log.push_back("B"); });
        gate.tick(&timerA, [&] { log.push_back("A again"); }); // coalesced with the first
        EXPECT_TRUE(gate.holdClose(&window));                  // one close, asked once
        EXPECT_TRUE(log.empty()) << "a handler ran inside the exchange";
    }
    EXPECT_FALSE(gate.busy());
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B", "close"}));
}

TEST(Gate, ARestartDropsTheHeldTickOfThatTimerOnly)
{
    ExchangeGate gate;
    const int restarted = 0, other = 0;
    std::vector<std::string> log;
    {
        ExchangeGate::Scope exchange(gate);
        gate.tick(&restarted, [&] { log.push_back("old count"); });
        gate.tick(&other, [&] { log.push_back("other"); });
        gate.dropHeldTick(&restarted);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"other"}));
}

// A QTimer stopped during the exchange takes its held tick no more; a single-shot one,
// inactive once it has fired, still gets it.
TEST(Gate, AHeldTickOfATimerStoppedMeanwhileIsDropped)
{
    ExchangeGate gate;
    QTimer stopped, running, singleShot;
    singleShot.setSingleShot(true);
    stopped.start(60000);
    running.start(60000);
    std::vector<std::string> log;
    {
        ExchangeGate::Scope exchange(gate);
        gate.tick(&stopped, [&] { log.push_back("stopped"); });
        gate.tick(&running, [&] { log.push_back("running"); });
        gate.tick(&singleShot, [&] { log.push_back("single shot"); });
        stopped.stop();
    }
    EXPECT_EQ(log, (std::vector<std::string>{"running", "single shot"}));
}

TEST(Gate, AHeldTickThatRunsAnExchangeHoldsWhatComesMeanwhile)
{
    ExchangeGate gate;
    const int timer = 0;
    std::vector<std::string> log;
    int depth = 0, deepest = 0;
    std::function<void()> tickHandler = [&] {
        ExchangeGate::Scope exchange(gate);
        deepest = std::max(deepest, ++depth);
        log.push_back("tick");
        if (log.size() < 3) // the next tick comes in the middle of this one's exchange
            gate.tick(&timer, tickHandler);
        --depth;
    };
    {
        ExchangeGate::Scope exchange(gate);
        gate.tick(&timer, tickHandler);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"tick", "tick", "tick"}));
    EXPECT_EQ(deepest, 1) << "a tick ran inside another's exchange";
}

// Spins the event loop as a pause does until `spy` has seen a signal.
void runUntil(QSignalSpy& spy)
{
    for (int i = 0; i < 1000 && spy.isEmpty(); ++i)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
    ASSERT_FALSE(spy.isEmpty());
}

// Records the status line's text at each close request that reaches the main window.
class CloseWatch : public QObject {
public:
    explicit CloseWatch(TMain_Form* form) : form_(form) { form->installEventFilter(this); }
    std::vector<std::string> statusAtClose;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Close)
            statusAtClose.push_back(form_->Status_Result_StaticText->text().toStdString());
        return false;
    }

private:
    TMain_Form* form_;
};

class GateWindowTest : public SimWindowTest {
protected:
    void SetUp() override
    {
        SimWindowTest::SetUp();
        ticks = std::make_unique<QSignalSpy>(form->Volt_Status_Erase_Timer, &QTimer::timeout);
        closes = std::make_unique<CloseWatch>(form);
    }
    // In the first pause of the next exchange: the status line's timer ticks (on every turn
    // of the event loop from then on), and the main window is asked to close.
    void tickAndCloseInTheFirstPause()
    {
        rig.onPause = [this](int) {
            if (!seenDuring.empty()) {
                seenDuring.push_back(seen());
                return;
            }
            form->Volt_Status_Erase_Timer->start(0);
            runUntil(*ticks);
            form->windowHandle()->close();
            seenDuring.push_back(seen());
        };
    }
    std::string seen() const
    {
        return form->Status_Result_StaticText->text().toStdString() +
               (form->isVisible() ? ", shown" : ", closed");
    }

    std::unique_ptr<QSignalSpy> ticks;
    std::unique_ptr<CloseWatch> closes;
    std::vector<std::string> seenDuring;
};

// A status-line tick and a close of the enabled main window in the middle of a log download:
// both wait for its end, then the tick runs once and the program ends through the window.
TEST_F(GateWindowTest, TickAndCloseDuringALogDownloadRunAfterItInThatOrder)
{
    tickAndCloseInTheFirstPause();

    clickButton(form->RdLog_SpeedButton);

    ASSERT_EQ(seenDuring.size(), 3u);
    for (const std::string& s : seenDuring)
        EXPECT_EQ(s, "Idle, shown");
    EXPECT_EQ(memoLines().back(), std::string(87, '-')) << "the download did not end";
    // The held tick ran (its handler stops the timer), then the close was asked again.
    EXPECT_FALSE(form->Volt_Status_Erase_Timer->isActive());
    EXPECT_EQ(closes->statusAtClose, (std::vector<std::string>{"Idle", " Idle "}));
    EXPECT_FALSE(form->isVisible()) << "the close asked again was not accepted";
}

// During a write the main window is disabled: the close held is ignored when handed on.
TEST_F(GateWindowTest, ACloseDuringAWriteIsIgnoredTheWindowBeingDisabled)
{
    tickAndCloseInTheFirstPause();

    ASSERT_NO_FATAL_FAILURE(writeToCycler());

    ASSERT_EQ(seenDuring.size(), 4u);
    for (const std::string& s : seenDuring)
        EXPECT_EQ(s, "Idle, shown");
    EXPECT_EQ(closes->statusAtClose, (std::vector<std::string>{"Idle", " Idle "}));
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(form->isEnabled());
    ASSERT_NO_FATAL_FAILURE(closeSuccessPopup());
    EXPECT_TRUE(form->isEnabled());
    EXPECT_TRUE(form->isVisible());
}

// With the real pause: the event loop runs through a write (a UI-thread timer keeps
// ticking), a click queued by the window system meanwhile is delivered only after the
// exchange, and the cycler sees the same bytes and pauses as with the virtual pause.
class RealPauseTest : public SimWindowTest {
protected:
    void startWindowsWithTheRealPause()
    {
        app.reset();
        Platform p = rig.platform(dir.path());
        p.pause = [virtualPause = p.pause](int ms) {
            virtualPause(ms); // the in-process cycler's clock
            eventLoopPause(ms);
        };
        ASSERT_NO_FATAL_FAILURE(buildWindows(p));
    }
    struct Seen {
        std::vector<std::string> commands;
        std::vector<int> pauses;
    };
    Seen writeAndSee()
    {
        rig.clearRecords();
        writeToCycler();
        return {simtest::commandsSent(serial()), rig.pauses};
    }
};

TEST_F(RealPauseTest, TheLoopRunsInputWaitsAndTheCyclerSeesTheSame)
{
    const Seen virtualTime = writeAndSee();
    ASSERT_NO_FATAL_FAILURE(closeSuccessPopup());
    ASSERT_EQ(virtualTime.pauses, (std::vector<int>{1000, 1000, 1000, 1000}));

    ASSERT_NO_FATAL_FAILURE(startWindowsWithTheRealPause());
    QTimer beat;
    int beats = 0;
    QObject::connect(&beat, &QTimer::timeout, [&beats] { ++beats; });
    beat.start(50);

    QPushButton other("Other window");
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    int clicks = 0;
    QObject::connect(&other, &QPushButton::clicked, [&clicks] { ++clicks; });
    int clicksDuring = -1;
    rig.onPause = [&](int) {
        if (clicksDuring < 0) {
            // As the window system queues a user's click.
            const QPointF centre = QPointF(other.rect().center());
            const QPointF global = QPointF(other.mapToGlobal(other.rect().center()));
            QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                other.windowHandle(), centre, global, Qt::LeftButton, Qt::LeftButton,
                QEvent::MouseButtonPress);
            QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                other.windowHandle(), centre, global, Qt::NoButton, Qt::LeftButton,
                QEvent::MouseButtonRelease);
        }
        clicksDuring = clicks;
    };

    // The popup is shown at the very end of the write's handler.
    int clicksAtEnd = -1;
    struct ShowWatch : QObject {
        std::function<void()> onShow;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Show)
                onShow();
            return false;
        }
    } showWatch;
    showWatch.onShow = [&] { clicksAtEnd = clicks; };
    windows().Success_Popup->installEventFilter(&showWatch);

    const Seen realTime = writeAndSee();
    const int beatsDuring = beats;

    EXPECT_EQ(clicksDuring, 0) << "a click was delivered inside the exchange";
    EXPECT_EQ(clicksAtEnd, 0) << "a click was delivered inside the exchange";
    EXPECT_GE(beatsDuring, 40) << "the event loop did not run through the 4 s of the write";
    EXPECT_EQ(realTime.commands, virtualTime.commands);
    EXPECT_EQ(realTime.pauses, virtualTime.pauses);
    EXPECT_TRUE(windows().Success_Popup->isVisible());

    for (int i = 0; i < 100 && clicks == 0; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(clicks, 1) << "the queued click was lost";
}

} // namespace
} // namespace apptest
