// The chart layer's semantics the plot relies on, on a real chart (offscreen).
#include "ChartMenu.h"
#include "Pixels.h"
#include "TChartfx.h"
#include "TestPlatform.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

// Writes value v = base + i / 100 and X = i to the points [0, count) of series s.
void writeSeries(TChartfx& c, int s, int count, double base)
{
    // The series selected here stays selected after the call, so a caller that works on another
    // series must call setThisSerie again afterwards.
    c.setThisSerie(s);
    for (int i = 0; i < count; ++i) {
        c.setXValue(i, i);
        // With base 6, point 42 gets X 42 and value 6.42, so a value read back tells which point
        // it came from.
        c.setValue(i, base + i / 100.0);
    }
}

void open(TChartfx& c, int series, int n)
{
    // Both kinds are opened with the same sizes, as each point needs a slot for its value and one
    // for its X.
    c.OpenData(TChartfx::kValues, series, n);
    c.OpenData(TChartfx::kXValues, series, n);
}

void close(TChartfx& c)
{
    // The engine gets its graphs once both kinds are closed, so closing one alone would leave the
    // view as it was.
    c.CloseData(TChartfx::kValues);
    c.CloseData(TChartfx::kXValues);
}

// Reopening: what is kept and what reads 0.
struct ReopenCase {
    const char* name;
    // Counts, not last indexes: 10 series of 100 points have series 0 to 9 and points 0 to 99.
    int firstSeries, firstPoints, secondSeries, secondPoints;
    int series, point; // the point read after the reopen
    double value, x;   // what it reads
};

// The data written is 6 + i / 100, so a kept point 99 reads 6.99 and point 39999 reads 405.99. A
// zero stands for a point that was never written, was dropped by a smaller reopen, or lies outside
// the opened sizes. The 40000 points go past 32767, where a signed 16-bit index would end.
const ReopenCase kReopens[] = {
    {"more_points_keeps", 10, 100, 10, 150, 0, 99, 6.99, 99},
    {"more_points_new_read_zero", 10, 100, 10, 150, 0, 100, 0, 0},
    {"same_points_keeps", 10, 100, 10, 100, 0, 42, 6.42, 42},
    {"unwritten_series_reads_zero", 10, 100, 10, 150, 3, 5, 0, 0},
    {"fewer_points_drops_the_rest", 10, 100, 10, 50, 0, 60, 0, 0},
    {"beyond_the_series_reads_zero", 10, 100, 10, 100, 10, 0, 0, 0},
    {"negative_point_reads_zero", 10, 100, 10, 100, 0, -1, 0, 0},
    {"past_16_bit_points", 10, 40000, 10, 40000, 0, 39999, 6 + 399.99, 39999},
};

class ReopenTest : public ::testing::TestWithParam<ReopenCase> {};

// Writes series 0, closes, opens again with the second sizes and reads one point while the data is
// still open. What is read can then come only from what the reopen kept or cleared.
TEST_P(ReopenTest, ValuesAfterReopen)
{
    const ReopenCase& c = GetParam();
    TChartfx chart;
    open(chart, c.firstSeries, c.firstPoints);
    // Only series 0 is written, which is why the case that reads series 3 expects zeros.
    writeSeries(chart, 0, c.firstPoints, 6);
    close(chart);
    open(chart, c.secondSeries, c.secondPoints);
    EXPECT_EQ(chart.NSeries(), c.secondSeries);
    EXPECT_EQ(chart.NValues(), c.secondPoints);
    chart.setThisSerie(c.series);
    // The stored value is computed as 6 + i / 100.0 and the expected one is mostly a literal, so
    // the comparison allows for the last bits of rounding.
    EXPECT_DOUBLE_EQ(chart.Value(c.point), c.value);
    EXPECT_DOUBLE_EQ(chart.XValue(c.point), c.x);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReopenTest, ::testing::ValuesIn(kReopens),
                         [](const auto& i) { return std::string(i.param.name); });

// Writing points in bulk leaves what writing them one by one leaves.
struct BulkCase {
    const char* name;
    int before;    // points of series 0 written one by one first (value 5)
    // The bulk starts at this point: 30 points from 40 fill 40 to 69.
    int thisPoint; // ThisPoint when the bulk comes
    int thisSerie;
    int bulk; // points in the bulk
};

