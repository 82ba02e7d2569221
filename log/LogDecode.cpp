/*
 * Turns the cycler's raw answers into lines for the log window, without touching the port. Answers
 * are tested for shape, then hexadecimal fields are read at fixed positions, and times pass
 * through timeText to FormatElapsedTime. decodeLogRecords makes no shape test of its own, so its
 * caller runs isLogResponse first; decodeAlarms and decodeTimer test their own input.
 */
#include "LogDecode.h"

#include "Hex.h"

#include <cstdio>

namespace cyclerlog {

namespace {

bool acceptedBy(std::string_view response, std::size_t lfPos, char letter)
{
    return cyclerlink::lengthMarkerOk(response, lfPos) &&
           cyclerlink::firstLetterIs(response, letter);
}

std::string timeText(unsigned units)
{
    // Units 2D1 hex are 721 * 120 = 86520 seconds, shown as 01 day(s), 00 hr(s), 02 min(s).
    return FormatElapsedTime(static_cast<long long>(units) * kSecondsPerUnit);
}

} // namespace

std::string FormatElapsedTime(long long seconds)
{
    if (seconds < 0)
        seconds = 0;
    const long long days = seconds / 86400;
    const long long hours = (seconds % 86400) / 3600;
    const long long minutes = (seconds % 3600) / 60;
    char text[64];
    std::snprintf(text, sizeof text, "%.2lld day(s), %.2lld hr(s), %.2lld min(s)", days, hours,
                  minutes);
    return text;
}

bool isLogResponse(std::string_view response)
{
    return acceptedBy(response, kLogResponseLength, cyclerlink::kLogFirstLetter);
}

bool isTimerResponse(std::string_view response)
{
    return acceptedBy(response, kTimerResponseLength, cyclerlink::kTimerFirstLetter);
}

bool isAlarmStatus(std::string_view response)
{
    return transfer::isStatusFrame(response) &&
           cyclerlink::firstLetterIs(response, cyclerlink::kStatusFirstLetter);
}

std::vector<std::string> decodeLogRecords(std::string_view logResponse)
{
    std::vector<std::string> lines;
    for (std::size_t n = 1; n <= kRecordCount; ++n) {
        // The letter takes position 1, so record 1 has its code at 6 * 1 - 4 = 2 and its time at 3
        // to 7; record 7 starts at 38.
        const std::size_t start = kRecordWidth * n - 4;
        const auto code = cyclerlink::hexFieldAt(logResponse, start, 1);
        if (!code) {
            lines.emplace_back(kErrorLine);
            continue;
        }
        // This range also keeps the index *code - 1 below inside kEventTexts.
        if (*code < 1 || *code > kEventTexts.size())
            continue;
        const auto time = cyclerlink::hexFieldAt(logResponse, start + 1, kTimeWidth);
        if (!time) {
            lines.emplace_back(kErrorLine);
            continue;
        }
        lines.push_back("LOG: " + timeText(*time) + std::string(kEventTexts[*code - 1]));
    }
    return lines;
}

std::string_view alarmFieldText(std::string_view statusResponse)
{
    // substr throws when its start lies past the end; a response that ends within the field still
    // gives the part that arrived.
    if (statusResponse.size() < transfer::kStatusAlarmPos - 1)
        return {};
    return statusResponse.substr(transfer::kStatusAlarmPos - 1, transfer::kFieldWidth);
}

std::vector<std::string> alarmLines(std::string_view bits)
{
    // Alarm field 05 expands to 00000101: digits 8 and 6 are set, so the lines for bits 0 and 2
    // come out.
    std::vector<std::string> lines;
    // Binary digit 8 is bit 0.
    for (std::size_t bit = 0; bit < kAlarmLines.size(); ++bit)
        if (cyclerlink::bitIsSet(bits, kAlarmLines.size() - bit))
            lines.emplace_back(kAlarmLines[bit]);
    return lines;
}

std::vector<std::string> decodeAlarms(std::string_view statusResponse)
{
    if (!isAlarmStatus(statusResponse))
        return {};
    const auto bits = cyclerlink::hexDigitsToBits(alarmFieldText(statusResponse));
    return bits ? alarmLines(*bits) : std::vector<std::string>{};
}

std::optional<std::string> decodeTimer(std::string_view timerResponse)
{
    if (!isTimerResponse(timerResponse))
        return std::nullopt;
    const auto value = cyclerlink::hexFieldAt(timerResponse, kTimerPos, kTimeWidth);
    if (!value)
        return std::string(kErrorLine);
    return "TMR: " + timeText(*value) + std::string(kTimerLineEnd);
}

} // namespace cyclerlog
