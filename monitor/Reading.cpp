/*
 * Converts the cycler's answers to V into averaged volts and milliamps and then into display
 * texts, and sorts status answers by stage. Each answer goes through parseReading and toSample
 * into a running Means, which readingTexts formats at the end. One bad answer voids the whole
 * series, and both texts then show the no-value text.
 */
#include "Reading.h"

#include "Frames.h"
#include "Hex.h"

#include <charconv>
#include <cmath>

namespace monitor {

namespace {

std::string rightAligned(std::string_view text, std::size_t width)
{
    // Text already wider than the field is kept whole, never cut.
    std::string out;
    if (text.size() < width)
        out.assign(width - text.size(), ' ');
    out.append(text);
    return out;
}

} // namespace

std::optional<unsigned> countAt(std::string_view reply, std::size_t first)
{
    const auto value = cyclerlink::hexFieldAt(reply, first, kCountWidth);
    if (!value)
        return std::nullopt;
    return *value;
}

std::optional<Counts> parseReading(std::string_view reply)
{
    const auto a = countAt(reply, kCountAPos);
    const auto b = countAt(reply, kCountBPos);
    if (!a || !b)
        return std::nullopt;
    return Counts{*a, *b};
}

Sample toSample(Counts counts)
{
    // The cycler's 10-bit scale of 5 V behind a divide-by-4; 3.90625 mA per count of the
    // difference between the two channels.
    const long long difference =
        static_cast<long long>(counts.b) - static_cast<long long>(counts.a);
    // With a = 256 and b = 512 this gives 512 / 1024 * 5 * 4 = 10 V and 256 * 3.90625 = 1000 mA.
    // The difference is taken in signed arithmetic, so a larger a gives a negative current rather
    // than a huge one.
    Sample s;
    s.volts = counts.b * 0.0009765625 * 5 * 4;
    s.milliamps = static_cast<double>(difference) * 3.90625;
    return s;
}

void Means::add(const Sample& sample)
{
    // Counted first, so the first sample is weighted 0 to 1 and becomes the mean itself; after 10
    // V, a sample of 20 V gives (10 * 1 + 20) / 2 = 15 V.
    ++samples;
    const double i = samples;
    milliamps = (milliamps * (i - 1) + sample.milliamps) / i;
    volts = (volts * (i - 1) + sample.volts) / i;
}

std::optional<Means> meansOfAnswers(int count, const std::function<std::string()>& nextAnswer)
{
    Means means;
    // Only remembered, not returned at once: the loop must still ask for the remaining answers.
    bool voided = false;
    for (int i = 0; i < count; ++i) {
        if (const auto counts = parseReading(nextAnswer()))
            means.add(toSample(*counts));
        else
            voided = true;
    }
    return voided ? std::nullopt : std::optional(means);
}

std::string currentText(double meanMilliamps)
{
    // Written so that NaN also falls below the threshold. Counts never come near the
    // upper bound; it keeps the conversion to an integer defined.
    if (!(std::fabs(meanMilliamps) >= kCurrentThresholdMa) || !(std::fabs(meanMilliamps) < 1e15))
        return std::string(kNoValueText);
    // Under the default rounding mode ties go to the even number, so 1000.5 becomes 1000.
    const auto whole = static_cast<long long>(std::nearbyint(meanMilliamps));
    char digits[32];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, whole);
    if (ec != std::errc())
        return std::string(kNoValueText);
    return rightAligned(std::string_view(digits, static_cast<std::size_t>(end - digits)),
                        kCurrentWidth);
}

std::string voltageText(double meanVolts)
{
    if (!(meanVolts >= kVoltageThresholdV) || !std::isfinite(meanVolts))
        return std::string(kNoValueText);
    // Fixed notation writes out every integer digit, up to 309 for the largest double.
    char digits[400];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, meanVolts,
                                         std::chars_format::fixed, kVoltageDecimals);
    if (ec != std::errc())
        return std::string(kNoValueText);
    return rightAligned(std::string_view(digits, static_cast<std::size_t>(end - digits)),
                        kVoltageWidth);
}

ReadingTexts readingTexts(const std::optional<Means>& means)
{
    if (!means)
        return {std::string(kNoValueText), std::string(kNoValueText)};
    return {voltageText(means->volts), currentText(means->milliamps)};
}

ReadingStatus readingStatus(std::string_view statusReply)
{
    if (!transfer::isStatusFrame(statusReply))
        return ReadingStatus::CommunicationError;
    // Codes are compared as text, and whatever is not one of these two counts as a running stage.
    const std::string_view stage = transfer::stageCodeText(statusReply);
    if (stage == "01" || stage == "20")
        return ReadingStatus::NotInStage;
    return ReadingStatus::InStage;
}

} // namespace monitor
