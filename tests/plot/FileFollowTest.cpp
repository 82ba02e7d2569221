// "Follow File" on virtual time: the follower's check is driven directly, its clock injected.
#include "GraphWindowRig.h"

#include "FileFollower.h"

#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <chrono>

namespace {

using graphrig::GraphWindowRig;
using graphrig::record;
using namespace std::chrono_literals;

// Records 30 s apart at 500 mA, from the first.
std::string records(int from, int count)
{
    std::string text;
    // The index carries on from `from`, so records(0, 10) with records(10, 1) appended reads as
    // one unbroken capture: i = 10 gives "000330, 6.90,500", 30 s after the tenth record and a
    // hundredth of a volt below it.
    for (int i = from; i < from + count; ++i)
        text += record(30 * (i + 1), 700 - i, "500");
    return text;
}

// The follower's clock reads `now` from this fixture, so time stands still except where a test or
// tick() moves it; ten idle minutes cost no real waiting.
class FileFollowTest : public ::testing::Test {
protected:
    // The clock goes in before the plot and before following starts, so that no time taken from
    // the real clock is later compared with `now`. A failed ASSERT here keeps the test body from
    // running.
    void SetUp() override
    {
        file = rig.write("Bat1_Dsch_05-03-2026_143005.txt", records(0, 10));
        follower()->setClock([this] { return now; });
        ASSERT_TRUE(rig.window->plotFile(file));
        rig.window->show();
    }
    FileFollower* follower() { return rig.window->follower(); }
    // Counts the first curve only, also when a second one has been added.
    int pointsShown() const { return rig.window->Graph1->view()->graph(0)->dataCount(); }
    // Opens the menu afresh at each call, so the entry shows the state of that moment; null means
    // the entry is not offered.
    QAction* followEntry() { return rig.menuEntry(QStringLiteral("Follow File")); }
    void startFollowing()
    {
        QAction* entry = followEntry();
        ASSERT_NE(entry, nullptr);
        ASSERT_TRUE(entry->isCheckable());
        ASSERT_FALSE(entry->isChecked());
        entry->trigger();
        ASSERT_TRUE(follower()->following());
    }
    // The next look of the timer, `later` after the last.
    void tick(std::chrono::milliseconds later = FileFollower::kInterval)
    {
        // The clock moves before the look, so check() sees `later` as already passed.
        now += later;
        follower()->check();
    }

    GraphWindowRig rig;
    QString file;
    std::chrono::steady_clock::time_point now{};
};

// The label follows the record count: 500 mA × N × 30 s, in mAh, rounded.
struct GrowthStep {
    int records;
    const char* capacity;
};
// Worked through: 11 records give 500 × 11 × 30 / 3600 = 45.8, shown as 46; 13 give 54.2, shown as
// 54.
const GrowthStep kGrowth[] = {{11, "46"}, {12, "50"}, {13, "54"}, {14, "58"}};

TEST_F(FileFollowTest, AFileGrowingByARecordPerLookIsReplottedAndAFullViewFollows)
{
    startFollowing();
    EXPECT_EQ(follower()->interval(), 5000ms);
    EXPECT_EQ(follower()->path(), file);
    ASSERT_EQ(pointsShown(), 10);
    for (const GrowthStep& step : kGrowth) {
        // Record indices count from 0, so the record that brings the file to 11 has index 10.
        GraphWindowRig::append(file, records(step.records - 1, 1));
        tick();
        EXPECT_EQ(pointsShown(), step.records);
        EXPECT_EQ(rig.window->Graph1->NValues(), step.records);
        EXPECT_EQ(rig.window->Battery_Capacity_StaticText->text(),
                  QStringLiteral("  Estimated Battery Capacity: %1 mAH").arg(step.capacity));
        // The axis is in hours: 11 records end at 330 s, which is 0.0917 h.
        EXPECT_DOUBLE_EQ(rig.window->Graph1->view()->xAxis->range().upper,
                         30.0 * step.records / 3600);
        EXPECT_TRUE(rig.window->Graph1->showsFullRange());
    }
    // A look that finds nothing new changes nothing.
    tick();
    EXPECT_EQ(pointsShown(), 14);
    EXPECT_TRUE(rig.messages.isEmpty()) << rig.messages.join('|').toStdString();
}

// Following starts from the file as plotted: what a capture wrote between the plot and the
// click on "Follow File" is news at the first look.
TEST_F(FileFollowTest, RecordsWrittenBeforeFollowingStartsAreShownAtTheFirstLook)
{
    GraphWindowRig::append(file, records(10, 2));
    startFollowing();
    // Starting to follow does not read the file by itself: it holds 12 records here, the chart
    // still 10.
    ASSERT_EQ(pointsShown(), 10);
    tick();
    EXPECT_EQ(pointsShown(), 12);
    EXPECT_EQ(rig.window->curveFiles().at(0).statistics.records, 12);
}

TEST_F(FileFollowTest, TheUsersZoomIsKept)
{
    startFollowing();
    ChartView& chart = *rig.window->Graph1->view();
    const QPoint at = chart.axisRect()->rect().center();
    // An angle delta of 120 is one notch of a common mouse wheel, turned over the middle of the
    // axes.
    QWheelEvent wheel(at, chart.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&chart, &wheel);
    const QCPRange x = chart.xAxis->range();
    const QCPRange y = chart.yAxis->range();
    // Without a real zoom the two range comparisons below would prove nothing about keeping it.
    ASSERT_FALSE(chart.showsFullRange());

    GraphWindowRig::append(file, records(10, 1));
    tick();
    EXPECT_EQ(pointsShown(), 11);
    EXPECT_EQ(chart.xAxis->range(), x);
    EXPECT_EQ(chart.yAxis->range(), y);

    // Back to the full view, which then follows again.
    QTest::mouseDClick(&chart, Qt::LeftButton, Qt::NoModifier, at);
    GraphWindowRig::append(file, records(11, 1));
    tick();
    // The twelfth record ends at 360 s, so the full view has grown to 0.1 h.
    EXPECT_DOUBLE_EQ(chart.xAxis->range().upper, 30.0 * 12 / 3600);
}

TEST_F(FileFollowTest, FollowingStopsAfterTenMinutesWithoutAChange)
{
    startFollowing();
    QSignalSpy stopped(follower(), &FileFollower::stopped);
    // Four idle minutes first: if the count ran from the start of following, the later wait of 10
    // min - 1 ms would already be too long.
    tick(4min);
    GraphWindowRig::append(file, records(10, 1));
    tick(); // a change: the ten minutes count from here
    ASSERT_EQ(pointsShown(), 11);
    tick(10min - 1ms);
    EXPECT_TRUE(follower()->following());
    EXPECT_EQ(stopped.count(), 0);
    // Exactly ten minutes after the change, so the limit itself already stops the following.
    tick(1ms);
    EXPECT_FALSE(follower()->following());
    EXPECT_EQ(stopped.count(), 1);
    // The entry is still offered after the stop, only unchecked, so the user can start again.
    QAction* entry = followEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->isChecked());
    // Stopped means no more re-plots.
    GraphWindowRig::append(file, records(11, 1));
    tick();
    EXPECT_EQ(pointsShown(), 11);
}

