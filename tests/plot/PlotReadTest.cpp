// The plot's and the added curve's reads on a worker, through the real windows on the
// offscreen platform: the windows go on meanwhile, Cancel, the program's end, and the same
// chart as the read on the UI thread gives.
#include "WindowFixture.h"

#include "CurveRead.h"
#include "ExchangeGate.h"
#include "Graph.h"
#include "ReadProgress.h"
#include "TChartfx.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

using simtest::CaseName;
using simtest::SimWindowTest;

// Voltages rise by a thousandth per record and are written in hundredths, so 50 records from 6
// stay between 6.00 and 6.05. `current` is text, so that " - " can stand for no reading.
std::string records(int n, double from, const char* current = "500")
{
    std::string text;
    for (int i = 0; i < n; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "%06d,%5.2f,%s\r\n", 30 * (i + 1), from + 0.001 * i,
                      current);
        text += line;
    }
    return text;
}

std::vector<TGraph_Form*> graphWindows()
{
    return simtest::shownWindows<TGraph_Form>();
}

// Holds every read at its next chunk until released. Shared with the hook, so that a worker
// the windows wait for at their end never meets a hold that is gone.
class ReadHold {
public:
    // The hook runs on the thread that reads. It counts its arrival before it waits, so arrived()
    // means that a read has got as far as the hold.
    std::function<void()> hook()
    {
        return [state = state_] {
            // The wait gives the mutex up while it sleeps; without that, arrived() and release()
            // would block the UI thread.
            std::unique_lock lock(state->mutex);
            ++state->arrived;
            // Bounded: a read on the UI thread would otherwise hang the test, not fail it.
            state->changed.wait_for(lock, std::chrono::seconds(30),
                                    [&] { return !state->holding; });
        };
    }
    // Called from the UI thread while the worker changes the count, hence the lock.
    bool arrived() const
    {
        const std::lock_guard lock(state_->mutex);
        return state_->arrived > 0;
    }
    // Final for this hold: `holding` never becomes true again, so later chunks and later reads
    // pass straight through.
    void release()
    {
        {
            // Changed under the mutex so that a reader about to sleep cannot miss it. The lock is
            // let go before the notification, so the woken thread need not wait for it.
            const std::lock_guard lock(state_->mutex);
            state_->holding = false;
        }
        state_->changed.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool holding = true;
        int arrived = 0;
    };
    // Each hook holds a share of its own, so the mutex and the condition outlive this object if a
    // worker still uses them.
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

class PlotReadTest : public SimWindowTest {
protected:
    // Releases the hold before the base class takes the windows down, so a test that failed
    // halfway does not leave that waiting for a held worker.
    void TearDown() override
    {
        hold.release();
        SimWindowTest::TearDown();
    }
    QString write(const QString& name, const std::string& content)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        // EXPECT and not ASSERT, because ASSERT can only be used in a function returning void.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content.data(), static_cast<qint64>(content.size()));
        return path;
    }
    // "Plot Voltage File" choosing `file`; the read is left running.
    void startPlot(const QString& file)
    {
        // The answer is queued before the click, so it is there when the file prompt asks.
        rig.prompts->fileAnswers.push_back(file.toStdString());
        ASSERT_NO_FATAL_FAILURE(clickButton(form->Plot_Volt_BitBtn));
    }
    void startAdd(TGraph_Form* graph, const QString& file)
    {
        rig.prompts->fileAnswers.push_back(file.toStdString());
        ASSERT_TRUE(graph->Add_Voltage_Curve_BitBtn->isEnabled());
        QTest::mouseClick(graph->Add_Voltage_Curve_BitBtn, Qt::LeftButton);
    }
    // Plots to the end, without a hold unless one was set before. Gives null when no graph window
    // came of it, so callers check before use.
    TGraph_Form* plot(const QString& file)
    {
        startPlot(file);
        waitForCurveReads();
        return windows().Graph;
    }
    // Has to come before the click that starts the read, or the read could be past its chunks
    // already.
    void holdReads() { form->beforeReadChunk = hold.hook(); }
    // The plot of `file`, or its curve added to `graph` when there is one, held in its read.
    void startHeld(TGraph_Form* graph, const QString& file)
    {
        holdReads();
        if (graph)
            ASSERT_NO_FATAL_FAILURE(startAdd(graph, file));
        else
            ASSERT_NO_FATAL_FAILURE(startPlot(file));
        // Returning only once the worker is in the hold lets the tests look at a read that is
        // surely under way.
        ASSERT_NO_FATAL_FAILURE(waitUntilHeld());
    }
    void waitUntilHeld()
    {
        // Waiting this way keeps the event loop of the UI thread running, which the windows need
        // to go on.
        ASSERT_TRUE(QTest::qWaitFor([this] { return hold.arrived(); }, 30000));
    }

