// The Pack History window's reads: "Plot All Discharges" (one graph window of the pack's
// discharges on the charge axis, read on workers) and the Diagnosis column's weak-cell flags
// (read on a worker while the table is shown), through the real windows on a real store with
// the simulated cycler's files.
#include "WindowFixture.h"

#include "ChartMenu.h"
#include "CurveDiagnostics.h"
#include "CurveRead.h"
#include "CurveStatisticsFile.h"
#include "Graph.h"
#include "PackFigures.h"
#include "PackHistoryWindow.h"
#include "PackStore.h"
#include "Pixels.h"
#include "ReadProgress.h"
#include "TChartfx.h"
#include "VoltageFileWriter.h"
#include "WorkingCopies.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QThreadPool>

#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using records::PackTest;

// Holds every read at the hook until it is let through, one call or all at once. Bounded: a
// read on the UI thread would otherwise hang the test, not fail it.
class Gate {
public:
    // The closure takes its own share of the state, so a worker still inside the hook has a live
    // mutex and condition variable even when the Gate itself is gone.
    std::function<void()> hook()
    {
        return [s = state_] {
            std::unique_lock lock(s->mutex);
            // Counted under the mutex, which is given up only inside the wait below. A test that
            // sees waiting() above zero can therefore call step() or open() without the wake-up
            // being lost.
            ++s->waiting;
            s->changed.notify_all();
            // The predicate is checked again at every wake-up, so a spurious one, or a permit
            // another call took first, sends this one back to waiting. After 30 seconds the call
            // goes on as if it had been let through.
            s->changed.wait_for(lock, std::chrono::seconds(30),
                                [&] { return s->open || s->permits > 0; });
            // A permit is used up only while the gate is closed. With two calls waiting and one
            // step(), the first to get the mutex takes permits from 1 to 0 and the second waits
            // on. A call that timed out finds 0 and takes nothing, so the count cannot go
            // negative.
            if (!s->open && s->permits > 0)
                --s->permits;
            --s->waiting;
        };
    }
    int waiting() const
    {
        // The figure may be out of date once the lock is released, so the tests poll it from their
        // wait loops.
        const std::lock_guard lock(state_->mutex);
        return state_->waiting;
    }
    // One waiting call goes on.
    void step()
    {
        {
            // Permits add up: a step() made before a call arrives is kept and lets that later call
            // through without a wait.
            const std::lock_guard lock(state_->mutex);
            ++state_->permits;
        }
        // Waking one waiter would not be enough in general, as calls share the one condition
        // variable; those that find no permit left go back to waiting.
        state_->changed.notify_all();
    }
    // Opens for good, since nothing sets the flag back. Calls waiting now go on, and later ones
    // pass without using permits, so a hook left in place after this no longer holds a read.
    void open()
    {
        {
            const std::lock_guard lock(state_->mutex);
            state_->open = true;
        }
        state_->changed.notify_all();
    }

private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        int permits = 0;
        int waiting = 0;
    };
    // Shared with each closure hook() has given out; a plain member would tie the workers to the
    // Gate's lifetime.
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

std::vector<TGraph_Form*> graphWindows()
{
    return simtest::shownWindows<TGraph_Form>();
}

std::vector<PackHistoryWindow*> historyWindows()
{
    return simtest::shownWindows<PackHistoryWindow>();
}

// How dark a colour reads on white: its luma.
double luma(const QColor& c)
{
    // The weights add up to 1, so the result runs from 0 for black to 255 for white. Pure blue
    // gives 0.114 * 255, about 29, and so counts as dark.
    return 0.299 * c.red() + 0.587 * c.green() + 0.114 * c.blue();
}

