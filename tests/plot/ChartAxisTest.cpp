// The graph window's other views of its curves, chosen from the chart's context menu: the
// voltage against the charge delivered, and dQ/dV against the voltage.
#include "ChartMenu.h"
#include "CurveDiagnostics.h"
#include "CurveStatistics.h"
#include "FileFollower.h"
#include "GraphWindowRig.h"

#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using graphrig::GraphWindowRig;
using graphrig::record;

// The chart keeps the time in hours: a record's seconds come back from it within rounding.
constexpr double kClose = 1e-9;
// The charge is kept in single precision.
constexpr double kSingle = 1.2e-7;

const QString kTime = QStringLiteral("X Axis: Log Duration");
const QString kCharge = QStringLiteral("X Axis: Charge Delivered");
const QString kDqdv = QStringLiteral("dQ/dV");

// The records of a file's text as the statistics read them, in the file's order.
std::vector<plot::Reading> readingsOfText(const std::string& text)
{
    std::vector<plot::Reading> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (const auto r = plot::readingOf(line))
            out.push_back(*r);
    }
    return out;
}

// A discharge from 7.20 V down by a hundredth every `every` records, 30 s apart.
std::string discharge(int n, int every, const std::string& current, int from = 30)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += record(from + 30 * i, 720 - i / every, current);
    return text;
}

struct Point {
    double key, value;
};
std::vector<Point> drawnPoints(TGraph_Form* window, int graph)
{
    std::vector<Point> out;
    QCustomPlot* view = window->Graph1->view();
    if (graph >= view->graphCount())
        return out;
    for (const QCPGraphData& p : *view->graph(graph)->data())
        out.push_back({p.key, p.value});
    return out;
}

void choose(TGraph_Form* window, const QString& entry)
{
    QMenu* menu = chartmenu::rightClick(window->Graph1->view());
    ASSERT_NE(menu, nullptr);
    chartmenu::click(menu, entry);
    // A first switch makes its points on a worker; the view is shown when they are made.
    ASSERT_TRUE(QTest::qWaitFor([window] { return !window->makingView(); }, 20000));
}

class Rig : public GraphWindowRig {
public:
    QString plot(const QString& name, const std::string& text)
    {
        const QString path = write(name, text);
        EXPECT_TRUE(window->plotFile(path));
        window->show();
        return path;
    }
    // As the user adds one: the button, the file chosen, the read on its worker.
    void add(const QString& name, const std::string& text)
    {
        chosen = write(name, text);
        QTest::mouseClick(window->Add_Voltage_Curve_BitBtn, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([this] { return window->read() == nullptr; }, 20000));
    }
};

// ---- The charge axis ----

struct ChargeCase {
    const char* name;
    std::string text;
};

std::string currentStep()
{
    return discharge(40, 7, "500") + discharge(40, 3, "1000", 30 * 41);
}

std::string withoutCurrents()
{
    std::string text = discharge(10, 2, "400");
    text += record(330, 715, "");
    text += discharge(10, 2, "400", 360);
    text += record(700, 709, "");
    text += record(730, 709, "");
    text += discharge(10, 2, "400", 760);
    return text;
}

// Two captures joined into one file: the second's times start again.
std::string restarted()
{
    return discharge(30, 4, "600") + discharge(20, 2, "300", 45);
}

const ChargeCase kChargeCases[] = {
    {"constant_current", discharge(120, 9, "750")},
    {"current_step", currentStep()},
    {"records_without_a_current", withoutCurrents()},
    {"negative_current", discharge(60, 5, "-800")},
    {"restarted_times", restarted()},
};

class ChargeAxisTest : public ::testing::TestWithParam<ChargeCase> {};

TEST_P(ChargeAxisTest, EachPointIsTheChargeDeliveredAtItsRecordInTheOrderDrawn)
{
    Rig rig;
    rig.plot(QStringLiteral("a.txt"), GetParam().text);
    const std::vector<Point> time = drawnPoints(rig.window, 0);
    choose(rig.window, kCharge);
    EXPECT_EQ(rig.window->axis(), ChartAxis::Charge);

    // The records in the order the time chart draws them: by time, a file's order kept
    // among equal times.
    std::vector<plot::Reading> records = readingsOfText(GetParam().text);
    std::stable_sort(
        records.begin(), records.end(),
        [](const plot::Reading& a, const plot::Reading& b) { return a.seconds < b.seconds; });
    const std::vector<double> charge = plot::chargeAxis(records);
    const std::vector<Point> shown = drawnPoints(rig.window, 0);
    ASSERT_EQ(shown.size(), records.size());
    ASSERT_EQ(time.size(), records.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_NEAR(shown[i].key, charge[i], kSingle * std::max(1.0, charge[i])) << i;
        EXPECT_DOUBLE_EQ(shown[i].value, time[i].value) << i; // the volts, as in time
    }
    EXPECT_GT(shown.back().key, 0);
    if (std::string(GetParam().name) != "restarted_times") { // the statistics go by the file
        EXPECT_NEAR(shown.back().key,
                    std::fabs(rig.window->curveFiles().front().statistics.milliampHours),
                    kSingle * shown.back().key);
    }

    QCustomPlot* view = rig.window->Graph1->view();
    EXPECT_EQ(view->xAxis->label(), QStringLiteral("Charge Delivered (mAh)"));
    EXPECT_EQ(view->yAxis->label(), QStringLiteral("Battery Voltage (V)"));
    // Everything shown: from no charge to the most delivered.
    EXPECT_DOUBLE_EQ(view->xAxis->range().lower, 0);
    EXPECT_NEAR(view->xAxis->range().upper, charge.back(), kSingle * charge.back());
}

