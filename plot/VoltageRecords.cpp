/*
 * Pure helpers behind the chart's axis, capacity estimate and legend. For the estimate, a record
 * is picked by middleRecord, its current goes through currentToTen, and capacityEstimate turns
 * that and the count into mAh.
 */
#include "VoltageRecords.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace plot {

YRange yAxisRange(double highest, double lowest)
{
    // True when the fraction rounds down: 8 and 7 give an axis from 6 to 9 + 1 = 10, while a
    // highest of 8.6 gets no extra 1.
    const bool whole = std::trunc(highest) == std::nearbyint(highest);
    return {std::trunc(lowest * 0.9), std::nearbyint(highest * 1.1) + (whole ? 1 : 0)};
}

long long middleRecord(long long n)
{
    return static_cast<long long>(std::nearbyint(static_cast<double>(n) * 0.5));
}

std::optional<long long> currentToTen(long long current)
{
    const double tens = std::nearbyint(static_cast<double>(current) * 0.1);
    // Below LLONG_MAX / 10 with room for the double's rounding.
    if (!(std::abs(tens) < 9.2e17))
        return std::nullopt;
    return static_cast<long long>(tens) * 10;
}

std::optional<long long> capacityEstimate(long long current10, long long n)
{
    constexpr long long kMax = std::numeric_limits<long long>::max();
    // Dividing the limit avoids overflow in the test itself; the minimum goes first because llabs
    // cannot represent its magnitude.
    if (n < 0 || current10 == std::numeric_limits<long long>::min() ||
        (n > 0 && std::llabs(current10) > kMax / 30 / n))
        return std::nullopt;
    const long long product = current10 * n * 30;
    // Each record counts as 30 seconds: 500 mA over 120 records gives 500 mAh.
    return static_cast<long long>(std::nearbyint(static_cast<double>(product) * (1.0 / 3600)));
}

std::string capacityCaption(long long mah)
{
    return "  Estimated Battery Capacity: " + std::to_string(mah) + " mAH";
}

std::string legendText(std::string_view fullName)
{
    std::size_t start = fullName.size();
    for (int chars = 0; chars < 10 && start > 0;) {
        --start;
        // A UTF-8 continuation byte belongs to the character before it.
        if ((static_cast<unsigned char>(fullName[start]) & 0xC0) != 0x80)
            ++chars;
    }
    return "..." + std::string(fullName.substr(start));
}

} // namespace plot
