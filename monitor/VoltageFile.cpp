/*
 * Turns a status answer into a capture decision: a whole frame is required first, then the stage
 * text becomes a code, the code a stage, and the stage a prefix from kStagePrefixes.
 */
#include "VoltageFile.h"

#include "Hex.h"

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
    // The length is checked apart from the parse, so a wrong length ends here.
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
    // substr stops at the end of the name, so a shorter name compares unequal and leads to
    // NewFile.
    if (currentFileName.substr(0, base.size()) == base)
        return {Kind::ContinueFile, *prefix};
    return {Kind::NewFile, *prefix};
}

} // namespace monitor
