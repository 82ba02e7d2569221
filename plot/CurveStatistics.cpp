#include "CurveStatistics.h"

#include <algorithm>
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

// A number written with "." whatever the locale; none for " - " or anything else.
std::optional<double> number(std::string_view field)
{
    field = trim(field);
    if (field.empty())
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The capture writes whole milliamps: read here without the general conversion, which
// takes the rest. Every record of a plot comes through this.
std::optional<double> milliamps(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    const bool negative = i < text.size() && text[i] == '-';
    std::size_t at = i + (negative ? 1 : 0);
    long long v = 0;
    const std::size_t digitsFrom = at;
    while (at < text.size() && at - digitsFrom < 15 && text[at] >= '0' && text[at] <= '9')
        v = v * 10 + (text[at++] - '0');
    std::size_t end = at;
    while (end < text.size() && (text[end] == ' ' || text[end] == '\r'))
        ++end;
    if (at > digitsFrom && end == text.size())
        return static_cast<double>(negative ? -v : v);
    return number(text);
}

std::string fixed(double value, int decimals)
{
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

Reading readingOf(const Point& point, std::string_view line)
{
    Reading r;
    r.seconds = point.elapsedSeconds;
    r.volts = point.curveVolts;
    if (const auto text = currentText(line))
        r.milliamps = milliamps(*text);
    return r;
}

std::optional<Reading> readingOf(std::string_view line)
{
    const auto p = parsePoint(line);
    if (!p)
        return std::nullopt;
    return readingOf(*p, line);
}

void StatisticsAccumulator::add(const Reading& r)
{
    ++s_.records;
    if (first_) {
        s_.durationSeconds = 0;
        first_ = false;
        startSeconds_ = r.seconds;
    }
    s_.durationSeconds = r.seconds - startSeconds_;
    if (r.volts) {
        if (!s_.firstVolts)
            s_.firstVolts = r.volts;
        s_.lastVolts = r.volts;
        s_.lowestVolts = std::min(s_.lowestVolts.value_or(*r.volts), *r.volts);
        s_.highestVolts = std::max(s_.highestVolts.value_or(*r.volts), *r.volts);
    }
    if (r.milliamps) {
        currentSum_ += *r.milliamps;
        ++currentCount_;
        s_.meanMilliamps = currentSum_ / currentCount_;
    }
    if (!r.whole()) {
        ++missedSinceWhole_;
        return;
    }
    if (lastWhole_ && missedSinceWhole_ <= 1) {
        const Reading& p = *lastWhole_;
        const double hours = (r.seconds - p.seconds) / 3600.0;
        s_.milliampHours += (*p.milliamps + *r.milliamps) / 2 * hours;
        s_.wattHours += (*p.volts * *p.milliamps + *r.volts * *r.milliamps) / 2 * hours / 1000.0;
    }
    lastWhole_ = r;
    missedSinceWhole_ = 0;
}

std::string statisticsTable(const std::vector<NamedStatistics>& curves)
{
    std::string out = "Curve\tRecords\tDuration (s)\tFirst (V)\tLast (V)\tLowest (V)\t"
                      "Highest (V)\tMean current (mA)\tCharge (mAh)\tEnergy (Wh)\n";
    for (const NamedStatistics& c : curves) {
        const CurveStatistics& s = c.statistics;
        out += c.name + '\t' + std::to_string(s.records) + '\t' + fixed(s.durationSeconds, 0) +
               '\t' + fixed(s.firstVolts, 2) + '\t' + fixed(s.lastVolts, 2) + '\t' +
               fixed(s.lowestVolts, 2) + '\t' + fixed(s.highestVolts, 2) + '\t' +
               fixed(s.meanMilliamps, 0) + '\t' + fixed(s.milliampHours, 0) + '\t' +
               fixed(s.wattHours, 2) + '\n';
    }
    return out;
}

} // namespace plot
