#include "CurveDiagnostics.h"

#include "VoltageRecords.h"

#include <algorithm>

namespace plot {

namespace {

// Bins by index over whatever voltages come, grown to twice their size when a record falls
// outside them, so a curve takes a handful of allocations, none per record.
class Bins {
public:
    void add(long long bin, double value)
    {
        if (values_.empty()) {
            values_.assign(64, 0.0);
            base_ = bin - 32;
        }
        if (bin < base_ || bin >= base_ + size())
            grow(bin);
        values_[static_cast<std::size_t>(bin - base_)] += value;
        lowest_ = std::min(lowest_, bin);
        highest_ = std::max(highest_, bin);
    }
    bool empty() const { return values_.empty(); }
    long long lowest() const { return lowest_; }
    std::vector<double> used() const
    {
        const auto from = values_.begin() + (lowest_ - base_);
        return std::vector<double>(from, from + (highest_ - lowest_ + 1));
    }

private:
    long long size() const { return static_cast<long long>(values_.size()); }
    void grow(long long bin)
    {
        const long long low = std::min(base_, bin), high = std::max(base_ + size(), bin + 1);
        const long long room = std::max(high - low, 2 * size());
        const long long base = bin < base_ ? high - room : low; // the room on the side it grew
        std::vector<double> grown(static_cast<std::size_t>(room), 0.0);
        std::copy(values_.begin(), values_.end(), grown.begin() + (base_ - base));
        values_.swap(grown);
        base_ = base;
    }

    std::vector<double> values_;
    long long base_ = 0;
    long long lowest_ = 1LL << 62, highest_ = -(1LL << 62);
};

// Beyond this a voltage is no reading, and its bin number would not fit.
constexpr double kHighestBinnedVolts = 1e7;

} // namespace

std::vector<double> chargeAxis(std::span<const Reading> records)
{
    std::vector<double> charge;
    charge.reserve(records.size());
    ChargeCounter counter;
    for (const Reading& r : records)
        charge.push_back(counter.add(r));
    return charge;
}

// Binned, not differentiated: the records' voltage moves in steps of a reading's resolution
// and jitters by as much, so dQ/dV between neighbouring records is the charge of one record
// over a step that is mostly 0 or noise. Summed per bin, a record's noise only moves its
// charge to the next bin.
IncrementalCapacity incrementalCapacity(std::span<const Reading> records,
                                        std::span<const double> charge)
{
    Bins bins;
    double before = 0;
    const std::size_t n = std::min(records.size(), charge.size());
    for (std::size_t i = 0; i < n; ++i) {
        const double step = charge[i] - before;
        before = charge[i];
        if (!records[i].volts || !(std::fabs(*records[i].volts) < kHighestBinnedVolts))
            continue;
        bins.add(static_cast<long long>(roundHalfEven(*records[i].volts * 100)), step);
    }
    IncrementalCapacity result;
    if (bins.empty())
        return result;
    result.firstBin = static_cast<int>(bins.lowest());
    result.milliampHoursPerVolt = bins.used();
    std::optional<std::size_t> peak;
    for (std::size_t i = 0; i < result.milliampHoursPerVolt.size(); ++i) {
        double& value = result.milliampHoursPerVolt[i];
        value /= kBinVolts;
        if (value > 0 && (!peak || value > result.milliampHoursPerVolt[*peak]))
            peak = i;
    }
    if (peak)
        result.peakVolts = result.binVolts(*peak);
    return result;
}

std::optional<WeakCell> weakCell(std::span<const Reading> records, std::span<const double> charge,
                                 double cellNominalVolts, double endVolts)
{
    // The voltages are written in hundredths: a fall of exactly the fraction counts.
    const double fall = kWeakCellFraction * cellNominalVolts - 1e-9;
    // The two records with a voltage before the one looked at, the earlier first.
    std::size_t earlier[2] = {0, 0};
    int held = 0;
    const std::size_t n = std::min(records.size(), charge.size());
    for (std::size_t j = 0; j < n; ++j) {
        if (!records[j].volts)
            continue;
        const double volts = *records[j].volts;
        // The nearer first: the fall starts at the last record it reaches the fraction from.
        for (int k = held - 1; k >= 0; --k) {
            const double from = *records[earlier[k]].volts;
            if (from - volts >= fall)
                return WeakCell{earlier[k], charge[earlier[k]]};
        }
        if (volts <= endVolts)
            return std::nullopt;
        if (held < 2) {
            earlier[held++] = j;
        } else {
            earlier[0] = earlier[1];
            earlier[1] = j;
        }
    }
    return std::nullopt;
}

std::string weakCellText(double milliampHours)
{
    return "possible weak cell at " + chargeText(milliampHours) + " mAh";
}

long long secondsOf(const voltagefile::LocalDateTime& t)
{
    // Days from the civil date: years counted from March, so the leap day comes last.
    const long long y = t.year - (t.month <= 2 ? 1 : 0);
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yearOfEra = y - era * 400;
    const long long dayOfYear = (153 * (t.month + (t.month > 2 ? -3 : 9)) + 2) / 5 + t.day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const long long days = era * 146097 + dayOfEra - 719468;
    return days * 86400 + t.hour * 3600LL + t.minute * 60LL + t.second;
}

std::optional<StageFile> stageFileOf(std::string_view fileName, const CurveStatistics& statistics)
{
    const auto name = voltagefile::captureNameOf(fileName);
    if (!name || !(statistics.durationSeconds >= 0 && statistics.durationSeconds < 1e12))
        return std::nullopt;
    StageFile file;
    file.battery = name->battery;
    file.discharge = name->stage == "Dsch";
    file.startSeconds = secondsOf(name->started);
    file.endSeconds = file.startSeconds + static_cast<long long>(statistics.durationSeconds);
    file.milliampHours = statistics.milliampHours;
    return file;
}

std::vector<std::optional<std::size_t>> chargeOfEachDischarge(std::span<const StageFile> files)
{
    std::vector<std::optional<std::size_t>> charges(files.size());
    for (std::size_t d = 0; d < files.size(); ++d) {
        const StageFile& discharge = files[d];
        if (!discharge.discharge)
            continue;
        std::optional<std::size_t> next;
        for (std::size_t f = 0; f < files.size(); ++f)
            if (files[f].battery == discharge.battery &&
                files[f].startSeconds > discharge.startSeconds &&
                (!next || files[f].startSeconds < files[*next].startSeconds))
                next = f;
        if (!next || files[*next].discharge)
            continue;
        const long long after = files[*next].startSeconds - discharge.endSeconds;
        if (after >= 0 && after <= kNextStageWithinSeconds)
            charges[d] = next;
    }
    return charges;
}

std::optional<double> chargeEfficiencyPercent(double dischargeMah, double chargeMah)
{
    if (!(chargeMah > 0))
        return std::nullopt;
    return dischargeMah / chargeMah * 100;
}

} // namespace plot
