#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "Trend.h"

namespace {

using namespace analysis;
using namespace std::chrono;

constexpr double kMark = 80;

struct OutlookCase {
    const char* name;
    std::vector<PackTest> tests;
    Outlook outlook;
    std::optional<double> belowSince;
    bool fitted; // whether the forecast carries a fit
};

const OutlookCase kOutlooks[] = {
    {"no tests", {}, Outlook::NoTrendYet, {}, false},
    {"one whole", {{0, 95}}, Outlook::NoTrendYet, {}, false},
    {"two whole and cut-short ones",
     {{0, 95}, {30, 93}, {40, 50, false}, {50, 60, false}, {60, 70, false}},
     Outlook::NoTrendYet,
     {},
     false},
    {"three on one date", {{5, 95}, {5, 94}, {5, 96}}, Outlook::NoTrendYet, {}, false},
    {"rising", {{0, 82}, {30, 85}, {60, 90}}, Outlook::NotFalling, {}, true},
    {"flat", {{0, 90}, {30, 90}, {60, 90}}, Outlook::NotFalling, {}, true},
    {"last below", {{0, 100}, {30, 90}, {60, 79}}, Outlook::BelowMark, 60, true},
    {"below since the last run began",
     {{0, 100}, {30, 79}, {60, 85}, {90, 78}, {120, 77}},
     Outlook::BelowMark,
     90,
     true},
    {"below from the first", {{0, 79}, {30, 78}, {60, 77}}, Outlook::BelowMark, 0, true},
    {"below before three tests", {{0, 90}, {30, 70}}, Outlook::BelowMark, 30, false},
    {"given newest first", {{60, 79}, {30, 90}, {0, 100}}, Outlook::BelowMark, 60, true},
    // A cut-short test neither ends nor starts the run below.
    {"cut-short above inside the run",
     {{0, 90}, {30, 79}, {45, 95, false}, {60, 78}},
     Outlook::BelowMark,
     30,
     true},
    {"cut-short below at the end",
     {{0, 100}, {30, 97}, {60, 94}, {90, 40, false}},
     Outlook::Crossing,
     {},
     true},
    // On one date the given order decides which came last.
    {"one date, the pass last",
     {{0, 100}, {30, 90}, {60, 79}, {60, 81}},
     Outlook::Crossing,
     {},
     true},
    {"one date, the fail last",
     {{0, 100}, {30, 90}, {60, 81}, {60, 79}},
     Outlook::BelowMark,
     60,
     true},
    // A test at the mark passes.
    {"at the mark", {{0, 90}, {30, 85}, {60, 80}}, Outlook::Crossing, {}, true},
    {"falling within its noise",
     {{0, 95}, {30, 90}, {60, 96}, {90, 91}},
     Outlook::CrossingUnbounded,
     {},
     true},
};

// Many tests on the last date, passes and fails by turns, ending with `lastPercent`: enough
// of them that a sort which does not keep the given order of equal dates would show.
std::vector<PackTest> manyOnTheLastDate(double lastPercent)
{
    std::vector<PackTest> tests = {{0, 100}, {30, 95}, {45, 90}};
    for (int i = 0; i < 40; ++i)
        tests.push_back({60, i % 2 == 0 ? 160 - lastPercent : lastPercent});
    return tests;
}

TEST(Forecast, OnOneDateTheGivenOrderDecides)
{
    EXPECT_EQ(forecast(manyOnTheLastDate(79), kMark).outlook, Outlook::BelowMark);
    EXPECT_EQ(forecast(manyOnTheLastDate(79), kMark).belowSince, 60);
    EXPECT_NE(forecast(manyOnTheLastDate(81), kMark).outlook, Outlook::BelowMark);
}

TEST(Forecast, Outlooks)
{
    for (const OutlookCase& c : kOutlooks) {
        SCOPED_TRACE(c.name);
        const Forecast f = forecast(c.tests, kMark);
        EXPECT_EQ(f.outlook, c.outlook);
        EXPECT_EQ(f.belowSince, c.belowSince);
        EXPECT_EQ(f.fit.has_value(), c.fitted);
        const bool crosses =
            c.outlook == Outlook::Crossing || c.outlook == Outlook::CrossingUnbounded;
        EXPECT_EQ(f.crossing.has_value(), crosses);
        EXPECT_EQ(f.low.has_value(), c.outlook == Outlook::Crossing);
        EXPECT_EQ(f.high.has_value(), c.outlook == Outlook::Crossing);
        if (f.low && f.high && f.crossing) {
            EXPECT_LE(*f.low, *f.crossing);
            EXPECT_LE(*f.crossing, *f.high);
        }
    }
}

struct ExactCase {
    const char* name;
    std::vector<PackTest> tests;
    double mark;
    double crossing; // worked out by hand
};

const ExactCase kExact[] = {
    // 100 - 0.1 d = 80.
    {"three a month apart", {{0, 100}, {30, 97}, {60, 94}}, 80, 200},
    // 95 - 0.1 (d - 10) = 90.
    {"another mark", {{10, 95}, {20, 94}, {40, 92}}, 90, 60},
    // 100 - 2 (d - 20454) / 30 = 80, in this century's dates.
    {"ten from 2026-01-01",
     {{20454, 100},
      {20484, 98},
      {20514, 96},
      {20544, 94},
      {20574, 92},
      {20604, 90},
      {20634, 88},
      {20664, 86},
      {20694, 84},
      {20724, 82}},
     80,
     20754},
};

TEST(Forecast, ExactLinesCrossWhereWorkedOut)
{
    for (const ExactCase& c : kExact) {
        SCOPED_TRACE(c.name);
        const Forecast f = forecast(c.tests, c.mark);
        ASSERT_EQ(f.outlook, Outlook::Crossing);
        EXPECT_NEAR(*f.crossing, c.crossing, 1e-6);
        // No scatter: the interval closes on the crossing.
        EXPECT_NEAR(*f.low, c.crossing, 1e-3);
        EXPECT_NEAR(*f.high, c.crossing, 1e-3);
    }
}

TEST(Forecast, TwoOnOneDateCountTwice)
{
    // Worked out by hand: mean date 22.5, mean 96.5, slope -285 / 2475.
    const std::vector<PackTest> tests = {{0, 100}, {0, 98}, {30, 96}, {60, 92}};
    const Forecast f = forecast(tests, kMark);
    ASSERT_EQ(f.outlook, Outlook::Crossing);
    EXPECT_NEAR(*f.crossing, 22.5 + 16.5 * 2475.0 / 285.0, 1e-9);
    EXPECT_LT(*f.low, *f.crossing);
    EXPECT_GT(*f.high, *f.crossing);
}

TEST(Forecast, CutShortDischargesAreNeverUsed)
{
    // The whole ones cross at day 200; the two cut short, counted, would bring it to
    // about day 110.
    const std::vector<PackTest> tests = {{0, 100}, {30, 97},        {60, 94},
                                         {90, 91}, {45, 70, false}, {100, 82, false}};
    const Forecast f = forecast(tests, kMark);
    ASSERT_EQ(f.outlook, Outlook::Crossing);
    EXPECT_NEAR(*f.crossing, 200, 1e-6);
    EXPECT_EQ(f.fit->n, 4);

    std::vector<PackTest> allWhole = tests;
    for (PackTest& t : allWhole)
        t.whole = true;
    const Forecast counted = forecast(allWhole, kMark);
    ASSERT_TRUE(counted.crossing);
    EXPECT_GT(std::fabs(*counted.crossing - 200), 60);
}

TEST(Forecast, LineAlreadyPastTheMarkThoughTheLastTestIsNot)
{
    // Mean date 45, mean 83.5, slope -810 / 4500: the line meets 80 at 45 + 3.5 / 0.18.
    const std::vector<PackTest> tests = {{0, 100}, {30, 75}, {60, 78}, {90, 81}};
    const Forecast f = forecast(tests, kMark);
    ASSERT_TRUE(f.crossing);
    EXPECT_NEAR(*f.crossing, 45 + 3.5 / 0.18, 1e-9);
    EXPECT_LT(*f.crossing, 90);
    EXPECT_NE(f.outlook, Outlook::BelowMark);
}

TEST(Forecast, FallingWithinItsNoiseHasNoBounds)
{
    // Mean date 45, mean 93, slope -0.02: the estimate, 45 + 13 / 0.02 days, without an
    // interval, because the 90 % set of dates is unbounded.
    const std::vector<PackTest> tests = {{0, 95}, {30, 90}, {60, 96}, {90, 91}};
    const Forecast f = forecast(tests, kMark);
    ASSERT_EQ(f.outlook, Outlook::CrossingUnbounded);
    EXPECT_NEAR(*f.crossing, 45 + 13 / 0.02, 1e-9);
    EXPECT_FALSE(f.low);
    EXPECT_FALSE(f.high);
}

struct NoisyCase {
    const char* name;
    double start, slope; // the true line: start + slope * day
    double spacing;
    std::vector<double> noise;
};

const NoisyCase kNoisy[] = {
    {"twelve monthly, slow",
     100,
     -0.05,
     30,
     {0.8, -1.1, 0.3, 1.2, -0.5, -0.9, 0.6, 0.1, -1.3, 0.9, -0.2, 0.4}},
    {"six, steep", 98, -0.12, 28, {-1.5, 1.1, 0.7, -0.4, -1.2, 1.4}},
    {"four, scattered", 101, -0.08, 45, {1.9, -2.2, 0.4, 1.1}},
    {"eight, a curve's worth of scatter",
     97,
     -0.03,
     31,
     {0.3, 0.9, -0.6, -1.0, 0.2, 0.8, -0.7, 0.1}},
};

TEST(Forecast, NoisyLinesHoldTheTrueCrossing)
{
    for (const NoisyCase& c : kNoisy) {
        SCOPED_TRACE(c.name);
        std::vector<PackTest> tests;
        for (std::size_t i = 0; i < c.noise.size(); ++i) {
            const double day = 20000 + c.spacing * static_cast<double>(i);
            tests.push_back({day, c.start + c.slope * (day - 20000) + c.noise[i]});
        }
        const double truth = 20000 + (kMark - c.start) / c.slope;
        const Forecast f = forecast(tests, kMark);
        ASSERT_EQ(f.outlook, Outlook::Crossing);
        EXPECT_LE(*f.low, truth);
        EXPECT_GE(*f.high, truth);
        EXPECT_LT(*f.low, *f.crossing);
        EXPECT_GT(*f.high, *f.crossing);
    }
}

// Ten discharges a month apart (the first of each month, the time of day as captured) with
// the capacity factor falling linearly from 1.00 to 0.82: the factor reaches 0.80 at the
// eleventh month, and months are not all one length, so the points are not quite a line.
TEST(Forecast, TenMonthlyDischargesFromFullToEightyTwo)
{
    const auto monthStart = [](int i) {
        return sys_days{year_month_day{2026y / January / 1} + months{i}} + 9h + 41min;
    };
    std::vector<PackTest> tests;
    for (int i = 0; i < 10; ++i) {
        const double factor = 1.00 - 0.02 * i;
        tests.push_back({dayNumber(monthStart(i)), 100 * factor});
    }
    const double truth = dayNumber(monthStart(10)); // factor 0.80
    const Forecast f = forecast(tests, kMark);
    ASSERT_EQ(f.outlook, Outlook::Crossing);
    EXPECT_LE(std::fabs(*f.crossing - truth), 31);
    EXPECT_LE(*f.low, truth);
    EXPECT_GE(*f.high, truth);
    EXPECT_GT(*f.crossing, tests.back().day);
    RecordProperty("crossing_days_from_truth", std::to_string(*f.crossing - truth));
    RecordProperty("interval_days", std::to_string(*f.high - *f.low));
}

} // namespace