// The test opens 10 series of 100 points. A bulk of 120 therefore fills 0 to 99 and loses the last
// 20, and series 10 is one past the last, so its whole bulk is lost.
const BulkCase kBulks[] = {
    {"empty_series", 0, 0, 0, 80},
    {"fewer_than_opened", 0, 0, 0, 30},
    {"more_than_opened_are_lost", 0, 0, 0, 120},
    {"over_written_points", 100, 0, 0, 50},
    {"from_a_later_point", 0, 40, 0, 30},
    {"outside_the_series", 0, 0, 10, 20},
};

class BulkWriteTest : public ::testing::TestWithParam<BulkCase> {};

// Two charts are brought to the same state; one takes the bulk in a single call, the other point
// by point. Stored data, position, change tracking and the engine's graphs must then agree, so the
// single writes define what the bulk write has to do.
TEST_P(BulkWriteTest, SameAsPointByPoint)
{
    const BulkCase& c = GetParam();
    QVector<QCPGraphData> bulk;
    // X runs at half the index and the values start at 7, so point 3 is (1.5, 7.003). Neither can
    // be mistaken for the index or for the value 5 series written beforehand.
    for (int i = 0; i < c.bulk; ++i)
        bulk.push_back(QCPGraphData(i * 0.5, 7 + i / 1000.0));
    TChartfx one, many;
    for (TChartfx* chart : {&one, &many}) {
        open(*chart, 10, 100);
        writeSeries(*chart, 0, c.before, 5);
        // Set after writeSeries, which selects series 0 itself; the other way round the case
        // outside the series would write into series 0.
        chart->setThisSerie(c.thisSerie);
        chart->setThisPoint(c.thisPoint);
    }
    many.writePoints(bulk);
    // The position moves on by one for each point, also for those that are lost, so after 120
    // points from 0 it stands at 120 though only 100 were opened.
    for (const QCPGraphData& p : bulk) {
        const int i = one.ThisPoint();
        one.setXValue(i, p.key);
        one.setValue(i, p.value);
        one.setThisPoint(i + 1);
    }
    EXPECT_EQ(many.ThisPoint(), one.ThisPoint());
    // Series 0 is read as well as the one written to, so a bulk for series 10 that spilled into
    // series 0 would show. Where both are 0 the same check just runs twice.
    for (int s : {0, c.thisSerie}) {
        one.setThisSerie(s);
        many.setThisSerie(s);
        // From one before the first point to two past the last, 99, so that reads outside the data
        // are compared too. Both charts were given the very same doubles, hence the exact
        // comparison.
        for (int i = -1; i <= 101; ++i) {
            ASSERT_EQ(many.Value(i), one.Value(i)) << s << " " << i;
            ASSERT_EQ(many.XValue(i), one.XValue(i)) << s << " " << i;
        }
        // The values alone do not show this: a bulk write that stored the right numbers but noted
        // the wrong start of the change would pass the loop above.
        EXPECT_EQ(many.firstChangedPoint(s), one.firstChangedPoint(s)) << s;
    }
    close(one);
    close(many);
    // Must hold before the loop, which uses one chart's count to index the graphs of both.
    ASSERT_EQ(many.view()->graphCount(), one.view()->graphCount());
    for (int g = 0; g < one.view()->graphCount(); ++g)
        EXPECT_EQ(many.view()->graph(g)->dataCount(), one.view()->graph(g)->dataCount()) << g;
}

INSTANTIATE_TEST_SUITE_P(Cases, BulkWriteTest, ::testing::ValuesIn(kBulks),
                         [](const auto& i) { return std::string(i.param.name); });

// No data is opened here, so both positions must keep what they are given without being cut to an
// opened size. 70000 would not survive a 16-bit field; the series written are 0, 1, 7 and 0.
TEST(Chartfx, ThisPointAndThisSerieReadBackWhatWasWritten)
{
    TChartfx chart;
    for (int v : {0, 1, 32767, 70000}) {
        chart.setThisPoint(v);
        chart.setThisSerie(v % 10);
        EXPECT_EQ(chart.ThisPoint(), v);
        EXPECT_EQ(chart.ThisSerie(), v % 10);
    }
}

TEST(Chartfx, WritesOutsideTheOpenedDataAreLost)
{
    TChartfx chart;
    // Two series of three points: series 2 and point 3 are each the first index outside.
    open(chart, 2, 3);
    chart.setThisSerie(2);
    chart.setValue(0, 5);
    chart.setThisSerie(0);
    chart.setValue(3, 5);
    chart.setValue(2, 7);
    // The larger size gives the two lost writes a slot to be read from. Had either 5 been stored
    // somewhere, it would turn up now, while the 7 written inside the old size must still be
    // there.
    open(chart, 3, 4);
    chart.setThisSerie(2);
    EXPECT_EQ(chart.Value(0), 0);
    chart.setThisSerie(0);
    EXPECT_EQ(chart.Value(3), 0);
    EXPECT_EQ(chart.Value(2), 7);
}

