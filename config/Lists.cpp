/*
 * Turns list indices into numbers and display text, all through scaledValue, and none of it checks
 * that an index lies inside its list.
 */
#include "Lists.h"

namespace config {

double itemValue(const ListDef& list, int i)
{
    return static_cast<double>(scaledValue(list, i)) / list.scale;
}

std::string itemText(const ListDef& list, int i)
{
    // Built from the exact scaled integer, so "." is the decimal point in every locale.
    const int v = scaledValue(list, i);
    std::string text = std::to_string(v / list.scale);
    if (list.decimals > 0) {
        // The remainder loses its leading zeros, so they are put back up to the list's decimals:
        // item 17 of kDischVoltList is 105, giving "1" and "5", padded to "05" for "1.05". The
        // scale must be ten to the power of decimals, or the padding length comes out wrong.
        std::string frac = std::to_string(v % list.scale);
        frac.insert(frac.begin(), static_cast<std::size_t>(list.decimals) - frac.size(), '0');
        text += "." + frac;
    }
    return text;
}

std::vector<std::string> itemTexts(const ListDef& list)
{
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(list.count));
    for (int i = 0; i < list.count; ++i)
        texts.push_back(itemText(list, i));
    return texts;
}

int capacityMah(int index)
{
    return scaledValue(kCapacityList, index);
}
int cellCount(int index)
{
    return scaledValue(kCellsList, index);
}
int currentMa(int index)
{
    return scaledValue(kDischCurrentList, index);
}
int voltLimitCentivolts(int index)
{
    return scaledValue(kDischVoltList, index);
}
int chrgDurationTenthHours(int index)
{
    return scaledValue(kChrgDurationList, index);
}
int cyclePeriodDays(int index)
{
    return scaledValue(kCyclePeriodList, index);
}
int numCycles(int index)
{
    return scaledValue(kNumCyclesList, index);
}

} // namespace config
