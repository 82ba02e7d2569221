#pragma once

#include <cstddef>
#include <string_view>

namespace voltagefile {

// Where a record's fields are, counted from 0, for elapsed times below 1,000,000 s and
// voltages below 100 V: "000030, 7.41,500". The capture writes by this table and the
// plot reads by it; a record wider than it is written all the same and read as the
// reader's rules say.
struct RecordLayout {
    char separator;
    std::size_t elapsed; // seconds, zero-padded to at least elapsedWidth digits
    std::size_t elapsedWidth;
    std::size_t firstSeparator;
    std::size_t voltage; // the voltage text, right-aligned
    std::size_t voltageWidth;
    std::size_t extremesWidth; // the voltage's first characters, which give the extremes
    std::size_t voltageDecimals;
    std::size_t decimalPoint;
    std::size_t secondSeparator;
    std::size_t current; // the current text, to the end of the line
};

inline constexpr RecordLayout kRecord{
    .separator = ',',
    .elapsed = 0,
    .elapsedWidth = 6,
    .firstSeparator = 6,
    .voltage = 7,
    .voltageWidth = 5,
    .extremesWidth = 4,
    .voltageDecimals = 2,
    .decimalPoint = 9,
    .secondSeparator = 12,
    .current = 13,
};

// The record's line end; the reader's line splitter drops the CR again.
inline constexpr std::string_view kRecordEnd = "\r\n";

static_assert(kRecord.firstSeparator == kRecord.elapsed + kRecord.elapsedWidth);
static_assert(kRecord.voltage == kRecord.firstSeparator + 1);
static_assert(kRecord.extremesWidth < kRecord.voltageWidth);
static_assert(kRecord.decimalPoint + kRecord.voltageDecimals + 1 ==
              kRecord.voltage + kRecord.voltageWidth);
static_assert(kRecord.secondSeparator == kRecord.voltage + kRecord.voltageWidth);
static_assert(kRecord.current == kRecord.secondSeparator + 1);

} // namespace voltagefile
