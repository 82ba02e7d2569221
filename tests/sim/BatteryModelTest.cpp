// The battery packs the device works on: curve shapes, scaling, charge bookkeeping.

#include "BatteryModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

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

// Without a weak cell every cell follows the curves: the pack is the cell times the cells,
// to the last bit, from full to past empty.
TEST(BatteryModel, WithoutAWeakCellThePackIsItsCellTimesTheCells)
{
    for (const double weakCellAt : {0.0, 0.5}) {
        sim::BatteryParams p;
        p.weakCellAt = weakCellAt;
        BatteryModel pack(p);
        const double drop = -0.4 * p.cellResistanceOhm;
        // With a weak cell, only up to the charge at which it is spent.
        const double until = weakCellAt > 0 ? weakCellAt : 1.15;
        int checked = 0;
        while (1.0 - pack.stateOfCharge() < until - 0.001) {
            const double depth = 1.0 - pack.stateOfCharge();
            ASSERT_EQ(pack.terminalVoltage(-400),
                      std::max(0.0, 6 * (BatteryModel::cellDischargeVoltage(depth) + drop)))
                << weakCellAt << " at depth " << depth;
            ASSERT_EQ(pack.openCircuitVoltage(), 6 * BatteryModel::cellDischargeVoltage(depth))
                << weakCellAt << " at depth " << depth;
            ASSERT_EQ(pack.weakCellCollapse(), 0.0);
            pack.step(-400, 5000);
            ++checked;
        }
        EXPECT_GT(checked, 1000) << weakCellAt;
    }
}

struct WeakCellRun {
    double spentAtMah = -1; // charge given when the voltage first left the sound pack's
    std::int64_t spentAtMs = -1;
    std::int64_t tenPercentMs = -1; // of the collapse, after spentAtMs
    std::int64_t ninetyPercentMs = -1;
};

// Discharges a weak pack and a sound one side by side in 1 s steps, until two minutes after
// the weak one first fell below the other (or for `forMs`).
WeakCellRun dischargeSideBySide(BatteryModel& weak, BatteryModel& sound, double ma,
                                std::int64_t forMs)
{
    WeakCellRun run;
    const double start = weak.chargeMah();
    for (std::int64_t t = 0; t < forMs && (run.spentAtMs < 0 || t < run.spentAtMs + 120'000);
         t += 1000) {
        weak.step(-ma, 1000);
        sound.step(-ma, 1000);
        const double fall = sound.terminalVoltage(-ma) - weak.terminalVoltage(-ma);
        const double cell = sound.terminalVoltage(-ma) / sound.params().cells;
        if (fall > 0 && run.spentAtMs < 0) {
            run.spentAtMs = t;
            run.spentAtMah = start - weak.chargeMah();
        }
        if (fall >= 0.1 * cell && run.tenPercentMs < 0)
            run.tenPercentMs = t;
        if (fall >= 0.9 * cell && run.ninetyPercentMs < 0)
            run.ninetyPercentMs = t;
    }
    return run;
}

TEST(BatteryModel, AWeakCellIsSpentAtItsFractionOfEachDischargeAndComesBackWithACharge)
{
    for (const double fraction : {0.2, 0.5, 0.8}) {
        SCOPED_TRACE(fraction);
        sim::BatteryParams p; // 2000 mAh x 0.9, 6 cells
        BatteryModel sound(p);
        p.weakCellAt = fraction;
        BatteryModel weak(p);
        const double ma = 400;
        const WeakCellRun run = dischargeSideBySide(weak, sound, ma, 5 * 3'600'000LL);
        ASSERT_GE(run.spentAtMs, 0);
        // The fraction of the 1800 mAh the pack held, within the step of 1 s.
        EXPECT_NEAR(run.spentAtMah, fraction * 1800, ma / 3600);
        // A steep fall, but over many samples: not one step.
        EXPECT_GE(run.ninetyPercentMs - run.tenPercentMs, 20'000);
        EXPECT_LE(run.ninetyPercentMs - run.spentAtMs, 40'000);

        // Spent, the cell leaves the pack with one cell fewer and next to nothing of its own.
        sim::BatteryParams fewer = p;
        fewer.weakCellAt = 0;
        fewer.cells = 5;
        fewer.initialStateOfCharge = sound.stateOfCharge();
        const BatteryModel fiveCells(fewer);
        EXPECT_NEAR(weak.terminalVoltage(-ma),
                    fiveCells.terminalVoltage(-ma) + BatteryModel::kSpentCellVolts, 1e-9);
        EXPECT_NEAR(weak.openCircuitVoltage(),
                    fiveCells.openCircuitVoltage() + BatteryModel::kSpentCellVolts, 1e-9);
        EXPECT_EQ(weak.chargeMah(), sound.chargeMah()); // the charge given is the pack's

        // A rest does not bring it back; a charge does, and the next discharge loses it again
        // at the same fraction of what the pack then held.
        weak.step(0, 600'000);
        sound.step(0, 600'000);
        EXPECT_EQ(weak.weakCellCollapse(), 1.0);
        weak.step(+200, 12 * 3'600'000LL);
        sound.step(+200, 12 * 3'600'000LL);
        EXPECT_EQ(weak.weakCellCollapse(), 0.0);
        EXPECT_EQ(weak.terminalVoltage(-ma), sound.terminalVoltage(-ma));
        const double held = weak.chargeMah();
        const WeakCellRun again = dischargeSideBySide(weak, sound, ma, 5 * 3'600'000LL);
        EXPECT_NEAR(again.spentAtMah, fraction * held, ma / 3600);
    }
}

TEST(BatteryModel, AWeakCellIsSpentTheSameWayEveryTime)
{
    sim::BatteryParams p;
    p.weakCellAt = 0.37;
    BatteryModel a(p);
    BatteryModel b(p);
    for (int i = 0; i < 4000; ++i) {
        a.step(-450, 5000);
        b.step(-450, 5000);
        ASSERT_EQ(a.terminalVoltage(-450), b.terminalVoltage(-450)) << i;
    }
}

} // namespace
