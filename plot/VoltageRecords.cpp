#include "VoltageRecords.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace plot {

namespace {

// Leading spaces allowed, digits with an optional "." and fraction, nothing else: the
// fields are a few characters, so mantissa / 10^k is exact and read whatever the locale.
std::optional<double> decimal(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    long long mantissa = 0;
    int digits = 0;
    int fraction = -1; // digits after the point, once there is one
    for (char c : s) {
        if (c == '.' && fraction < 0) {
            fraction = 0;
        } else if (c >= '0' && c <= '9' && digits < 15) {
            mantissa = mantissa * 10 + (c - '0');
            ++digits;
            if (fraction >= 0)
                ++fraction;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0)
        return std::nullopt;
    static constexpr double kTens[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    return static_cast<double>(mantissa) / kTens[fraction > 0 ? fraction : 0];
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

// The voltage's four and five characters share their start, so one scan gives both: the
// state after the fourth character is the four-character reading. Same rules as decimal().
struct VoltageScan {
    long long mantissa = 0;
    int digits = 0;
    int fraction = -1;
    bool leading = true;
    bool bad = false;

    void take(char c)
    {
        if (bad || (leading && c == ' '))
            return;
        leading = false;
        if (c == '.' && fraction < 0) {
            fraction = 0;
        } else if (c >= '0' && c <= '9') {
            mantissa = mantissa * 10 + (c - '0');
            ++digits;
            if (fraction >= 0)
                ++fraction;
        } else {
            bad = true;
        }
    }
    bool valid() const { return !bad && digits > 0; }
    double value() const
    {
        static constexpr double kTens[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5};
        return static_cast<double>(mantissa) / kTens[fraction > 0 ? fraction : 0];
    }
};

} // namespace

std::optional<Point> parsePointOfAnyLayout(std::string_view line)
{
    if (line.size() < 12 || line[6] != ',')
        return std::nullopt;
    VoltageScan volts;
    for (std::size_t i = 7; i < 11; ++i)
        volts.take(line[i]);
    if (!volts.valid())
        return std::nullopt;
    const double extremes = volts.value();
    volts.take(line[11]);
    if (!volts.valid())
        return std::nullopt;
    // Six digits, as the capture writes it: the whole number itself, as decimal() gives it.
    long long seconds = 0;
    bool digits = true;
    for (std::size_t i = 0; i < 6 && digits; ++i) {
        digits = line[i] >= '0' && line[i] <= '9';
        seconds = seconds * 10 + (line[i] - '0');
    }
    const auto elapsed =
        digits ? std::optional<double>(static_cast<double>(seconds)) : decimal(line.substr(0, 6));
    if (!elapsed)
        return std::nullopt;
    return Point{*elapsed, extremes, volts.value()};
}

std::optional<std::string_view> currentText(std::string_view line)
{
    if (line.size() < 14 || LineSplitter::isCut(line))
        return std::nullopt;
    return line.substr(13);
}

std::optional<long long> recordCurrent(std::string_view line)
{
    const auto text = currentText(line);
    if (text && text->front() != '-')
        return whole(*text);
    return std::nullopt;
}

std::optional<Record> parseRecord(std::string_view line)
{
    const auto p = parsePoint(line);
    if (!p)
        return std::nullopt;
    return Record{p->elapsedSeconds, p->extremesVolts, p->curveVolts, recordCurrent(line)};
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

std::optional<long long> currentToTen(long long current)
{
    const double tens = std::nearbyint(static_cast<double>(current) * 0.1);
    // Below LLONG_MAX / 10 with room for the double's rounding.
    if (!(std::abs(tens) < 9.2e17))
        return std::nullopt;
    return static_cast<long long>(tens) * 10;
}

std::optional<long long> capacityEstimate(long long current10, long long n)
{
    constexpr long long kMax = std::numeric_limits<long long>::max();
    if (n < 0 || current10 == std::numeric_limits<long long>::min() ||
        (n > 0 && std::llabs(current10) > kMax / 30 / n))
        return std::nullopt;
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
