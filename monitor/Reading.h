#pragma once

#include "RecordLayout.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace monitor {

// Positions count from 1, as the cycler documents them.

// Answer to "V": one unread character, count A in four hex digits, count B in four; what
// follows them is not tested.
inline constexpr std::size_t kCountAPos = 2;
inline constexpr std::size_t kCountBPos = 6;
inline constexpr std::size_t kCountWidth = 4;

// Shown for a value below its threshold and for a reading that did not take place.
inline constexpr std::string_view kNoValueText = " - ";

// A mean below these is noise on an idle channel, not a reading.
inline constexpr double kCurrentThresholdMa = 20.0;
inline constexpr double kVoltageThresholdV = 0.2;
inline constexpr std::size_t kCurrentWidth = 3;
// The voltage text is written to the voltage file as shown, in the field the plot reads.
inline constexpr std::size_t kVoltageWidth = voltagefile::kRecord.voltageWidth;
inline constexpr int kVoltageDecimals = static_cast<int>(voltagefile::kRecord.voltageDecimals);

struct Counts {
    unsigned a = 0;
    unsigned b = 0;
};

// The count in the four positions from `first`. None unless all four hold hex digits: a
// count read from the digits of a cut-off answer is a fraction of the real one, and a
// reading that averaged it in would look sound.
std::optional<unsigned> countAt(std::string_view reply, std::size_t first);

// Both counts, or none when either is missing or garbled: such a reading is void.
std::optional<Counts> parseReading(std::string_view reply);

struct Sample {
    double volts = 0;
    double milliamps = 0;
};

// Volts from count B; milliamperes from the signed difference B - A.
Sample toSample(Counts counts);

// The two running means, updated after every sample as mean <- (mean*(i-1) + sample)/i.
// The order of operations is part of the figure: a plain sum / n can differ in the last bit.
struct Means {
    double volts = 0;
    double milliamps = 0;
    int samples = 0;

    void add(const Sample& sample);
};

// The means of `count` answers to V, taken one by one from `nextAnswer`; none when any of
// them was void. Every answer is taken even after a void one.
std::optional<Means> meansOfAnswers(int count, const std::function<std::string()>& nextAnswer);

// The mean current as a whole number (halves to even) right-aligned in at least 3
// characters, or " - " when |mean| < 20 mA (and for NaN or magnitudes no counts can give).
std::string currentText(double meanMilliamps);

// The mean voltage with 2 decimals and "." whatever the locale, right-aligned in at least
// 5 characters, or " - " when the mean is below 0.2 V.
std::string voltageText(double meanVolts);

struct ReadingTexts {
    std::string volts;
    std::string milliamps;
};

// The two value texts of a reading; both " - " for a void reading.
ReadingTexts readingTexts(const std::optional<Means>& means);

// What the reading makes of its status answer.
enum class ReadingStatus {
    CommunicationError, // no LF at position 45
    NotInStage,         // stage code text "01" or "20"
    InStage,            // any other stage code text, hex or not
};

// The reading compares the stage code as text: only "01" and "20" stop it.
ReadingStatus readingStatus(std::string_view statusReply);

} // namespace monitor
