#include "RecordReader.h"

#include "LineSplitter.h"

#include <charconv>

namespace voltagefile {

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
    constexpr RecordLayout L = kRecord;
    if (line.size() < L.secondSeparator || line[L.firstSeparator] != L.separator)
        return std::nullopt;
    VoltageScan volts;
    for (std::size_t i = L.voltage; i < L.voltage + L.extremesWidth; ++i)
        volts.take(line[i]);
    if (!volts.valid())
        return std::nullopt;
    const double extremes = volts.value();
    for (std::size_t i = L.voltage + L.extremesWidth; i < L.voltage + L.voltageWidth; ++i)
        volts.take(line[i]);
    if (!volts.valid())
        return std::nullopt;
    // All digits, as the capture writes it: the whole number itself, as decimal() gives it.
    const std::string_view field = line.substr(L.elapsed, L.elapsedWidth);
    long long seconds = 0;
    bool digits = true;
    for (std::size_t i = 0; i < field.size() && digits; ++i) {
        digits = field[i] >= '0' && field[i] <= '9';
        seconds = seconds * 10 + (field[i] - '0');
    }
    const auto elapsed =
        digits ? std::optional<double>(static_cast<double>(seconds)) : decimal(field);
    if (!elapsed)
        return std::nullopt;
    return Point{*elapsed, extremes, volts.value()};
}

std::optional<std::string_view> currentText(std::string_view line)
{
    if (line.size() <= kRecord.current || LineSplitter::isCut(line))
        return std::nullopt;
    return line.substr(kRecord.current);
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

} // namespace voltagefile
