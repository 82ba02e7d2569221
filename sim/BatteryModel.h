#pragma once

#include <cstdint>

namespace sim {

struct BatteryParams {
    int ratedMah = 2000;
    int cells = 6;
    double capacityFactor = 0.9;      // actual capacity / rated capacity
    double cellResistanceOhm = 0.030; // internal resistance per cell
    double selfDischargePerDay = 0.0; // fraction of the actual capacity lost per day at rest
    double initialStateOfCharge = 1.0;
    // 0: every cell sound. Otherwise one cell is spent once each discharge has given this
    // fraction of the charge the pack held when the discharge began.
    double weakCellAt = 0.0;
};

// A NiMH/NiCd pack of identical cells: the state of charge is integrated from the current,
// the terminal voltage follows per-cell discharge and charge curves plus the internal
// resistance, scaled by the number of cells.
class BatteryModel {
public:
    explicit BatteryModel(const BatteryParams& params = {});

    const BatteryParams& params() const { return params_; }
    double actualCapacityMah() const;
    // Charge held, in mAh; below 0 when driven past empty, at most the actual capacity.
    double chargeMah() const { return chargeMah_; }
    double stateOfCharge() const;
    // Charge pushed in after the pack was full, as a fraction of the actual capacity.
    double overchargeFraction() const { return overcharge_; }
    // How far the weak cell has collapsed, from 0 (sound) to 1 (spent).
    double weakCellCollapse() const;

    // currentMa > 0 charges, < 0 discharges, 0 rests (self-discharge only).
    void step(double currentMa, std::int64_t dtMs);

    // Whole-pack voltages.
    double openCircuitVoltage() const;
    double terminalVoltage(double currentMa) const;

    // Per-cell curves, exposed for tests of their shape. depth = 1 - state of charge.
    static double cellDischargeVoltage(double depth);
    static double cellChargeVoltage(double stateOfCharge, double overcharge);
    // The depth of discharge where the plateau is flattest.
    static constexpr double kPlateauDepth = 0.45;

    // The weak cell's collapse takes this long once its charge is gone: a steep fall, but
    // over several readings, as a cell going into reversal gives.
    static constexpr double kWeakCellCollapseMs = 40'000;
    // What the spent cell still shows at the terminals: next to nothing.
    static constexpr double kSpentCellVolts = 0.1;

private:
    void stepDischarge(double currentMa, double hours, std::int64_t dtMs);
    // Voltage of the whole pack given one sound cell's voltage.
    double packVoltage(double cellVolts) const;

    BatteryParams params_;
    double chargeMah_ = 0;
    double overcharge_ = 0;
    // The present discharge: a run of discharging steps, ended by any other step.
    bool discharging_ = false;
    double dischargeStartMah_ = 0;
    double dischargedMah_ = 0;
    double weakCellSpentMs_ = -1; // time since the weak cell's charge ran out; < 0: not yet
};

} // namespace sim
