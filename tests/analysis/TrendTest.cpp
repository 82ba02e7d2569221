#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "StudentT.h"
#include "Trend.h"

namespace {

using namespace analysis;
using Shape = LevelDates::Shape;

TEST(Trend, DayNumbersAreDaysSinceNineteenSeventyWithTheTimeOfDay)
{
    using namespace std::chrono;
    const sys_seconds noon = sys_days{2026y / March / 5} + 12h;
    EXPECT_DOUBLE_EQ(dayNumber(noon), 20517.5);
    EXPECT_EQ(fromDayNumber(20517.5), noon);
    EXPECT_EQ(fromDayNumber(dayNumber(noon + 17s)), noon + 17s);
}

struct FitCase {
    const char* name;
    std::vector<PackTest> tests;
    int n;
    double slope, meanDay, meanPercent, sxx, residualStandardError;
};

const FitCase kFits[] = {
    {"exact line", {{0, 100}, {30, 97}, {60, 94}}, 3, -0.1, 30, 97, 1800, 0},
    // Two on one date count twice: sxy = -285, sxx = 2475, syy = 35,
    // sse = syy - sxy^2 / sxx = 24 / 11.
    {"two on one date",
     {{0, 100}, {0, 98}, {30, 96}, {60, 92}},
     4,
     -285.0 / 2475.0,
     22.5,
     96.5,
     2475,
     std::sqrt(12.0 / 11.0)},
    // The cut-short ones would pull the line down; only the three whole ones count.
    {"cut short left out",
     {{0, 100}, {10, 40, false}, {30, 97}, {60, 94}, {70, 50, false}},
     3,
     -0.1,
     30,
     97,
     1800,
     0},
    // Dates near 20 000 days lose nothing: the same line moved by 20 454 days.
    {"dates of this century",
     {{20454, 100}, {20484, 97}, {20514, 94}},
     3,
     -0.1,
     20484,
     97,
     1800,
     0},
};

TEST(Trend, FitsTheWholeDischarges)
{
    for (const FitCase& c : kFits) {
        SCOPED_TRACE(c.name);
        const auto fit = fitWhole(c.tests);
        ASSERT_TRUE(fit);
        EXPECT_EQ(fit->n, c.n);
        EXPECT_NEAR(fit->slope, c.slope, 1e-12);
        EXPECT_NEAR(fit->meanDay, c.meanDay, 1e-9);
        EXPECT_NEAR(fit->meanPercent, c.meanPercent, 1e-12);
        EXPECT_NEAR(fit->sxx, c.sxx, 1e-9);
        EXPECT_NEAR(fit->residualStandardError, c.residualStandardError, 1e-6);
        EXPECT_NEAR(fit->at(c.meanDay + 100), c.meanPercent + 100 * c.slope, 1e-9);
        EXPECT_NEAR(fit->intercept(), c.meanPercent - c.slope * c.meanDay, 1e-7);
    }
}

TEST(Trend, NoFitBelowThreeWholeDischargesOrOnOneDate)
{
    const std::vector<PackTest> cases[] = {
        {},
        {{0, 100}},
        {{0, 100}, {30, 97}},
        {{0, 100}, {30, 97}, {45, 90, false}, {60, 94, false}},
        {{10, 100}, {10, 97}, {10, 95}},
    };
    for (const auto& tests : cases) {
        SCOPED_TRACE(tests.size());
        EXPECT_FALSE(fitWhole(tests));
    }
}

// The condition itself, from the textbook sums over the raw dates (no centring), for the
// scan to judge the closed form by.
struct Reference {
    double n = 0, a = 0, b = 0, s = 0, meanX = 0, sxx = 0, t = 0;

    Reference(const std::vector<PackTest>& tests, double confidence)
    {
        double sx = 0, sy = 0, sxy = 0, sxx2 = 0, syy = 0;
        for (const PackTest& p : tests) {
            if (!p.whole)
                continue;
            n += 1;
            sx += p.day;
            sy += p.percentOfRated;
            sxy += p.day * p.percentOfRated;
            sxx2 += p.day * p.day;
            syy += p.percentOfRated * p.percentOfRated;
        }
        sxx = sxx2 - sx * sx / n;
        b = (sxy - sx * sy / n) / sxx;
        a = (sy - b * sx) / n;
        meanX = sx / n;
        const double sse = syy - sy * sy / n - b * (sxy - sx * sy / n);
        s = std::sqrt(std::max(sse, 0.0) / (n - 2));
        t = studentTQuantile(0.5 + confidence / 2, n - 2);
    }

