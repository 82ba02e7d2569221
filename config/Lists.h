#pragma once

#include <string>
#include <vector>

namespace config {

// A drop-down list of the settings: its items are fixed, its value a function of the index.
struct ListDef {
    int count;
    int first;     // value of item 0, in the list's own unit (see scale)
    int step;      // value difference between neighbouring items, same unit
    int scale;     // value = (first + step * i) / scale
    int decimals;  // digits after the "." in the item text
    int startItem; // item selected at start-up
};

inline constexpr ListDef kCyclePeriodList{90, 1, 1, 1, 0, 20};    // days
inline constexpr ListDef kNumCyclesList{20, 1, 1, 1, 0, 1};       // cycles
inline constexpr ListDef kCapacityList{46, 500, 100, 1, 0, 15};   // mAh
inline constexpr ListDef kCellsList{10, 1, 1, 1, 0, 5};           // cells
inline constexpr ListDef kDischCurrentList{46, 50, 10, 1, 0, 35}; // mA
inline constexpr ListDef kDischVoltList{27, 20, 5, 100, 2, 16};   // V per cell
inline constexpr ListDef kChrgCurrentList{46, 50, 10, 1, 0, 15};  // mA
inline constexpr ListDef kChrgDurationList{72, 5, 5, 10, 1, 23};  // hours
inline constexpr ListDef kComPortList{8, 1, 1, 1, 0, 0};          // COM n

// The value of item i in the list's scaled integer unit (hundredths of a volt,
// tenths of an hour); exact, so rules can compare without floating point.
constexpr int scaledValue(const ListDef& list, int i)
{
    return list.first + list.step * i;
}

double itemValue(const ListDef& list, int i);
std::string itemText(const ListDef& list, int i);
std::vector<std::string> itemTexts(const ListDef& list);

inline constexpr const char* kNumBattItems[] = {"One Battery", "Two Batteries"};
inline constexpr const char* kCycleModeItems[] = {
    "Periodic (One Cycle per Period)              -------->",
    "Battery Restoration (Repeated Cycles)   -------->"};

// Values of the settings, in their units.
int capacityMah(int index);
int cellCount(int index);
int currentMa(int index); // discharge and charge current lists alike
int voltLimitCentivolts(int index);
int chrgDurationTenthHours(int index);
int cyclePeriodDays(int index);
int numCycles(int index);

} // namespace config