INSTANTIATE_TEST_SUITE_P(Curves, ChargeAxisTest, ::testing::ValuesIn(kChargeCases),
                         [](const auto& c) { return std::string(c.param.name); });

// ---- dQ/dV ----

TEST(IncrementalCapacityView, EachPointIsABinOfTheCurvesIncrementalCapacity)
{
    Rig rig;
    const std::string text = currentStep();
    rig.plot(QStringLiteral("a.txt"), text);
    choose(rig.window, kDqdv);
    EXPECT_EQ(rig.window->axis(), ChartAxis::IncrementalCapacity);

    const std::vector<plot::Reading> records = readingsOfText(text);
    const plot::IncrementalCapacity ic =
        plot::smoothedCapacity(plot::incrementalCapacity(records, plot::chargeAxis(records)));
    const std::vector<Point> shown = drawnPoints(rig.window, 0);
    ASSERT_EQ(shown.size(), ic.milliampHoursPerVolt.size());
    ASSERT_GT(shown.size(), 10u);
    double top = 0;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_DOUBLE_EQ(shown[i].key, ic.binVolts(i)) << i;
        EXPECT_NEAR(shown[i].value, ic.milliampHoursPerVolt[i],
                    kClose * std::max(1.0, ic.milliampHoursPerVolt[i]))
            << i;
        top = std::max(top, shown[i].value);
    }
    QCustomPlot* view = rig.window->Graph1->view();
    EXPECT_EQ(view->xAxis->label(), QStringLiteral("Battery Voltage (V)"));
    EXPECT_EQ(view->yAxis->label(), QStringLiteral("dQ/dV (mAh/V)"));
    // The bins' voltages, not from 0 V; every bin's value within the Y axis.
    EXPECT_DOUBLE_EQ(view->xAxis->range().lower, ic.binVolts(0));
    EXPECT_DOUBLE_EQ(view->xAxis->range().upper, ic.binVolts(shown.size() - 1));
    EXPECT_LE(view->yAxis->range().lower, 0);
    EXPECT_GE(view->yAxis->range().upper, top);
}

// ---- The menu, added curves, and back ----

TEST(ChartAxisMenu, OneEntryOfTheThreeIsCheckedTheOneShown)
{
    Rig rig;
    rig.plot(QStringLiteral("a.txt"), discharge(50, 5, "500"));
    for (const QString& picked : {kCharge, kDqdv, kTime, kDqdv}) {
        choose(rig.window, picked);
        QMenu* menu = chartmenu::rightClick(rig.window->Graph1->view());
        ASSERT_NE(menu, nullptr);
        for (const QString& e : {kTime, kCharge, kDqdv}) {
            QAction* a = chartmenu::entry(menu, e);
            ASSERT_NE(a, nullptr) << e.toStdString();
            EXPECT_TRUE(a->isCheckable());
            EXPECT_EQ(a->isChecked(), e == picked) << e.toStdString();
        }
        menu->close();
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
    }
}

