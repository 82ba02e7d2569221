#include "VoltageRecords.h"

#include <charconv>
#include <cmath>

namespace plot {

namespace {

// Leading spaces allowed, "." as decimal point whatever the locale, nothing after.
std::optional<double> decimal(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    if (s.empty() || s.front() == '+' || s.front() == '-')
        return std::nullopt; // voltages and times are never signed
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<long long> whole(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    long long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

} // namespace

std::optional<Record> parseRecord(std::string_view line)
{
    if (line.size() < 7 || line[6] != ',')
        return std::nullopt;
    const auto elapsed = decimal(line.substr(0, 6));
    const auto extremes = decimal(line.substr(7, 4));
    const auto curve = decimal(line.substr(7, 5));
    if (!elapsed || !extremes || !curve || line.size() < 12)
        return std::nullopt;
    Record r{*elapsed, *extremes, *curve, std::nullopt};
    if (line.size() >= 14 && line[13] != '-')
        r.current = whole(line.substr(13));
    return r;
}

void addToFirstPass(Extremes& e, const Record& r)
{
    ++e.n;
    const double v = r.extremesVolts;
    if (v > e.highest)
        e.highest = std::nearbyint(v);
    if (v < e.lowest)
        e.lowest = std::trunc(v);
}

YRange yAxisRange(double highest, double lowest)
{
    const bool whole = std::trunc(highest) == std::nearbyint(highest);
    return {std::trunc(lowest * 0.9), std::nearbyint(highest * 1.1) + (whole ? 1 : 0)};
}

long long middleRecord(long long n)
{
    return static_cast<long long>(std::nearbyint(static_cast<double>(n) * 0.5));
}

long long currentToTen(long long current)
{
    return static_cast<long long>(std::nearbyint(static_cast<double>(current) * 0.1)) * 10;
}

long long capacityEstimate(long long current10, long long n)
{
    const long long product = current10 * n * 30;
    return static_cast<long long>(std::nearbyint(static_cast<double>(product) * (1.0 / 3600)));
}

std::string capacityCaption(long long mah)
{
    return "  Estimated Battery Capacity: " + std::to_string(mah) + " mAH";
}

std::string legendText(std::string_view fullName)
{
    std::size_t start = fullName.size();
    for (int chars = 0; chars < 10 && start > 0;) {
        --start;
        // A UTF-8 continuation byte belongs to the character before it.
        if ((static_cast<unsigned char>(fullName[start]) & 0xC0) != 0x80)
            ++chars;
    }
    return "..." + std::string(fullName.substr(start));
}

} // namespace plot