    // Whether `level` is inside the prediction interval at x.
    bool holds(double x, double level) const
    {
        const double half = t * s * std::sqrt(1 + 1 / n + (x - meanX) * (x - meanX) / sxx);
        return std::fabs(level - (a + b * x)) <= half;
    }
};

struct ScanCase {
    const char* name;
    std::vector<PackTest> tests;
    double level;
    Shape shape;
};

const ScanCase kScans[] = {
    {"steep fall, a little scatter",
     {{0, 100.4}, {30, 96.1}, {60, 94.3}, {90, 90.2}, {120, 88.9}},
     80,
     Shape::Interval},
    {"slow fall, more scatter",
     {{0, 99}, {35, 98.5}, {61, 95}, {95, 97}, {130, 93.5}, {150, 94.2}},
     80,
     Shape::Interval},
    {"three tests, one degree of freedom", {{0, 100}, {40, 95.5}, {80, 92}}, 80, Shape::Interval},
    // The slope is within its noise: the level is reached on both sides far out.
    {"no real slope", {{0, 95}, {30, 90}, {60, 96}, {90, 91}}, 80, Shape::OutsideInterval},
    // No real slope, and the level lies inside the band at every date.
    {"level at the mean", {{0, 95}, {30, 90}, {60, 96}, {90, 91}}, 93, Shape::Everything},
    {"rising", {{0, 80.5}, {30, 84}, {60, 86.1}, {90, 90.3}}, 80, Shape::Interval},
};

TEST(Trend, InversePredictionMatchesAScanOfTheCondition)
{
    constexpr double kConfidence = 0.90;
    for (const ScanCase& c : kScans) {
        SCOPED_TRACE(c.name);
        const auto fit = fitWhole(c.tests);
        ASSERT_TRUE(fit);
        const LevelDates dates = inversePrediction(*fit, c.level, kConfidence);
        EXPECT_EQ(dates.shape, c.shape);
        const Reference ref(c.tests, kConfidence);
        // Every date of a wide range, a tenth of a day apart, away from the bounds.
        constexpr double kStep = 0.1;
        double firstIn = NAN, lastIn = NAN;
        int disagreements = 0;
        for (double x = -20000; x <= 20000; x += kStep) {
            const bool in = ref.holds(x, c.level);
            if (in && std::isnan(firstIn))
                firstIn = x;
            if (in)
                lastIn = x;
            const bool nearBound =
                std::fabs(x - dates.low) < kStep || std::fabs(x - dates.high) < kStep;
            if (!nearBound && in != dates.contains(x))
                ++disagreements;
        }
        EXPECT_EQ(disagreements, 0);
        if (c.shape == Shape::Interval) {
            EXPECT_NEAR(dates.low, firstIn, kStep);
            EXPECT_NEAR(dates.high, lastIn, kStep);
        }
    }
}

TEST(Trend, ExactLineMeetsTheLevelAtOneDate)
{
    const std::vector<PackTest> tests = {{0, 100}, {30, 97}, {60, 94}};
    const LevelDates dates = inversePrediction(*fitWhole(tests), 80, 0.90);
    EXPECT_EQ(dates.shape, Shape::Interval);
    EXPECT_NEAR(dates.low, 200, 1e-6);
    EXPECT_NEAR(dates.high, 200, 1e-6);
}

TEST(Trend, FlatLineWithoutScatterMeetsOnlyItsOwnLevel)
{
    const std::vector<PackTest> tests = {{0, 90}, {30, 90}, {60, 90}};
    const auto fit = fitWhole(tests);
    ASSERT_TRUE(fit);
    EXPECT_EQ(inversePrediction(*fit, 80, 0.90).shape, Shape::Empty);
    EXPECT_FALSE(inversePrediction(*fit, 80, 0.90).contains(30));
    EXPECT_EQ(inversePrediction(*fit, 90, 0.90).shape, Shape::Everything);
}

// Normal deviates from a generator whose output the standard fixes, so every platform
// draws the same samples and the counts below are the same on each run.
class Normal {
public:
    explicit Normal(std::uint64_t seed) : engine_(seed) {}
    double operator()()
    {
        const double u1 = (static_cast<double>(engine_() >> 11) + 0.5) * 0x1p-53;
        const double u2 = (static_cast<double>(engine_() >> 11) + 0.5) * 0x1p-53;
        return std::sqrt(-2 * std::log(u1)) * std::cos(2 * std::numbers::pi * u2);
    }

private:
    std::mt19937_64 engine_;
};

// What the set promises: a new test at date x0 reads a value whose set of dates holds x0
// nine times in ten. Too narrow a band (no "1 +", the normal's quantile instead of t's, the
// wrong degrees of freedom) misses that by far at three or four tests.
TEST(Trend, NewTestsDateIsInsideItsSetNineTimesInTen)
{
    struct Case {
        std::vector<double> days;
        double x0;
        double sigma;
    };
    const Case cases[] = {
        {{0, 30, 60}, 90, 1.0},
        {{0, 30, 60, 90}, 45, 2.0},
        {{0, 30, 61, 92, 120, 151, 181, 212, 243, 273}, 304, 1.5},
    };
    constexpr int kRuns = 4000;
    Normal noise(20260305);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days.size());
        int held = 0;
        for (int run = 0; run < kRuns; ++run) {
            std::vector<PackTest> tests;
            for (double d : c.days)
                tests.push_back({d, 100 - 0.06 * d + c.sigma * noise()});
            const double reading = 100 - 0.06 * c.x0 + c.sigma * noise();
            if (inversePrediction(*fitWhole(tests), reading, 0.90).contains(c.x0))
                ++held;
        }
        // 4000 runs: the share's standard error is 0.0047.
        EXPECT_NEAR(static_cast<double>(held) / kRuns, 0.90, 0.02);
    }
}

} // namespace
