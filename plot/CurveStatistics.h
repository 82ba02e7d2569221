#pragma once

#include "VoltageRecords.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plot {

// A voltage-file record as the statistics see it: a reading whose current is " - " (no
// reading, or below its threshold) has no value there.
struct Reading {
    double seconds = 0;
    std::optional<double> volts;
    std::optional<double> milliamps;
    bool whole() const { return volts && milliamps; }
};

// The records are those the plot takes, by its rule (parsePoint), with the curve's voltage;
// the current is the number of the record's current text, signed. None for a line the plot
// does not take.
std::optional<Reading> readingOf(std::string_view line);
Reading readingOf(const Point& point, std::string_view line);

// What was measured over one curve, not estimated.
struct CurveStatistics {
    int records = 0;
    double durationSeconds = 0; // from the first record's elapsed time to the last's
    std::optional<double> firstVolts, lastVolts, lowestVolts, highestVolts;
    std::optional<double> meanMilliamps;
    double milliampHours = 0; // the current integrated over time, by trapezoids
    double wattHours = 0;     // voltage times current, integrated alike
};

// Integrates record by record, in the file's order. A single record without a reading is
// left out and its neighbours joined by one trapezoid; two or more in a row are a gap
// across which nothing is counted.
class StatisticsAccumulator {
public:
    void add(const Reading& r);
    CurveStatistics result() const { return s_; }

private:
    CurveStatistics s_;
    std::optional<Reading> lastWhole_;
    int missedSinceWhole_ = 0;
    double currentSum_ = 0;
    int currentCount_ = 0;
    bool first_ = true;
    double startSeconds_ = 0;
};

// The statistics of several curves as tab-separated text: a header line with the units,
// then one line per curve, led by its name.
struct NamedStatistics {
    std::string name;
    CurveStatistics statistics;
};
std::string statisticsTable(const std::vector<NamedStatistics>& curves);

} // namespace plot
