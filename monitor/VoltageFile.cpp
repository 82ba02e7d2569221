#include "VoltageFile.h"

#include "Hex.h"

#include <cstdio>

namespace monitor {

std::optional<std::string_view> prefixForStageCode(unsigned code)
{
    const transfer::Stage stage = transfer::stageFromCode(code);
    for (const StagePrefix& entry : kStagePrefixes) {
        if (entry.stage == stage)
            return entry.prefix;
    }
    return std::nullopt;
}

std::optional<std::string_view> prefixForStageText(std::string_view stageText)
{
    if (stageText.size() != transfer::kFieldWidth)
        return std::nullopt;
    const auto code = cyclerlink::parseHexField(stageText);
    if (!code)
        return std::nullopt;
    return prefixForStageCode(*code);
}

CaptureDecision decideCapture(std::string_view statusReply, std::string_view currentFileName,
                              std::string_view folder)
{
    using Kind = CaptureDecision::Kind;
    if (!transfer::isStatusFrame(statusReply))
        return {Kind::CommunicationError, {}};
    const auto prefix = prefixForStageText(transfer::stageCodeText(statusReply));
    if (!prefix)
        return {Kind::NoStage, {}};
    const std::string base = std::string(folder) + std::string(*prefix);
    if (currentFileName.substr(0, base.size()) == base)
        return {Kind::ContinueFile, *prefix};
    return {Kind::NewFile, *prefix};
}

std::string voltageFileName(std::string_view folder, std::string_view prefix,
                            const LocalDateTime& started)
{
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%02d-%02d-%04d_%02d%02d%02d.txt", started.day,
                  started.month, started.year, started.hour, started.minute, started.second);
    std::string name(folder);
    name.append(prefix);
    name.append(stamp);
    return name;
}

std::string voltageRecord(long long elapsedSeconds, std::string_view voltageText,
                          std::string_view currentText)
{
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.6lld", elapsedSeconds);
    std::string record(elapsed);
    record.push_back(',');
    record.append(voltageText);
    record.push_back(',');
    record.append(currentText);
    record.append("\r\n");
    return record;
}

long long elapsedSeconds(long long milliseconds)
{
    // Integer arithmetic: a half second is exact here, whatever the magnitude.
    const bool negative = milliseconds < 0;
    const unsigned long long ms = negative ? 0ULL - static_cast<unsigned long long>(milliseconds)
                                           : static_cast<unsigned long long>(milliseconds);
    unsigned long long seconds = ms / 1000;
    const unsigned long long rest = ms % 1000;
    if (rest > 500 || (rest == 500 && seconds % 2 == 1))
        ++seconds;
    const auto magnitude = static_cast<long long>(seconds);
    return negative ? -magnitude : magnitude;
}

} // namespace monitor
