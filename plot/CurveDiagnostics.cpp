#include "CurveDiagnostics.h"

#include "VoltageRecords.h"

#include <algorithm>
#include <limits>

namespace plot {

namespace detail {

void Bins::add(long long bin, double value)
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

std::vector<double> Bins::used() const
{
    const auto from = values_.begin() + (lowest_ - base_);
    return std::vector<double>(from, from + (highest_ - lowest_ + 1));
}

void Bins::grow(long long bin)
{
    const long long low = std::min(base_, bin), high = std::max(base_ + size(), bin + 1);
    const long long room = std::max(high - low, 2 * size());
    const long long base = bin < base_ ? high - room : low; // the room on the side it grew
    std::vector<double> grown(static_cast<std::size_t>(room), 0.0);
    std::copy(values_.begin(), values_.end(), grown.begin() + (base_ - base));
    values_.swap(grown);
    base_ = base;
}

} // namespace detail

namespace {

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

namespace {

// The largest value's bin (the lowest of equal ones), when any is above 0. Equal within
// the sums' rounding: the smoothing of a flat stretch leaves it flat to the last bits.
void setPeak(IncrementalCapacity& q)
{
    std::optional<std::size_t> peak;
    for (std::size_t i = 0; i < q.milliampHoursPerVolt.size(); ++i) {
        const double value = q.milliampHoursPerVolt[i];
        if (value > 0 && (!peak || value > q.milliampHoursPerVolt[*peak] * (1 + 1e-9)))
            peak = i;
    }
    q.peakVolts.reset();
    if (peak)
        q.peakVolts = q.binVolts(*peak);
}

} // namespace

// Binned, not differentiated: the records' voltage moves in steps of a reading's resolution
// and jitters by as much, so dQ/dV between neighbouring records is the charge of one record
// over a step that is mostly 0 or noise. Summed per bin, a record's noise only moves its
// charge to the next bin.
void IncrementalCapacityCounter::add(const std::optional<double>& volts, double chargeStep)
{
    if (!volts || !(std::fabs(*volts) < kHighestBinnedVolts))
        return;
    bins_.add(static_cast<long long>(roundHalfEven(*volts * 100)), chargeStep);
}

IncrementalCapacity IncrementalCapacityCounter::result() const
{
    IncrementalCapacity result;
    if (bins_.empty())
        return result;
    result.firstBin = static_cast<int>(bins_.lowest());
    result.milliampHoursPerVolt = bins_.used();
    for (double& value : result.milliampHoursPerVolt)
        value /= kBinVolts;
    setPeak(result);
    return result;
}

IncrementalCapacity incrementalCapacity(std::span<const Reading> records,
                                        std::span<const double> charge)
{
    IncrementalCapacityCounter counter;
    double before = 0;
    const std::size_t n = std::min(records.size(), charge.size());
    for (std::size_t i = 0; i < n; ++i) {
        counter.add(records[i].volts, charge[i] - before);
        before = charge[i];
    }
    return counter.result();
}

IncrementalCapacity smoothedCapacity(const IncrementalCapacity& bins)
{
    const double sigma = kSmoothingVolts / kBinVolts; // in bins
    const int reach = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> weights(static_cast<std::size_t>(2 * reach + 1));
    double sum = 0;
    for (int k = -reach; k <= reach; ++k)
        sum += weights[static_cast<std::size_t>(k + reach)] =
            std::exp(-0.5 * k * k / (sigma * sigma));
    for (double& w : weights)
        w /= sum;
    IncrementalCapacity out;
    const std::vector<double>& in = bins.milliampHoursPerVolt;
    if (in.empty())
        return out;
    out.firstBin = bins.firstBin - reach;
    out.milliampHoursPerVolt.assign(in.size() + 2 * static_cast<std::size_t>(reach), 0.0);
    for (std::size_t i = 0; i < in.size(); ++i)
        if (in[i] != 0)
            for (std::size_t k = 0; k < weights.size(); ++k)
                out.milliampHoursPerVolt[i + k] += in[i] * weights[k];
    setPeak(out);
    return out;
}

WeakCellWatch::WeakCellWatch(double cellNominalVolts)
    // The voltages are written in hundredths: a fall of exactly the fraction counts.
    : fall_(kWeakCellFraction * cellNominalVolts - 1e-9),
      lowestBefore_(std::numeric_limits<double>::infinity())
{
}

void WeakCellWatch::add(std::size_t record, const std::optional<double>& volts,
                        double milliampHours)
{
    if (first_ || !volts)
        return;
    const double v = *volts;
    // The nearer first: the fall starts at the last record it reaches the fraction from.
    for (int k = held_ - 1; k >= 0; --k)
        if (earlier_[k].volts - v >= fall_) {
            first_ = WeakCell{earlier_[k].record, earlier_[k].milliampHours};
            return;
        }
    lowestBefore_ = std::min(lowestBefore_, v);
    const Earlier e{record, v, milliampHours};
    if (held_ < 2) {
        earlier_[held_++] = e;
    } else {
        earlier_[0] = earlier_[1];
        earlier_[1] = e;
    }
}

std::optional<WeakCell> WeakCellWatch::result(double endVolts) const
{
    // A record at or below the end before the fall: the discharge was over by then.
    if (!first_ || !(lowestBefore_ > endVolts))
        return std::nullopt;
    return first_;
}

std::optional<WeakCell> weakCell(std::span<const Reading> records, std::span<const double> charge,
                                 double cellNominalVolts, double endVolts)
{
    WeakCellWatch watch(cellNominalVolts);
    const std::size_t n = std::min(records.size(), charge.size());
    for (std::size_t j = 0; j < n; ++j)
        watch.add(j, records[j].volts, charge[j]);
    return watch.result(endVolts);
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
