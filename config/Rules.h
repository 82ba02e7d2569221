#pragma once

#include "Fields.h"
#include "Fraction.h"
#include "Settings.h"

// Calculated defaults, the discharge headroom rule and the cycle-period rule, over plain
// settings. Every function expects each index inside its list and leaves it there; the
// battery argument is 0 (Battery #1) or 1 (Battery #2). Each rule names the fields it may
// change and changes no other; the window reads its controls into a Settings, runs the rule
// of the handler, and selects the items of changedFields(before, after).

namespace config {

inline constexpr int kDefaultDischDivisor = 5;       // default discharge current C / 5
inline constexpr int kDefaultChrgDivisor = 10;       // default charge current C / 10
inline constexpr int kRestoredDischVoltItem = 16;    // 1.00 V per cell, on unticking override
inline constexpr int kRestoredChrgDurationItem = 23; // 12.0 hours, on unticking override
inline constexpr int kHeadroomDropMvPerMa = 5;       // 5 V per ampere of discharge current
inline constexpr int kHeadroomMinMv = 650;           // 0.65 V; equality meets the rule
inline constexpr int kHandSetVoltCeilingItem = 20;   // 1.20 V per cell
inline constexpr int kOverrideDischTimeLimitHours = 55;
inline constexpr Fraction kDischTimeLimitFactor{3, 2}; // 1.5 x the nominal discharge time
inline constexpr int kHoursPerDay = 24;

// n x V - 5 x I in whole millivolts; the headroom rule is met from 650 mV up.
int headroomMillivolts(const BatterySettings& b);
bool headroomMet(const BatterySettings& b);

// Building blocks, on one battery.
// A: the default discharge current C / 5, capped at 500 mA. Changes dischCurrent.
void applyDefaultDischCurrent(BatterySettings& b);
// B: step the discharge current down while the rule fails, 50 mA at the lowest. Changes
// dischCurrent.
void lowerDischCurrent(BatterySettings& b);
// C: step the voltage limit up while the rule fails. Changes dischVolt.
void raiseDischVolt(BatterySettings& b);
// D: the default charge current C / 10. Changes chrgCurrent.
void applyDefaultChrgCurrent(BatterySettings& b);
// B, then C if the rule is still broken. Changes dischCurrent, dischVolt.
void meetHeadroom(BatterySettings& b);

// Discharge time limit in hours: 55 under override, else C / I x 1.5, exact.
Fraction dischargeTimeLimitHours(const BatterySettings& b);
// The connected batteries' discharge time limits and charge durations, in days, unrounded.
Fraction requiredPeriodDays(const Settings& s);

// Handler rules. After each, the fields it may change:

// Capacity chosen (or reset by unticking override): A, B, D, then the cycle-period rule.
// The voltage limit is left alone even if B ends with the rule broken.
void capacityChanged(Settings& s, int battery);
FieldSet capacityChangedFields(int battery); // dischCurrent, chrgCurrent, cyclePeriod

// Number of cells chosen: A, B, then C if the rule is still broken. No cycle-period rule.
void cellsChanged(Settings& s, int battery);
FieldSet cellsChangedFields(int battery); // dischCurrent, dischVolt

// Discharge current chosen by hand: raise the voltage limit up to 1.20 V per cell while the
// rule is broken, then lower the current while it still is.
void dischCurrentChanged(Settings& s, int battery);
FieldSet dischCurrentChangedFields(int battery); // dischVolt, dischCurrent

// Voltage limit chosen by hand: B, then C if the rule is still broken.
void dischVoltChanged(Settings& s, int battery);
FieldSet dischVoltChangedFields(int battery); // dischCurrent, dischVolt

// Override box changed (its new state already in the settings). Unticked: voltage limit
// 1.00 V, charge duration 12.0 h, the capacity rule, then the cycle-period rule again.
// Ticked: the cycle-period rule only.
void overrideChanged(Settings& s, int battery);
FieldSet overrideChangedFields(int battery); // dischVolt, chrgDuration, both currents, cyclePeriod

// In Periodic mode, raise the cycle period to the smallest whole number of days not below
// the required period; never lowers it. Also run on a change of the period, the number of
// batteries or the cycle mode.
void cyclePeriodRule(Settings& s);
FieldSet cyclePeriodRuleFields(); // cyclePeriod

} // namespace config
