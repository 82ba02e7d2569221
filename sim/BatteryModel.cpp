#include "BatteryModel.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

constexpr double kMsPerHour = 3'600'000.0;
constexpr double kMsPerDay = 86'400'000.0;
// A pack can be driven this far below empty (cell reversal territory) before the model
// stops taking charge out; the voltage is near zero long before.
constexpr double kDeepestCharge = -0.2;
// Charge acceptance: nearly all of the current is stored until the pack is almost full,
// then more and more of it becomes heat.
constexpr double kEfficiencyBulk = 0.95;
constexpr double kEfficiencyTop = 0.5;
constexpr double kTopOfChargeFrom = 0.9;

} // namespace

BatteryModel::BatteryModel(const BatteryParams& params) : params_(params)
{
    params_.cells = std::max(1, params_.cells);
    params_.ratedMah = std::max(1, params_.ratedMah);
    params_.capacityFactor = std::max(0.01, params_.capacityFactor);
    chargeMah_ = std::clamp(params_.initialStateOfCharge, 0.0, 1.0) * actualCapacityMah();
    params_.weakCellAt = std::clamp(params_.weakCellAt, 0.0, 1.0);
}

double BatteryModel::actualCapacityMah() const
{
    return params_.ratedMah * params_.capacityFactor;
}

double BatteryModel::stateOfCharge() const
{
    return chargeMah_ / actualCapacityMah();
}

void BatteryModel::step(double currentMa, std::int64_t dtMs)
{
    if (dtMs <= 0)
        return;
    const double capacity = actualCapacityMah();
    const double hours = static_cast<double>(dtMs) / kMsPerHour;
    if (currentMa > 0) {
        const double soc = stateOfCharge();
        const double efficiency = soc < kTopOfChargeFrom ? kEfficiencyBulk : kEfficiencyTop;
        if (soc >= 1.0) {
            overcharge_ += currentMa * hours / capacity;
        } else {
            chargeMah_ += efficiency * currentMa * hours;
            if (chargeMah_ > capacity) {
                overcharge_ += (chargeMah_ - capacity) / capacity;
                chargeMah_ = capacity;
            }
        }
    } else if (currentMa < 0) {
        stepDischarge(currentMa, hours, dtMs);
    }
    if (currentMa >= 0)
        discharging_ = false;
    if (currentMa > 0)
        weakCellSpentMs_ = -1; // a charge brings the weak cell back
    if (params_.selfDischargePerDay > 0 && chargeMah_ > 0) {
        const double lost = params_.selfDischargePerDay * capacity * dtMs / kMsPerDay;
        chargeMah_ = std::max(0.0, chargeMah_ - lost);
        if (chargeMah_ < capacity)
            overcharge_ = 0;
    }
}

void BatteryModel::stepDischarge(double currentMa, double hours, std::int64_t dtMs)
{
    if (!discharging_) {
        discharging_ = true;
        dischargeStartMah_ = chargeMah_;
        dischargedMah_ = 0;
    }
    const double before = chargeMah_;
    chargeMah_ = std::max(kDeepestCharge * actualCapacityMah(), chargeMah_ + currentMa * hours);
    overcharge_ = 0;
    if (params_.weakCellAt <= 0)
        return;
    const double givenBefore = dischargedMah_;
    dischargedMah_ += before - chargeMah_;
    if (weakCellSpentMs_ >= 0) {
        weakCellSpentMs_ += static_cast<double>(dtMs);
        return;
    }
    const double weakCellMah = params_.weakCellAt * std::max(0.0, dischargeStartMah_);
    if (dischargedMah_ < weakCellMah)
        return;
    // Only the part of the step after the weak cell ran out counts towards its collapse.
    const double given = dischargedMah_ - givenBefore;
    const double pastShare = given > 0 ? (dischargedMah_ - weakCellMah) / given : 1.0;
    weakCellSpentMs_ = std::clamp(pastShare, 0.0, 1.0) * static_cast<double>(dtMs);
}

double BatteryModel::weakCellCollapse() const
{
    if (params_.weakCellAt <= 0 || weakCellSpentMs_ < 0)
        return 0;
    const double x = std::min(1.0, weakCellSpentMs_ / kWeakCellCollapseMs);
    return x * x * (3.0 - 2.0 * x);
}

double BatteryModel::packVoltage(double cellVolts) const
{
    const double collapse = weakCellCollapse();
    if (collapse <= 0)
        return params_.cells * cellVolts;
    return (params_.cells - collapse) * cellVolts + collapse * kSpentCellVolts;
}

// Discharge curve of one cell at low current: from about 1.35 V when full, a quick drop
// to a plateau near 1.2 V that slopes slowly down and is flattest at kPlateauDepth (where
// the pack's dQ/dV peaks, as a nickel cell's does), then the knee past 85 % depth and a
// steep fall through 1.0 V towards empty.
double BatteryModel::cellDischargeVoltage(double depth)
{
    const double v = 1.26 - 0.10 * depth + 0.09 * std::exp(-depth / 0.02) -
                     0.40 * std::exp((depth - 1.0) / 0.06) +
                     0.011 * std::tanh((depth - kPlateauDepth) / 0.15);
    return std::max(0.0, v);
}

// Charge curve of one cell: a quick rise to about 1.4 V, a plateau, the end-of-charge
// rise to about 1.5 V as the cell fills, and the slight dip of an over-charged cell.
double BatteryModel::cellChargeVoltage(double stateOfCharge, double overcharge)
{
    const double s = std::clamp(stateOfCharge, 0.0, 1.0);
    return 1.40 + 0.03 * s - 0.10 * std::exp(-s / 0.03) + 0.09 * std::exp((s - 1.0) / 0.04) -
           0.03 * (1.0 - std::exp(-overcharge / 0.05));
}

double BatteryModel::openCircuitVoltage() const
{
    return packVoltage(cellDischargeVoltage(1.0 - stateOfCharge()));
}

double BatteryModel::terminalVoltage(double currentMa) const
{
    const double drop = currentMa / 1000.0 * params_.cellResistanceOhm;
    if (currentMa > 0)
        return std::max(0.0,
                        params_.cells * (cellChargeVoltage(stateOfCharge(), overcharge_) + drop));
    // drop < 0 when discharging
    return std::max(0.0, packVoltage(cellDischargeVoltage(1.0 - stateOfCharge()) + drop));
}

} // namespace sim