// The engine gets the data at close data only: the series with data, without the points
// that have none, each in its own colour, legend entries for non-empty texts.
TEST(Chartfx, CloseDataHandsTheSeriesToTheEngine)
{
    // Series 0 is written in full, series 2 for half of the opened points and the others not at
    // all. This shows in one go which series, which points and which legend entries pass to the
    // engine.
    TChartfx chart;
    // Setting 0 is the lower end of the Y axis and setting 1 the upper, as the range of 5 to 10
    // checked below shows.
    chart.setAxisSetting(0, 5);
    chart.setAxisSetting(1, 10);
    open(chart, 10, 7200);
    writeSeries(chart, 0, 7200, 6);
    writeSeries(chart, 2, 3600, 7);
    chart.setSeriesLegend(0, QStringLiteral("...first.txt"));
    chart.setSeriesLegend(2, QString());
    chart.CloseData(TChartfx::kValues);
    EXPECT_EQ(chart.view()->graphCount(), 0) << "handed over before both kinds were closed";
    chart.CloseData(TChartfx::kXValues);
    ASSERT_EQ(chart.view()->graphCount(), 2);
    EXPECT_EQ(chart.view()->graph(0)->dataCount(), 7200);
    // The engine's graphs are numbered by their place among the series with data, so graph 1 is
    // series 2. The colour still goes by the series number.
    EXPECT_EQ(chart.view()->graph(1)->dataCount(), 3600);
    EXPECT_EQ(chart.view()->graph(0)->pen().color(), QColor(255, 0, 0));
    EXPECT_EQ(chart.view()->graph(1)->pen().color(), ChartView::paletteColour(2));
    EXPECT_TRUE(chart.view()->graph(0)->adaptiveSampling());
    EXPECT_EQ(chart.view()->legend->itemCount(), 1);
    EXPECT_EQ(chart.view()->yAxis->range(), QCPRange(5, 10));
    // The X axis ends at the last X written, 7199 for 7200 points counted from 0.
    EXPECT_DOUBLE_EQ(chart.view()->xAxis->range().upper, 7199);

    // A write after the close changes the stored value at once, but the engine keeps its copy
    // until the next close.
    chart.setThisSerie(0);
    chart.setValue(0, 9);
    EXPECT_EQ(chart.view()->graph(0)->data()->at(0)->value, 6)
        << "a write reached the engine before close data";
    EXPECT_EQ(chart.Value(0), 9);
}

// Every point written is drawn, whatever its value; points never written are left out,
// also when they lie between written ones or the series is opened again.
TEST(Chartfx, WrittenPointsAreDrawnWhateverTheirValue)
{
    // Points 0, 1, 2 and 5 get a value, point 3 gets nothing and point 4 an X only. The graph must
    // hold four points with X 0, 1, 2 and 5, so the one at place 3 is point 5.
    TChartfx chart;
    open(chart, 10, 6);
    chart.setThisSerie(0);
    const double values[] = {7.0, 0.0, 6.9};
    for (int i = 0; i < 3; ++i) {
        chart.setXValue(i, i);
        chart.setValue(i, values[i]);
    }
    chart.setXValue(4, 4); // an X value alone gives no point
    chart.setXValue(5, 5);
    chart.setValue(5, 6.0);
    chart.setThisSerie(1);
    // The same rule for the bulk write: a series made up of zeros still counts as written.
    chart.writePoints({QCPGraphData(0, 0.0), QCPGraphData(1, 0.0)});
    chart.setThisSerie(2);
    // A value without an X is enough to make a point.
    chart.setValue(0, 0.0);
    close(chart);
    ASSERT_EQ(chart.view()->graphCount(), 3);
    const QCPGraphDataContainer& first = *chart.view()->graph(0)->data();
    ASSERT_EQ(first.size(), 4);
    EXPECT_EQ(first.at(1)->value, 0.0);
    EXPECT_EQ(first.at(3)->key, 5.0);
    EXPECT_EQ(chart.view()->graph(1)->dataCount(), 2);
    EXPECT_EQ(chart.view()->graph(2)->dataCount(), 1);
    chart.setThisSerie(0);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(chart.isWritten(i), i != 3 && i != 4) << i;
    EXPECT_TRUE(chart.holdsPoints(2));
    EXPECT_FALSE(chart.holdsPoints(3));

    // Fewer points and then more again: the dropped ones read 0 and are no longer written.
    open(chart, 10, 2);
    // Opening with 2 points drops points 2 to 5 along with their written marks. Opening with 6
    // brings the slots back empty, so two points remain to be drawn.
    open(chart, 10, 6);
    EXPECT_TRUE(chart.isWritten(1));
    EXPECT_FALSE(chart.isWritten(2));
    close(chart);
    EXPECT_EQ(chart.view()->graph(0)->dataCount(), 2);
    // Fewer series: the others leave the engine.
    open(chart, 1, 6);
    close(chart);
    EXPECT_EQ(chart.view()->graphCount(), 1);
}