// Gives each test a registered pack in the window's own store, helpers that fill it with simulated
// jobs, and helpers that work the history and graph windows. Tests that must catch a read halfway
// set the gate's hook as the form's beforeReadChunk.
class PackHistoryPlotTest : public simtest::SimWindowTest {
protected:
    void SetUp() override
    {
        // The base comes first, because the form used on the next line is its work.
        SimWindowTest::SetUp();
        store = form->packStore();
        ASSERT_NE(store, nullptr) << form->packStoreFailure().toStdString();
        records::Pack p;
        p.serial = QStringLiteral("RAD-0042");
        p.cells = 6;
        p.ratedMah = 1000;
        auto registered = store->registerPack(p);
        ASSERT_TRUE(registered) << registered.error().toStdString();
        // The registered pack is kept, not the one filled in above: its id is what the tests pass
        // on when they report changed tests.
        pack = registered.value();
    }
    void TearDown() override
    {
        // The gate opens before the wait, or a worker still held at the hook would keep the
        // teardown waiting until its 30 seconds ran out. The windows and the store go last, when
        // no worker of the global pool still runs.
        gate.open();
        QThreadPool::globalInstance()->waitForDone();
        SimWindowTest::TearDown();
    }
    simtest::ScriptedPrompts& prompts() { return *rig.prompts; }

    // The simulated cycler's job (a discharge, then its charge) started `month` months after
    // January 2026, stored as a capture stores its files: discharge first.
    std::vector<PackTest> storeJob(int month, double weakCell = 0, bool discharge = true)
    {
        sim::DeviceOptions options;
        options.weakCellFraction = weakCell;
        // Each a little less than the last; and no two jobs of a run alike, since a file read
        // once is known by its SHA-256 for the rest of the run.
        static int jobs = 0;
        // The job counter takes off at most 0.0049, less than the 0.01 of one month, so a later
        // month has the smaller capacity even when the counter wraps. The first job of a run in
        // month 0 gets 0.95; the third, in month 2, gets 0.95 - 0.02 - 0.0002 = 0.9298.
        options.capacityFactor[0] = 0.95 - 0.01 * month - 0.0001 * (jobs++ % 50);
        // The month sets both the start and the folder's name, so a test gives each of its jobs
        // another month. Month 2 starts on 5 March 2026 at 09:00.
        const QDateTime start(QDate(2026, 1, 5).addMonths(month), QTime(9, 0));
        const sim::VoltageFilesResult written = sim::writeVoltageFiles(
            options, dir.filePath(QStringLiteral("job%1").arg(month)).toStdString(),
            static_cast<std::time_t>(start.toSecsSinceEpoch()));
        // EXPECT is used in this helper because an ASSERT needs a function that returns void.
        // After a failure the result is just shorter, which is why callers check its size.
        EXPECT_EQ(written.error, "");
        std::vector<PackTest> stored;
        for (const sim::WrittenFile& f : written.files) {
            auto measured = packs::measureFile(QString::fromStdString(f.path));
            EXPECT_TRUE(measured) << measured.error().toStdString();
            // With `discharge` false the discharge's file is still written to the folder but is
            // not added to the store, so the history has the charge alone.
            if (!measured || (!discharge && measured.value().stage == QLatin1String("Dsch")))
                continue;
            PackTest t = measured.value();
            packs::judge(t, pack, pack.ratedMah, packs::kDefaultPassMark);
            auto added = store->addTest(t);
            EXPECT_TRUE(added) << added.error().toStdString();
            if (added)
                stored.push_back(added.value());
        }
        return stored;
    }
    // The discharges of `jobs` months, oldest first.
    std::vector<PackTest> storeDischarges(int jobs)
    {
        std::vector<PackTest> discharges;
        // The charges are stored as well and only left out of the result: three jobs give three
        // discharges here but six rows in the history.
        for (int month = 0; month < jobs; ++month)
            for (const PackTest& t : storeJob(month))
                if (t.stage == QLatin1String("Dsch"))
                    discharges.push_back(t);
        return discharges;
    }
    PackHistoryWindow* show()
    {
        form->showPackHistory(pack.serial);
        const auto windows = historyWindows();
        // Anything but exactly one history window gives null, so a second window opened by mistake
        // fails the caller's check too.
        if (windows.size() != 1)
            return nullptr;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(windows[0]));
        return windows[0];
    }
    void waitForDiagnoses(PackHistoryWindow* w)
    {
        // A failed ASSERT leaves this helper only, so a caller that must stop wraps the call in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(QTest::qWaitFor([w] { return !w->diagnosing(); }, 30000));
    }
    // As the user plots them: the button, then every read to its end.
    TGraph_Form* plotAll(PackHistoryWindow* w)
    {
        // The wait that follows relies on the button being greyed from the click until the reads
        // have ended.
        QTest::mouseClick(w->Plot_All_Discharges_Button, Qt::LeftButton);
        EXPECT_TRUE(
            QTest::qWaitFor([w] { return w->Plot_All_Discharges_Button->isEnabled(); }, 30000));
        waitForCurveReads();
        // Null stands for no graph window as well as for several; the discharges belong in one.
        const auto graphs = graphWindows();
        if (graphs.size() != 1)
            return nullptr;
        // The charge axis's points are made on the graph window's worker.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !graphs[0]->makingView(); }, 30000));
        return graphs[0];
    }
    QString diagnosisCell(PackHistoryWindow* w, const PackTest& t)
    {
        // Found by the file's hash, so no row order is assumed. The window's tests() must run
        // parallel to the table's rows for this index to hold.
        for (int row = 0; row < w->Tests_Table->rowCount(); ++row)
            if (w->tests()[static_cast<std::size_t>(row)].sha256 == t.sha256)
                return w->Tests_Table->item(row, packs::DiagnosisColumn)->text();
        // Differs from an empty text, which is a proper result for a charge's cell.
        return QStringLiteral("(no row)");
    }
    static QStringList filesOf(const std::vector<PackTest>& tests)
    {
        QStringList files;
        for (const PackTest& t : tests)
            files << t.filePath;
        return files;
    }
    // Made absolute so that the list can be compared, as text and in order, with the paths the
    // store holds.
    static QStringList shown(TGraph_Form* graph)
    {
        QStringList files;
        for (const TGraph_Form::CurveFile& c : graph->curveFiles())
            files << QFileInfo(c.file).absoluteFilePath();
        return files;
    }
    static std::vector<QColor> pens(TGraph_Form* graph)
    {
        std::vector<QColor> colours;
        QCustomPlot* view = graph->Graph1->view();
        // In the order of the view's graphs, so the colours can be compared from one curve to the
        // next, and the count shows how many curves are drawn.
        for (int i = 0; i < view->graphCount(); ++i)
            colours.push_back(view->graph(i)->pen().color());
        return colours;
    }

    records::PackStore* store = nullptr;
    records::Pack pack;
    // Closed at the start of each test, but it holds nothing until a test sets its hook on the
    // form.
    Gate gate;
};

