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
// `charge` is the records' chargeAxis.
IncrementalCapacity incrementalCapacity(std::span<const Reading> records,
                                        std::span<const double> charge);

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