// A second close data hands over what changed since the first, and the engine's graphs
// and legend stay in series order whatever changed.
struct RehandCase {
    const char* name;
    std::vector<int> first;   // series written before the first close (value 6)
    std::vector<int> second;  // series written before the second close (value 8)
    std::vector<int> emptied; // series whose points are set to 0 before the second close
    std::vector<int> shown;   // the series of the engine's graphs after it, in order
};

// The order is what matters in the third case: series 1 arrives when graphs for 2 and 4 exist, and
// merely appending it would give 2, 4, 1. The last case sets a series to 0, which leaves its
// points written and its graph in place.
const RehandCase kRehands[] = {
    {"rewritten_series_shows_new_values", {0, 1}, {0}, {}, {0, 1}},
    {"added_series_after_the_others", {0}, {3}, {}, {0, 3}},
    {"lower_series_appears_later", {2, 4}, {1}, {}, {1, 2, 4}},
    {"series_written_with_zeros_stays", {0, 1, 2}, {}, {1}, {0, 1, 2}},
};

class ChartfxRehand : public ::testing::TestWithParam<RehandCase> {};

// Runs two rounds of open, write and close, then checks each engine graph against the series it
// should show: colour, name, legend place and data.
TEST_P(ChartfxRehand, EngineShowsTheStoredValues)
{
    const RehandCase& c = GetParam();
    TChartfx chart;
    open(chart, 10, 50);
    for (int s : c.first) {
        writeSeries(chart, s, 50, 6);
        chart.setSeriesLegend(s, QStringLiteral("s%1").arg(s));
    }
    close(chart);
    // Opened with the same sizes, so series not written in this round keep their values from the
    // first.
    open(chart, 10, 50);
    for (int s : c.second) {
        writeSeries(chart, s, 50, 8);
        chart.setSeriesLegend(s, QStringLiteral("s%1").arg(s));
    }
    for (int s : c.emptied) {
        // Only the values are set to 0; the X values stay, and the series must still show all 50
        // points.
        chart.setThisSerie(s);
        for (int i = 0; i < 50; ++i)
            chart.setValue(i, 0);
    }
    close(chart);
    // Both counts must be right before the loop indexes the expected series and the legend by
    // graph number. Each series shown was given a text, so there are as many legend entries as
    // graphs.
    ASSERT_EQ(chart.view()->graphCount(), static_cast<int>(c.shown.size()));
    ASSERT_EQ(chart.view()->legend->itemCount(), static_cast<int>(c.shown.size()));
    for (int g = 0; g < chart.view()->graphCount(); ++g) {
        const int s = c.shown[static_cast<std::size_t>(g)];
        QCPGraph* graph = chart.view()->graph(g);
        EXPECT_EQ(graph->pen().color(), ChartView::paletteColour(s)) << g;
        EXPECT_EQ(graph->name(), QStringLiteral("s%1").arg(s)) << g;
        // The legend has an order of its own, so entry g is checked to belong to graph g, not just
        // to exist.
        EXPECT_EQ(chart.view()->legend->item(g), chart.view()->legend->itemWithPlottable(graph))
            << g;
        chart.setThisSerie(s);
        ASSERT_EQ(graph->dataCount(), 50) << g;
        // The stored value is the reference: 8.07 for a series written in the second round, 6.07
        // for one left alone, 0 for one set to zeros.
        EXPECT_EQ(graph->data()->at(7)->value, chart.Value(7)) << g;
        EXPECT_EQ(graph->data()->at(49)->key, chart.XValue(49)) << g;
    }
}