// ---- Plot All Discharges ----

TEST_F(PackHistoryPlotTest, PlotsTheDischargesOnTheChargeAxisOldestToNewestDarkening)
{
    // January to March, each with less capacity than the month before.
    const std::vector<PackTest> discharges = storeDischarges(3);
    ASSERT_EQ(discharges.size(), 3u);
    PackHistoryWindow* w = show();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Tests_Table->rowCount(), 6) << "the charges are in the history too";
    ASSERT_TRUE(w->Plot_All_Discharges_Button->isEnabled());
    EXPECT_TRUE(w->Plot_All_Discharges_Button->toolTip().contains(QStringLiteral("charge")));
    TGraph_Form* graph = plotAll(w);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->axis(), ChartAxis::Charge);
    EXPECT_EQ(shown(graph), filesOf(discharges)) << "the discharges only, oldest first";
    EXPECT_EQ(graph->Graph1->model().title(3), QStringLiteral("Charge Delivered (mAh)"));
    EXPECT_TRUE(graph->Graph1->model().title(2).contains(QStringLiteral("3 discharges")))
        << graph->Graph1->model().title(2).toStdString();
    const std::vector<QColor> colours = pens(graph);
    ASSERT_EQ(colours.size(), 3u);
    // The margin of 20 asks for a step that can be seen: over three curves the newest must be more
    // than 40 below the oldest.
    for (std::size_t i = 1; i < colours.size(); ++i)
        EXPECT_LT(luma(colours[i]), luma(colours[i - 1]) - 20) << "each darker: " << i;
    EXPECT_GT(colours[0].blue(), colours[0].red()) << "a blue scale";
    EXPECT_TRUE(prompts().messages.empty());

    // Kept on the other views, and in what a report draws of the chart.
    ASSERT_NO_FATAL_FAILURE(chartmenu::click(chartmenu::rightClick(graph->Graph1->view()),
                                             QStringLiteral("X Axis: Log Duration")));
    ASSERT_EQ(graph->axis(), ChartAxis::Time);
    EXPECT_EQ(pens(graph), colours);
    ASSERT_NO_FATAL_FAILURE(chartmenu::click(chartmenu::rightClick(graph->Graph1->view()),
                                             QStringLiteral("X Axis: Charge Delivered")));
    EXPECT_EQ(pens(graph), colours);
    QImage image(graph->Graph1->view()->size(), QImage::Format_RGB32);
    // A new QImage has undefined pixels, so without the fill the counts below could take in chance
    // colours.
    image.fill(Qt::white);
    {
        // The painter's scope ends before the pixels are counted, so its drawing on the image is
        // finished by then.
        QCPPainter painter(&image);
        graph->Graph1->drawTo(painter);
    }
    // "Save Image..." as well.
    const QString saved = dir.filePath(QStringLiteral("overlay.png"));
    ASSERT_EQ(graph->Graph1->view()->saveImage(saved), QString());
    const QImage png(saved);
    ASSERT_FALSE(png.isNull());
    // Both pictures must hold more than 50 pixels of each curve's colour, within 2 of it, and none
    // of the palette's first colour, which a curve that fell back to the palette could show.
    for (const QImage* drawn : {static_cast<const QImage*>(&image), &png}) {
        for (const QColor& c : colours)
            EXPECT_GT(simtest::pixelsNear(*drawn, c, 2), 50) << c.name().toStdString();
        EXPECT_EQ(simtest::pixelsNear(*drawn, ChartView::paletteColour(0), 2), 0) << "no red";
    }
}

