// The voltage-file reading and the arithmetic of the plot, as tables.
#include "VoltageRecords.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <iostream>
#include <limits>
#include <locale>
#include <optional>
#include <string>
#include <vector>

namespace {

using plot::Record;

struct CaseName {
    template <class C> std::string operator()(const ::testing::TestParamInfo<C>& i) const
    {
        return i.param.name;
    }
};

struct RecordCase {
    const char* name;
    std::string line;
    bool isRecord;
    double elapsed = 0, extremes = 0, curve = 0;
    std::optional<long long> current = std::nullopt;
};

const RecordCase kRecords[] = {
    {"blank_volt", "000030, 6.25,150", true, 30, 6.2, 6.25, 150},
    {"two_digit_volt", "000060,12.40,-150", true, 60, 12.4, 12.40, std::nullopt},
    {"blank_current", "000090,12.40, 45", true, 90, 12.4, 12.40, 45},
    {"seven_digit_elapsed", "1000000,12.40,150", false},
    {"placeholder_volt", "000030, - ,150", false},
    {"placeholder_current", "000030, 6.25, - ", true, 30, 6.2, 6.25, std::nullopt},
    {"fractional_current", "000030, 6.25,12.5", true, 30, 6.2, 6.25, std::nullopt},
    {"no_current", "000030, 6.25", true, 30, 6.2, 6.25, std::nullopt},
    {"empty", "", false},
    {"header", "elapsed,volt,current", false},
    {"comma_volt", "000030, 6,25,150", false},
    {"signed_volt", "000030,-6.25,150", false},
    {"letters_elapsed", "00a030, 6.25,150", false},
    {"short", "000030,", false},
    {"exponent_volt", "000030,1e+00,150", false},
    {"two_points", "000030,6.2.5,150", false},
    {"spaced_elapsed", "    30, 6.25,150", true, 30, 6.2, 6.25, 150},
    // Bytes next to the digits, where a quick reading of the layout could slip.
    {"colon_in_elapsed", "00003:, 6.25,150", false},
    {"slash_in_elapsed", "/00030, 6.25,150", false},
    {"colon_in_volt", "000030, 6.2:,150", false},
    {"leading_zero_volt", "000030,06.25,150", true, 30, 6.2, 6.25, 150},
    {"point_first_volt", "000030,  .25,150", true, 30, 0.2, 0.25, 150},
    {"largest_elapsed", "999999,99.99,1", true, 999999, 99.9, 99.99, 1},
    {"carriage_return_kept_out", "000030, 6.2\r", false},
};

class RecordTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordTest, FieldsByPosition)
{
    const RecordCase& c = GetParam();
    const auto r = plot::parseRecord(c.line);
    ASSERT_EQ(r.has_value(), c.isRecord);
    if (!r)
        return;
    EXPECT_DOUBLE_EQ(r->elapsedSeconds, c.elapsed);
    EXPECT_DOUBLE_EQ(r->extremesVolts, c.extremes);
    EXPECT_DOUBLE_EQ(r->curveVolts, c.curve);
    EXPECT_EQ(r->current, c.current);
}

INSTANTIATE_TEST_SUITE_P(Lines, RecordTest, ::testing::ValuesIn(kRecords), CaseName());

TEST(RecordReading, QuickReadingOfTheCaptureLayoutAgreesWithTheGeneralRule)
{
    std::vector<std::string> lines;
    for (const RecordCase& c : kRecords)
        lines.push_back(c.line);
    // Every character class at every position of the quick reading.
    const std::string base = "123456, 7.89,500";
    for (std::size_t i = 0; i < 12; ++i)
        for (const char c : std::string(" /0:9.,-a\xff"))
            lines.push_back(base.substr(0, i) + c + base.substr(i + 1));
    for (const std::string& line : lines) {
        const auto quick = plot::parsePoint(line);
        EXPECT_EQ(quick, plot::parsePointOfAnyLayout(line)) << line;
    }
}

TEST(RecordReading, RoundingHalvesToEvenLikeTheLibrary)
{
    for (const double v : {0.0, 0.5, 1.5, 2.5, 7.4, 7.5, 8.5, 9.99, 99.95, 4503599627370495.5,
                           4503599627370497.0, 1e300, -2.5, -0.4})
        EXPECT_EQ(plot::roundHalfEven(v), std::nearbyint(v)) << v;
}