    QTemporaryDir dir;
    ReadHold hold;
};

TEST_F(PlotReadTest, AReadInProgressLeavesTheWindowsGoingAndShowsItsProgress)
{
    const QString file = write(QStringLiteral("Bat1_Dsch_05-03-2026_143005.txt"), records(50, 6));
    // A timer of the UI thread, running from before the click.
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    holdReads();
    ASSERT_NO_FATAL_FAILURE(startPlot(file));
    ASSERT_NO_FATAL_FAILURE(waitUntilHeld());
    // It goes on ticking while the worker is held in the read.
    const int atHold = ticks;
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= atHold + 3; }, 10000));
    ASSERT_EQ(form->curveReads().size(), 1u);
    EXPECT_TRUE(graphWindows().empty());
    // After half a second, the main window tells of the read and offers Cancel.
    ReadProgress* progress = form->plotReadProgress();
    ASSERT_NE(progress, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return progress->isVisible(); }, 10000));
    EXPECT_TRUE(progress->accessibleName().startsWith(
        QStringLiteral("Reading Bat1_Dsch_05-03-2026_143005.txt")))
        << progress->accessibleName().toStdString();
    EXPECT_TRUE(progress->text->text().contains(QStringLiteral("143005.txt")));
    EXPECT_EQ(progress->text->toolTip(), QDir::toNativeSeparators(file)); // as the user reads it
    EXPECT_TRUE(progress->cancelButton->isVisible());
    EXPECT_FALSE(form->Plot_Volt_BitBtn->isEnabled());
    // The main window stays usable: another tab, then back.
    ASSERT_NO_FATAL_FAILURE(showTabOf(form->BitBtn4));
    EXPECT_TRUE(form->BitBtn4->isVisible());

    hold.release();
    ASSERT_NO_FATAL_FAILURE(waitForCurveReads());
    ASSERT_EQ(graphWindows().size(), 1u);
    EXPECT_EQ(windows().Graph->Graph1->view()->graph(0)->dataCount(), 50);
    EXPECT_FALSE(progress->isVisible());
    EXPECT_TRUE(form->Plot_Volt_BitBtn->isEnabled());
}

// Cancel, of a plot (no window) and of an added curve (no curve), and the copy it made.
struct CancelCase {
    const char* name;
    bool add;
};
const CancelCase kCancels[] = {{"plot", false}, {"added_curve", true}};

// PlotReadTest is a fixture without parameters, so WithParamInterface is added beside it to supply
// GetParam(). The other parameterized fixtures here do the same.
class CancelTest : public PlotReadTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelTest, LeavesNothingOfTheReadAndNoCopy)
{
    const QString first = write(QStringLiteral("first.txt"), records(20, 6));
    const QString file = write(QStringLiteral("second.txt"), records(40, 7));
    const QString copy = file + QStringLiteral(".$tmp");
    // For an added curve the first file is plotted in full and unheld, since the hold is only set
    // by startHeld().
    TGraph_Form* graph = GetParam().add ? plot(first) : nullptr;
    if (GetParam().add) {
        ASSERT_NE(graph, nullptr);
    }
    ASSERT_NO_FATAL_FAILURE(startHeld(graph, file));
    EXPECT_TRUE(QFileInfo::exists(copy)) << "copied before its passes";
    // An added curve shows its progress in the graph window, a plot in the main window, as there
    // is no graph window yet.
    ReadProgress* progress = graph ? graph->readProgress() : form->plotReadProgress();
    ASSERT_NE(progress, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress->isVisible(); }, 10000));
    if (graph) {
        EXPECT_FALSE(graph->Add_Voltage_Curve_BitBtn->isEnabled());
        EXPECT_TRUE(progress->text->text().contains(QStringLiteral("second.txt")));
    }
    // Cancel is clicked while the worker is still held. With the release first, the read could
    // finish before the click and be plotted.
    QTest::mouseClick(progress->cancelButton, Qt::LeftButton);
    hold.release();
    ASSERT_NO_FATAL_FAILURE(waitForCurveReads());
    EXPECT_FALSE(progress->isVisible());
    EXPECT_FALSE(QFileInfo::exists(copy));
    // The copy must be gone from the list of working copies as well as from the disk.
    EXPECT_FALSE(form->workingCopies().paths().contains(QFileInfo(copy).absoluteFilePath()));
    EXPECT_TRUE(QFileInfo::exists(file));
    // A cancelled read is not told as a failure.
    EXPECT_TRUE(rig.prompts->messages.empty());
    if (graph) {
        EXPECT_EQ(graphWindows(), std::vector<TGraph_Form*>{graph});
        EXPECT_EQ(graph->Graph1->ThisSerie(), 0);
        EXPECT_EQ(graph->Graph1->view()->graphCount(), 1);
        EXPECT_EQ(graph->curveFiles().size(), 1u);
        EXPECT_TRUE(graph->Add_Voltage_Curve_BitBtn->isEnabled());
        // Only the cancelled file's copy goes; the curve still shown keeps its own.
        EXPECT_TRUE(QFileInfo::exists(first + QStringLiteral(".$tmp")));
    } else {
        EXPECT_TRUE(graphWindows().empty());
        EXPECT_EQ(windows().Graph, nullptr);
        EXPECT_TRUE(form->Plot_Volt_BitBtn->isEnabled());
    }
}

