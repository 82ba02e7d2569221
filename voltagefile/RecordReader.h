#pragma once

#include "RecordLayout.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace voltagefile {

// One data record of a voltage file, its fields taken by position (RecordLayout).
struct Record {
    double elapsedSeconds = 0;
    double extremesVolts = 0; // the voltage's first four characters
    double curveVolts = 0;    // its five characters
    // The current for the estimate; empty when the record gives none (a negative current,
    // marked by its first character, or a field that is not a whole number).
    std::optional<long long> current;
};

// What both passes take of a data record; the current is read only where it is needed.
struct Point {
    double elapsedSeconds = 0;
    double extremesVolts = 0;
    double curveVolts = 0;
    bool operator==(const Point&) const = default;
};

// A data record has "," as its 7th character; other lines are skipped. A record whose
// elapsed time or voltage is not a number (" - " of a failed reading) is skipped too, so
// both passes see the same records.
std::optional<Record> parseRecord(std::string_view line);
// The same rule for any layout of the fields.
std::optional<Point> parsePointOfAnyLayout(std::string_view line);
// The current text of a record's line, from its 14th character to its end; empty when the
// line has none or was cut (LineSplitter), so that the end of the text is unknown.
std::optional<std::string_view> currentText(std::string_view line);
// The current of a record's line; empty for a negative one or one that is not a whole number.
std::optional<long long> recordCurrent(std::string_view line);

// The bytes the quick reading looks at: everything before the second separator.
inline constexpr std::size_t kQuickBytes = kRecord.secondSeparator;

// The point of a line in the layout the capture writes ("000030, 7.41" or "000030,12.40"),
// read from its first kQuickBytes bytes; empty for any other line, which the general rule
// reads. Inline and without a loop: the passes call it for every line of a file.
inline std::optional<Point> quickPoint(const char* line)
{
    static_assert(kRecord.elapsed == 0 && kRecord.elapsedWidth == 6,
                  "the elapsed time is read as one word of six digits");
    static_assert(kRecord.voltageWidth == 5 && kRecord.decimalPoint == kRecord.voltage + 2,
                  "the voltage is read as a blank or digit, a digit, the point and two digits");
    if constexpr (std::endian::native != std::endian::little)
        return std::nullopt;
    if (line[kRecord.firstSeparator] != kRecord.separator || line[kRecord.decimalPoint] != '.')
        return std::nullopt;
    const char* volts = line + kRecord.voltage;
    const auto digit = [](char c) { return static_cast<unsigned>(c - '0'); };
    // The six digits of the elapsed time as one word: all of them in '0'..'9' when the high
    // halves are 3 and adding 6 leaves them 3.
    std::uint64_t word = 0;
    std::memcpy(&word, line + kRecord.elapsed, 8);
    word &= 0xFFFFFFFFFFFF;
    constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0, kThrees = 0x303030303030;
    const bool six = (word & kHigh) == kThrees && ((word + 0x060606060606) & kHigh) == kThrees;
    const unsigned tens = digit(volts[0]), units = digit(volts[1]), tenths = digit(volts[3]),
                   hundredths = digit(volts[4]);
    if (!six || units >= 10 || tenths >= 10 || hundredths >= 10 || (volts[0] != ' ' && tens >= 10))
        return std::nullopt;
    // Bytes in text order, the first lowest: pairs of digits, then the three pairs.
    std::uint64_t v = word - kThrees;
    v = (v * 10 + (v >> 8)) & 0xFF00FF00FF;
    const auto seconds =
        static_cast<long long>((v & 0xFF) * 10000 + (v >> 16 & 0xFF) * 100 + (v >> 32));
    // The first four characters give the extremes, all five the curve, each as its digits
    // over a power of ten, like the general rule.
    const long long four = (volts[0] == ' ' ? 0 : tens * 100) + units * 10 + tenths;
    return Point{static_cast<double>(seconds), static_cast<double>(four) / 1e1,
                 static_cast<double>(four * 10 + hundredths) / 1e2};
}

// A record's point by the rule of parseRecord.
inline std::optional<Point> parsePoint(std::string_view line)
{
    if (line.size() >= kQuickBytes)
        if (const auto p = quickPoint(line.data()))
            return p;
    return parsePointOfAnyLayout(line);
}

} // namespace voltagefile
