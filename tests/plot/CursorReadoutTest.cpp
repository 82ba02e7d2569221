// The chart's cursor readout: the time under the mouse and each curve's nearest record.
#include "TChartfx.h"

#include <QApplication>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks what the chart says about the time under a mouse position, asked for directly through
// readoutAt() and raised as a tooltip by a mouse move. Each test fills a fresh chart with the same
// two curves through showCurves(); the tests of a given time then narrow the x axis with pointAt()
// and use the pixel it returns. That pixel stands for the time only until the x range changes
// again.
struct Point {
    double seconds;
    double volts;
};
// Curve A has records at 0, 30 min, 1 h and 2 h; curve B at 0 and 1.5 h.
const std::vector<Point> kA = {{0, 7.00}, {1800, 7.10}, {3600, 7.20}, {7200, 7.30}};
const std::vector<Point> kB = {{0, 6.00}, {5400, 6.50}};

void showCurves(TChartfx& chart)
{
    chart.view()->resize(750, 500);
    chart.setAxisSetting(0, 5);
    chart.setAxisSetting(1, 9);
    chart.OpenData(TChartfx::kValues, 10, 4);
    chart.OpenData(TChartfx::kXValues, 10, 4);
    const std::vector<Point>* curves[] = {&kA, &kB};
    for (int s = 0; s < 2; ++s) {
        chart.setThisSerie(s);
        const auto& points = *curves[s];
        for (std::size_t i = 0; i < 4; ++i) {
            // Curve B has two records for four places, so its last one is repeated: i = 2 and i =
            // 3 both give 5400 s, that is x = 1.5 hours, at 6.50 V.
            const Point& p = points[std::min(i, points.size() - 1)];
            chart.setXValue(static_cast<int>(i), p.seconds / 3600);
            chart.setValue(static_cast<int>(i), p.volts);
        }
    }
    chart.setSeriesLegend(0, QStringLiteral("...143005.txt"));
    chart.setSeriesLegend(1, QStringLiteral("...090000.txt"));
    chart.CloseData(TChartfx::kValues);
    chart.CloseData(TChartfx::kXValues);
    chart.view()->show();
    chart.view()->replot();
}

// The view narrowed around `seconds` so that every pixel of the plot area reads that time.
QPoint pointAt(TChartfx& chart, double seconds)
{
    chart.view()->xAxis->setRange((seconds - 0.2) / 3600, (seconds + 0.2) / 3600);
    chart.view()->replot();
    return chart.view()->axisRect()->rect().center();
}

struct ReadoutCase {
    const char* name;
    double seconds;
    const char* expected;
};
// 2640 s and 2760 s lie 60 s either side of 2700 s, the midpoint for both curves (1800 and 3600 s,
// 0 and 5400 s), so both voltages change between these two cases.
const ReadoutCase kReadouts[] = {
    {"first_records", 59, "0:00:59\n...143005.txt: 7.00 V\n...090000.txt: 6.00 V"},
    {"nearer_the_earlier", 2640, "0:44:00\n...143005.txt: 7.10 V\n...090000.txt: 6.00 V"},
    {"nearer_the_later", 2760, "0:46:00\n...143005.txt: 7.20 V\n...090000.txt: 6.50 V"},
    {"hours_minutes_seconds", 3723, "1:02:03\n...143005.txt: 7.20 V\n...090000.txt: 6.50 V"},
    {"after_the_last", 36000, "10:00:00\n...143005.txt: 7.30 V\n...090000.txt: 6.50 V"},
    {"before_the_first", -30, "-0:00:30\n...143005.txt: 7.00 V\n...090000.txt: 6.00 V"},
};

class ReadoutTest : public ::testing::TestWithParam<ReadoutCase> {};

TEST_P(ReadoutTest, TimeAndEachCurvesNearestVoltage)
{
    TChartfx chart;
    showCurves(chart);
    const QPoint at = pointAt(chart, GetParam().seconds);
    EXPECT_EQ(chart.view()->readoutAt(at), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Times, ReadoutTest, ::testing::ValuesIn(kReadouts),
                         [](const auto& i) { return std::string(i.param.name); });

// QTipLabel is Qt's internal tooltip widget, so it is found by class name among the top-level
// widgets.
void hideToolTips()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            w->hide();
}

TEST(CursorReadout, NothingOutsideThePlotArea)
{
    TChartfx chart;
    showCurves(chart);
    const QRect area = chart.view()->axisRect()->rect();
    ASSERT_FALSE(area.isEmpty());
    // QRect's right() and bottom() are the last pixels inside, so + 2 is outside with one pixel to
    // spare.
    const QPoint outside[] = {
        {2, 2},
        {area.left() - 1, area.center().y()},
        {area.center().x(), area.bottom() + 2},
        {area.right() + 2, area.center().y()},
    };
    for (const QPoint& p : outside)
        EXPECT_TRUE(chart.view()->readoutAt(p).isEmpty()) << p.x() << "," << p.y();
    // Without this, a readout that is empty everywhere would pass.
    EXPECT_FALSE(chart.view()->readoutAt(area.center()).isEmpty());
}

TEST(CursorReadout, HoveringShowsTheReadoutAsATooltip)
{
    TChartfx chart;
    showCurves(chart);
    const QPoint inside = pointAt(chart, 3723);
    hideToolTips();
    QTest::mouseMove(chart.view(), inside);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(),
              QStringLiteral("1:02:03\n...143005.txt: 7.20 V\n...090000.txt: 6.50 V"));

    // With the first tip gone, the check below is that a move outside the plot area raises no new
    // one.
    hideToolTips();
    QTest::mouseMove(chart.view(), QPoint(2, 2));
    EXPECT_FALSE(QToolTip::isVisible());
    hideToolTips();
}

} // namespace
