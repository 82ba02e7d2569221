// The chart's model alone: no widget, no drawing engine, no application object.
#include "ChartModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Model = ChartModel<ChartPoint>;

// Values and X values are opened separately and may differ in size; most cases want them equal.
void open(Model& m, int series, int n)
{
    m.OpenData(Model::kValues, series, n);
    m.OpenData(Model::kXValues, series, n);
}

void closeBoth(Model& m)
{
    m.CloseData(Model::kValues);
    m.CloseData(Model::kXValues);
}

// Writes X = key and the value to point i of series s.
void write(Model& m, int s, int i, double key, double value)
{
    // The two writes go to the selected series, so the selection comes first. It stays selected
    // afterwards.
    m.setThisSerie(s);
    m.setXValue(i, key);
    m.setValue(i, value);
}

// What is drawn of a series: the points whose value was written, in order.
struct DrawnCase {
    const char* name;
    std::function<void(Model&)> steps;
    std::size_t series;
    std::vector<ChartPoint> points;
    // Whether the keys of the expected points ascend; a series without points counts as sorted.
    bool sorted;
    // The highest key among the expected points, 0 when there are none.
    double xHigh;
};

// GoogleTest finds this by the parameter's type and prints the name; otherwise it would dump the
// bytes of the struct.
void PrintTo(const DrawnCase& c, std::ostream* os)
{
    *os << c.name;
}

const DrawnCase kDrawn[] = {
    {"all_written",
     [](Model& m) {
         open(m, 2, 3);
         for (int i = 0; i < 3; ++i)
             write(m, 0, i, i * 0.5, 7 - i * 0.1);
     },
     0,
     {{0, 7}, {0.5, 6.9}, {1, 6.8}},
     true,
     1},
    {"unwritten_points_left_out",
     [](Model& m) {
         // Points 1 and 3 have no value, so the drawn list closes up: point 2 becomes its second
         // entry.
         open(m, 1, 4);
         write(m, 0, 0, 0, 7);
         write(m, 0, 2, 2, 6);
         m.setXValue(3, 3); // an X value alone gives no point
     },
     0,
     {{0, 7}, {2, 6}},
     true,
     2},
    {"a_written_zero_is_a_point",
     [](Model& m) {
         open(m, 1, 2);
         write(m, 0, 0, 0, 0);
         write(m, 0, 1, 1, 0);
     },
     0,
     {{0, 0}, {1, 0}},
     true,
     1},
    {"keys_out_of_order",
     [](Model& m) {
         // The points keep their index order and are not sorted by key; the sorted flag alone
         // tells that 1 follows 2.
         open(m, 1, 3);
         write(m, 0, 0, 2, 7);
         write(m, 0, 1, 1, 7);
         write(m, 0, 2, 3, 7);
     },
     0,
     {{2, 7}, {1, 7}, {3, 7}},
     false,
     3},
    {"never_written_series",
     [](Model& m) {
         open(m, 3, 5);
         write(m, 0, 0, 1, 7);
     },
     2,
     {},
     true,
     0},
    {"series_outside_the_x_values",
     [](Model& m) {
         // Series 1 has room for values but none for X values, so its written value gives no
         // point.
         m.OpenData(Model::kValues, 2, 2);
         m.OpenData(Model::kXValues, 1, 2);
         write(m, 1, 0, 0, 7);
     },
     1,
     {},
     true,
     0},
    {"fewer_x_values_than_values",
     [](Model& m) {
         open(m, 1, 4);
         for (int i = 0; i < 4; ++i)
             write(m, 0, i, i, 7);
         // Reopening the X values alone cuts them to 2 while 4 values remain. The smaller count
         // holds, and the highest key falls from 3 to 1.
         m.OpenData(Model::kXValues, 1, 2);
     },
     0,
     {{0, 7}, {1, 7}},
     true,
     1},
    {"bulk_write_into_an_empty_series",
     [](Model& m) {
         open(m, 2, 3);
         // The bulk goes to the selected series from the current point on, which is still 0 in a
         // new model. The third opened point stays unwritten.
         m.setThisSerie(1);
         m.writePoints({{1, 5}, {2, 6}});
     },
     1,
     {{1, 5}, {2, 6}},
     true,
     2},
};

class DrawnTest : public ::testing::TestWithParam<DrawnCase> {};