TEST_F(PackHistoryPlotTest, ElevenDischargesGiveTheTenNewestAndSaySo)
{
    const std::vector<PackTest> discharges = storeDischarges(11);
    ASSERT_EQ(discharges.size(), 11u);
    PackHistoryWindow* w = show();
    ASSERT_NE(w, nullptr);
    TGraph_Form* graph = plotAll(w);
    ASSERT_NE(graph, nullptr);
    // The list runs oldest first, so mid(1) drops January's discharge and leaves the ten from
    // February to November.
    EXPECT_EQ(shown(graph), filesOf(discharges).mid(1));
    EXPECT_EQ(pens(graph).size(), 10u);
    EXPECT_TRUE(
        graph->Graph1->model().title(2).contains(QStringLiteral("the 10 newest of 11 discharges")))
        << graph->Graph1->model().title(2).toStdString();
    EXPECT_TRUE(prompts().messages.empty());
}

TEST_F(PackHistoryPlotTest, AFileGoneIsLeftOutAndSaidOnce)
{
    const std::vector<PackTest> discharges = storeDischarges(3);
    ASSERT_EQ(discharges.size(), 3u);
    PackHistoryWindow* w = show();
    ASSERT_NE(w, nullptr);
    // Removed once the history is shown, so its row and the button stand as before and it is the
    // plotting that meets the missing file.
    ASSERT_TRUE(QFile::remove(discharges[1].filePath));
    TGraph_Form* graph = plotAll(w);
    ASSERT_NE(graph, nullptr);
    // The two that remain keep their order, and the gap does not stop the plot.
    EXPECT_EQ(shown(graph), (QStringList{discharges[0].filePath, discharges[2].filePath}));
    EXPECT_EQ(graph->axis(), ChartAxis::Charge);
    ASSERT_EQ(prompts().messages.size(), 1u);
    EXPECT_NE(
        prompts().messages[0].find(QDir::toNativeSeparators(discharges[1].filePath).toStdString()),
        std::string::npos)
        << prompts().messages[0];
}

