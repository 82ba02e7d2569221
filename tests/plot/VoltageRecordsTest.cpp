// The arithmetic of the plot over a voltage file's records, as tables.
#include "VoltageRecords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// Works for any case struct whose `name` converts to std::string. gtest needs these names unique
// within a suite and made of letters, digits and underscores, so a new row's name must keep to
// that.
struct CaseName {
    template <class C> std::string operator()(const ::testing::TestParamInfo<C>& i) const
    {
        return i.param.name;
    }
};

TEST(RecordReading, RoundingHalvesToEvenLikeTheLibrary)
{
    // std::nearbyint follows the current rounding mode, which by default sends halves to the even
    // neighbour: 0.5 to 0, 1.5 to 2, 2.5 to 2. 4503599627370495.5 is 2^52 - 0.5, the largest
    // double that still has a half; above it doubles are whole and must come back unchanged.
    for (const double v : {0.0, 0.5, 1.5, 2.5, 7.4, 7.5, 8.5, 9.99, 99.95, 4503599627370495.5,
                           4503599627370497.0, 1e300, -2.5, -0.4})
        EXPECT_EQ(plot::roundHalfEven(v), std::nearbyint(v)) << v;
}

// The first pass and the axis over whole files.
std::vector<std::string> ramp(int first, int last, int step)
{
    std::vector<std::string> lines;
    for (int cv = first; cv <= last; cv += step) {
        char buf[32];
        // Splitting whole hundredths of a volt avoids floating-point noise in the text: 625 gives
        // "000625, 6.25,150". The same number doubles as the time field.
        std::snprintf(buf, sizeof buf, "%06d, %d.%02d,150", cv, cv / 100, cv % 100);
        lines.emplace_back(buf);
    }
    return lines;
}

struct PassCase {
    const char* name;
    std::vector<std::string> lines;
    int n;
    double highest, lowest;
    plot::YRange axis;
};

// Both extremes come out as whole volts: 6.25 to 7.95 gives 6 and 8, and the ramp holds (795 -
// 625) / 5 + 1 = 35 records. The 9.90 V behind a seven-digit time must raise neither the count nor
// the maximum. With no records the extremes keep their starting values, 0 and 1000, which gives
// the inverted axis 900 to 1.
const PassCase kPasses[] = {
    {"ramp_625_to_795", ramp(625, 795, 5), 35, 8, 6, {5, 10}},
    {"seven_digit_not_counted",
     {"000030, 7.10,1", "1000000, 9.90,1", "000060, 7.20,1"},
     2,
     7,
     7,
     {6, 9}},
    {"placeholders_not_counted",
     {"000030, 7.10,1", "000060, - , - ", "000090,12.40,1"},
     2,
     12,
     7,
     {6, 14}},
    {"no_records", {"x", ""}, 0, 0, 1000, {900, 1}},
};

class PassTest : public ::testing::TestWithParam<PassCase> {};

TEST_P(PassTest, ExtremesAndAxis)
{
    const PassCase& c = GetParam();
    plot::Extremes e;
    for (const auto& line : c.lines)
        if (const auto r = voltagefile::parseRecord(line))
            plot::addToFirstPass(e, *r);
    EXPECT_EQ(e.n, c.n);
    EXPECT_EQ(e.highest, c.highest);
    EXPECT_EQ(e.lowest, c.lowest);
    EXPECT_EQ(plot::yAxisRange(e.highest, e.lowest), c.axis);
}

INSTANTIATE_TEST_SUITE_P(Files, PassTest, ::testing::ValuesIn(kPasses), CaseName());

struct AxisCase {
    const char* name;
    double highest, lowest;
    plot::YRange axis;
};

// The upper end does not simply grow with the voltage: 8.3 and 8.5 both round to 8 and end at 10,
// while 8.6 rounds up to 9 and ends at 9. 8.5 is the tie that goes to the even 8.
const AxisCase kAxes[] = {
    {"fraction_below_half_adds_one", 8.3, 6.2, {5, 10}},
    {"fraction_above_half_no_addition", 8.6, 6.2, {5, 9}},
    {"half_rounds_to_even_adds_one", 8.5, 1.2, {1, 10}},
    {"whole_adds_one", 12, 11, {9, 14}},
};

class AxisTest : public ::testing::TestWithParam<AxisCase> {};

TEST_P(AxisTest, Rule)
{
    const AxisCase& c = GetParam();
    EXPECT_EQ(plot::yAxisRange(c.highest, c.lowest), c.axis);
}