INSTANTIATE_TEST_SUITE_P(Read, CancelTest, ::testing::ValuesIn(kCancels), CaseName());

// A read whose worker throws (out of memory on a huge file) ends as a failed read: its
// message, no window or no new curve, no copy, and the button takes another file.
class ThrowingReadTest : public PlotReadTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(ThrowingReadTest, EndsAsAFailedReadWithItsMessage)
{
    const QString first = write(QStringLiteral("first.txt"), records(20, 6));
    const QString file = write(QStringLiteral("second.txt"), records(40, 7));
    TGraph_Form* graph = GetParam().add ? plot(first) : nullptr;
    if (GetParam().add) {
        ASSERT_NE(graph, nullptr);
    }
    form->beforeReadChunk = [] { throw std::bad_alloc(); };
    if (graph)
        ASSERT_NO_FATAL_FAILURE(startAdd(graph, file));
    else
        ASSERT_NO_FATAL_FAILURE(startPlot(file));
    ASSERT_NO_FATAL_FAILURE(waitForCurveReads());
    EXPECT_EQ(rig.prompts->messages,
              std::vector<std::string>{"Out of memory reading " +
                                       QDir::toNativeSeparators(file).toStdString()});
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".$tmp")));
    if (graph) {
        EXPECT_EQ(graph->Graph1->ThisSerie(), 0);
        EXPECT_EQ(graph->curveFiles().size(), 1u);
        EXPECT_TRUE(graph->Add_Voltage_Curve_BitBtn->isEnabled());
    } else {
        EXPECT_TRUE(graphWindows().empty());
        EXPECT_TRUE(form->Plot_Volt_BitBtn->isEnabled());
    }
    form->beforeReadChunk = nullptr;
    if (graph) {
        ASSERT_NO_FATAL_FAILURE(startAdd(graph, file));
        ASSERT_NO_FATAL_FAILURE(waitForCurveReads());
        EXPECT_EQ(graph->Graph1->ThisSerie(), 1);
    } else {
        EXPECT_NE(plot(file), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Read, ThrowingReadTest, ::testing::ValuesIn(kCancels), CaseName());

// The program ended during a read, by its close or by a signal, of a plot or an added curve.
struct EndCase {
    const char* name;
    bool add;
    bool signal;
};
const EndCase kEnds[] = {
    {"close_during_plot", false, false},
    {"close_during_added_curve", true, false},
    {"signal_during_plot", false, true},
    {"signal_during_added_curve", true, true},
};

class EndDuringReadTest : public PlotReadTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndDuringReadTest, EndsWithoutACopyLeft)
{
    const QString first = write(QStringLiteral("first.txt"), records(20, 6));
    const QString file = write(QStringLiteral("second.txt"), records(40, 7));
    TGraph_Form* graph = GetParam().add ? plot(first) : nullptr;
    ASSERT_NO_FATAL_FAILURE(startHeld(graph, file));
    // Counts the calls of the callback given to endFromOutside(), which stands in for quitting the
    // program.
    int quits = 0;
    if (GetParam().signal)
        form->endFromOutside([&] { ++quits; });
    else
        form->close();
    // The end waits for the worker, which is held.
    QCoreApplication::processEvents();
    // The copy of the held read is still there, so the end has not run past the worker.
    EXPECT_TRUE(QFileInfo::exists(file + QStringLiteral(".$tmp")));
    hold.release();
    // On the signal path the callback tells that the end is complete; on the other, the main
    // window vanishing does.
    if (GetParam().signal)
        EXPECT_TRUE(QTest::qWaitFor([&] { return quits == 1; }, 30000));
    else
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form->isVisible(); }, 30000));
    EXPECT_TRUE(form->curveReads().empty());
    EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".$tmp")));
    // The copy of the curve plotted earlier goes too. In the plot cases it was never made, so this
    // holds there from the start.
    EXPECT_FALSE(QFileInfo::exists(first + QStringLiteral(".$tmp")));
    EXPECT_TRUE(graphWindows().empty());
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo::exists(first));
}