// A decimal comma in the C++ global locale and, where the machine has one, in the C locale.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(RecordLocale, CommaLocaleStillReadsPoint)
{
    const std::locale before =
        std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    const bool cComma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    const auto r = plot::parseRecord("000030, 6.25,150");
    const auto comma = plot::parseRecord("000030, 6,25,150");
    std::setlocale(LC_NUMERIC, "C");
    std::locale::global(before);
    ASSERT_TRUE(r.has_value());
    EXPECT_DOUBLE_EQ(r->curveVolts, 6.25);
    EXPECT_DOUBLE_EQ(r->extremesVolts, 6.2);
    EXPECT_FALSE(comma.has_value());
    if (!cComma)
        std::cout << "(no C locale with a decimal comma here; the C++ one was used)\n";
}

// Lines split whatever the chunks; overlong lines cut one byte past the longest whole line;
// the last line without end.
struct SplitCase {
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
};

const std::string kLong(plot::LineSplitter::kMaxLine + 1, 'x');
const std::string kLongest(plot::LineSplitter::kMaxLine, 'y');
const std::string kMuchLonger(3 * plot::LineSplitter::kMaxLine, 'w');

const SplitCase kSplits[] = {
    {"crlf", {"a\r\nb\r\n"}, {"a", "b"}},
    {"split_inside_crlf", {"a\r", "\nb", "\r\n"}, {"a", "b"}},
    {"no_final_end", {"a\r\nb"}, {"a", "b"}},
    {"overlong_cut",
     {"a\r\n", kMuchLonger, "\r\nb\r\n"},
     {"a", kMuchLonger.substr(0, kLong.size()), "b"}},
    {"overlong_cut_in_one_chunk",
     {"a\r\n" + kMuchLonger + "\r\nb\r\n"},
     {"a", kMuchLonger.substr(0, kLong.size()), "b"}},
    {"overlong_unended", {"a\n", kMuchLonger}, {"a", kMuchLonger.substr(0, kLong.size())}},
    {"overlong_across_chunks", {"a\n", kLongest, "zz\r\nb\n"}, {"a", kLongest + "z", "b"}},
    {"one_byte_over", {kLong, "\r\n"}, {kLong}},
    {"longest_kept", {kLongest, "\n"}, {kLongest}},
    {"longest_with_cr_kept", {kLongest, "\r", "\n"}, {kLongest}},
    {"empty_lines", {"\n\n"}, {"", ""}},
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, Lines)
{
    plot::LineSplitter s;
    std::vector<std::string> got;
    const auto take = [&](std::string_view l) { got.emplace_back(l); };
    for (const auto& chunk : GetParam().chunks)
        s.feed(chunk, take);
    s.finish(take);
    EXPECT_EQ(got, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Chunks, SplitTest, ::testing::ValuesIn(kSplits), CaseName());

// A record on an overlong line is read from its first bytes, as the rule counts every line
// whose 7th character is ","; its current, cut off with the line, gives no estimate.
TEST(VoltageRecords, ARecordOnAnOverlongLineIsReadFromItsFirstBytes)
{
    const std::string lines = "000030, 7.41,398\r\n000060, 7.40,398 " + std::string(400, '.') +
                              "\r\n000090, 7.39," + std::string(300, ' ') + "398\r\n";
    std::vector<plot::Record> records;
    plot::LineSplitter s;
    const auto take = [&](std::string_view l) {
        if (const auto r = plot::parseRecord(l))
            records.push_back(*r);
    };
    s.feed(lines, take);
    s.finish(take);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].elapsedSeconds, 60);
    EXPECT_EQ(records[1].curveVolts, 7.40);
    EXPECT_EQ(records[0].current, 398);
    EXPECT_EQ(records[1].current, std::nullopt);
    EXPECT_EQ(records[2].current, std::nullopt);
}

// The first pass and the axis over whole files.
std::vector<std::string> ramp(int first, int last, int step)
{
    std::vector<std::string> lines;
    for (int cv = first; cv <= last; cv += step) {
        char buf[32];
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
        if (const auto r = plot::parseRecord(line))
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
    if (ten) {
        EXPECT_EQ(plot::capacityEstimate(*ten, c.n), std::nullopt);
    }
    // The largest product that fits still gives one.
    const long long fits = std::numeric_limits<long long>::max() / 30 / c.n / 10 * 10;
    const auto mah = plot::capacityEstimate(fits, c.n);
    ASSERT_TRUE(mah.has_value());
    EXPECT_GT(*mah, 0);
}

INSTANTIATE_TEST_SUITE_P(Values, HugeCurrentTest, ::testing::ValuesIn(kHuge), CaseName());

struct TextCase {
    const char* name;
    std::string got, want;
};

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