INSTANTIATE_TEST_SUITE_P(Close, ChartfxRehand, ::testing::ValuesIn(kRehands),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Chartfx, TenDistinctColoursRedFirst)
{
    std::set<QRgb> colours;
    // The set drops equal colours, so a size of 10 means ten different ones.
    for (int s = 0; s < ChartView::kPaletteSize; ++s)
        colours.insert(ChartView::paletteColour(s).rgb());
    EXPECT_EQ(colours.size(), 10u);
    EXPECT_EQ(ChartView::paletteColour(0), QColor(255, 0, 0));
}

struct TitleCase {
    const char* name;
    int index;
    // Reads the text from the place where the engine draws it, not from the chart's own store.
    QString (*shown)(TChartfx&);
};

const TitleCase kTitles[] = {
    {"y_axis", 0, [](TChartfx& c) { return c.view()->yAxis->label(); }},
    {"above", 2,
     [](TChartfx& c) {
         // With no title in the top cell, the cast gives null and the function an empty text, so
         // the test fails on the comparison instead of crashing.
         auto* t = qobject_cast<QCPTextElement*>(c.view()->plotLayout()->element(0, 0));
         return t ? t->text() : QString();
     }},
    {"x_axis", 3, [](TChartfx& c) { return c.view()->xAxis->label(); }},
};

class TitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleTest, TitleIsShownWhereItBelongs)
{
    TChartfx chart;
    const QString text = QStringLiteral("title %1").arg(GetParam().index);
    chart.setTitle(GetParam().index, text);
    // The stored text and the shown one are checked apart, since either could be right without the
    // other.
    EXPECT_EQ(chart.model().title(GetParam().index), text);
    EXPECT_EQ(GetParam().shown(chart), text);
}

INSTANTIATE_TEST_SUITE_P(Indexes, TitleTest, ::testing::ValuesIn(kTitles),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Chartfx, ResetViewReturnsToTheSetRanges)
{
    TChartfx chart;
    chart.setAxisSetting(0, 5);
    chart.setAxisSetting(1, 10);
    open(chart, 10, 100);
    writeSeries(chart, 0, 100, 6);
    close(chart);
    // X shrinks about its centre, from 0 to 99 down to 44.55 to 54.45, and Y moves to 8 to 13. The
    // ranges are compared exactly afterwards, so the view has to go back to the set ranges rather
    // than undo the steps.
    chart.view()->xAxis->scaleRange(0.1);
    chart.view()->yAxis->moveRange(3);
    chart.view()->resetView();
    EXPECT_EQ(chart.view()->yAxis->range(), QCPRange(5, 10));
    EXPECT_EQ(chart.view()->xAxis->range(), QCPRange(0, 99));
}

// A hidden chart drawn once, then given its data and drawn again, shows the data.
TEST(Chartfx, AHiddenChartRenderedAgainShowsWhatChangedMeanwhile)
{
    TChartfx chart;
    chart.view()->resize(750, 500);
    // render paints the widget into an image without showing it, so the chart stays hidden
    // throughout.
    const auto redPixels = [&chart] {
        QImage image(chart.view()->size(), QImage::Format_RGB32);
        chart.view()->render(&image);
        return simtest::pixelsNear(image, QColor(255, 0, 0), 59);
    };
    // This first drawing is part of the test: it gives the chart an empty picture that a later
    // drawing might wrongly use again.
    EXPECT_EQ(redPixels(), 0);
    chart.setAxisSetting(0, 5);
    chart.setAxisSetting(1, 10);
    open(chart, 10, 100);
    writeSeries(chart, 0, 100, 6);
    close(chart);
    // A visible chart could have been repainted by its window, which would prove nothing about a
    // hidden one.
    ASSERT_FALSE(chart.view()->isVisible());
    EXPECT_GT(redPixels(), 100);
}

TEST(Chartfx, SavedImageShowsTheCurve)
{
    QTemporaryDir dir;
    TChartfx chart;
    chart.view()->resize(750, 500);
    chart.setAxisSetting(0, 5);
    chart.setAxisSetting(1, 10);
    open(chart, 10, 100);
    writeSeries(chart, 0, 100, 6);
    close(chart);
    const QString png = dir.filePath(QStringLiteral("c.png"));
    ASSERT_EQ(chart.view()->saveImage(png), QString());
    const QImage image(png);
    ASSERT_EQ(image.size(), QSize(750, 500));
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            // Adds 1 for a strongly red pixel. Pure red counts, while a pixel blended half with
            // white, about (255, 128, 128), does not.
            red += p.red() > 200 && p.green() < 80 && p.blue() < 80;
        }
    EXPECT_GT(red, 100);
    ASSERT_EQ(chart.view()->saveImage(dir.filePath(QStringLiteral("c.pdf"))), QString());
    QFile pdf(dir.filePath(QStringLiteral("c.pdf")));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));
}

} // namespace

