#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace plot {

// One data record of a voltage file, its fields taken by position.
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

// The point of a line in the layout the capture writes ("000030, 7.41" or "000030,12.40"),
// read from its first 12 bytes; empty for any other line, which the general rule reads.
// Inline and without a loop: the passes call it for every line of a file.
inline std::optional<Point> quickPoint(const char* line)
{
    if constexpr (std::endian::native != std::endian::little)
        return std::nullopt;
    if (line[6] != ',' || line[9] != '.')
        return std::nullopt;
    const auto digit = [](char c) { return static_cast<unsigned>(c - '0'); };
    // The six digits of the elapsed time as one word: all of them in '0'..'9' when the high
    // halves are 3 and adding 6 leaves them 3.
    std::uint64_t word = 0;
    std::memcpy(&word, line, 8);
    word &= 0xFFFFFFFFFFFF;
    constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0, kThrees = 0x303030303030;
    const bool six = (word & kHigh) == kThrees && ((word + 0x060606060606) & kHigh) == kThrees;
    const unsigned d7 = digit(line[7]), d8 = digit(line[8]), d10 = digit(line[10]),
                   d11 = digit(line[11]);
    if (!six || d8 >= 10 || d10 >= 10 || d11 >= 10 || (line[7] != ' ' && d7 >= 10))
        return std::nullopt;
    // Bytes in text order, the first lowest: pairs of digits, then the three pairs.
    std::uint64_t v = word - kThrees;
    v = (v * 10 + (v >> 8)) & 0xFF00FF00FF;
    const auto seconds =
        static_cast<long long>((v & 0xFF) * 10000 + (v >> 16 & 0xFF) * 100 + (v >> 32));
    // The first four characters give the extremes, all five the curve, each as its digits
    // over a power of ten, like the general rule.
    const long long four = (line[7] == ' ' ? 0 : d7 * 100) + d8 * 10 + d10;
    return Point{static_cast<double>(seconds), static_cast<double>(four) / 1e1,
                 static_cast<double>(four * 10 + d11) / 1e2};
}

// A record's point by the rule of parseRecord.
inline std::optional<Point> parsePoint(std::string_view line)
{
    if (line.size() >= 12)
        if (const auto p = quickPoint(line.data()))
            return p;
    return parsePointOfAnyLayout(line);
}

// Splits a file's bytes into lines, whatever the chunks. Lines end in LF (a CR before it is
// dropped). A line longer than any record is handed on cut to its first kMaxLine + 1 bytes,
// so memory stays bounded whatever the file holds, its record fields are still read, and a
// reader can tell by the length that the rest is missing.
class LineSplitter {
public:
    static constexpr std::size_t kMaxLine = 256;
    static bool isCut(std::string_view line) { return line.size() > kMaxLine; }

    template <class F> void feed(std::string_view chunk, F&& onLine)
    {
        for (;;) {
            const std::size_t end = chunk.find('\n');
            if (end == std::string_view::npos) {
                carry(chunk);
                return;
            }
            const std::string_view piece = chunk.substr(0, end);
            chunk.remove_prefix(end + 1);
            if (line_.empty() && !overlong_) {
                // The common case, a whole line in the chunk: no copy.
                onLine(cut(withoutCr(piece)));
                continue;
            }
            carry(piece);
            onLine(carried());
            line_.clear();
            overlong_ = false;
        }
    }
    // The last line, when the file does not end in a line end.
    template <class F> void finish(F&& onLine)
    {
        if (overlong_ || !line_.empty())
            onLine(carried());
        line_.clear();
        overlong_ = false;
    }

private:
    // Enough to tell a final CR from the line's content.
    static constexpr std::size_t kKept = kMaxLine + 2;

    void carry(std::string_view piece)
    {
        if (overlong_)
            return;
        if (line_.size() + piece.size() > kKept) {
            overlong_ = true;
            piece = piece.substr(0, kKept - line_.size());
        }
        line_.append(piece);
    }
    // The carried line; its last kept byte is no line end when more was dropped.
    std::string_view carried() const
    {
        const std::string_view line(line_);
        return cut(overlong_ ? line : withoutCr(line));
    }
    static std::string_view cut(std::string_view line)
    {
        return line.size() > kMaxLine ? line.substr(0, kMaxLine + 1) : line;
    }
    static std::string_view withoutCr(std::string_view line)
    {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return line;
    }
    std::string line_;
    bool overlong_ = false; // more than kKept bytes: only those are kept
};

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
inline void addToFirstPass(Extremes& e, const Record& r)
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
