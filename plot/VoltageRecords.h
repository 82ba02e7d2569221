#pragma once

#include <cstddef>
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

// A data record has "," as its 7th character; other lines are skipped. A record whose
// elapsed time or voltage is not a number (" - " of a failed reading) is skipped too, so
// both passes see the same records.
std::optional<Record> parseRecord(std::string_view line);

// Splits a file's bytes into lines, whatever the chunks. Lines end in LF (a CR before it is
// dropped). A line longer than any record is skipped whole, so memory stays bounded
// whatever the file holds.
class LineSplitter {
public:
    static constexpr std::size_t kMaxLine = 256;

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
                if (piece.size() <= kMaxLine)
                    onLine(withoutCr(piece));
                continue;
            }
            carry(piece);
            if (!overlong_)
                onLine(withoutCr(line_));
            line_.clear();
            overlong_ = false;
        }
    }
    // The last line, when the file does not end in a line end.
    template <class F> void finish(F&& onLine)
    {
        if (!overlong_ && !line_.empty())
            onLine(withoutCr(line_));
        line_.clear();
        overlong_ = false;
    }

private:
    void carry(std::string_view piece)
    {
        if (overlong_)
            return;
        if (line_.size() + piece.size() > kMaxLine) {
            overlong_ = true;
            line_.clear();
        } else {
            line_.append(piece);
        }
    }
    static std::string_view withoutCr(std::string_view line)
    {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return line;
    }
    std::string line_;
    bool overlong_ = false;
};

// The first pass: the record count and the extremes with their roundings.
struct Extremes {
    int n = 0;
    double highest = 0;
    double lowest = 1000;
};
void addToFirstPass(Extremes& e, const Record& r);

// The chart's Y axis from the highest and lowest voltage.
struct YRange {
    double lowest = 0;
    double highest = 0;
    bool operator==(const YRange&) const = default;
};
YRange yAxisRange(double highest, double lowest);

// The point number of the record whose current gives the estimate.
long long middleRecord(long long n);
// The current to the nearest 10 mA.
long long currentToTen(long long current);
// Estimated capacity in mAh from the rounded middle current and the record count.
long long capacityEstimate(long long current10, long long n);
std::string capacityCaption(long long mah);

// "..." and the last 10 characters (not bytes) of a UTF-8 file name.
std::string legendText(std::string_view fullName);

} // namespace plot