namespace {

// The user's zoom and pan on the real widget, then a double-click back.
struct GestureCase {
    const char* name;
    void (*gesture)(ChartView&, const QPoint& centre);
};

// Sends one wheel notch, 120 in Qt's units, straight to the chart. The event is handled before
// sendEvent returns, so the ranges can be read at once.
void wheel(ChartView& c, const QPoint& at)
{
    QWheelEvent e(at, c.mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(&c, &e);
}

// Press, move and release 60 to the right and 40 down; both parts are non-zero so that both axes
// must move.
void drag(ChartView& c, const QPoint& at)
{
    QTest::mousePress(&c, Qt::LeftButton, Qt::NoModifier, at);
    // A move has no button that caused it, so the held left button is given in the list of pressed
    // buttons; without it this would be no drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(60, 40)),
                     QPointF(c.mapToGlobal(at + QPoint(60, 40))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&c, &move);
    QTest::mouseRelease(&c, Qt::LeftButton, Qt::NoModifier, at + QPoint(60, 40));
}

const GestureCase kGestures[] = {
    {"wheel_zooms_both_axes", wheel},
    {"drag_pans_both_axes", drag},
};

class GestureTest : public ::testing::TestWithParam<GestureCase> {};

TEST_P(GestureTest, ChangesBothAxesAndDoubleClickRestores)
{
    TChartfx chart;
    chart.view()->resize(750, 500);
    chart.view()->show();
    chart.setAxisSetting(0, 5);
    chart.setAxisSetting(1, 10);
    open(chart, 10, 100);
    writeSeries(chart, 0, 100, 6);
    close(chart);
    // The gestures are aimed at the middle of the plot area, clear of the axes and their labels.
    const QPoint centre = chart.view()->axisRect()->rect().center();
    GetParam().gesture(*chart.view(), centre);
    EXPECT_NE(chart.view()->xAxis->range(), QCPRange(0, 99));
    EXPECT_NE(chart.view()->yAxis->range(), QCPRange(5, 10));
    QTest::mouseDClick(chart.view(), Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_EQ(chart.view()->xAxis->range(), QCPRange(0, 99));
    EXPECT_EQ(chart.view()->yAxis->range(), QCPRange(5, 10));
}

INSTANTIATE_TEST_SUITE_P(Gestures, GestureTest, ::testing::ValuesIn(kGestures),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(Chartfx, ContextMenuSavesAndCopiesTheImage)
{
    QTemporaryDir dir;
    TChartfx chart;
    chart.view()->resize(750, 500);
    chart.view()->show();
    open(chart, 10, 50);
    writeSeries(chart, 0, 50, 6);
    close(chart);
    const QString png = dir.filePath(QStringLiteral("menu.png"));
    // Takes the place of the file dialog, so the entry runs through without a modal window.
    chart.view()->askImagePath = [&] { return png; };
    QMenu* menu = chartmenu::rightClick(chart.view(), QPoint(100, 100));
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << a->text();
    ASSERT_EQ(texts, (QStringList{QStringLiteral("Save Image..."), QStringLiteral("Copy Image")}));
    // Returns after the menu is deleted and its posted step has run, so the file can be read on
    // the next line. The old menu pointer must not be used again, which is why the second right
    // click fetches a new one.
    ASSERT_NO_FATAL_FAILURE(chartmenu::click(menu, QStringLiteral("Save Image...")));
    EXPECT_EQ(QImage(png).size(), QSize(750, 500));
    // Emptied first, so that an image left on the clipboard from before cannot pass for the copied
    // one.
    QApplication::clipboard()->clear();
    menu = chartmenu::rightClick(chart.view(), QPoint(100, 100));
    ASSERT_NE(menu, nullptr);
    ASSERT_NO_FATAL_FAILURE(chartmenu::click(menu, QStringLiteral("Copy Image")));
    EXPECT_EQ(QApplication::clipboard()->pixmap().size(), QSize(750, 500));
}

} // namespace

namespace {

// "Save Image..." through the chart's own menu and the desktop's save dialog, as a user
// goes: right click, the entry, a file type, a name typed, Enter.
struct SaveCase {
    const char* name;
    // Also the number of times Down is pressed in the list, starting from its first entry.
    int type;          // in the dialog's list: 0 PNG, 1 PDF
    const char* typed; // in the test's folder
    const char* written;
    bool pdf;
    bool replaces; // a file of the written name is there: the dialog asks first
};

// The chosen type decides only when the typed name has no extension. "twocurves.png" with PDF
// chosen must give a PNG, and ".PDF" is kept in its upper case yet gives a PDF.
const SaveCase kSaves[] = {
    {"png_without_extension", 0, "twocurves", "twocurves.png", false, false},
    {"pdf_without_extension", 1, "twocurves", "twocurves.pdf", true, false},
    {"an_extension_typed_stays", 1, "twocurves.png", "twocurves.png", false, false},
    {"an_upper_case_pdf_stays", 0, "twocurves.PDF", "twocurves.PDF", true, false},
    {"the_replace_question_names_the_extended_name", 0, "twocurves", "twocurves.png", false, true},
};

// Runs `step` on the first top-level widget of type W that shows, from inside whatever
// modal loop is then running.
template <class W> void whenShown(std::function<void(W*)> step)
{
    // Made on the heap because it has to go on after this function returns, until the widget
    // shows.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<W*>(w); found && found->isVisible()) {
                // Stopped before the step runs: the step may wait in an event loop of its own,
                // where a running timer would start it a second time. The timer is deleted later
                // because this code is still inside its signal.
                timer->stop();
                timer->deleteLater();
                step(found);
                return;
            }
    });
    timer->start(20);
}

class SaveDialogTest : public ::testing::TestWithParam<SaveCase> {};

// The steps for the dialog are set up first and run while the menu click is still waiting in the
// dialog's loop. The checks on the file come after that click has returned.
TEST_P(SaveDialogTest, WritesTheNameWithTheChosenTypesExtension)
{
    const SaveCase& c = GetParam();
    QTemporaryDir dir;
    const QString written = dir.filePath(QString::fromLatin1(c.written));
    if (c.replaces) {
        QFile old(written);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older");
    }
    TChartfx chart;
    chart.view()->resize(750, 500);
    chart.view()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chart.view()));
    open(chart, 10, 50);
    writeSeries(chart, 0, 50, 6);
    close(chart);
    QStringList asked;
    chart.view()->reportError = [&](const QString& text) { asked << text; };

    QString question;
    // Registered before the click, as the click does not return until the dialog is closed. The
    // variables captured by reference are alive for all that time.
    whenShown<QFileDialog>([&](QFileDialog* dialog) {
        // These are the object names inside Qt's own file dialog; a native system dialog has no
        // such child widgets to find.
        auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(types, nullptr);
        ASSERT_NE(name, nullptr);
        // As on a desktop, the dialog shown is the active window: the name typed then picks
        // nothing of the folders it passes through.
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        types->setFocus();
        for (int i = 0; i < c.type; ++i)
            QTest::keyClick(types, Qt::Key_Down);
        if (c.replaces)
            whenShown<QMessageBox>([&](QMessageBox* box) {
                // The text is kept for a check after the dialog, as the box is gone by then.
                question = box->text();
                QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
            });
        // Its completer lists folders from a thread and may pop up over the name at any
        // moment, taking the Enter: the test types without it.
        name->setCompleter(nullptr);
        name->setFocus();
        ASSERT_TRUE(name->hasFocus());
        // The whole path is typed, so the file lands in the test's folder whatever folder the
        // dialog starts in.
        QTest::keyClicks(name, dir.filePath(QString::fromLatin1(c.typed)));
        QTest::keyClick(name, Qt::Key_Return);
        if (dialog->isVisible()) { // never a hang: what was there when Enter did not save
            ADD_FAILURE() << "the dialog stayed open with " << name->text().toStdString();
            dialog->reject();
        }
    });
    QMenu* menu = chartmenu::rightClick(chart.view());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().value(0)->text(), QStringLiteral("Save Image..."));
    ASSERT_NO_FATAL_FAILURE(chartmenu::click(menu, QStringLiteral("Save Image...")));

    EXPECT_TRUE(asked.isEmpty()) << asked.join('\n').toStdString();
    QFile file(written);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    if (c.pdf) {
        EXPECT_TRUE(bytes.startsWith("%PDF"));
    } else {
        // Read strictly as PNG: other content gives a null image, whose size cannot match.
        EXPECT_EQ(QImage::fromData(bytes, "PNG").size(), QSize(750, 500));
    }
    if (c.replaces) {
        // The question must name "twocurves.png", the file that would be replaced, and not just
        // the "twocurves" that was typed.
        EXPECT_TRUE(question.contains(QString::fromLatin1(c.written))) << question.toStdString();
    }
    QStringList expected{QString::fromLatin1(c.written)};
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), expected) << "only the one file";
}

