#pragma once

#include "Frames.h"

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
    {transfer::Stage::Battery1Discharge, "Bat1_Dsch_"},
    {transfer::Stage::Battery1Charge, "Bat1_Chrg_"},
    {transfer::Stage::Battery2Discharge, "Bat2_Dsch_"},
    {transfer::Stage::Battery2Charge, "Bat2_Chrg_"},
}};

// The prefix of a numeric stage code (0x02, 0x04, 0x08, 0x10, each also with 0x40); none
// for every other code.
std::optional<std::string_view> prefixForStageCode(unsigned code);

// The prefix of a stage code as received: none unless it is exactly two hex digits.
std::optional<std::string_view> prefixForStageText(std::string_view stageText);

// The current file name the window holds at start-up; it never matches a base name.
inline constexpr std::string_view kNoVoltageFile = "XXXXXXXXXX";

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

// Local date and time as the clock shows it; the file name is in local time.
struct LocalDateTime {
    int day = 1;
    int month = 1;
    int year = 2000;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// folder + prefix + "dd-mm-yyyy" + "_" + "hhmmss" + ".txt"; `folder` ends in the separator.
std::string voltageFileName(std::string_view folder, std::string_view prefix,
                            const LocalDateTime& started);

// One record: elapsed seconds in at least 6 zero-padded digits, ",", the voltage text,
// ",", the current text, CR LF. The texts are written exactly as shown.
std::string voltageRecord(long long elapsedSeconds, std::string_view voltageText,
                          std::string_view currentText);

// Whole seconds of a duration in milliseconds, an exact half going to the even second.
// The caller measures between UTC instants, so a clock change for daylight saving does
// not make the time axis jump.
long long elapsedSeconds(long long milliseconds);

} // namespace monitor
