// The battery packs the device works on: curve shapes, scaling, charge bookkeeping.

#include "BatteryModel.h"

#include <gtest/gtest.h>

namespace {

using sim::BatteryModel;

// The argument is the share of the capacity already taken out: 0 is a full cell, 1 an empty one.
// Values past 1 are allowed and must still give a voltage that is not negative.
TEST(CellCurves, DischargeDropsToAPlateauThenFallsAtTheKnee)
{
    EXPECT_NEAR(BatteryModel::cellDischargeVoltage(0.0), 1.35, 0.02);
    // Plateau about 1.2 V with a slow slope.
    for (double d = 0.1; d <= 0.8; d += 0.05) {
        EXPECT_GT(BatteryModel::cellDischargeVoltage(d), 1.15) << d;
        EXPECT_LT(BatteryModel::cellDischargeVoltage(d), 1.27) << d;
    }
    // Both slopes are volts lost per unit of depth, so they compare directly although one spans
    // 0.6 and the other 0.1.
    const double plateauSlope =
        (BatteryModel::cellDischargeVoltage(0.2) - BatteryModel::cellDischargeVoltage(0.8)) / 0.6;
    const double kneeSlope =
        (BatteryModel::cellDischargeVoltage(0.9) - BatteryModel::cellDischargeVoltage(1.0)) / 0.1;
    EXPECT_GT(plateauSlope, 0);
    EXPECT_GT(kneeSlope, 10 * plateauSlope);
    EXPECT_LT(BatteryModel::cellDischargeVoltage(1.0), 0.9);
    EXPECT_GE(BatteryModel::cellDischargeVoltage(1.5), 0.0);
    // Never rises as the cell empties.
    for (double d = 0; d < 1.2; d += 0.01)
        EXPECT_GE(BatteryModel::cellDischargeVoltage(d),
                  BatteryModel::cellDischargeVoltage(d + 0.01))
            << d;
}

TEST(CellCurves, ChargeRisesToAPlateauPeaksNearFullAndDipsWhenOvercharged)
{
    EXPECT_LT(BatteryModel::cellChargeVoltage(0.0, 0), 1.35);
    for (double s = 0.15; s <= 0.8; s += 0.05) {
        EXPECT_GT(BatteryModel::cellChargeVoltage(s, 0), 1.38) << s;
        EXPECT_LT(BatteryModel::cellChargeVoltage(s, 0), 1.45) << s;
    }
    const double peak = BatteryModel::cellChargeVoltage(1.0, 0);
    EXPECT_NEAR(peak, 1.5, 0.03);
    // The second argument is the over-charge. At the same full state, 0.3 of it must cost between
    // 10 and 50 mV per cell.
    const double dipped = BatteryModel::cellChargeVoltage(1.0, 0.3);
    EXPECT_LT(dipped, peak - 0.01);
    EXPECT_GT(dipped, peak - 0.05);
}

TEST(BatteryModel, ScalesByCellsAndAddsTheInternalResistance)
{
    sim::BatteryParams p;
    p.cells = 6;
    p.cellResistanceOhm = 0.04;
    p.initialStateOfCharge = 0.5;
    const BatteryModel pack(p);
    const double cell = BatteryModel::cellDischargeVoltage(0.5);
    EXPECT_NEAR(pack.openCircuitVoltage(), 6 * cell, 1e-9);
    // A negative current discharges: 400 mA through 0.04 ohm takes 16 mV off each cell, 96 mV off
    // the pack. A positive one switches to the charge curve and adds its drop, 8 mV per cell at
    // 200 mA. At half charge both curves are read at 0.5, as depth and state of charge are then
    // equal.
    EXPECT_NEAR(pack.terminalVoltage(-400), 6 * (cell - 0.4 * 0.04), 1e-9);
    EXPECT_NEAR(pack.terminalVoltage(200),
                6 * (BatteryModel::cellChargeVoltage(0.5, 0) + 0.2 * 0.04), 1e-9);
}

TEST(BatteryModel, IntegratesTheCurrentIntoTheActualCapacity)
{
    sim::BatteryParams p;
    p.ratedMah = 2000;
    p.capacityFactor = 0.9;
    BatteryModel pack(p);
    EXPECT_DOUBLE_EQ(pack.actualCapacityMah(), 1800);
    EXPECT_DOUBLE_EQ(pack.stateOfCharge(), 1.0);

    pack.step(-900, 3'600'000); // one hour at 900 mA
    EXPECT_NEAR(pack.chargeMah(), 900, 1e-6);
    EXPECT_NEAR(pack.stateOfCharge(), 0.5, 1e-9);

    // Charging stores less than goes in, and never more than the capacity.
    pack.step(+900, 3'600'000);
    EXPECT_GT(pack.chargeMah(), 900);
    EXPECT_LT(pack.chargeMah(), 1800);
    // More goes in than the pack can hold. The charge stops at exactly 1800, and the surplus shows
    // up in the over-charge fraction, which may exceed 1.
    for (int i = 0; i < 4; ++i)
        pack.step(+900, 3'600'000);
    EXPECT_DOUBLE_EQ(pack.chargeMah(), 1800);
    EXPECT_GT(pack.overchargeFraction(), 1.0);

    // A discharge ends the over-charge.
    pack.step(-100, 60'000);
    EXPECT_EQ(pack.overchargeFraction(), 0);
}

TEST(BatteryModel, SelfDischargesAtRestOnlyWhenAsked)
{
    sim::BatteryParams p;
    p.ratedMah = 1000;
    p.capacityFactor = 1.0;
    BatteryModel still(p);
    still.step(0, 10 * 86'400'000LL);
    EXPECT_DOUBLE_EQ(still.stateOfCharge(), 1.0);

    p.selfDischargePerDay = 0.01;
    BatteryModel leaky(p);
    // The loss is a fixed share of the capacity per day, not compounded: ten days at 0.01 leave
    // 0.9, where compounding would leave about 0.904.
    leaky.step(0, 10 * 86'400'000LL);
    EXPECT_NEAR(leaky.stateOfCharge(), 0.9, 1e-9);
    // The LL suffix is needed: 200 days are 17,280,000,000 ms, more than a 32-bit int holds.
    leaky.step(0, 200 * 86'400'000LL);
    EXPECT_DOUBLE_EQ(leaky.stateOfCharge(), 0.0); // does not go below empty by itself
}

} // namespace
