#pragma once

// The plot's arithmetic over the records of a voltage file.

#include "RecordReader.h"

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace plot {

// The first pass: the record count and the extremes with their roundings.
struct Extremes {
    int n = 0;
    double highest = 0;
    double lowest = 1000;
};
// Halves to even, as std::nearbyint in the default rounding mode, without its call.
inline double roundHalfEven(double v)
{
    constexpr double kTwo52 = 4503599627370496.0; // from here on doubles are whole numbers
    return v >= 0 && v < kTwo52 ? (v + kTwo52) - kTwo52 : std::nearbyint(v);
}
inline void addToFirstPass(Extremes& e, double extremesVolts)
{
    ++e.n;
    if (extremesVolts > e.highest)
        e.highest = roundHalfEven(extremesVolts);
    if (extremesVolts < e.lowest)
        e.lowest = std::trunc(extremesVolts);
}
inline void addToFirstPass(Extremes& e, const voltagefile::Record& r)
{
    addToFirstPass(e, r.extremesVolts);
}

// The chart's Y axis from the highest and lowest voltage.
struct YRange {
    double lowest = 0;
    double highest = 0;
    bool operator==(const YRange&) const = default;
};
YRange yAxisRange(double highest, double lowest);

// The point number of the record whose current gives the estimate.
long long middleRecord(long long n);
// The current to the nearest 10 mA; empty when it does not fit a long long.
std::optional<long long> currentToTen(long long current);
// Estimated capacity in mAh from the rounded middle current and the record count; empty when
// the product does not fit a long long.
std::optional<long long> capacityEstimate(long long current10, long long n);
std::string capacityCaption(long long mah);

// "..." and the last 10 characters (not bytes) of a UTF-8 file name.
std::string legendText(std::string_view fullName);

} // namespace plot