INSTANTIATE_TEST_SUITE_P(Read, EndDuringReadTest, ::testing::ValuesIn(kEnds), CaseName());

TEST_F(PlotReadTest, TheGraphWindowsCloseWaitsForItsRead)
{
    TGraph_Form* graph = plot(write(QStringLiteral("first.txt"), records(20, 6)));
    ASSERT_NE(graph, nullptr);
    // The window deletes itself after closing, so a guarded pointer is needed to see that without
    // touching freed memory.
    const QPointer<TGraph_Form> alive(graph);
    holdReads();
    ASSERT_NO_FATAL_FAILURE(startAdd(graph, write(QStringLiteral("second.txt"), records(40, 7))));
    ASSERT_NO_FATAL_FAILURE(waitUntilHeld());
    graph->close();
    QCoreApplication::processEvents();
    // The close has been asked for and events have run, yet the window stays while its worker is
    // held.
    EXPECT_TRUE(graph->isVisible()) << "closed during its read";
    hold.release();
    ASSERT_NO_FATAL_FAILURE(waitForCurveReads());
    // No second close() is made: the one asked for during the read takes effect once the read has
    // ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 10000));
    EXPECT_EQ(windows().Graph, nullptr);
}

// A read that ends inside an exchange is plotted once the exchange has ended.
TEST_F(PlotReadTest, AReadEndingInAnExchangeIsPlottedAfterIt)
{
    const QString file = write(QStringLiteral("a.txt"), records(30, 6));
    holdReads();
    ASSERT_NO_FATAL_FAILURE(startPlot(file));
    ASSERT_NO_FATAL_FAILURE(waitUntilHeld());
    // Taken while the read is held, when it is certain to exist.
    CurveRead* read = form->plotRead();
    ASSERT_NE(read, nullptr);
    {
        // The exchange lasts as long as this block. The release is inside it, so the read has to
        // end during the exchange.
        const ExchangeGate::Scope exchange(form->gate());
        hold.release();
        // Its end reaches the gate, which holds it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return read->handedOn(); }, 30000));
        // Several rounds of events give a plot made too early the chance to show itself.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(graphWindows().empty()) << "plotted inside the exchange";
        // The read stays listed until its result is used, not merely until its worker is done.
        EXPECT_EQ(form->curveReads().size(), 1u);
    }
    // No events are processed in between, so the plot is made as the exchange scope closes, within
    // that call.
    ASSERT_EQ(graphWindows().size(), 1u);
    EXPECT_EQ(windows().Graph->Graph1->view()->graph(0)->dataCount(), 30);
}

// The files the plot tests write: the button's read gives the chart, the estimate and the
// statistics of the read on the UI thread, for a plot and for a curve added to it.
struct SameCase {
    const char* name;
    std::string plotted;
    std::string added;
};

// Four plain records, then one without readings, a time of seven digits, a line of 300 characters
// without fields, a record with a long tail, and a zero voltage whose line has no end. Both reads
// must treat each of them alike.
std::string mixed()
{
    std::string text = records(4, 6.1);
    text += "000150, - , - \r\n1000000, 7.00,500\r\n" + std::string(300, 'x') + "\r\n";
    text += "000180, 6.50,500 " + std::string(1000, '#') + "\r\n000210, 0.00,500";
    return text;
}

// The added curve is longer than the plotted one in the first case and shorter in the last, so the
// common time axis is compared both ways.
const SameCase kSame[] = {
    {"ramp_with_estimate", records(240, 6), records(300, 7.5)},
    {"no_estimate", records(6, 7.2, "-150"), records(3, 5.1, " - ")},
    {"unconvertible_long_and_zero_records", mixed(), records(2, 8.6)},
    {"added_shorter", records(150, 6.5), mixed()},
};