TEST_F(PackHistoryPlotTest, WithoutADischargeTheButtonIsGreyedAndSaysWhy)
{
    storeJob(0, 0, false); // its charge only
    PackHistoryWindow* w = show();
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Tests_Table->rowCount(), 1);
    EXPECT_FALSE(w->Plot_All_Discharges_Button->isEnabled());
    EXPECT_TRUE(
        w->Plot_All_Discharges_Button->toolTip().contains(QStringLiteral("No whole discharge")))
        << w->Plot_All_Discharges_Button->toolTip().toStdString();
    // A disabled button ignores the click. The wait gives a read started in spite of that the time
    // to end and show its window before the check.
    QTest::mouseClick(w->Plot_All_Discharges_Button, Qt::LeftButton);
    waitForCurveReads();
    EXPECT_TRUE(graphWindows().empty());
    EXPECT_TRUE(prompts().messages.empty());
}

// Cancel while the second of three files is read: no window of the first alone, no copy left,
// and the button plots them all afterwards.
TEST_F(PackHistoryPlotTest, CancelMidReadLeavesNoWindowAndTheHistoryUsable)
{
    const std::vector<PackTest> discharges = storeDischarges(3);
    PackHistoryWindow* w = show();
    ASSERT_NE(w, nullptr);
    // The diagnosis reads pass the same hook. Were one still running, it would be counted in
    // gate.waiting() and take permits meant for the plot's read.
    ASSERT_NO_FATAL_FAILURE(waitForDiagnoses(w));
    form->beforeReadChunk = gate.hook();
    QTest::mouseClick(w->Plot_All_Discharges_Button, Qt::LeftButton);
    // One chunk at a time, until the second file's read waits at its first.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Checked before any step is given, so the wait ends with the second file's read still
            // held at the hook. The first file has been read by then, which is the case where a
            // window or a copy of it could be left behind.
            CurveRead* read = w->dischargesRead();
            if (read && read->file() == discharges[1].filePath && gate.waiting() > 0)
                return true;
            if (gate.waiting() > 0)
                gate.step();
            return false;
        },
        30000));
    EXPECT_FALSE(w->Plot_All_Discharges_Button->isEnabled());
    // A click on the greyed button starts nothing.
    QTest::mouseClick(w->Plot_All_Discharges_Button, Qt::LeftButton);
    // One read object serves all three files, so a second one here could only come from the extra
    // click.
    EXPECT_EQ(form->curveReads().size(), 1u);
    ReadProgress* progress = w->dischargesProgress();
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress->isVisible(); }, 10000));
    EXPECT_TRUE(progress->text->text().contains(QFileInfo(discharges[1].filePath).fileName()));
    QTest::mouseClick(progress->cancelButton, Qt::LeftButton);
    // Opened after the cancel: the held worker has to get past the hook to end, and opening first
    // could let the read run to its end before the click.
    gate.open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->dischargesRead() == nullptr; }, 30000));
    waitForCurveReads();
    EXPECT_TRUE(graphWindows().empty());
    EXPECT_EQ(windows().Graph, nullptr);
    EXPECT_FALSE(progress->isVisible());
    EXPECT_TRUE(form->workingCopies().paths().isEmpty()) << "the first file's copy too";
    EXPECT_TRUE(prompts().messages.empty());

    ASSERT_TRUE(w->Plot_All_Discharges_Button->isEnabled());
    // The hook is still set, but the open gate lets these reads pass.
    TGraph_Form* graph = plotAll(w);
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(shown(graph), filesOf(discharges));
}

// ---- The diagnosis off the window's thread ----