TEST_F(FileFollowTest, AFileThatIsGoneIsNoNewsAndTheIdleTimeRunsOn)
{
    startFollowing();
    ASSERT_TRUE(QFile::remove(file));
    // Nine minutes stay below the limit: the missing file neither ends the following nor clears
    // the chart.
    tick(9min);
    EXPECT_TRUE(follower()->following());
    EXPECT_EQ(pointsShown(), 10);
    // Back, and grown: that is news again.
    rig.write(QFileInfo(file).fileName(), records(0, 11));
    tick();
    EXPECT_EQ(pointsShown(), 11);
    ASSERT_TRUE(QFile::remove(file));
    // Ten minutes from the look that found the file back; that look had restarted the count.
    tick(10min);
    EXPECT_FALSE(follower()->following());
    EXPECT_TRUE(rig.messages.isEmpty()) << rig.messages.join('|').toStdString();
}

TEST_F(FileFollowTest, UncheckingStopsFollowing)
{
    startFollowing();
    QAction* entry = followEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isChecked());
    // A second trigger of the checkable entry unchecks it.
    entry->trigger();
    EXPECT_FALSE(follower()->following());
    GraphWindowRig::append(file, records(10, 1));
    // The look is made by hand although following is off, so check() itself has to leave the chart
    // alone.
    tick();
    EXPECT_EQ(pointsShown(), 10);
}

TEST_F(FileFollowTest, OfferedOnlyWithASingleCurveAndStoppedByAnAddedOne)
{
    startFollowing();
    const QString other = rig.write("Bat2_Chrg_05-03-2026_090000.txt", records(0, 5));
    ASSERT_TRUE(rig.window->addCurveFile(other));
    EXPECT_EQ(followEntry(), nullptr);
    GraphWindowRig::append(file, records(10, 1));
    tick();
    // The next change would need a plot of one file, which would drop the added curve.
    EXPECT_FALSE(follower()->following());
    EXPECT_EQ(rig.window->Graph1->view()->graphCount(), 2);
    EXPECT_EQ(pointsShown(), 10);
}

TEST_F(FileFollowTest, ClosingTheWindowStopsFollowing)
{
    startFollowing();
    QPointer<FileFollower> watched = follower();
    QSignalSpy stopped(watched.data(), &FileFollower::stopped);
    rig.window->close();
    EXPECT_EQ(stopped.count(), 1);
    // Deferred deletions wait for an event loop, which this test does not run, so they are
    // delivered here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull());
}

TEST_F(FileFollowTest, AReplotWaitsWhileAnExchangeRuns)
{
    // Captured by reference below, so changing it starts or ends the exchange for the window.
    bool exchange = true;
    // Declared before the window, so it outlives the window that holds a pointer to it.
    WorkingCopies copies;
    PlotServices s;
    s.message = [](const QString&) {};
    s.copies = &copies;
    s.exchangeRunning = [&] { return exchange; };
    TGraph_Form w(std::move(s));
    w.follower()->setClock([this] { return now; });
    ASSERT_TRUE(w.plotFile(file));
    w.setFollowing(true);
    GraphWindowRig::append(file, records(10, 1));
    now += FileFollower::kInterval;
    w.follower()->check();
    EXPECT_EQ(w.Graph1->view()->graph(0)->dataCount(), 10);
    exchange = false;
    now += FileFollower::kInterval;
    w.follower()->check();
    // The record found during the exchange is not lost: the file has not changed since, yet this
    // look plots it.
    EXPECT_EQ(w.Graph1->view()->graph(0)->dataCount(), 11);
    copies.deleteAll();
}

} // namespace