INSTANTIATE_TEST_SUITE_P(Values, AxisTest, ::testing::ValuesIn(kAxes), CaseName());

struct EstimateCase {
    const char* name;
    long long n, middle, current, current10, mah;
};

// 120 records make an hour, so 240 records at 500 mA are 1000 mAh and a single one is 4.17, given
// as 4. The middle is n / 2 with halves to even: 5 gives 2, 7 gives 4. Currents go to the nearest
// ten the same way: 125 to 120, 135 to 140. The capacity is taken from the rounded current.
const EstimateCase kEstimates[] = {
    {"two_hours_500mA", 240, 120, 500, 500, 1000},
    {"n1", 1, 0, 500, 500, 4},
    {"n5", 5, 2, 125, 120, 5},
    {"n6", 6, 3, 135, 140, 7},
    {"n7", 7, 4, 144, 140, 8},
    {"half_hour_half_to_even", 60, 30, 45, 40, 20},
};

class EstimateTest : public ::testing::TestWithParam<EstimateCase> {};

TEST_P(EstimateTest, MiddleAndCapacity)
{
    const EstimateCase& c = GetParam();
    EXPECT_EQ(plot::middleRecord(c.n), c.middle);
    EXPECT_EQ(plot::currentToTen(c.current), c.current10);
    EXPECT_EQ(plot::capacityEstimate(c.current10, c.n), c.mah);
}

INSTANTIATE_TEST_SUITE_P(Values, EstimateTest, ::testing::ValuesIn(kEstimates), CaseName());

// A current the arithmetic cannot hold gives no estimate rather than a wrapped one.
struct HugeCase {
    const char* name;
    long long current, n;
    bool rounded; // currentToTen gives a value
};

// The first and last rows can be rounded to ten, but their product with the record count and 30
// passes the range of long long. The two limits fail earlier: they end in 807 and 808, and the
// next ten outwards, 810, no longer fits.
const HugeCase kHuge[] = {
    {"eighteen_nines", 999999999999999999, 100, true},
    {"largest", std::numeric_limits<long long>::max(), 100, false},
    {"smallest", std::numeric_limits<long long>::min(), 100, false},
    {"product_just_over", std::numeric_limits<long long>::max() / 30 / 1000 + 10, 1000, true},
};

class HugeCurrentTest : public ::testing::TestWithParam<HugeCase> {};

TEST_P(HugeCurrentTest, NoEstimate)
{
    const HugeCase& c = GetParam();
    const auto ten = plot::currentToTen(c.current);
    EXPECT_EQ(ten.has_value(), c.rounded);
    // Without a rounded current there is nothing to pass on, so the estimate is asked for only in
    // the rows where the product is what overflows.
    if (ten) {
        EXPECT_EQ(plot::capacityEstimate(*ten, c.n), std::nullopt);
    }
    // The largest product that fits still gives one.
    const long long fits = std::numeric_limits<long long>::max() / 30 / c.n / 10 * 10;
    const auto mah = plot::capacityEstimate(fits, c.n);
    // Stops the test here, since reading an empty optional on the next line would be undefined.
    ASSERT_TRUE(mah.has_value());
    EXPECT_GT(*mah, 0);
}

INSTANTIATE_TEST_SUITE_P(Values, HugeCurrentTest, ::testing::ValuesIn(kHuge), CaseName());

struct TextCase {
    const char* name;
    std::string got, want;
};

// The legend keeps the last ten characters, not bytes: two accented letters of two bytes each plus
// "_000.txt" are ten characters in twelve bytes. The texts under test are computed while this
// table is initialised, and the test body only compares them.
const TextCase kTexts[] = {
    {"legend", plot::legendText("/home/u/Bat2_Chrg_05-03-2026_090000.txt"), "...090000.txt"},
    {"legend_short_name", plot::legendText("a.txt"), "...a.txt"},
    {"legend_counts_characters", plot::legendText("/d/x\xC3\xA9\xC3\xA9_000.txt"),
     "...\xC3\xA9\xC3\xA9_000.txt"},
    {"caption", plot::capacityCaption(1000), "  Estimated Battery Capacity: 1000 mAH"},
};

class TextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextTest, Text)
{
    EXPECT_EQ(GetParam().got, GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Values, TextTest, ::testing::ValuesIn(kTexts), CaseName());

} // namespace
