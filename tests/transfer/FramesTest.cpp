/*
 * Tests the text frames exchanged with the cycler: building an upload from settings, parsing a
 * status answer back into settings, verifying an echo, and reading the firmware version and stage
 * code. Positions count from 1, and a field in the status frame stands two places further right
 * than in the upload, behind the firmware version. Tables hold the worked examples, each changing
 * default settings or one example frame. The last test joins the paths: random settings are
 * uploaded, turned into an answer by statusAsCyclerWould, then verified and parsed back.
 */
#include "Frames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace config {
// Readable failures for settings comparisons.
void PrintTo(const Settings& s, std::ostream* os)
{
    *os << "{batt " << s.numBatteries << " mode " << s.cycleMode << " period " << s.cyclePeriod
        << " cycles " << s.numCycles;
    for (const BatterySettings& b : s.battery)
        *os << " [cap " << b.capacity << " cells " << b.cells << " ovr " << b.override << " dI "
            << b.dischCurrent << " dV " << b.dischVolt << " cI " << b.chrgCurrent << " cT "
            << b.chrgDuration << "]";
    *os << "}";
}
} // namespace config

namespace {

using ::testing::HasSubstr;

// Positions count from 1, so 1 is taken off for the string's index. A position beyond the frame
// makes substr throw.
std::string fieldAt(const std::string& frame, std::size_t pos)
{
    return frame.substr(pos - 1, 2);
}

// Overwrites as many characters as the text has, so the frame keeps its length as long as the text
// ends inside it. The frame is taken by value, which leaves the shared example unchanged.
std::string withText(std::string frame, std::size_t pos, const std::string& text)
{
    frame.replace(pos - 1, text.size(), text);
    return frame;
}

// The answer of a cycler that took `upload`: its settings fields two places further right,
// behind the firmware version, then a stage code, an unread byte and LF.
std::string statusAsCyclerWould(const std::string& upload, const std::string& firmware = "0C",
                                const std::string& stage = "01")
{
    // Takes upload positions 2 to 39, dropping the U and the line end. The result has 1 + 2 + 38 +
    // 2 + 2 = 45 characters, with CR as the unread byte at 44 and LF at 45.
    return "P" + firmware + upload.substr(1, 38) + stage + "\r\n";
}

// Lower-case digits are refused on purpose, which isxdigit would let through: the upload has to
// use capitals.
bool isUpperHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

void expectWellFormedUpload(const std::string& frame)
{
    // The length comes first and ends the helper when wrong, because front() and the fixed
    // positions below rely on it.
    ASSERT_EQ(frame.size(), transfer::kUploadFrameLength);
    EXPECT_EQ(frame.front(), 'U');
    EXPECT_EQ(frame.substr(39), "\r\n");
    for (std::size_t i = 1; i < 39; ++i)
        EXPECT_TRUE(isUpperHex(frame[i])) << "position " << i + 1 << " of " << frame;
}

// ---- Building the upload frame ---------------------------------------------------------

struct UploadCase {
    const char* name;
    void (*setup)(config::Settings&);
    std::vector<std::pair<std::size_t, const char*>> fields; // upload position, text
    const char* wholeFrame = nullptr;
};

// Each case starts from default settings and lists just the fields it cares about. Settings are
// list indexes, but some fields carry the value: period index 6 is sent as 07 days and capacity
// index 15 as 14, which is 20 hundreds of mAh. Others carry the index itself, such as discharge
// current 35, sent as 23 for 400 mA.
const UploadCase kUploadCases[] = {
    {"periodic, one battery, 7 days, 2000 mAh at 400 mA: 7.5 goes to 8",
     [](config::Settings& s) { s.cyclePeriod = 6; },
     {{2, "00"}, {4, "00"}, {6, "07"}, {26, "14"}, {16, "23"}, {30, "06"}, {36, "08"}},
     "U0000071717"
     "0F0F2323"
     "1010"
     "02"
     "1414"
     "0606"
     "00"
     "0808"
     "\r\n"},
    {"200 mA read back at 2000 mAh is sent as shown: index 0F, limit 15",
     [](config::Settings& s) { s.battery[0].dischCurrent = 15; },
     {{16, "0F"}, {36, "0F"}, {38, "08"}}},
    {"restoration, two batteries",
     [](config::Settings& s) {
         // Bit 0 of the mode byte is the cycle mode and bit 1 the second battery, so both set give
         // 03.
         s.cycleMode = 1;
         s.numBatteries = 1;
     },
     {{2, "03"}}},
    {"periodic, two batteries", [](config::Settings& s) { s.numBatteries = 1; }, {{2, "02"}}},
    {"restoration, one battery", [](config::Settings& s) { s.cycleMode = 1; }, {{2, "01"}}},
    {"500 mAh at 60 mA: 12.5 goes to 12",
     [](config::Settings& s) {
         // Index 0 is 500 mAh and index 1 is 60 mA: 1.5 * 500 / 60 = 12.5. The even neighbour is
         // 12, sent as 0C; rounding halves up would give 13.
         s.battery[0].capacity = 0;
         s.battery[0].dischCurrent = 1;
     },
     {{26, "05"}, {16, "01"}, {36, "0C"}}},
    {"500 mAh at 100 mA: 7.5 goes to 8",
     [](config::Settings& s) {
         s.battery[1].capacity = 0;
         s.battery[1].dischCurrent = 5;
     },
     {{28, "05"}, {18, "05"}, {38, "08"}}},
    {"5000 mAh at 50 mA: 150",
     [](config::Settings& s) {
         s.battery[1].capacity = 45;
         s.battery[1].dischCurrent = 0;
     },
     {{28, "32"}, {18, "00"}, {38, "96"}}},
    {"500 mAh at 500 mA: 1.5 goes to 2",
     [](config::Settings& s) {
         // Here the even neighbour of 1.5 lies above, so the tie goes up to 2.
         s.battery[0].capacity = 0;
         s.battery[0].dischCurrent = 45;
     },
     {{16, "2D"}, {36, "02"}}},
    {"list ends: 90 days, 20 cycles, 10 cells, 36.0 h, 1.50 V, 500 mA charge",
     [](config::Settings& s) {
         // Period, cycles and cells are sent one higher than their index (89 becomes 5A, which is
         // 90), while duration, voltage and currents go out as the index (71 becomes 47).
         s.cyclePeriod = 89;
         s.numCycles = 19;
         for (auto& b : s.battery) {
             b.cells = 9;
             b.chrgDuration = 71;
             b.dischVolt = 26;
             b.chrgCurrent = 45;
         }
     },
     {{6, "5A"},
      {24, "14"},
      {30, "0A"},
      {32, "0A"},
      {8, "47"},
      {10, "47"},
      {20, "1A"},
      {22, "1A"},
      {12, "2D"},
      {14, "2D"}}},
    {"list starts: 1 day, 1 cycle, 1 cell, 0.5 h, 0.20 V, 50 mA charge",
     [](config::Settings& s) {
         s.cyclePeriod = 0;
         s.numCycles = 0;
         for (auto& b : s.battery) {
             b.cells = 0;
             b.chrgDuration = 0;
             b.dischVolt = 0;
             b.chrgCurrent = 0;
         }
     },
     {{6, "01"},
      {24, "01"},
      {30, "01"},
      {32, "01"},
      {8, "00"},
      {10, "00"},
      {20, "00"},
      {22, "00"},
      {12, "00"},
      {14, "00"}}},
    {"both overridden: flags 03, limits 37 whatever the capacities",
     [](config::Settings& s) {
         // Without the override, 5000 mAh at 50 mA would give 96, as in the case further up. The
         // flag replaces the calculated limit with 37.
         s.battery[0].override = true;
         s.battery[1].override = true;
         s.battery[1].capacity = 45;
         s.battery[1].dischCurrent = 0;
     },
     {{34, "03"}, {36, "37"}, {38, "37"}}},
    {"Battery #2 overridden only",
     [](config::Settings& s) { s.battery[1].override = true; },
     {{34, "02"}, {36, "08"}, {38, "37"}}},
    {"Battery #1 overridden only",
     [](config::Settings& s) { s.battery[0].override = true; },
     {{34, "01"}, {36, "37"}, {38, "08"}}},
};

// Each list field names its list and exactly one setting; the other fields name neither.
TEST(FrameFieldTable, ListFieldsNameTheirListAndOneSetting)
{
    for (const transfer::FrameField& f : transfer::kFrameFields) {
        SCOPED_TRACE(f.name);
        const bool isList =
            f.kind == transfer::FieldKind::ListValue || f.kind == transfer::FieldKind::ListIndex;
        EXPECT_EQ(f.list != nullptr, isList);
        if (isList) {
            // Two different answers to "is it null" mean that exactly one member is set; both or
            // neither would fail.
            EXPECT_NE(f.jobMember == nullptr, f.batteryMember == nullptr);
        }
    }
}

TEST(UploadFrame, Examples)
{
    for (const UploadCase& c : kUploadCases) {
        SCOPED_TRACE(c.name);
        config::Settings s;
        c.setup(s);
        const std::string frame = transfer::buildUploadFrame(s);
        expectWellFormedUpload(frame);
        for (const auto& [pos, text] : c.fields)
            EXPECT_EQ(fieldAt(frame, pos), text) << "upload position " << pos;
        if (c.wholeFrame) {
            EXPECT_EQ(frame, c.wholeFrame);
        }
    }
}

// Every capacity against every discharge current: nearest integer to 1.5 C / I, exact
// halves to even, checked on the exact rational, not by re-running the same arithmetic.
TEST(UploadFrame, TimeLimitRoundsHalfToEvenForEveryCombination)
{
    int halves = 0;
    unsigned lowest = 1000, highest = 0;
    for (int cap = 0; cap < config::kCapacityList.count; ++cap) {
        for (int cur = 0; cur < config::kDischCurrentList.count; ++cur) {
            config::BatterySettings b;
            b.capacity = cap;
            b.dischCurrent = cur;
            const unsigned limit = transfer::dischargeTimeLimit(b);
            // |3C/(2I) - limit| as the numerator over 2I.
            const std::int64_t c3 = 3 * std::int64_t{config::capacityMah(cap)};
            const std::int64_t i2 = 2 * std::int64_t{config::currentMa(cur)};
            // The distance is kept as a whole number over 2I, so no rounding enters the check. For
            // 2000 mAh at 400 mA: 6000 - 800 * 8 = -400, and twice 400 equals 800, an exact half,
            // so the limit must be even.
            const std::int64_t diff = c3 - i2 * static_cast<std::int64_t>(limit);
            const std::int64_t absDiff = diff < 0 ? -diff : diff;
            ASSERT_LE(2 * absDiff, i2) << "not nearest: " << cap << "/" << cur;
            if (2 * absDiff == i2) {
                ++halves;
                EXPECT_EQ(limit % 2, 0u) << "half not to even: " << cap << "/" << cur;
            }
            lowest = std::min(lowest, limit);
            highest = std::max(highest, limit);

            config::Settings s;
            s.battery[1] = b;
            // The same limit must reach the frame, at the place of Battery #2.
            EXPECT_EQ(fieldAt(transfer::buildUploadFrame(s), 38), cyclerlink::toHex2(limit));
        }
    }
    // The fixed count shows that ties really occurred, so the even rule was put to the test. The
    // extremes are 500 mAh at 500 mA (1.5, rounded to 2) and 5000 mAh at 50 mA (150), which still
    // fits two hex digits.
    EXPECT_EQ(halves, 150);
    EXPECT_EQ(lowest, 2u);
    EXPECT_EQ(highest, 150u);
}

// ---- Parsing the status frame ----------------------------------------------------------

const std::string kExampleFrame = "P0C03000717170F0F0F0F10100214140606000F0F01x\n";

// What the example frame holds: restoration, two batteries, 7 days, 12.0 h and 200 mA charge,
// 200 mA discharge, 1.00 V per cell, 2 cycles, 2000 mAh, 6 cells, no override.
config::Settings exampleSettings()
{
    config::Settings s;
    s.cycleMode = 1;
    s.numBatteries = 1;
    s.cyclePeriod = 6;
    s.numCycles = 1;
    for (auto& b : s.battery) {
        // The fields hold list indexes, not quantities: 23 stands for 12.0 h and appears as 17 in
        // the frame, while capacity 15 appears as 14, for 20 hundreds of mAh.
        b.chrgDuration = 23;
        b.chrgCurrent = 15;
        b.dischCurrent = 15;
        b.dischVolt = 16;
        b.capacity = 15;
        b.cells = 5;
        b.override = false;
    }
    return s;
}

struct StatusCase {
    const char* name;
    std::string frame;
    bool ok;
    // Null leaves the example settings as they are.
    void (*adjust)(config::Settings&) = nullptr; // from exampleSettings()
    unsigned firmware = 12;
    const char* firmwareShown = "12";
};

// The table is built from kExampleFrame when the program starts, so that string has to stay
// defined above it. The last rows test the frame's end: what decides is an LF at position 45, and
// bytes after it are ignored.
const StatusCase kStatusCases[] = {
    {"the example frame", kExampleFrame, true},
    {"override flags 03 tick both", withText(kExampleFrame, 36, "03"), true,
     [](config::Settings& s) { s.battery[0].override = s.battery[1].override = true; }},
    {"override flags 02 tick Battery #2 only", withText(kExampleFrame, 36, "02"), true,
     [](config::Settings& s) { s.battery[1].override = true; }},
    {"override flags FC: bits 2-7 have no effect", withText(kExampleFrame, 36, "FC"), true},
    {"mode byte 02: periodic, two batteries", withText(kExampleFrame, 4, "02"), true,
     [](config::Settings& s) { s.cycleMode = 0; }},
    {"mode byte 00: periodic, one battery", withText(kExampleFrame, 4, "00"), true,
     [](config::Settings& s) { s.cycleMode = s.numBatteries = 0; }},
    {"mode byte 01: restoration, one battery", withText(kExampleFrame, 4, "01"), true,
     [](config::Settings& s) { s.numBatteries = 0; }},
    {"mode byte FC: bits 2-7 have no effect", withText(kExampleFrame, 4, "FC"), true,
     [](config::Settings& s) { s.cycleMode = s.numBatteries = 0; }},
    {"non-hex mode byte reads as all bits clear", withText(kExampleFrame, 4, "0G"), true,
     [](config::Settings& s) { s.cycleMode = s.numBatteries = 0; }},
    {"non-hex override flags read as unticked", withText(kExampleFrame, 36, "Z3"), true},
    {"lower-case digits are read", withText(withText(kExampleFrame, 2, "0c"), 14, "0f"), true},
    {"firmware 0A is 10", withText(kExampleFrame, 2, "0A"), true, nullptr, 10, "10"},
    {"firmware 1F is 31", withText(kExampleFrame, 2, "1F"), true, nullptr, 31, "31"},
    {"firmware 00 is 0", withText(kExampleFrame, 2, "00"), true, nullptr, 0, "0"},
    {"60 characters with LF at 45: first 45 used", kExampleFrame + "P0C0300071717\r\n", true},
    {"44 characters", kExampleFrame.substr(0, 44), false},
    {"CR at position 45", kExampleFrame.substr(0, 44) + "\r", false},
    {"LF one place early", kExampleFrame.substr(0, 43) + "\nx", false},
    {"empty response", "", false},
};

TEST(StatusFrame, Examples)
{
    for (const StatusCase& c : kStatusCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(transfer::isStatusFrame(c.frame), c.ok);
        const auto parsed = transfer::parseStatusFrame(c.frame);
        ASSERT_EQ(parsed.ok(), c.ok) << parsed.error();
        // A refused frame has no settings to look at, so just its message is checked.
        if (!c.ok) {
            EXPECT_THAT(parsed.error(), HasSubstr("status frame"));
            continue;
        }
        config::Settings expected = exampleSettings();
        if (c.adjust)
            c.adjust(expected);
        EXPECT_EQ(parsed->settings, expected);
        EXPECT_EQ(parsed->firmware, c.firmware);
        EXPECT_EQ(transfer::firmwareDecimal(parsed->firmware), c.firmwareShown);
        // Index 3 is position 4. The text is kept as received, even when it is not hex and its
        // bits are read as clear.
        EXPECT_EQ(parsed->modeText, c.frame.substr(3, 2));
        EXPECT_EQ(parsed->overrideText, c.frame.substr(35, 2));
    }
}

TEST(StatusFrame, BitFieldsKeepTheirTextAndExpansion)
{
    const auto good = transfer::parseStatusFrame(withText(kExampleFrame, 36, "a5"));
    ASSERT_TRUE(good.ok());
    // The expansion has the highest bit first: a5 gives 1010 and 0101, and the last character is
    // bit 0.
    EXPECT_EQ(good->modeBits, "00000011");
    EXPECT_EQ(good->overrideBits, "10100101");

    // The window shows HexDigitsToBits' message for these from the kept text.
    const auto bad = transfer::parseStatusFrame(withText(kExampleFrame, 4, " 3"));
    ASSERT_TRUE(bad.ok());
    EXPECT_EQ(bad->modeText, " 3");
    EXPECT_EQ(bad->modeBits, "");
    EXPECT_FALSE(transfer::bitFieldBits(" 3").ok());
    EXPECT_FALSE(transfer::bitFieldBits("0G").ok());
    EXPECT_EQ(transfer::bitFieldBits("03").value(), "00000011");

    config::Settings s;
    // Everything is switched on first, so that the empty bit texts can be seen to clear it.
    s.cycleMode = s.numBatteries = 1;
    s.battery[0].override = s.battery[1].override = true;
    transfer::applyModeBits(s, "");
    transfer::applyOverrideBits(s, "");
    EXPECT_EQ(s.cycleMode, 0);
    EXPECT_EQ(s.numBatteries, 0);
    EXPECT_FALSE(s.battery[0].override);
    EXPECT_FALSE(s.battery[1].override);
    // The last character is bit 0 and the one before it bit 1. So 00000010 means periodic with two
    // batteries, and 00000001 ticks Battery #1 alone.
    transfer::applyModeBits(s, "00000010");
    transfer::applyOverrideBits(s, "00000001");
    EXPECT_EQ(s.cycleMode, 0);
    EXPECT_EQ(s.numBatteries, 1);
    EXPECT_TRUE(s.battery[0].override);
    EXPECT_FALSE(s.battery[1].override);
}

// One field changed in the example frame; `badField` names the field the failure must
// name, or is null where the value is an accepted end of its list.
struct FieldCase {
    // A status position, two higher than the same field's position in the upload.
    std::size_t pos;
    const char* text;
    const char* badField;
};

// Limits are tried from both sides: period 5A is 90 and accepted, 5B is 91 and refused. Texts such
// as "+1" and " 5" must fail although common number parsers accept a sign or a leading space.
const FieldCase kFieldCases[] = {
    {2, "X1", "firmware version"},
    {8, "00", "cycle period"},
    {8, "5B", "cycle period"},
    {8, "0G", "cycle period"},
    {8, "01", nullptr},
    {8, "5A", nullptr},
    {10, "48", "charge duration, Battery #1"},
    {12, "FF", "charge duration, Battery #2"},
    {10, "47", nullptr},
    {14, "2E", "charge current, Battery #1"},
    {16, "2E", "charge current, Battery #2"},
    {16, "2D", nullptr},
    {18, "2E", "discharge current, Battery #1"},
    {20, "+1", "discharge current, Battery #2"},
    {20, "2D", nullptr},
    {22, "1B", "discharged voltage limit, Battery #1"},
    {24, "1B", "discharged voltage limit, Battery #2"},
    {24, "1A", nullptr},
    {26, "00", "number of cycles"},
    {26, "15", "number of cycles"},
    {26, "14", nullptr},
    {28, "04", "capacity, Battery #1"},
    {28, "33", "capacity, Battery #1"},
    {30, " 5", "capacity, Battery #2"},
    {30, "05", nullptr},
    {30, "32", nullptr},
    {32, "00", "number of cells, Battery #1"},
    {34, "0B", "number of cells, Battery #2"},
    {34, "0A", nullptr},
    // Not loaded, so not checked: alarm flags, time limits, stage code.
    {6, "ZZ", nullptr},
    {38, "ZZ", nullptr},
    {42, "ZZ", nullptr},
};

TEST(StatusFrame, FieldsAreCheckedBeforeAnythingIsLoaded)
{
    for (const FieldCase& c : kFieldCases) {
        SCOPED_TRACE(std::to_string(c.pos) + " = '" + c.text + "'");
        const auto parsed = transfer::parseStatusFrame(withText(kExampleFrame, c.pos, c.text));
        ASSERT_EQ(parsed.ok(), c.badField == nullptr) << parsed.error();
        if (c.badField) {
            // The message has to name the field and the battery, so a mix-up between the two
            // batteries' fields would show.
            EXPECT_THAT(parsed.error(), HasSubstr(c.badField));
        }
    }
}

// ---- Verification, firmware text, stage code ---------------------------------------------

TEST(Verification, ComparesUploadSixToThirtyNineWithStatusEightToFortyOne)
{
    const std::string upload = transfer::buildUploadFrame(exampleSettings());
    const std::string echo = statusAsCyclerWould(upload);
    struct Case {
        const char* name;
        std::string response;
        bool passes;
    };
    // The mode byte and alarm flags lie before position 8, and the stage code behind 41, so
    // changes there still pass. The comparison is by character, which is why 0f does not match 0F
    // though the value is the same. A byte in front shifts every field and fails.
    const Case cases[] = {
        {"exact echo", echo, true},
        {"echo with trailing bytes", echo + "L000", true},
        {"different firmware", withText(echo, 2, "0D"), true},
        {"different mode byte", withText(echo, 4, "00"), true},
        {"alarm flags set", withText(echo, 6, "81"), true},
        {"different stage code and byte 44", withText(echo, 42, "42Z"), true},
        {"lower-case digits", withText(echo, 14, "0f"), false},
        {"first compared field differs", withText(echo, 8, "08"), false},
        {"last compared position differs", withText(echo, 41, "9"), false},
        {"one garbage byte in front", "?" + echo, false},
        {"ends at position 40", echo.substr(0, 40), false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(transfer::verifyUpload(upload, c.response), c.passes);
    }
    // An upload cut at 38 lacks its last compared position, 39, and must fail instead of being
    // compared in part.
    EXPECT_FALSE(transfer::verifyUpload(upload.substr(0, 38), echo));
}

TEST(Verification, BothOverridesEchoedPass)
{
    config::Settings s = exampleSettings();
    s.battery[0].override = s.battery[1].override = true;
    const std::string upload = transfer::buildUploadFrame(s);
    // Index 33 is position 34: flags 03, then the limit 37 for each battery.
    EXPECT_EQ(upload.substr(33, 6), "033737");
    EXPECT_TRUE(transfer::verifyUpload(upload, statusAsCyclerWould(upload)));
}

TEST(Firmware, TextAsReceivedAndDecimal)
{
    EXPECT_EQ(transfer::firmwareTextAsReceived(kExampleFrame), "0C");
    EXPECT_EQ(transfer::firmwareTextAsReceived(withText(kExampleFrame, 2, "0c")), "0c");
    // A cut-off answer gives the characters that did arrive, here one and below none, and no
    // error.
    EXPECT_EQ(transfer::firmwareTextAsReceived("P1"), "1");
    EXPECT_EQ(transfer::firmwareTextAsReceived(""), "");
    EXPECT_EQ(transfer::firmwareDecimal(0x0C), "12");
    EXPECT_EQ(transfer::firmwareDecimal(0xFF), "255");
}

TEST(StageCode, TextAndStage)
{
    EXPECT_EQ(transfer::stageCodeText(kExampleFrame), "01");
    EXPECT_EQ(transfer::stageCodeText(withText(kExampleFrame, 42, "42")), "42");
    // The cut falls inside the stage code, so its first digit alone is left.
    EXPECT_EQ(transfer::stageCodeText(kExampleFrame.substr(0, 42)), "0");
    EXPECT_EQ(transfer::stageCodeText("P0"), "");

    using transfer::Stage;
    // Bit 0x40 makes no difference beside a stage bit: 02 and 42 are the same stage. Alone it is
    // no stage, nor are two stage bits together (06, 12) or any code here with 0x80 set.
    const std::pair<unsigned, Stage> cases[] = {
        {0x02, Stage::Battery1Discharge},
        {0x42, Stage::Battery1Discharge},
        {0x04, Stage::Battery1Charge},
        {0x44, Stage::Battery1Charge},
        {0x08, Stage::Battery2Discharge},
        {0x48, Stage::Battery2Discharge},
        {0x10, Stage::Battery2Charge},
        {0x50, Stage::Battery2Charge},
        {0x00, Stage::None},
        {0x01, Stage::None},
        {0x20, Stage::None},
        {0x40, Stage::None},
        {0x06, Stage::None},
        {0x12, Stage::None},
        {0xC2, Stage::None},
        {0x82, Stage::None},
    };
    for (const auto& [code, stage] : cases)
        EXPECT_EQ(transfer::stageFromCode(code), stage) << "code " << code;
}

// ---- Round trip ----------------------------------------------------------------------

TEST(RoundTrip, RandomSettingsComeBackFromTheCyclersEcho)
{
    // The fixed seed makes a failing run repeatable with the same standard library; another
    // library may turn the same random numbers into other picks.
    std::mt19937 rng(20240611);
    auto pick = [&rng](const config::ListDef& list) {
        // Both ends of the distribution can be drawn, so count - 1 is the last valid index.
        return std::uniform_int_distribution<int>(0, list.count - 1)(rng);
    };
    auto coin = [&rng] { return std::uniform_int_distribution<int>(0, 1)(rng); };
    for (int iteration = 0; iteration < 5000; ++iteration) {
        config::Settings s;
        s.numBatteries = coin();
        s.cycleMode = coin();
        s.cyclePeriod = pick(config::kCyclePeriodList);
        s.numCycles = pick(config::kNumCyclesList);
        for (auto& b : s.battery) {
            b.capacity = pick(config::kCapacityList);
            b.cells = pick(config::kCellsList);
            b.override = coin() != 0;
            b.dischCurrent = pick(config::kDischCurrentList);
            b.dischVolt = pick(config::kDischVoltList);
            b.chrgCurrent = pick(config::kChrgCurrentList);
            b.chrgDuration = pick(config::kChrgDurationList);
        }
        const std::string upload = transfer::buildUploadFrame(s);
        expectWellFormedUpload(upload);
        // The firmware version runs through all 256 byte values again and again, so it is tested
        // apart from the random settings.
        const std::string status = statusAsCyclerWould(upload, cyclerlink::toHex2(iteration % 256));
        ASSERT_TRUE(transfer::isStatusFrame(status));
        // Verification stands before parsing, as an echo that differs would otherwise show up as a
        // confusing difference in settings.
        ASSERT_TRUE(transfer::verifyUpload(upload, status));
        const auto parsed = transfer::parseStatusFrame(status);
        ASSERT_TRUE(parsed.ok()) << parsed.error() << "\n" << status;
        ASSERT_EQ(parsed->settings, s) << upload;
        ASSERT_EQ(parsed->firmware, static_cast<unsigned>(iteration % 256));
    }
}

} // namespace