class SameAsUiThreadReadTest : public PlotReadTest,
                               public ::testing::WithParamInterface<SameCase> {};

// Counts that later loops index by are asserted, so a difference ends the comparison before an
// index runs past the shorter side; the rest are expectations, so one run shows several
// differences.
void expectSameChart(TGraph_Form* a, TGraph_Form* b)
{
    ASSERT_EQ(a->Graph1->NSeries(), b->Graph1->NSeries());
    ASSERT_EQ(a->Graph1->NValues(), b->Graph1->NValues());
    EXPECT_EQ(a->Graph1->ThisSerie(), b->Graph1->ThisSerie());
    // isVisibleTo() tells whether the label would show if its window did. isVisible() would be
    // false for the window of the UI thread read, which is never shown.
    EXPECT_EQ(a->Battery_Capacity_StaticText->isVisibleTo(a),
              b->Battery_Capacity_StaticText->isVisibleTo(b));
    EXPECT_EQ(a->Battery_Capacity_StaticText->text(), b->Battery_Capacity_StaticText->text());
    EXPECT_EQ(a->Graph1->model().title(2), b->Graph1->model().title(2));
    EXPECT_EQ(a->Graph1->view()->yAxis->range(), b->Graph1->view()->yAxis->range());
    EXPECT_EQ(a->Graph1->view()->xAxis->range(), b->Graph1->view()->xAxis->range());
    ASSERT_EQ(a->Graph1->view()->graphCount(), b->Graph1->view()->graphCount());
    for (int s = 0; s < a->Graph1->view()->graphCount(); ++s) {
        EXPECT_EQ(a->Graph1->model().seriesLegend(s), b->Graph1->model().seriesLegend(s));
        const auto da = a->Graph1->view()->graph(s)->data();
        const auto db = b->Graph1->view()->graph(s)->data();
        ASSERT_EQ(da->size(), db->size()) << s;
        for (int i = 0; i < da->size(); ++i) {
            // Compared exactly, without a tolerance: the same text read in two ways has to give
            // the same numbers.
            ASSERT_EQ(da->at(i)->key, db->at(i)->key) << s << " " << i;
            ASSERT_EQ(da->at(i)->value, db->at(i)->value) << s << " " << i;
        }
    }
    const auto sa = a->curveStatistics();
    const auto sb = b->curveStatistics();
    ASSERT_EQ(sa.size(), sb.size());
    for (std::size_t c = 0; c < sa.size(); ++c) {
        EXPECT_EQ(sa[c].name, sb[c].name);
        // One curve at a time and as the finished table, so the comparison covers what the user
        // would read, rounding included.
        EXPECT_EQ(plot::statisticsTable({sa[c]}), plot::statisticsTable({sb[c]}));
        EXPECT_EQ(sa[c].statistics.records, sb[c].statistics.records);
    }
}

TEST_P(SameAsUiThreadReadTest, ChartEstimateAndStatistics)
{
    const QString plotted =
        write(QStringLiteral("Bat1_Dsch_05-03-2026_143005.txt"), GetParam().plotted);
    const QString added =
        write(QStringLiteral("Bat1_Chrg_05-03-2026_150000.txt"), GetParam().added);
    TGraph_Form* button = plot(plotted);
    ASSERT_NE(button, nullptr);

    // Declared before the window that points to it, and separate from the main window's own
    // working copies.
    WorkingCopies copies;
    PlotServices s;
    s.message = [](const QString&) {};
    s.copies = &copies;
    TGraph_Form uiThread(std::move(s));
    // Reads on this thread and returns with the chart finished, so no waiting is needed as it is
    // for the button.
    ASSERT_TRUE(uiThread.plotFile(plotted));
    // Compared once before the second curve, so a difference in the plot is not taken for one of
    // the adding.
    ASSERT_NO_FATAL_FAILURE(expectSameChart(button, &uiThread));

    ASSERT_NO_FATAL_FAILURE(startAdd(button, added));
    ASSERT_NO_FATAL_FAILURE(waitForCurveReads());
    ASSERT_TRUE(uiThread.addCurveFile(added));
    ASSERT_NO_FATAL_FAILURE(expectSameChart(button, &uiThread));
    // Two charts that both lacked the added curve would still be equal, so the count is checked on
    // its own.
    EXPECT_EQ(button->Graph1->view()->graphCount(), 2);
    copies.deleteAll();
}

INSTANTIATE_TEST_SUITE_P(Files, SameAsUiThreadReadTest, ::testing::ValuesIn(kSame), CaseName());

} // namespace
