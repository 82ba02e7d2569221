/*
 * Turns the text of voltage-file records into readings, closes an accumulator's running sums into
 * the figures of one curve, and writes those figures as text. A line goes through parsePoint to
 * the inline readingOf, which comes back here for a current text it cannot read in place. The
 * table uses the same text functions as single figures do, so a value looks alike wherever it is
 * shown.
 */
#include "CurveStatistics.h"

#include "CurveFigures.h"

#include <charconv>
#include <cmath>

namespace plot {

namespace {

std::string_view trim(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// A number written with "." whatever the locale, without an exponent; none for " - ",
// anything else, or a magnitude no reading gives (its sums would leave the doubles' range).
std::optional<double> number(std::string_view field)
{
    field = trim(field);
    if (field.empty())
        return std::nullopt;
    double value = 0;
    // from_chars stops at the first character it cannot use and still reports success, so "12x" is
    // refused only by comparing the end with the field's end.
    const auto [end, error] =
        std::from_chars(field.data(), field.data() + field.size(), value, std::chars_format::fixed);
    // Written as a negated "less than" so that a NaN, for which each comparison is false, is
    // refused too.
    if (error != std::errc() || end != field.data() + field.size() || !(std::fabs(value) < 1e15))
        return std::nullopt;
    return value;
}

std::string fixed(double value, int decimals)
{
    // A value too long for the buffer makes to_chars report an error, which gives an empty text
    // rather than a cut-off number.
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

std::string fixed(const std::optional<double>& value, int decimals)
{
    return value ? fixed(*value, decimals) : std::string("-");
}

} // namespace

std::optional<double> milliampsOf(std::string_view text)
{
    return number(text);
}

std::optional<Reading> readingOf(std::string_view line)
{
    const auto p = voltagefile::parsePoint(line);
    if (!p)
        return std::nullopt;
    return readingOf(*p, line);
}

CurveStatistics StatisticsAccumulator::result() const
{
    CurveStatistics s;
    s.records = records_;
    s.durationSeconds = lastSeconds_ - firstSeconds_;
    if (voltsCount_ > 0) {
        s.firstVolts = firstVolts_;
        s.lastVolts = lastVolts_;
        s.lowestVolts = lowestVolts_;
        s.highestVolts = highestVolts_;
    }
    // The mean is over records, not weighted by time, and takes in records that have a current but
    // no voltage.
    if (currentCount_ > 0)
        s.meanMilliamps = currentSum_ / currentCount_;
    s.milliampHours = milliampHours();
    // The sum is twice the area in mV·mA·s divided by 1000, that is V·mA·s: 4 V at 1000 mA for
    // 3600 s adds 8000 * 3600 = 28,800,000, and halving, then dividing by 3600 and by 1000, gives
    // 4 Wh.
    s.wattHours = voltMilliampSeconds_ / 2 / 3600 / 1000;
    return s;
}

std::string durationText(double seconds)
{
    return fixed(seconds, 0);
}

std::string voltsText(const std::optional<double>& volts)
{
    return fixed(volts, 2);
}

std::string milliampsText(const std::optional<double>& mA)
{
    return fixed(mA, 0);
}

std::string chargeText(double milliampHours)
{
    return fixed(milliampHours, 0);
}

std::string energyText(double wattHours)
{
    return fixed(wattHours, 2);
}

std::string efficiencyText(double percent)
{
    return fixed(percent, 1);
}

std::string statisticsTable(const std::vector<NamedStatistics>& curves)
{
    std::string out = "Curve\tRecords\tDuration (s)\tFirst (V)\tLast (V)\tLowest (V)\t"
                      "Highest (V)\tMean current (mA)\tCharge (mAh)\tEnergy (Wh)\t"
                      "Peak dQ/dV (V)\tWeak cell (mAh)\tEfficiency (%)\n";
    // Worked out over the whole list at once, since a discharge is paired with another curve; the
    // result is indexed like `curves`.
    const std::vector<std::optional<double>> efficiency = chargeEfficiencies(curves);
    for (std::size_t i = 0; i < curves.size(); ++i) {
        const NamedStatistics& c = curves[i];
        const CurveStatistics& s = c.statistics;
        // The fields must stay in the header line's order. A missing voltage shows "-", but a
        // missing weak cell or efficiency leaves its field empty.
        out += c.name + '\t' + std::to_string(s.records) + '\t' + durationText(s.durationSeconds) +
               '\t' + voltsText(s.firstVolts) + '\t' + voltsText(s.lastVolts) + '\t' +
               voltsText(s.lowestVolts) + '\t' + voltsText(s.highestVolts) + '\t' +
               milliampsText(s.meanMilliamps) + '\t' + chargeText(s.milliampHours) + '\t' +
               energyText(s.wattHours) + '\t' + voltsText(s.peakVolts) + '\t' +
               (s.weakCellMah ? chargeText(*s.weakCellMah) : std::string()) + '\t' +
               (efficiency[i] ? efficiencyText(*efficiency[i]) : std::string()) + '\n';
    }
    return out;
}

} // namespace plot