TEST_P(DrawnTest, WrittenPointsInOrder)
{
    const DrawnCase& c = GetParam();
    Model m;
    c.steps(m);
    const Model::Drawn d = m.drawn(c.series);
    // An assertion that stops the test, as the loop below indexes the drawn points by the expected
    // count.
    ASSERT_EQ(d.points.size(), static_cast<qsizetype>(c.points.size()));
    for (std::size_t i = 0; i < c.points.size(); ++i) {
        EXPECT_EQ(d.points[static_cast<qsizetype>(i)].key, c.points[i].key) << i;
        EXPECT_EQ(d.points[static_cast<qsizetype>(i)].value, c.points[i].value) << i;
    }
    EXPECT_EQ(d.sorted, c.sorted);
    EXPECT_EQ(d.xHigh, c.xHigh);
}

// The case name becomes part of the test name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DrawnTest, ::testing::ValuesIn(kDrawn),
                         [](const auto& i) { return std::string(i.param.name); });

// A series written whole is drawn from the model's own points; one with gaps from a copy.
TEST(ChartModel, ASeriesWrittenWholeIsDrawnWithoutACopy)
{
    Model m;
    open(m, 2, 3);
    for (int i = 0; i < 3; ++i)
        write(m, 0, i, i, 7);
    // Point 1 of series 1 is left out on purpose: that gap forces the copy. Equal addresses from
    // two drawings show a shared buffer, different ones a copy made for each.
    write(m, 1, 0, 0, 7);
    write(m, 1, 2, 2, 7);
    EXPECT_EQ(m.drawn(0).points.constData(), m.drawn(0).points.constData());
    EXPECT_NE(m.drawn(1).points.constData(), m.drawn(1).points.constData());
    // A write after the drawing leaves what was drawn as it was.
    const Model::Drawn before = m.drawn(0);
    write(m, 0, 1, 1, 9);
    EXPECT_EQ(before.points[1].value, 7);
    EXPECT_EQ(m.drawn(0).points[1].value, 9);
}

// What changed since the last drawing, and since the caller last cleared its changes.
struct ChangeCase {
    const char* name;
    std::function<void(Model&)> steps; // after a first drawing of 3 series of 10 points
    // Its length is also the expected number of series kept. After a reopen with fewer series the
    // dropped one still has an entry, so that its removal can be drawn.
    std::vector<bool> changedForDrawing;
    std::vector<int> firstChanged; // per series; 10 when none changed
};

void PrintTo(const ChangeCase& c, std::ostream* os)
{
    *os << c.name;
}

// With 12 points instead of 10 the old ten are untouched, so the first change is at 10. With 7
// everything from 7 on is gone, and a dropped series has changed from point 0.
const ChangeCase kChanges[] = {
    {"nothing", [](Model&) {}, {false, false, false}, {10, 10, 10}},
    {"a_value", [](Model& m) { write(m, 1, 6, 6, 5); }, {false, true, false}, {10, 6, 10}},
    {"the_lowest_of_two",
     [](Model& m) {
         // The later write has the lower index; the result must be the minimum, 3, whatever the
         // order of writes.
         write(m, 0, 8, 8, 5);
         write(m, 0, 3, 3, 5);
     },
     {true, false, false},
     {3, 10, 10}},
    {"an_x_value_of_zero_on_an_empty_series",
     [](Model& m) {
         // Series 2 was opened but not written, and its X values read 0 already, so this write
         // alters nothing.
         m.setThisSerie(2);
         m.setXValue(4, 0);
     },
     {false, false, false},
     {10, 10, 10}},
    {"more_points", [](Model& m) { open(m, 3, 12); }, {true, true, true}, {10, 10, 10}},
    {"fewer_points", [](Model& m) { open(m, 3, 7); }, {true, true, true}, {7, 7, 7}},
    {"fewer_series", [](Model& m) { open(m, 2, 10); }, {false, false, true}, {10, 10, 0}},
    {"a_write_outside_the_data",
     [](Model& m) { write(m, 1, 10, 10, 5); },
     {false, false, false},
     {10, 10, 10}},
};

class ChangeTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ChangeTest, TrackedForTheDrawingAndTheCaller)
{
    const ChangeCase& c = GetParam();
    Model m;
    open(m, 3, 10);
    // Series 2 stays empty because one of the cases needs a series without points.
    for (int s = 0; s < 2; ++s)
        for (int i = 0; i < 10; ++i)
            write(m, s, i, i, 7);
    closeBoth(m);
    // The two records of change are cleared separately, markDrawn for the drawing and clearChanges
    // for the caller. Both must be clear before the steps, or the opening itself would show up as
    // a change.
    for (std::size_t s = 0; s < m.seriesKept(); ++s) {
        EXPECT_TRUE(m.changedSinceDrawn(s)) << "opened, never drawn: " << s;
        m.markDrawn(s);
        m.clearChanges(static_cast<int>(s));
    }
    c.steps(m);
    ASSERT_EQ(m.seriesKept(), c.changedForDrawing.size());
    for (std::size_t s = 0; s < c.changedForDrawing.size(); ++s) {
        EXPECT_EQ(m.changedSinceDrawn(s), c.changedForDrawing[s]) << s;
        EXPECT_EQ(m.firstChangedPoint(static_cast<int>(s)), c.firstChanged[s]) << s;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangeTest, ::testing::ValuesIn(kChanges),
                         [](const auto& i) { return std::string(i.param.name); });

// CloseData returns true for the call after which neither kind is open. An unknown kind gives
// false and closes nothing, and reopening one kind makes the data incomplete again, whichever is
// closed first.
TEST(ChartModel, DataIsCompleteOnlyOnceBothKindsAreClosed)
{
    Model m;
    open(m, 1, 3);
    EXPECT_FALSE(m.CloseData(Model::kValues));
    EXPECT_FALSE(m.CloseData(2)) << "a kind the chart does not have";
    EXPECT_TRUE(m.CloseData(Model::kXValues));
    m.OpenData(Model::kXValues, 1, 3);
    EXPECT_FALSE(m.CloseData(Model::kValues)) << "the X values are still open";
    EXPECT_TRUE(m.CloseData(Model::kXValues));
}

// Texts by index and series: what is kept, what reads empty.
struct TextCase {
    const char* name;
    std::function<void(Model&)> steps;
    std::function<QString(const Model&)> read;
    const char* expected;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

const TextCase kTexts[] = {
    {"title_kept", [](Model& m) { m.setTitle(2, QStringLiteral("file")); },
     [](const Model& m) { return m.title(2); }, "file"},
    {"title_index_out_of_range",
     [](Model& m) {
         // Title indexes run from 0 to 3, so these are the first ones outside at either end.
         // Reading both back joined shows that neither text was kept.
         EXPECT_FALSE(m.setTitle(4, QStringLiteral("lost")));
         EXPECT_FALSE(m.setTitle(-1, QStringLiteral("lost")));
     },
     [](const Model& m) { return m.title(4) + m.title(-1); }, ""},
    {"name_falls_back_to_the_legend",
     [](Model& m) { m.setSeriesLegend(3, QStringLiteral("...143005.txt")); },
     [](const Model& m) { return m.seriesName(3); }, "...143005.txt"},
    {"name_given",
     [](Model& m) {
         // Legend and name are both set here; the name must win over the legend it otherwise falls
         // back to.
         m.setSeriesLegend(3, QStringLiteral("...143005.txt"));
         m.setSeriesName(3, QStringLiteral("Bat1_Dsch_143005.txt"));
     },
     [](const Model& m) { return m.seriesName(3); }, "Bat1_Dsch_143005.txt"},
    {"legend_beyond_the_colours_is_lost",
     [](Model& m) { m.setSeriesLegend(Model::kMaxSeries, QStringLiteral("eleventh")); },
     [](const Model& m) { return m.seriesLegend(Model::kMaxSeries); }, ""},
    {"legend_kept_over_a_reopen_of_more_series",
     [](Model& m) {
         open(m, 2, 1);
         m.setSeriesLegend(1, QStringLiteral("second"));
         open(m, 10, 1);
     },
     [](const Model& m) { return m.seriesLegend(1); }, "second"},
    {"legend_goes_with_its_series_on_a_reopen_of_fewer",
     [](Model& m) {
         open(m, 3, 1);
         m.setSeriesLegend(2, QStringLiteral("third"));
         // Going down to 2 series drops the third with its legend; growing back to 3 must not
         // bring the old text back.
         open(m, 2, 1);
         open(m, 3, 1);
     },
     [](const Model& m) { return m.seriesLegend(2); }, ""},
};

class TextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextTest, ReadsBack)
{
    Model m;
    GetParam().steps(m);
    EXPECT_EQ(GetParam().read(m), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Cases, TextTest, ::testing::ValuesIn(kTexts),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(ChartModel, AxisSettingsKeepTheirOwnEnd)
{
    Model m;
    EXPECT_EQ(m.yLow(), 0);
    EXPECT_EQ(m.yHigh(), 10);
    // Setting 1 is the upper end and 0 the lower. The upper is written first, so a write of one
    // end that disturbed the other would show.
    m.setAxisSetting(1, 9);
    m.setAxisSetting(0, 5);
    m.setAxisSetting(2, 99); // no axis of its own
    EXPECT_EQ(m.yLow(), 5);
    EXPECT_EQ(m.yHigh(), 9);
}

} // namespace
