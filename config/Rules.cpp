#include "Rules.h"

#include <cstddef>

#include "Lists.h"

namespace config {

namespace {

constexpr int lastItem(const ListDef& list)
{
    return list.count - 1;
}

// The item whose value is exactly `value`; callers only ask for values the list holds.
constexpr int itemOf(const ListDef& list, int value)
{
    return (value - list.first) / list.step;
}

BatterySettings& batteryOf(Settings& s, int battery)
{
    return s.battery.at(static_cast<std::size_t>(battery));
}

} // namespace

int headroomMillivolts(const BatterySettings& b)
{
    // Centivolts per cell times ten is millivolts, so the whole sum stays in integers.
    return cellCount(b.cells) * voltLimitCentivolts(b.dischVolt) * 10 -
           kHeadroomDropMvPerMa * currentMa(b.dischCurrent);
}

bool headroomMet(const BatterySettings& b)
{
    return headroomMillivolts(b) >= kHeadroomMinMv;
}

void applyDefaultDischCurrent(BatterySettings& b)
{
    // Capacities are whole hundreds, so C / 5 is a multiple of 20 mA and an item of the list.
    const int wanted = capacityMah(b.capacity) / kDefaultDischDivisor;
    const int cap = scaledValue(kDischCurrentList, lastItem(kDischCurrentList));
    b.dischCurrent = wanted > cap ? lastItem(kDischCurrentList) : itemOf(kDischCurrentList, wanted);
}

void lowerDischCurrent(BatterySettings& b)
{
    while (!headroomMet(b) && b.dischCurrent > 0)
        --b.dischCurrent;
}

void raiseDischVolt(BatterySettings& b)
{
    // Only reached at 50 mA, where five cells meet the rule at 0.20 V and one at 0.90 V, so the
    // bound is never what stops it.
    while (!headroomMet(b) && b.dischVolt < lastItem(kDischVoltList))
        ++b.dischVolt;
}

void meetHeadroom(BatterySettings& b)
{
    lowerDischCurrent(b);
    if (!headroomMet(b))
        raiseDischVolt(b);
}

void applyDefaultChrgCurrent(BatterySettings& b)
{
    b.chrgCurrent = itemOf(kChrgCurrentList, capacityMah(b.capacity) / kDefaultChrgDivisor);
}

Fraction dischargeTimeLimitHours(const BatterySettings& b)
{
    if (b.override)
        return Fraction::of(kOverrideDischTimeLimitHours, 1);
    return Fraction::of(capacityMah(b.capacity) * kDischTimeLimitFactor.num,
                        currentMa(b.dischCurrent) * kDischTimeLimitFactor.den);
}

Fraction requiredPeriodDays(const Settings& s)
{
    // Battery #2 counts only while connected, whatever its override box says.
    const int connected = s.numBatteries == 1 ? 2 : 1;
    Fraction hours;
    for (int i = 0; i < connected; ++i) {
        const BatterySettings& b = s.battery[static_cast<std::size_t>(i)];
        hours = hours + dischargeTimeLimitHours(b) +
                Fraction::of(chrgDurationTenthHours(b.chrgDuration), 10);
    }
    return hours / kHoursPerDay;
}

void cyclePeriodRule(Settings& s)
{
    if (s.cycleMode != 0) // Battery Restoration runs its cycles back to back: no period.
        return;
    const Fraction required = requiredPeriodDays(s);
    // R never exceeds 15.5 days over all lists, so the last item is never the limit.
    while (Fraction::of(cyclePeriodDays(s.cyclePeriod), 1) < required &&
           s.cyclePeriod < lastItem(kCyclePeriodList))
        ++s.cyclePeriod;
}

FieldSet cyclePeriodRuleFields()
{
    return kCyclePeriodField;
}

void capacityChanged(Settings& s, int battery)
{
    BatterySettings& b = batteryOf(s, battery);
    applyDefaultDischCurrent(b);
    lowerDischCurrent(b);
    applyDefaultChrgCurrent(b);
    cyclePeriodRule(s);
}

FieldSet capacityChangedFields(int battery)
{
    return batteryField(battery, BatteryField::DischCurrent) |
           batteryField(battery, BatteryField::ChrgCurrent) | cyclePeriodRuleFields();
}

void cellsChanged(Settings& s, int battery)
{
    BatterySettings& b = batteryOf(s, battery);
    applyDefaultDischCurrent(b);
    meetHeadroom(b);
}

FieldSet cellsChangedFields(int battery)
{
    return batteryField(battery, BatteryField::DischCurrent) |
           batteryField(battery, BatteryField::DischVolt);
}

void dischCurrentChanged(Settings& s, int battery)
{
    BatterySettings& b = batteryOf(s, battery);
    // A hand-chosen current is honoured by raising the limit, but not past 1.20 V per cell.
    while (!headroomMet(b) && b.dischVolt < kHandSetVoltCeilingItem)
        ++b.dischVolt;
    // From 1.20 V per cell one cell holds up to 110 mA, so this stops above the first item.
    lowerDischCurrent(b);
}

FieldSet dischCurrentChangedFields(int battery)
{
    return batteryField(battery, BatteryField::DischVolt) |
           batteryField(battery, BatteryField::DischCurrent);
}

void dischVoltChanged(Settings& s, int battery)
{
    meetHeadroom(batteryOf(s, battery));
}

FieldSet dischVoltChangedFields(int battery)
{
    return batteryField(battery, BatteryField::DischCurrent) |
           batteryField(battery, BatteryField::DischVolt);
}

void overrideChanged(Settings& s, int battery)
{
    BatterySettings& b = batteryOf(s, battery);
    if (!b.override) {
        b.dischVolt = kRestoredDischVoltItem;
        b.chrgDuration = kRestoredChrgDurationItem;
        capacityChanged(s, battery);
    }
    cyclePeriodRule(s);
}

FieldSet overrideChangedFields(int battery)
{
    return batteryField(battery, BatteryField::DischVolt) |
           batteryField(battery, BatteryField::ChrgDuration) | capacityChangedFields(battery);
}

} // namespace config
