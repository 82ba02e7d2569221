/*
 * Pins down which file-name prefix a stage code stands for, and how a status reply, the current
 * file name and the folder together decide what a capture does next. The first two tests call the
 * prefix lookups directly, with a number and with received text; the last passes whole replies to
 * decideCapture and compares kind and prefix. Each test walks its own local table, so a new
 * situation is a new row.
 */
#include "VoltageFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <optional>
#include <string>
#include <string_view>

namespace {

using Kind = monitor::CaptureDecision::Kind;

// A status frame: "P", 40 hex digits, the stage code at 42-43, an unread byte, LF.
std::string frame(const std::string& stage)
{
    // Counted from 1, P is character 1, the digits are 2 to 41, the stage 42 and 43, x is 44 and
    // the LF 45. A two-character stage therefore gives a reply of 45 characters.
    return "P0C03000717170F0F0F0F10100214140606000F0F" + stage + "x\n";
}

TEST(StagePrefix, EveryCode)
{
    struct Case {
        unsigned code;
        const char* prefix; // null: no capture
    };
    // Each prefix stands under two codes that differ in bit 6 alone: 0x02 and 0x02 + 0x40 = 0x42
    // both give Bat1_Dsch_.
    const Case named[] = {
        {0x02, "Bat1_Dsch_"}, {0x42, "Bat1_Dsch_"}, {0x04, "Bat1_Chrg_"}, {0x44, "Bat1_Chrg_"},
        {0x08, "Bat2_Dsch_"}, {0x48, "Bat2_Dsch_"}, {0x10, "Bat2_Chrg_"}, {0x50, "Bat2_Chrg_"},
    };
    for (const Case& c : named)
        EXPECT_EQ(monitor::prefixForStageCode(c.code), std::optional<std::string_view>(c.prefix))
            << std::hex << c.code;
    // Every other byte, and values beyond a byte, name no stage.
    for (unsigned code = 0; code <= 0x1FF; ++code) {
        // The range above 0xFF catches a lookup that looks at the low byte alone: 0x102 ends in
        // 0x02 but must give nothing.
        const bool isNamed = std::any_of(std::begin(named), std::end(named),
                                         [code](const Case& c) { return c.code == code; });
        if (!isNamed) {
            EXPECT_EQ(monitor::prefixForStageCode(code), std::nullopt) << std::hex << code;
        }
    }
}

TEST(StagePrefix, FromTheReceivedText)
{
    struct Case {
        const char* text;
        const char* prefix;
    };
    // The text must be exactly two hex digits that name a stage: "002" has the value 2 but one
    // digit too many, and "4a" is good hex without a stage.
    const Case cases[] = {
        {"02", "Bat1_Dsch_"}, {"42", "Bat1_Dsch_"}, {"50", "Bat2_Chrg_"}, {"10", "Bat2_Chrg_"},
        {"01", nullptr},      {"20", nullptr},      {"00", nullptr},      {"4a", nullptr},
        {"0G", nullptr},      {" 2", nullptr},      {"2 ", nullptr},      {"+2", nullptr},
        {"2", nullptr},       {"", nullptr},        {"002", nullptr},
    };
    for (const Case& c : cases) {
        // A string_view must not be built from a null pointer, so a null prefix becomes an empty
        // optional first.
        const auto expected = c.prefix ? std::optional<std::string_view>(c.prefix)
                                       : std::optional<std::string_view>();
        EXPECT_EQ(monitor::prefixForStageText(c.text), expected) << '"' << c.text << '"';
    }
}

TEST(CaptureDecision, AfterTheStatusExchange)
{
    const std::string folder = "/home/tech/volts/";
    const std::string dsch1 = folder + "Bat1_Dsch_05-03-2026_143005.txt";
    struct Case {
        const char* name;
        std::string reply;
        std::string current;
        Kind kind;
        const char* prefix;
    };
    // A file is continued when its name starts with folder plus prefix, so code 42 continues a
    // file begun under 02. Cutting a frame to 44 characters drops its LF, and the noise has '0' at
    // position 45; both are communication errors, not a missing stage.
    const Case cases[] = {
        {"first tick after start-up", frame("02"), "XXXXXXXXXX", Kind::NewFile, "Bat1_Dsch_"},
        {"same stage", frame("02"), dsch1, Kind::ContinueFile, "Bat1_Dsch_"},
        {"same stage with bit 6", frame("42"), dsch1, Kind::ContinueFile, "Bat1_Dsch_"},
        {"discharge to charge", frame("04"), dsch1, Kind::NewFile, "Bat1_Chrg_"},
        {"other battery", frame("48"), dsch1, Kind::NewFile, "Bat2_Dsch_"},
        {"after a tick without stage", frame("02"), "", Kind::NewFile, "Bat1_Dsch_"},
        {"name from another folder", frame("02"), "/tmp/Bat1_Dsch_05-03-2026_143005.txt",
         Kind::NewFile, "Bat1_Dsch_"},
        {"name shorter than the base", frame("02"), folder + "Bat1_", Kind::NewFile, "Bat1_Dsch_"},
        {"name equal to the base", frame("02"), folder + "Bat1_Dsch_", Kind::ContinueFile,
         "Bat1_Dsch_"},
        {"trailing bytes after the frame", frame("10") + "XX\r\n", folder + "Bat2_Chrg_x.txt",
         Kind::ContinueFile, "Bat2_Chrg_"},
        {"stage 20", frame("20"), dsch1, Kind::NoStage, nullptr},
        {"stage 01", frame("01"), dsch1, Kind::NoStage, nullptr},
        {"stage 00", frame("00"), dsch1, Kind::NoStage, nullptr},
        {"stage not hex", frame("0G"), dsch1, Kind::NoStage, nullptr},
        {"44 characters", frame("02").substr(0, 44), dsch1, Kind::CommunicationError, nullptr},
        {"CR at position 45", frame("02").substr(0, 44) + "\r", dsch1, Kind::CommunicationError,
         nullptr},
        {"empty reply", "", dsch1, Kind::CommunicationError, nullptr},
        {"10 kB of noise", std::string(10240, '0'), dsch1, Kind::CommunicationError, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const monitor::CaptureDecision d = monitor::decideCapture(c.reply, c.current, folder);
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.prefix, c.prefix ? std::string_view(c.prefix) : std::string_view());
    }
}

} // namespace
