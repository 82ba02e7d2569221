// Records as the capture writes them, from its own reading texts, read back by both of the
// plot's paths: the quick one for the capture's layout and the general rule.
#include "LineSplitter.h"
#include "Reading.h"
#include "RecordLayout.h"
#include "RecordReader.h"
#include "RecordWriter.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using voltagefile::Point;

monitor::Means means(double volts, double milliamps)
{
    return {volts, milliamps, 30};
}

// A reading of one answer to V, as the cycler's counts give it.
monitor::Means fromCounts(unsigned a, unsigned b)
{
    monitor::Means m;
    m.add(monitor::toSample({a, b}));
    return m;
}

struct RoundTripCase {
    const char* name;
    long long elapsedMs;
    std::optional<monitor::Means> reading; // none: a void reading, " - " for both
    const char* written;                   // the record without its line end
    bool quick;                            // the quick path reads it
    std::optional<Point> point;            // none: the plot skips the line
    std::optional<long long> current = std::nullopt;
};

const RoundTripCase kCases[] = {
    {"blank_before_volts", 1'800'000, means(7.414, 500.2), "001800, 7.41,500", true,
     Point{1800, 7.4, 7.41}, 500},
    {"two_digit_volts", 60'000, means(12.4, 45.4), "000060,12.40, 45", true, Point{60, 12.4, 12.40},
     45},
    {"start_of_the_file", 0, means(3.005, 1250), "000000, 3.00,1250", true, Point{0, 3.0, 3.00},
     1250},
    {"half_second_to_even", 2'500, means(6.5, 150), "000002, 6.50,150", true, Point{2, 6.5, 6.50},
     150},
    {"negative_current", 30'000, means(7.41, -150.3), "000030, 7.41,-150", true,
     Point{30, 7.4, 7.41}, std::nullopt},
    {"shortest_negative_current", 30'000, means(7.41, -20.4), "000030, 7.41,-20", true,
     Point{30, 7.4, 7.41}, std::nullopt},
    {"current_below_threshold", 30'000, means(7.41, 19.9), "000030, 7.41, - ", true,
     Point{30, 7.4, 7.41}, std::nullopt},
    {"lowest_volts", 30'000, means(0.2, 500), "000030, 0.20,500", true, Point{30, 0.2, 0.20}, 500},
    {"volts_below_threshold", 30'000, means(0.19, 500), "000030, - ,500", false, std::nullopt},
    {"void_reading", 30'000, std::nullopt, "000030, - , - ", false, std::nullopt},
    {"largest_six_digit_time", 999'999'499, means(7.41, 500), "999999, 7.41,500", true,
     Point{999999, 7.4, 7.41}, 500},
    {"seven_digit_time", 999'999'500, means(7.41, 500), "1000000, 7.41,500", false, std::nullopt},
    {"clock_set_back", -1'500, means(7.41, 500), "-000002, 7.41,500", false, std::nullopt},
    // Counts: the largest two-digit voltage with the largest current it comes with.
    {"largest_two_digit_volts", 60'000, fromCounts(0, 5119), "000060,99.98,19996", true,
     Point{60, 99.9, 99.98}, 19996},
    {"largest_negative_current", 60'000, fromCounts(0xFFFF, 5119), "000060,99.98,-236000", true,
     Point{60, 99.9, 99.98}, std::nullopt},
    // Wider than the voltage field: read from its first characters, the current lost.
    {"three_digit_volts", 60'000, means(100.0, 500), "000060,100.00,500", false,
     Point{60, 100, 100}, std::nullopt},
    {"largest_counts", 60'000, fromCounts(0, 0xFFFF), "000060,1279.98,255996", false,
     Point{60, 1279, 1279}, std::nullopt},
};

void PrintTo(const RoundTripCase& c, std::ostream* os)
{
    *os << c.name;
}

class RoundTripTest : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTripTest, WrittenRecordReadsBackAlikeOnBothPaths)
{
    const RoundTripCase& c = GetParam();
    const monitor::ReadingTexts texts = monitor::readingTexts(c.reading);
    const std::string record = voltagefile::voltageRecord(voltagefile::elapsedSeconds(c.elapsedMs),
                                                          texts.volts, texts.milliamps);
    ASSERT_EQ(record, std::string(c.written) + "\r\n");

    // Through the reader's line splitter, cut inside the line end.
    std::vector<std::string> lines;
    voltagefile::LineSplitter splitter;
    const auto take = [&](std::string_view l) { lines.emplace_back(l); };
    splitter.feed(std::string_view(record).substr(0, record.size() - 1), take);
    splitter.feed(std::string_view(record).substr(record.size() - 1), take);
    splitter.finish(take);
    ASSERT_EQ(lines, std::vector<std::string>{c.written});
    const std::string& line = lines.front();

    const std::optional<Point> quick = line.size() >= voltagefile::kQuickBytes
                                           ? voltagefile::quickPoint(line.data())
                                           : std::nullopt;
    const std::optional<Point> general = voltagefile::parsePointOfAnyLayout(line);
    EXPECT_EQ(quick.has_value(), c.quick);
    if (quick) {
        EXPECT_EQ(quick, general);
    }
    EXPECT_EQ(general, c.point);
    EXPECT_EQ(voltagefile::parsePoint(line), c.point);

    const auto r = voltagefile::parseRecord(line);
    ASSERT_EQ(r.has_value(), c.point.has_value());
    if (r) {
        EXPECT_EQ((Point{r->elapsedSeconds, r->extremesVolts, r->curveVolts}), *c.point);
        EXPECT_EQ(r->current, c.current);
        EXPECT_EQ(voltagefile::recordCurrent(line), c.current);
    }
}

INSTANTIATE_TEST_SUITE_P(Records, RoundTripTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<RoundTripCase>& i) {
                             return std::string(i.param.name);
                         });

} // namespace
