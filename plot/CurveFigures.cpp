/*
 * Runs a curve's records through the charge, capacity-bin and weak-cell counters, and pairs
 * discharges with charges to get efficiencies. add() holds the newest record back and passes the
 * one before it to take(); finish() then decides whether the held one counts, so it must follow
 * the last add(). Its figures go into the caller's statistics.
 */
#include "CurveFigures.h"

#include "CurveDiagnostics.h"

#include <cmath>

namespace plot {

bool isNextStagesRecord(const Reading& before, const Reading& last)
{
    if (!last.volts || !before.volts || *last.volts <= *before.volts)
        return false;
    // A hundredth short of it is no rise: the voltages are written in hundredths.
    if (*last.volts - *before.volts > kStageRiseVolts + 0.005)
        return true;
    // The voltage has risen only slightly here, so the current decides. After -1000 mA, -1040 is
    // within the 5 % and stays, while -1060, a positive current or a missing one marks the next
    // stage.
    if (!before.milliamps)
        return false;
    const double was = *before.milliamps;
    return !last.milliamps || (*last.milliamps < 0) != (was < 0) ||
           std::fabs(std::fabs(*last.milliamps) - std::fabs(was)) >
               kStageCurrentChange * std::fabs(was);
}

std::size_t dischargeRecords(std::span<const Reading> records)
{
    const std::size_t n = records.size();
    if (n < 2)
        return n;
    return isNextStagesRecord(records[n - 2], records[n - 1]) ? n - 1 : n;
}

CurveDiagnoser::CurveDiagnoser(std::string_view fileName)
{
    const auto name = voltagefile::captureNameOf(fileName);
    discharge_ = name && name->stage == "Dsch";
}

void CurveDiagnoser::add(const Reading& r)
{
    if (last_)
        take(*last_);
    beforeLast_ = last_;
    last_ = r;
}

void CurveDiagnoser::take(const Reading& r)
{
    const double charge = counter_.add(r);
    // The counter returns a running total, so the step is its difference from the previous total,
    // which must be replaced only afterwards.
    bins_.add(r.volts, charge - charge_);
    charge_ = charge;
    weak_.add(taken_++, r.volts, charge);
    if (r.volts)
        lastVolts_ = r.volts;
}

IncrementalCapacity CurveDiagnoser::finish(CurveStatistics& statistics)
{
    // A lone record has nothing to be compared with and is taken.
    if (last_ && !(discharge_ && beforeLast_ && isNextStagesRecord(*beforeLast_, *last_)))
        take(*last_);
    // A second call then cannot count the held record twice.
    last_.reset();
    IncrementalCapacity smoothed = smoothedCapacity(bins_.result());
    statistics.peakVolts = smoothed.peakVolts;
    statistics.weakCellMah.reset();
    if (discharge_ && lastVolts_)
        if (const auto weak = weak_.result(*lastVolts_))
            statistics.weakCellMah = weak->milliampHours;
    return smoothed;
}

void diagnoseCurve(CurveStatistics& statistics, std::span<const Reading> records,
                   std::string_view fileName)
{
    CurveDiagnoser diagnoser(fileName);
    for (const Reading& r : records)
        diagnoser.add(r);
    diagnoser.finish(statistics);
}

std::vector<std::optional<double>> chargeEfficiencies(const std::vector<NamedStatistics>& curves)
{
    std::vector<StageFile> files;
    // Names that do not parse leave gaps: if only curves 0 and 2 parse, files[1] maps back to
    // curve 2.
    std::vector<std::size_t> curveOf;
    for (std::size_t i = 0; i < curves.size(); ++i)
        if (const auto f = stageFileOf(curves[i].name, curves[i].statistics)) {
            files.push_back(*f);
            curveOf.push_back(i);
        }
    std::vector<std::optional<double>> efficiency(curves.size());
    const auto charges = chargeOfEachDischarge(files);
    for (std::size_t f = 0; f < files.size(); ++f)
        if (charges[f])
            efficiency[curveOf[f]] = chargeEfficiencyPercent(
                std::fabs(files[f].milliampHours), std::fabs(files[*charges[f]].milliampHours));
    return efficiency;
}

} // namespace plot