INSTANTIATE_TEST_SUITE_P(Names, SaveDialogTest, ::testing::ValuesIn(kSaves),
                         [](const auto& i) { return std::string(i.param.name); });

// A save that fails leaves the file as it was and tells why.
struct FailedSaveCase {
    const char* name;
    const char* file;
};

const FailedSaveCase kFailedSaves[] = {
    {"png", "c.png"},
    {"pdf", "c.pdf"},
};

class FailedSaveTest : public ::testing::TestWithParam<FailedSaveCase> {};

// Puts an older file at the target, limits the file size so that the save cannot finish, and saves
// through the menu. The old content, the folder and the message are checked afterwards.
TEST_P(FailedSaveTest, NoRoomKeepsTheOldFileAndSaysWhy)
{
    if (const std::string why = testplatform::fileSizeLimitUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(GetParam().file));
    {
        // The block closes the file, so "older" is on disk before the limit is set.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("older");
    }
    TChartfx chart;
    chart.view()->resize(750, 500);
    chart.view()->show();
    open(chart, 10, 50);
    writeSeries(chart, 0, 50, 6);
    close(chart);
    QStringList told;
    chart.view()->reportError = [&](const QString& text) { told << text; };
    chart.view()->askImagePath = [&] { return path; };

    {
        QMenu* menu = chartmenu::rightClick(chart.view(), QPoint(100, 100));
        ASSERT_NE(menu, nullptr);
        // Set once the menu is open and kept to the end of this block, so it covers the click,
        // which returns only after the save has been tried.
        const testplatform::FileSizeLimit small(2048);
        ASSERT_TRUE(small.set());
        ASSERT_NO_FATAL_FAILURE(chartmenu::click(menu, QStringLiteral("Save Image...")));
    }

    // The path as the user's system writes it.
    EXPECT_EQ(told,
              QStringList{QStringLiteral("Cannot save the image to ") +
                          QDir::toNativeSeparators(path) + QStringLiteral(": File too large")});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "older");
    // The old file alone: a partly written file left beside it would show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
}

