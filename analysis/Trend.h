#pragma once

#include <chrono>
#include <optional>
#include <span>

namespace analysis {

// Dates are days since 1970-01-01 00:00 UTC as a double, the time of day as its fraction:
// the fit needs real numbers, a test's start has a time of day (two tests on one day keep
// their order), and a double holds a date to well under a second for any year a pack lives.
double dayNumber(std::chrono::sys_seconds t);
std::chrono::sys_seconds fromDayNumber(double day); // to the nearest second

// One test of a pack as the trend sees it.
struct PackTest {
    double day = 0;
    double percentOfRated = 0; // measured charge as a percentage of the rated capacity
    bool whole = true;         // ran to its end; a cut-short discharge is never used
};

// The least-squares line of percent of rated on the date, kept about the mean date so that
// dates near 20 000 lose no digits.
struct LineFit {
    int n = 0;
    double slope = 0; // percent of rated per day
    double meanDay = 0;
    double meanPercent = 0;
    double sxx = 0;                   // sum of the squared distances of the dates from meanDay
    double residualStandardError = 0; // sqrt(sum of squared residuals / (n - 2))

    double intercept() const { return meanPercent - slope * meanDay; } // percent at day 0
    double at(double day) const { return meanPercent + slope * (day - meanDay); }
};

// The fit over the whole discharges among `tests`; none below three of them or when they
// all share one date.
std::optional<LineFit> fitWhole(std::span<const PackTest> tests);

// The dates at which `level` lies inside the two-sided `confidence` prediction interval of a
// new test: |level - fit.at(x)| <= t * s * sqrt(1 + 1/n + (x - meanDay)^2 / sxx), with t the
// (1 + confidence) / 2 quantile of Student's t with n - 2 degrees of freedom. Squared, that
// is a quadratic in x (the inverse prediction, or calibration, set). It is a bounded interval
// exactly when the slope differs from zero at that confidence (|slope| / (s / sqrt(sxx)) > t);
// otherwise the dates outside an interval (either end of which may be infinite), every date,
// or, for a flat line with no scatter off the level, none.
struct LevelDates {
    enum class Shape { Interval, OutsideInterval, Everything, Empty };
    Shape shape = Shape::Empty;
    double low = 0;
    double high = 0;

    bool contains(double day) const;
};
LevelDates inversePrediction(const LineFit& fit, double level, double confidence);

enum class Outlook {
    NoTrendYet,        // fewer than three whole discharges, or all on one date
    BelowMark,         // the last whole discharge is below the mark: belowSince
    NotFalling,        // the fitted line does not fall: no crossing ahead
    CrossingUnbounded, // it falls, but not significantly: crossing without bounds
    Crossing,          // crossing with its interval [low, high]
};

struct Forecast {
    Outlook outlook = Outlook::NoTrendYet;
    std::optional<LineFit> fit;       // from three whole discharges on, whatever the outlook
    std::optional<double> belowSince; // the first whole discharge of the last run below
    // The date the fitted line meets the pass mark; before the last test when the line has
    // passed the mark though that test has not.
    std::optional<double> crossing;
    std::optional<double> low; // the bounds of the interval of `crossing`
    std::optional<double> high;
};

// When the pack's whole discharges cross `passMark` (percent; a test at the mark passes).
// The tests may come in any order; tests on one date keep their given order. A pack whose
// last whole discharge is already below is BelowMark even before three tests: that is a
// fact, not a forecast.
Forecast forecast(std::span<const PackTest> tests, double passMark, double confidence = 0.90);

} // namespace analysis
