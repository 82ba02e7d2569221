/*
 * Compares two settings field by field and returns the differences as a bit set, 0 when they are
 * equal. The four general fields are tested first, then the same helper runs for each battery and
 * its bits are merged in.
 */
#include "Fields.h"

namespace config {

namespace {

// The battery index picks the bits: if only the cells of battery 1 differ, the result is 1 << (8 +
// 8 * 1 + 1), which is bit 17. A field without a mark line here would change unnoticed.
FieldSet changedBatteryFields(int b, const BatterySettings& x, const BatterySettings& y)
{
    FieldSet set = 0;
    auto mark = [&](bool differs, BatteryField f) {
        if (differs)
            set |= batteryField(b, f);
    };
    mark(x.capacity != y.capacity, BatteryField::Capacity);
    mark(x.cells != y.cells, BatteryField::Cells);
    mark(x.override != y.override, BatteryField::Override);
    mark(x.dischCurrent != y.dischCurrent, BatteryField::DischCurrent);
    mark(x.dischVolt != y.dischVolt, BatteryField::DischVolt);
    mark(x.chrgCurrent != y.chrgCurrent, BatteryField::ChrgCurrent);
    mark(x.chrgDuration != y.chrgDuration, BatteryField::ChrgDuration);
    return set;
}

} // namespace

FieldSet changedFields(const Settings& before, const Settings& after)
{
    FieldSet set = 0;
    if (before.numBatteries != after.numBatteries)
        set |= kNumBatteriesField;
    if (before.cycleMode != after.cycleMode)
        set |= kCycleModeField;
    if (before.cyclePeriod != after.cyclePeriod)
        set |= kCyclePeriodField;
    if (before.numCycles != after.numCycles)
        set |= kNumCyclesField;
    for (int b = 0; b < 2; ++b)
        set |= changedBatteryFields(b, before.battery[static_cast<std::size_t>(b)],
                                    after.battery[static_cast<std::size_t>(b)]);
    return set;
}

} // namespace config
