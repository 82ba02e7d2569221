#include "CurveFigures.h"

#include "CurveDiagnostics.h"

#include <cmath>

namespace plot {

std::size_t dischargeRecords(std::span<const Reading> records)
{
    const std::size_t n = records.size();
    if (n < 2)
        return n;
    const Reading& last = records[n - 1];
    const Reading& before = records[n - 2];
    if (!last.volts || !before.volts || !before.milliamps || *last.volts <= *before.volts)
        return n;
    const double was = *before.milliamps;
    const bool changed = !last.milliamps || (*last.milliamps < 0) != (was < 0) ||
                         std::fabs(std::fabs(*last.milliamps) - std::fabs(was)) >
                             kStageCurrentChange * std::fabs(was);
    return changed ? n - 1 : n;
}

void diagnoseCurve(CurveStatistics& statistics, std::span<const Reading> records,
                   std::string_view fileName)
{
    const auto name = voltagefile::captureNameOf(fileName);
    const bool discharge = name && name->stage == "Dsch";
    const std::span<const Reading> own =
        discharge ? records.first(dischargeRecords(records)) : records;
    const std::vector<double> charge = chargeAxis(own);
    statistics.peakVolts = incrementalCapacity(own, charge).peakVolts;
    statistics.weakCellMah.reset();
    if (!discharge)
        return;
    std::optional<double> endVolts;
    for (std::size_t i = own.size(); i-- > 0 && !endVolts;)
        endVolts = own[i].volts;
    if (!endVolts)
        return;
    if (const auto weak = weakCell(own, charge, kNickelCellVolts, *endVolts))
        statistics.weakCellMah = weak->milliampHours;
}

std::vector<std::optional<double>> chargeEfficiencies(const std::vector<NamedStatistics>& curves)
{
    std::vector<StageFile> files;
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
