// A voltage file of any bytes, in chunks of any size: the line splitter, the records of the
// plot's two passes and the statistics.
#include "FuzzLine.h"

#include "CurveStatistics.h"
#include "LineSplitter.h"
#include "RecordReader.h"
#include "VoltageRecords.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

std::vector<std::string> lines(const std::string& bytes, const std::vector<std::size_t>& cuts)
{
    std::vector<std::string> out;
    voltagefile::LineSplitter splitter;
    const auto take = [&](std::string_view line) {
        FUZZ_ASSERT(line.size() <= voltagefile::LineSplitter::kMaxLine + 1);
        FUZZ_ASSERT(line.find_first_of("\r\n") == std::string_view::npos);
        out.emplace_back(line);
    };
    std::size_t at = 0;
    for (const std::size_t cut : cuts) {
        const std::size_t end = std::min(bytes.size(), at + cut);
        splitter.feed(std::string_view(bytes).substr(at, end - at), take);
        at = end;
    }
    splitter.feed(std::string_view(bytes).substr(at), take);
    splitter.finish(take);
    return out;
}

// The rule the splitter follows, without its chunks and its quick scan.
std::vector<std::string> referenceLines(const std::string& bytes)
{
    std::vector<std::string> out;
    // A byte-order mark before the first line is no part of it.
    std::size_t at = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (at < bytes.size()) {
        // CR LF, LF and CR alone each end a line.
        std::size_t end = bytes.find_first_of("\r\n", at);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        at = end + 1;
        if (end < bytes.size() && bytes[end] == '\r' && at < bytes.size() && bytes[at] == '\n')
            ++at;
        // An overlong line is kept cut, one byte past the longest whole line.
        if (line.size() > voltagefile::LineSplitter::kMaxLine)
            line.resize(voltagefile::LineSplitter::kMaxLine + 1);
        out.push_back(line);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    std::vector<std::size_t> cuts;
    for (int i = in.ConsumeIntegralInRange(0, 8); i > 0; --i)
        cuts.push_back(in.ConsumeIntegralInRange<std::size_t>(0, 300));
    const std::string bytes = in.ConsumeRemainingBytesAsString();

    // Where the chunks end changes nothing.
    const std::vector<std::string> whole = lines(bytes, {});
    FUZZ_ASSERT(lines(bytes, cuts) == whole);
    FUZZ_ASSERT(referenceLines(bytes) == whole);

    plot::Extremes extremes;
    plot::StatisticsAccumulator statistics;
    std::vector<long long> currents;
    for (const std::string& line : whole) {
        // The quick reading of the capture's layout says what the general rule says.
        FUZZ_ASSERT(voltagefile::parsePoint(line) == voltagefile::parsePointOfAnyLayout(line));
        if (const auto r = voltagefile::parseRecord(line)) {
            FUZZ_ASSERT(plot::roundHalfEven(r->extremesVolts) == std::nearbyint(r->extremesVolts));
            FUZZ_ASSERT(line.size() > voltagefile::kRecord.firstSeparator &&
                        line[voltagefile::kRecord.firstSeparator] ==
                            voltagefile::kRecord.separator);
            FUZZ_ASSERT(std::isfinite(r->elapsedSeconds) && r->elapsedSeconds >= 0);
            FUZZ_ASSERT(std::isfinite(r->curveVolts) && std::isfinite(r->extremesVolts));
            plot::addToFirstPass(extremes, *r);
            if (r->current)
                currents.push_back(*r->current);
        }
        // The statistics take exactly the plot's records.
        const auto reading = plot::readingOf(line);
        FUZZ_ASSERT(reading.has_value() == voltagefile::parsePoint(line).has_value());
        if (reading) {
            // The inline reading of the capture's current says what the general one says.
            const auto text = voltagefile::currentText(line);
            const auto general = text ? plot::milliampsOf(*text) : std::nullopt;
            FUZZ_ASSERT(reading->milliamps.has_value() == general.has_value());
            FUZZ_ASSERT(!general || std::signbit(*general) == std::signbit(*reading->milliamps));
            FUZZ_ASSERT(!general || *general == *reading->milliamps);
            FUZZ_ASSERT(reading->seconds >= 0);
            statistics.add(*reading);
        }
    }
    if (extremes.n > 0) {
        FUZZ_ASSERT(extremes.lowest <= extremes.highest + 1);
        const plot::YRange y = plot::yAxisRange(extremes.highest, extremes.lowest);
        FUZZ_ASSERT(std::isfinite(y.lowest) && std::isfinite(y.highest));
        // Whatever the current, the estimate is one the arithmetic held, or none.
        for (const long long current : currents) {
            const auto ten = plot::currentToTen(current);
            const auto mah = ten ? plot::capacityEstimate(*ten, extremes.n) : std::nullopt;
            FUZZ_ASSERT(!mah || *mah == 0 || (*mah > 0) == (*ten > 0));
        }
    }
    const plot::CurveStatistics s = statistics.result();
    FUZZ_ASSERT(std::isfinite(s.milliampHours) && std::isfinite(s.wattHours));
    const std::string table = plot::statisticsTable({{"...x.txt", s}});
    FUZZ_ASSERT(table.size() > 0 && table.back() == '\n');
    return 0;
}