TEST(ChartAxisMenu, AnAddedCurveIsShownInTheViewChosen)
{
    Rig rig;
    rig.plot(QStringLiteral("a.txt"), discharge(80, 6, "500"));
    choose(rig.window, kCharge);
    const std::string second = discharge(140, 4, "900");
    rig.add(QStringLiteral("b.txt"), second);
    ASSERT_EQ(rig.window->curveFiles().size(), 2u);

    const std::vector<double> expected = plot::chargeAxis(readingsOfText(second));
    const std::vector<Point> shown = drawnPoints(rig.window, 1);
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_NEAR(shown[i].key, expected[i], kSingle * std::max(1.0, expected[i])) << i;
    // The first curve still on the charge axis, and the view takes the added one in.
    const std::vector<double> first = plot::chargeAxis(readingsOfText(discharge(80, 6, "500")));
    EXPECT_NEAR(drawnPoints(rig.window, 0).back().key, first.back(), kSingle * first.back());
    QCustomPlot* view = rig.window->Graph1->view();
    EXPECT_EQ(view->xAxis->label(), QStringLiteral("Charge Delivered (mAh)"));
    EXPECT_NEAR(view->xAxis->range().upper, std::max(first.back(), expected.back()),
                kSingle * expected.back());

    // And in dQ/dV, a third one too.
    choose(rig.window, kDqdv);
    const std::string third = discharge(60, 2, "300");
    rig.add(QStringLiteral("c.txt"), third);
    const std::vector<plot::Reading> records = readingsOfText(third);
    const plot::IncrementalCapacity ic =
        plot::smoothedCapacity(plot::incrementalCapacity(records, plot::chargeAxis(records)));
    const std::vector<Point> bins = drawnPoints(rig.window, 2);
    ASSERT_EQ(bins.size(), ic.milliampHoursPerVolt.size());
    for (std::size_t i = 0; i < bins.size(); ++i)
        EXPECT_NEAR(bins[i].value, ic.milliampHoursPerVolt[i],
                    kClose * std::max(1.0, ic.milliampHoursPerVolt[i]))
            << i;
    EXPECT_EQ(view->yAxis->label(), QStringLiteral("dQ/dV (mAh/V)"));
}

TEST(ChartAxisMenu, BackToTheTimeTheChartIsAsItWasLeftZoomIncluded)
{
    Rig rig;
    rig.plot(QStringLiteral("a.txt"), discharge(90, 6, "500"));
    rig.add(QStringLiteral("b.txt"), discharge(150, 5, "700"));
    // A shorter curve is drawn up to the longer one's end, as the time chart always did.
    const ChartZoom zoom{0.2, 0.6, 6.8, 7.1};
    rig.window->Graph1->setZoom(zoom);
    QCustomPlot* view = rig.window->Graph1->view();
    const std::vector<Point> before[2] = {drawnPoints(rig.window, 0), drawnPoints(rig.window, 1)};
    const QString xTitle = view->xAxis->label();
    const QString yTitle = view->yAxis->label();

    choose(rig.window, kCharge);
    choose(rig.window, kDqdv);
    EXPECT_NE(view->xAxis->label(), xTitle);
    choose(rig.window, kTime);

    EXPECT_EQ(rig.window->axis(), ChartAxis::Time);
    EXPECT_EQ(view->xAxis->label(), xTitle);
    EXPECT_EQ(view->yAxis->label(), yTitle);
    for (int g = 0; g < 2; ++g) {
        const std::vector<Point> after = drawnPoints(rig.window, g);
        ASSERT_EQ(after.size(), before[g].size()) << g;
        for (std::size_t i = 0; i < after.size(); ++i) {
            EXPECT_EQ(after[i].key, before[g][i].key) << g << ' ' << i;
            EXPECT_EQ(after[i].value, before[g][i].value) << g << ' ' << i;
        }
    }
    EXPECT_DOUBLE_EQ(view->xAxis->range().lower, zoom.xLower);
    EXPECT_DOUBLE_EQ(view->xAxis->range().upper, zoom.xUpper);
    EXPECT_DOUBLE_EQ(view->yAxis->range().lower, zoom.yLower);
    EXPECT_DOUBLE_EQ(view->yAxis->range().upper, zoom.yUpper);
}

TEST(ChartAxisMenu, AFollowedFilesReplotIsShownInTheViewChosen)
{
    Rig rig;
    std::chrono::steady_clock::time_point now{};
    rig.window->follower()->setClock([&now] { return now; });
    const std::string first = discharge(40, 3, "500");
    const QString file = rig.plot(QStringLiteral("Bat1_Dsch_05-03-2026_143005.txt"), first);
    choose(rig.window, QStringLiteral("Follow File"));
    ASSERT_TRUE(rig.window->follower()->following());
    choose(rig.window, kCharge);

    const std::string more = discharge(25, 3, "800", 30 * 41);
    GraphWindowRig::append(file, more);
    now += FileFollower::kInterval; // the follower's next look, on its own clock
    rig.window->follower()->check();

    const std::vector<double> expected = plot::chargeAxis(readingsOfText(first + more));
    const std::vector<Point> shown = drawnPoints(rig.window, 0);
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_NEAR(shown[i].key, expected[i], kSingle * std::max(1.0, expected[i])) << i;
    QCustomPlot* view = rig.window->Graph1->view();
    EXPECT_EQ(view->xAxis->label(), QStringLiteral("Charge Delivered (mAh)"));
    // A view of everything grows with the file.
    EXPECT_NEAR(view->xAxis->range().upper, expected.back(), kSingle * expected.back());

    // And the time view is the re-plotted one.
    choose(rig.window, kTime);
    const std::vector<Point> time = drawnPoints(rig.window, 0);
    ASSERT_EQ(time.size(), expected.size());
    EXPECT_DOUBLE_EQ(time.back().key, (30.0 * 41 + 30.0 * 24) / 3600);
}

