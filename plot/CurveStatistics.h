#pragma once

#include "RecordReader.h"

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
// The number of a current text, whatever its layout.
std::optional<double> milliampsOf(std::string_view text);
// Inline, with the capture's layout (a few digits, perhaps after a blank or a minus, to the
// line's end) read in place: a plot reads every record through it.
inline Reading readingOf(const voltagefile::Point& point, std::string_view line)
{
    Reading r{point.elapsedSeconds, point.curveVolts, std::nullopt};
    constexpr std::size_t at = voltagefile::kRecord.current; // up to six digits and a sign
    if (line.size() > at && line.size() <= at + 6) {
        const bool negative = line[at] == '-';
        const std::size_t from = negative || line[at] == ' ' ? at + 1 : at;
        unsigned v = 0;
        bool digits = from < line.size();
        for (std::size_t i = from; i < line.size(); ++i) {
            const auto d = static_cast<unsigned>(line[i] - '0');
            digits = digits && d < 10;
            v = v * 10 + d;
        }
        if (digits) {
            r.milliamps = negative ? -static_cast<double>(v) : static_cast<double>(v);
            return r;
        }
    }
    if (const auto text = voltagefile::currentText(line))
        r.milliamps = milliampsOf(*text);
    return r;
}

// What was measured over one curve, not estimated.
struct CurveStatistics {
    int records = 0;
    double durationSeconds = 0; // from the first record's elapsed time to the last's
    std::optional<double> firstVolts, lastVolts, lowestVolts, highestVolts;
    std::optional<double> meanMilliamps;
    double milliampHours = 0; // the current integrated over time, by trapezoids
    double wattHours = 0;     // voltage times current, integrated alike
    // What the records say of the pack, set by diagnoseCurve where the records are read
    // (an accumulator alone cannot tell them): the main dQ/dV peak's voltage, and where a
    // discharge's weak cell gave out.
    std::optional<double> peakVolts;
    std::optional<double> weakCellMah;
};

// Integrates record by record, in the file's order. A single record without a reading is
// left out and its neighbours joined by one trapezoid; two or more in a row are a gap
// across which nothing is counted. Inline and in plain numbers: a plot adds every record.
class StatisticsAccumulator {
public:
    void add(const Reading& r)
    {
        if (records_++ == 0)
            firstSeconds_ = r.seconds;
        lastSeconds_ = r.seconds;
        if (r.volts) {
            const double v = *r.volts;
            if (voltsCount_++ == 0)
                firstVolts_ = lowestVolts_ = highestVolts_ = v;
            lastVolts_ = v;
            lowestVolts_ = v < lowestVolts_ ? v : lowestVolts_;
            highestVolts_ = v > highestVolts_ ? v : highestVolts_;
        }
        if (r.milliamps) {
            currentSum_ += *r.milliamps;
            ++currentCount_;
        }
        if (!r.whole()) {
            ++missedSinceWhole_;
            return;
        }
        const double volts = *r.volts, milliamps = *r.milliamps;
        if (hasWhole_ && missedSinceWhole_ <= 1) {
            const double seconds = r.seconds - wholeSeconds_;
            milliampSeconds_ += (wholeMilliamps_ + milliamps) * seconds;
            voltMilliampSeconds_ += (wholeVolts_ * wholeMilliamps_ + volts * milliamps) * seconds;
        }
        hasWhole_ = true;
        wholeSeconds_ = r.seconds;
        wholeVolts_ = volts;
        wholeMilliamps_ = milliamps;
        missedSinceWhole_ = 0;
    }
    CurveStatistics result() const;
    // The charge so far, as result() gives it at the end.
    double milliampHours() const { return milliampSeconds_ / 2 / 3600; }

private:
    int records_ = 0;
    double firstSeconds_ = 0, lastSeconds_ = 0;
    int voltsCount_ = 0;
    double firstVolts_ = 0, lastVolts_ = 0, lowestVolts_ = 0, highestVolts_ = 0;
    double currentSum_ = 0;
    int currentCount_ = 0;
    // Twice the trapezoids' areas, in the records' units.
    double milliampSeconds_ = 0, voltMilliampSeconds_ = 0;
    bool hasWhole_ = false;
    double wholeSeconds_ = 0, wholeVolts_ = 0, wholeMilliamps_ = 0;
    int missedSinceWhole_ = 0;
};

// Each figure's text wherever it is shown (the statistics window, --stats, the report): "."
// whatever the locale, rounded as the decimal of the double goes, halves to even; "-" for
// none.
std::string durationText(double seconds);                   // whole seconds
std::string voltsText(const std::optional<double>& volts);  // hundredths
std::string milliampsText(const std::optional<double>& mA); // whole milliamps
std::string chargeText(double milliampHours);               // whole mAh
std::string energyText(double wattHours);                   // hundredths
std::string efficiencyText(double percent);                 // tenths of a percent

// The statistics of several curves as tab-separated text: a header line with the units,
// then one line per curve, led by its name. A discharge's efficiency is shown where the
// charge that followed it is among the curves, as their names and records pair them.
struct NamedStatistics {
    std::string name;
    CurveStatistics statistics;
};
std::string statisticsTable(const std::vector<NamedStatistics>& curves);

} // namespace plot