INSTANTIATE_TEST_SUITE_P(Kinds, FailedSaveTest, ::testing::ValuesIn(kFailedSaves),
                         [](const auto& i) { return std::string(i.param.name); });

} // namespace

namespace {

// The axes' figures read as the window's, the tables' and the files' do: "8.5" whatever the
// locale.
TEST(Chartfx, TickLabelsReadPointsInAGermanLocale)
{
    // Puts the former default locale back when the test ends, also when an ASSERT leaves it early.
    // It must be filled before the German locale is set on the next line.
    struct RestoreLocale {
        QLocale was;
        ~RestoreLocale() { QLocale::setDefault(was); }
    } restore{QLocale()};
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ASSERT_EQ(QLocale().toString(8.5), QStringLiteral("8,5")) << "not a decimal comma";

    TChartfx chart;
    chart.view()->resize(750, 500);
    open(chart, 10, 50);
    writeSeries(chart, 0, 50, 8);
    close(chart);
    QCPAxis* const axes[] = {chart.view()->xAxis, chart.view()->yAxis};
    // Hours of a short file, volts of a pack.
    chart.view()->xAxis->setRange(0, 0.01);
    chart.view()->yAxis->setRange(8, 9);
    // Ticks and labels are worked out while drawing, so without this they would still belong to
    // the former ranges.
    chart.view()->replot();
    for (QCPAxis* axis : axes) {
        const QVector<double> ticks = axis->tickVector();
        const QVector<QString> labels = axis->tickVectorLabels();
        ASSERT_EQ(labels.size(), ticks.size());
        ASSERT_GE(labels.size(), 3);
        int decimals = 0;
        for (qsizetype i = 0; i < labels.size(); ++i) {
            EXPECT_FALSE(labels[i].contains(QLatin1Char(','))) << labels[i].toStdString();
            EXPECT_NEAR(labels[i].toDouble(), ticks[i], 1e-9) << labels[i].toStdString();
            decimals += labels[i].contains(QLatin1Char('.')) ? 1 : 0;
        }
        // With whole numbers only, the check for commas would pass without having tested anything.
        EXPECT_GT(decimals, 0) << "no tick with decimals";
    }
}

} // namespace