TEST_F(PackHistoryPlotTest, TheTableIsShownBeforeTheWeakCellIsRead)
{
    const std::vector<PackTest> job = storeJob(0, 0.5);
    ASSERT_EQ(job.size(), 2u);
    ASSERT_EQ(job[0].stage, QStringLiteral("Dsch"));
    QString error;
    // The expected figure comes straight from the file, and the cell's final text is compared with
    // it further down.
    const auto figures = curveStatisticsOfFile(job[0].filePath, &error);
    ASSERT_TRUE(figures && figures->weakCellMah) << error.toStdString();
    form->beforeReadChunk = gate.hook();
    PackHistoryWindow* w = show();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.waiting() > 0; }, 30000));
    ASSERT_EQ(w->Tests_Table->rowCount(), 2);
    EXPECT_TRUE(w->diagnosing());
    // With the worker held, the cell shows the efficiency followed by an ellipsis (U+2026), the
    // sign that a reading is still to come.
    const QString meanwhile = diagnosisCell(w, job[0]);
    EXPECT_TRUE(meanwhile.startsWith(QStringLiteral("efficiency "))) << meanwhile.toStdString();
    EXPECT_TRUE(meanwhile.endsWith(QChar(0x2026))) << meanwhile.toStdString();
    EXPECT_FALSE(meanwhile.contains(QStringLiteral("weak")));
    gate.open();
    ASSERT_NO_FATAL_FAILURE(waitForDiagnoses(w));
    const QString flagged = diagnosisCell(w, job[0]);
    EXPECT_TRUE(
        flagged.startsWith(QString::fromStdString(plot::weakCellText(*figures->weakCellMah))))
        << flagged.toStdString();
    EXPECT_FALSE(flagged.contains(QChar(0x2026)));
    EXPECT_EQ(diagnosisCell(w, job[1]), QString()) << "a charge has neither";
}

// The first load's worker ends after the reload's: what it found is of rows no longer shown.
TEST_F(PackHistoryPlotTest, AReloadMeanwhileShowsTheNewLoadsRowsOnly)
{
    const std::vector<PackTest> first = storeJob(0, 0.5);
    form->beforeReadChunk = gate.hook();
    PackHistoryWindow* w = show();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.waiting() > 0; }, 30000));
    // The reload's worker passes the hook freely.
    form->beforeReadChunk = nullptr;
    const std::vector<PackTest> second = storeJob(1, 0.5);
    form->packTestsChanged(pack.id);
    // Two jobs of two files each. The first load's worker is still held at the gate here.
    ASSERT_EQ(w->Tests_Table->rowCount(), 4);
    // This must end although the older worker still waits: diagnosing() has to speak for the
    // newest load alone.
    ASSERT_NO_FATAL_FAILURE(waitForDiagnoses(w));
    // Run twice, before and after the older worker ends, so that a late result written into the
    // new rows would be seen.
    const auto check = [&] {
        ASSERT_EQ(w->diagnoses().size(), 4u);
        for (const PackTest& t : {first[0], second[0]}) {
            const QString cell = diagnosisCell(w, t);
            EXPECT_TRUE(cell.startsWith(QStringLiteral("possible weak cell at ")))
                << cell.toStdString();
            EXPECT_FALSE(cell.contains(QChar(0x2026))) << cell.toStdString();
        }
    };
    ASSERT_NO_FATAL_FAILURE(check());
    gate.open();
    // Once the pool is idle the older worker has posted whatever it had to say; the two calls that
    // follow deliver it on this thread before the second check.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    ASSERT_NO_FATAL_FAILURE(check());
    EXPECT_TRUE(prompts().messages.empty());
}

TEST_F(PackHistoryPlotTest, ClosingMeanwhileLeavesTheWorkerNothingToWriteTo)
{
    const std::vector<PackTest> job = storeJob(0, 0.5);
    form->beforeReadChunk = gate.hook();
    PackHistoryWindow* w = show();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.waiting() > 0; }, 30000));
    // Closed while the worker is held in the middle of its read, so its result arrives when the
    // window is no longer there to take it.
    w->close();
    EXPECT_TRUE(historyWindows().empty());
    gate.open();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // A history opened again shows the flag, read once by the worker that outlived its window.
    form->beforeReadChunk = nullptr;
    PackHistoryWindow* again = show();
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->diagnosing());
    EXPECT_TRUE(diagnosisCell(again, job[0]).startsWith(QStringLiteral("possible weak cell at ")))
        << diagnosisCell(again, job[0]).toStdString();
}

} // namespace
