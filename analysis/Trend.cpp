#include "Trend.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "StudentT.h"

namespace analysis {

namespace {

constexpr double kSecondsPerDay = 86400.0;
constexpr double kInf = std::numeric_limits<double>::infinity();

// The whole discharges by date, tests of one date in their given order.
std::vector<PackTest> wholeByDate(std::span<const PackTest> tests)
{
    std::vector<PackTest> whole;
    for (const PackTest& t : tests)
        if (t.whole)
            whole.push_back(t);
    std::stable_sort(whole.begin(), whole.end(),
                     [](const PackTest& a, const PackTest& b) { return a.day < b.day; });
    return whole;
}

} // namespace

double dayNumber(std::chrono::sys_seconds t)
{
    return static_cast<double>(t.time_since_epoch().count()) / kSecondsPerDay;
}

std::chrono::sys_seconds fromDayNumber(double day)
{
    return std::chrono::sys_seconds{std::chrono::seconds{std::llround(day * kSecondsPerDay)}};
}

std::optional<LineFit> fitWhole(std::span<const PackTest> tests)
{
    LineFit f;
    double sumDay = 0;
    double sumPercent = 0;
    for (const PackTest& t : tests) {
        if (!t.whole)
            continue;
        ++f.n;
        sumDay += t.day;
        sumPercent += t.percentOfRated;
    }
    if (f.n < 3)
        return std::nullopt;
    f.meanDay = sumDay / f.n;
    f.meanPercent = sumPercent / f.n;
    double sxy = 0;
    for (const PackTest& t : tests) {
        if (!t.whole)
            continue;
        const double dx = t.day - f.meanDay;
        f.sxx += dx * dx;
        sxy += dx * (t.percentOfRated - f.meanPercent);
    }
    if (!(f.sxx > 0))
        return std::nullopt;
    f.slope = sxy / f.sxx;
    double sse = 0;
    for (const PackTest& t : tests) {
        if (!t.whole)
            continue;
        const double r = t.percentOfRated - f.at(t.day);
        sse += r * r;
    }
    f.residualStandardError = std::sqrt(sse / (f.n - 2));
    return f;
}

bool LevelDates::contains(double day) const
{
    switch (shape) {
    case Shape::Interval:
        return day >= low && day <= high;
    case Shape::OutsideInterval:
        return day <= low || day >= high;
    case Shape::Everything:
        return true;
    case Shape::Empty:
        break;
    }
    return false;
}

LevelDates inversePrediction(const LineFit& fit, double level, double confidence)
{
    // With u = x - meanDay and d = level - meanPercent the condition squared reads
    //   A u^2 - 2 b d u + (d^2 - k) <= 0,  A = b^2 - g,  g = t^2 s^2 / sxx,  k = t^2 s^2 (1 + 1/n);
    // its discriminant over four, b^2 d^2 - A (d^2 - k), is A k + g d^2, which has no
    // cancellation when A > 0 and so is never rounded below zero there.
    const double t = studentTQuantile(0.5 + 0.5 * confidence, fit.n - 2);
    const double ts2 = t * t * fit.residualStandardError * fit.residualStandardError;
    const double b = fit.slope;
    const double d = level - fit.meanPercent;
    const double g = ts2 / fit.sxx;
    const double k = ts2 * (1.0 + 1.0 / fit.n);
    const double a = b * b - g;
    const double c = d * d - k;
    const double x0 = fit.meanDay;
    LevelDates out;
    if (a == 0.0) {
        // A line in u: a half-line, or all or nothing.
        if (b * d == 0.0) {
            out.shape = c <= 0.0 ? LevelDates::Shape::Everything : LevelDates::Shape::Empty;
            return out;
        }
        const double edge = x0 + c / (2.0 * b * d);
        out.shape = LevelDates::Shape::OutsideInterval;
        out.low = b * d > 0.0 ? -kInf : edge;
        out.high = b * d > 0.0 ? edge : kInf;
        return out;
    }
    const double disc = a * k + g * d * d;
    if (disc < 0.0) {
        // a < 0 here: the quadratic is negative everywhere.
        out.shape = LevelDates::Shape::Everything;
        return out;
    }
    const double r1 = x0 + (b * d - std::sqrt(disc)) / a;
    const double r2 = x0 + (b * d + std::sqrt(disc)) / a;
    out.shape = a > 0.0 ? LevelDates::Shape::Interval : LevelDates::Shape::OutsideInterval;
    out.low = std::min(r1, r2);
    out.high = std::max(r1, r2);
    return out;
}

Forecast forecast(std::span<const PackTest> tests, double passMark, double confidence)
{
    Forecast out;
    out.fit = fitWhole(tests);
    const std::vector<PackTest> whole = wholeByDate(tests);
    if (!whole.empty() && whole.back().percentOfRated < passMark) {
        auto first = whole.end();
        while (first != whole.begin() && std::prev(first)->percentOfRated < passMark)
            --first;
        out.outlook = Outlook::BelowMark;
        out.belowSince = first->day;
        return out;
    }
    if (!out.fit)
        return out;
    const LineFit& f = *out.fit;
    if (!(f.slope < 0.0)) {
        out.outlook = Outlook::NotFalling;
        return out;
    }
    out.crossing = f.meanDay + (passMark - f.meanPercent) / f.slope;
    const LevelDates dates = inversePrediction(f, passMark, confidence);
    if (dates.shape != LevelDates::Shape::Interval) {
        out.outlook = Outlook::CrossingUnbounded;
        return out;
    }
    // The set always holds the estimate; with next to no scatter its bounds and the
    // estimate differ by rounding alone.
    out.outlook = Outlook::Crossing;
    out.low = std::min(dates.low, *out.crossing);
    out.high = std::max(dates.high, *out.crossing);
    return out;
}

} // namespace analysis
