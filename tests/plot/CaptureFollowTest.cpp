// A discharge captured from the simulated cycler, plotted while it runs and followed: the
// curve grows with every capture tick, and its statistics give what the pack gave.
#include "WindowFixture.h"

#include "CurveStatisticsWindow.h"
#include "FileFollower.h"
#include "Graph.h"
#include "GraphWindowRig.h"
#include "TChartfx.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace {

using simtest::field;
using simtest::SimWindowTest;
using namespace std::chrono_literals;

constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;

class CaptureFollowTest : public SimWindowTest {
protected:
    // Moves the simulated clock forward to the absolute time ms, then emits the capture timer's
    // timeout, so one capture tick runs without waiting. A time before the present one fails. The
    // assertions leave just this helper, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void tickAt(std::int64_t ms)
    {
        ASSERT_GE(ms, rig.clock.now());
        rig.clock.advance(ms - rig.clock.now());
        ASSERT_TRUE(QMetaObject::invokeMethod(form->Volt_Read_Timer, "timeout"));
    }
    QStringList files(const QString& prefix) const
    {
        return QDir(dir.path()).entryList({prefix + "*.txt"}, QDir::Files, QDir::Name);
    }
    // Counts line feeds, so a last line without one is not a record. A file that cannot be opened
    // gives -1, which no point count can equal.
    static int recordLines(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        return static_cast<int>(f.readAll().count('\n'));
    }
    static QAction* menuEntry(TGraph_Form* g, const QString& text)
    {
        return graphrig::chartMenuEntry(g, text);
    }
    // Bit 6 is masked out, so stage codes 0x02 and 0x42 both count as discharging battery 1.
    bool discharging() { return (device().stageCode() & ~0x40) == 0x02; }
};

TEST_F(CaptureFollowTest, AFollowedCaptureGrowsWithEveryTickAndMeasuresThePack)
{
    // A 500 mAh pack of 6 cells, discharged at 400 mA.
    sim::DeviceOptions options;
    field(options.settings, sim::kFieldCapacity1) = 0x05;
    field(options.settings, sim::kFieldChrgDuration1) = 0x03;
    ASSERT_NO_FATAL_FAILURE(startWindows(options));
    ASSERT_NO_FATAL_FAILURE(clickCheckBox(form->Capture_Voltage_File_CheckBox));
    const double full = device().battery(0).chargeMah();
    // Keeps the lowest charge seen at a tick. The charge that follows the discharge raises the
    // level again, so reading it at the end would give too little.
    double emptiest = full;
    std::int64_t at = rig.clock.now();
    for (int i = 0; i < 10; ++i) {
        at += 30 * kSecond;
        ASSERT_NO_FATAL_FAILURE(tickAt(at));
        emptiest = std::min(emptiest, device().battery(0).chargeMah());
    }
    // Ten ticks within one stage must share a single file; its ten records are the ten points
    // expected of the plot below.
    ASSERT_EQ(files("Bat1_Dsch_").size(), 1);
    const QString file = dir.filePath(files("Bat1_Dsch_").front());

    rig.prompts->fileAnswers.push_back(file.toStdString());
    ASSERT_NO_FATAL_FAILURE(clickButton(form->Plot_Volt_BitBtn));
    ASSERT_NO_FATAL_FAILURE(waitForCurveReads());
    TGraph_Form* graph = windows().Graph;
    ASSERT_NE(graph, nullptr);
    ASSERT_EQ(graph->Graph1->view()->graph(0)->dataCount(), 10);
    // Checks come from the test, on the cycler's clock; the real timer never gets a turn.
    graph->follower()->setClock(
        [this] { return std::chrono::steady_clock::time_point(rig.clock.now() * 1ms); });
    graph->follower()->setInterval(24h);
    QAction* follow = menuEntry(graph, QStringLiteral("Follow File"));
    ASSERT_NE(follow, nullptr);
    follow->trigger();
    ASSERT_TRUE(graph->follower()->following());

    int shown = 10;
    std::int64_t lastGrowth = rig.clock.now();
    while (discharging()) {
        // Bounds the loop: 400 records at 30 s apart are 200 minutes of simulated time.
        ASSERT_LT(shown, 400) << "the discharge never ended";
        at += 30 * kSecond;
        ASSERT_NO_FATAL_FAILURE(tickAt(at));
        emptiest = std::min(emptiest, device().battery(0).chargeMah());
        // The check comes after the tick, so it finds the record just written; the other way round
        // the curve would be one record behind the file.
        graph->follower()->check();
        const int records = recordLines(file);
        ASSERT_EQ(graph->Graph1->view()->graph(0)->dataCount(), records);
        ASSERT_GE(records, shown);
        // A tick at the end of the discharge may add nothing here, so the time is taken at real
        // growth. The idle time is measured from it.
        if (records > shown)
            lastGrowth = rig.clock.now();
        shown = records;
    }
    EXPECT_GT(shown, 100);
    EXPECT_TRUE(graph->Battery_Capacity_StaticText->isVisible());
    EXPECT_DOUBLE_EQ(graph->Graph1->view()->xAxis->range().upper,
                     graph->Graph1->view()->graph(0)->data()->at(shown - 1)->key);

    // The charge goes to another file: ten minutes on, following ends by itself.
    std::int64_t stoppedAt = 0;
    while (graph->follower()->following()) {
        // One minute more than the expected ten, so a follower that never stops fails here instead
        // of looping for ever.
        ASSERT_LT(at - lastGrowth, 11 * kMinute) << "following did not stop";
        at += 30 * kSecond;
        ASSERT_NO_FATAL_FAILURE(tickAt(at));
        stoppedAt = rig.clock.now();
        graph->follower()->check();
    }
    // Checks come every 30 s, so the stop falls on the first one at or after ten minutes: at least
    // 600000 ms and less than 630000 ms after the last growth.
    EXPECT_GE(stoppedAt - lastGrowth, 10 * kMinute);
    EXPECT_LT(stoppedAt - lastGrowth, 10 * kMinute + 30 * kSecond);
    EXPECT_EQ(graph->Graph1->view()->graph(0)->dataCount(), shown);

    QAction* statistics = menuEntry(graph, QStringLiteral("Curve Statistics..."));
    ASSERT_NE(statistics, nullptr);
    statistics->trigger();
    auto* window = graph->findChild<CurveStatisticsWindow*>();
    ASSERT_NE(window, nullptr);
    const QTableWidget& table = *window->table();
    ASSERT_EQ(table.rowCount(), 1);
    EXPECT_EQ(table.item(0, 1)->text().toInt(), shown);
    const double measured = table.item(0, 8)->text().toDouble();
    const double given = full - emptiest;
    // Without this a pack that hardly discharged could still pass the comparison below.
    ASSERT_GT(given, 0.8 * device().battery(0).actualCapacityMah()) << "the pack was not emptied";
    // The tolerance is 2 % of what was given: for 500 mAh, 10 mAh either way.
    EXPECT_NEAR(measured, given, 0.02 * given)
        << "measured " << measured << " mAh; the pack gave " << given << " of its "
        << device().battery(0).actualCapacityMah() << " mAh";
}

} // namespace