TEST(ChartAxisMenu, TheReadoutSaysWhatIsShown)
{
    Rig rig;
    rig.plot(QStringLiteral("a.txt"), discharge(80, 6, "500"));
    ChartView* view = rig.window->Graph1->view();
    const QPoint at = view->axisRect()->rect().center();
    EXPECT_TRUE(view->readoutAt(at).endsWith(QStringLiteral(" V")));
    choose(rig.window, kCharge);
    const QString charge = view->readoutAt(at);
    EXPECT_TRUE(charge.section(QLatin1Char('\n'), 0, 0).endsWith(QStringLiteral(" mAh")))
        << charge.toStdString();
    EXPECT_TRUE(charge.endsWith(QStringLiteral(" V"))) << charge.toStdString();
    choose(rig.window, kDqdv);
    const QString dqdv = view->readoutAt(at);
    EXPECT_TRUE(dqdv.section(QLatin1Char('\n'), 0, 0).endsWith(QStringLiteral(" V")))
        << dqdv.toStdString();
    EXPECT_TRUE(dqdv.endsWith(QStringLiteral(" mAh/V"))) << dqdv.toStdString();
}

// The first switch makes the other views' points on a worker: meanwhile the window answers
// and shows what it showed, a curve can be added, and the view comes with every curve.
TEST(ChartAxisMenu, TheFirstSwitchLeavesTheWindowAnsweringUntilItsPointsAreMade)
{
    Rig rig;
    rig.plot(QStringLiteral("a.txt"), discharge(80, 6, "500"));
    std::mutex m;
    std::condition_variable released;
    bool go = false, held = false;
    rig.window->beforeConversion = [&] {
        std::unique_lock<std::mutex> lock(m);
        held = true;
        released.wait(lock, [&] { return go; });
    };
    const auto release = [&] {
        {
            std::lock_guard<std::mutex> lock(m);
            go = true;
        }
        released.notify_all();
    };
    // Released however the test ends: the window waits for its worker as it goes.
    struct Release {
        std::function<void()> release;
        ~Release() { release(); }
    } guard{release};
    QMenu* menu = chartmenu::rightClick(rig.window->Graph1->view());
    ASSERT_NE(menu, nullptr);
    chartmenu::click(menu, kCharge);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        std::lock_guard<std::mutex> lock(m);
        return held;
    }));
    EXPECT_TRUE(rig.window->makingView());
    // Still the time view, and the window goes on: a timer fires, a curve is added.
    EXPECT_EQ(rig.window->axis(), ChartAxis::Time);
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return fired; }));
    rig.add(QStringLiteral("b.txt"), discharge(50, 3, "900"));
    ASSERT_EQ(rig.window->curveFiles().size(), 2u);
    EXPECT_EQ(rig.window->axis(), ChartAxis::Time);

    release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rig.window->makingView(); }, 20000));
    EXPECT_EQ(rig.window->axis(), ChartAxis::Charge);
    EXPECT_EQ(rig.window->Graph1->view()->xAxis->label(), QStringLiteral("Charge Delivered (mAh)"));
    for (int g = 0; g < 2; ++g) {
        const std::string text = g == 0 ? discharge(80, 6, "500") : discharge(50, 3, "900");
        const std::vector<double> expected = plot::chargeAxis(readingsOfText(text));
        const std::vector<Point> shown = drawnPoints(rig.window, g);
        ASSERT_EQ(shown.size(), expected.size()) << g;
        EXPECT_NEAR(shown.back().key, expected.back(), kSingle * expected.back()) << g;
    }
}

TEST(ChartAxisMenu, TheEstimateIsNotShownOverTheDqDvView)
{
    Rig rig;
    rig.plot(QStringLiteral("a.txt"), discharge(80, 6, "500"));
    ASSERT_TRUE(rig.window->shownCapacityMah());
    QLabel* estimate = rig.window->Battery_Capacity_StaticText;
    ASSERT_TRUE(estimate->isVisible());
    choose(rig.window, kDqdv);
    EXPECT_FALSE(estimate->isVisible());
    choose(rig.window, kCharge);
    EXPECT_TRUE(estimate->isVisible());
    choose(rig.window, kTime);
    EXPECT_TRUE(estimate->isVisible());
}

} // namespace
