#pragma once

// What a curve's records say about the pack beyond the statistics: the charge delivered at
// each record, the incremental capacity against voltage, a cell that gave out early, and
// how much of the charge put in a discharge gave back. Plain numbers, no Qt.

#include "CurveStatistics.h"
#include "VoltageFileName.h"

#include <cmath>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plot {

// The charge delivered so far, record by record, by the statistics' own integration (a
// single record without a current joined over, two or more a gap), so the last record's
// charge is the statistics' figure. A magnitude: a discharge written with a negative
// current has delivered as much as one written with a positive one.
class ChargeCounter {
public:
    double add(const Reading& r)
    {
        statistics_.add(r);
        return std::fabs(statistics_.milliampHours());
    }

private:
    StatisticsAccumulator statistics_;
};

// Each record's charge in mAh, in the records' order.
std::vector<double> chargeAxis(std::span<const Reading> records);

// The incremental capacity, dQ/dV in mAh per V, over bins of kBinVolts: each record's
// charge step is counted in the bin of its voltage, and a bin's charge over its width is
// its value. Bins are centred on the hundredths a record's voltage is written in.
inline constexpr double kBinVolts = 0.01;
struct IncrementalCapacity {
    int firstBin = 0;                         // the lowest bin's centre in hundredths of a volt
    std::vector<double> milliampHoursPerVolt; // from the lowest bin up, empty ones too
    // The centre of the largest bin (the lowest of equal ones); none without any charge.
    std::optional<double> peakVolts;
    double binVolts(std::size_t i) const { return (firstBin + static_cast<double>(i)) / 100; }
};

namespace detail {
// Bins by index over whatever voltages come, grown to twice their size when a record falls
// outside them, so a curve takes a handful of allocations, none per record.
class Bins {
public:
    void add(long long bin, double value);
    bool empty() const { return values_.empty(); }
    long long lowest() const { return lowest_; }
    std::vector<double> used() const;

private:
    long long size() const { return static_cast<long long>(values_.size()); }
    void grow(long long bin);

    std::vector<double> values_;
    long long base_ = 0;
    long long lowest_ = 1LL << 62, highest_ = -(1LL << 62);
};
} // namespace detail

// incrementalCapacity record by record: nothing of the records is kept but the bins.
class IncrementalCapacityCounter {
public:
    // A record's voltage, if it has one, and the charge it delivered since the one before.
    void add(const std::optional<double>& volts, double chargeStep);
    IncrementalCapacity result() const;

private:
    detail::Bins bins_;
};
// `charge` is the records' chargeAxis.
IncrementalCapacity incrementalCapacity(std::span<const Reading> records,
                                        std::span<const double> charge);

// The cycler reads the voltage in counts of about 0.0195 V, written in hundredths: alone,
// nearly every other 0.01 V bin would stay empty and its neighbour hold two bins' worth. The
// bins are smoothed by a Gaussian of kSmoothingVolts (wider than a count), out to three of
// it on both sides, so that no charge is lost at the ends; the peak is the smoothed one's.
inline constexpr double kSmoothingVolts = 0.02;
IncrementalCapacity smoothedCapacity(const IncrementalCapacity& bins);

// A discharge whose voltage falls by at least kWeakCellFraction of one cell's nominal
// voltage within two records, the fall starting above the end-of-discharge voltage, had a
// cell give out before the others. Records after the first at or below the end voltage are
// the stage's end (or the next stage's), not the discharge's, and are not looked at.
inline constexpr double kNickelCellVolts = 1.2; // NiCd and NiMH
inline constexpr double kWeakCellFraction = 0.8;
struct WeakCell {
    std::size_t record = 0;   // where the fall starts
    double milliampHours = 0; // the charge delivered there
};
std::optional<WeakCell> weakCell(std::span<const Reading> records, std::span<const double> charge,
                                 double cellNominalVolts, double endVolts);
// weakCell record by record, for when the end-of-discharge voltage is known only at the end:
// the first fall is kept with the lowest voltage before it, which tells then whether the
// discharge had ended before it.
class WeakCellWatch {
public:
    explicit WeakCellWatch(double cellNominalVolts);
    // Record `record` (its index), its voltage if it has one, the charge delivered by then.
    void add(std::size_t record, const std::optional<double>& volts, double milliampHours);
    std::optional<WeakCell> result(double endVolts) const;

private:
    struct Earlier {
        std::size_t record;
        double volts, milliampHours;
    };
    double fall_;
    // The two records with a voltage before the one looked at, the earlier first.
    Earlier earlier_[2] = {};
    int held_ = 0;
    std::optional<WeakCell> first_;
    double lowestBefore_; // of the records before the first fall's lowest
};
// "possible weak cell at N mAh", N in whole mAh as the statistics show a charge.
std::string weakCellText(double milliampHours);

// One voltage file as the pairing sees it: what its name says and what its records span.
struct StageFile {
    int battery = 1;
    bool discharge = false;
    long long startSeconds = 0; // local time, on any one scale for all files
    long long endSeconds = 0;
    double milliampHours = 0;
};
// From a capture's file name and the file's statistics; the end is the start plus the
// duration its records span. None for a name the capture does not make.
std::optional<StageFile> stageFileOf(std::string_view fileName, const CurveStatistics& statistics);
// Seconds of a local date and time from 1 January 1970, without the clock or a zone.
long long secondsOf(const voltagefile::LocalDateTime& t);

// The capture starts the next stage's file at its first tick in that stage: within one
// interval of the discharge's end, with room for the reading and the names' whole seconds.
inline constexpr long long kNextStageWithinSeconds = 60;
// For each file, the index of the charge that followed it in the same job when it is a
// discharge: the same battery's next file, a charge starting at the discharge's end or
// within kNextStageWithinSeconds after it. None for the others.
std::vector<std::optional<std::size_t>> chargeOfEachDischarge(std::span<const StageFile> files);
// Out over in, in percent; none when nothing went in.
std::optional<double> chargeEfficiencyPercent(double dischargeMah, double chargeMah);

} // namespace plot
