#pragma once

// The diagnoses a curve's figures carry beside its statistics: taken from the records the
// stage itself wrote, and a discharge paired with the charge that followed it.

#include "CurveDiagnostics.h"
#include "CurveStatistics.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace plot {

// The capture writes a reading into the file its tick chose, so a discharge that ended while
// it was read ends its file with the next stage's first values, or with an average of both
// stages' when it ended part way through the reading: the voltage rose by more than
// kStageRiseVolts, or the current's direction or magnitude changed (by more than
// kStageCurrentChange of it) and the voltage rose. Such a record is not the discharge's,
// whose voltage only falls but for a reading's jitter. The count of the records that are.
inline constexpr double kStageCurrentChange = 0.05;
inline constexpr double kStageRiseVolts = 0.05;
std::size_t dischargeRecords(std::span<const Reading> records);

// The same rule on a file's last two records.
bool isNextStagesRecord(const Reading& before, const Reading& last);

// Works out a curve's diagnoses record by record as its file is read, keeping nothing of
// the records: the charge, the bins and the weak cell's look-back run along, one record
// behind, as the last may be the next stage's.
class CurveDiagnoser {
public:
    // A discharge is one the capture names so.
    explicit CurveDiagnoser(std::string_view fileName);
    void add(const Reading& r);
    // Sets the statistics' peak dQ/dV and, for a discharge, the weak-cell flag: a cell's
    // nominal voltage is that of a nickel cell, and the end of discharge the discharge's last
    // record, neither being in a voltage file. Returns the smoothed incremental capacity of the
    // records taken, as a view draws it.
    IncrementalCapacity finish(CurveStatistics& statistics);

private:
    void take(const Reading& r);

    bool discharge_ = false;
    std::optional<Reading> last_, beforeLast_;
    ChargeCounter counter_;
    double charge_ = 0;
    IncrementalCapacityCounter bins_;
    WeakCellWatch weak_{kNickelCellVolts};
    std::optional<double> lastVolts_;
    std::size_t taken_ = 0;
};

// The diagnoser over records read already.
void diagnoseCurve(CurveStatistics& statistics, std::span<const Reading> records,
                   std::string_view fileName);

// For each curve, the efficiency of a discharge whose charge is among the curves, by their
// file names and statistics; none for the others.
std::vector<std::optional<double>> chargeEfficiencies(const std::vector<NamedStatistics>& curves);

} // namespace plot
