#pragma once

#include "Frames.h"
#include "RecordWriter.h"
#include "VoltageFileName.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace monitor {

// The voltage file's name starts with the battery and stage it records.
struct StagePrefix {
    transfer::Stage stage;
    std::string_view prefix;
};
inline constexpr std::array<StagePrefix, 4> kStagePrefixes{{
    {transfer::Stage::Battery1Discharge, voltagefile::kBattery1DischargePrefix},
    {transfer::Stage::Battery1Charge, voltagefile::kBattery1ChargePrefix},
    {transfer::Stage::Battery2Discharge, voltagefile::kBattery2DischargePrefix},
    {transfer::Stage::Battery2Charge, voltagefile::kBattery2ChargePrefix},
}};

// The prefix of a numeric stage code (0x02, 0x04, 0x08, 0x10, each also with 0x40); none
// for every other code.
std::optional<std::string_view> prefixForStageCode(unsigned code);

// The prefix of a stage code as received: none unless it is exactly two hex digits.
std::optional<std::string_view> prefixForStageText(std::string_view stageText);

// What a capture tick does after its status exchange.
struct CaptureDecision {
    enum class Kind {
        CommunicationError, // no whole status frame: no record, the file name stays
        NoStage,            // no capture stage: no record, the file name is emptied
        ContinueFile,       // same battery and stage: append to the current file
        NewFile,            // another battery or stage: start a file with `prefix`
    };
    Kind kind = Kind::CommunicationError;
    std::string_view prefix; // the stage's prefix for ContinueFile and NewFile
};

// `folder` ends in the path separator. The current file goes on while its name starts
// with folder + prefix; an empty or shorter name never does.
CaptureDecision decideCapture(std::string_view statusReply, std::string_view currentFileName,
                              std::string_view folder);

} // namespace monitor
