/*
 * Checks the functions that turn the cycler's raw answers into log window lines, with plain
 * strings and no serial port. Helpers build well-formed "L" and "P" answers, and tables then
 * damage one aspect at a time: length, first letter, line end or a digit. The recognisers are
 * tested apart from the decoders, since the record decoder is given just those answers that its
 * recogniser accepts, while the alarm and timer decoders are also handed answers they must refuse.
 * Positions in the case names count from 1, string indexes from 0.
 */
#include "LogDecode.h"
#include "ExpectedTexts.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Spelled out here so that the decoder's output is compared with independent wording; the last
// test holds the code's own constant to the same text.
const std::string kError = "ERR: - Error Communicating with the Cycler.";

// An "L" answer from seven 6-character records; position 44 is not read.
std::string logResponse(std::initializer_list<const char*> records)
{
    // The letter takes position 1 and seven records of six characters take 2 to 43, so the "?"
    // lands on 44 and the LF on 45, where the recogniser looks for it. Fewer records, or records
    // of another width, would move the LF and have the answer refused.
    std::string r = "L";
    for (const char* rec : records)
        r += rec;
    return r + "?\n";
}

// Event code 0 marks an empty record, so this answer is accepted and yet yields no lines. The
// recogniser test cuts it short or extends it to get its damaged variants.
const std::string kNoRecords =
    logResponse({"000000", "000000", "000000", "000000", "000000", "000000", "000000"});

// A status frame with the given alarm flags at positions 6-7.
std::string statusWithAlarms(const std::string& flags)
{
    // The frame is 45 characters long including its LF. Index 5 is position 6, and flags must be
    // exactly two characters, or the LF would leave position 45 and the frame would be refused for
    // its length rather than for its flags.
    std::string s = "P0C03000717170F0F0F0F10100214140606000F0F01x\n";
    s.replace(5, 2, flags);
    return s;
}

// Covers the steps where a minute, hour or day rolls over. Leftover seconds are dropped, not
// rounded: 59 s still shows 00 minutes. Days are padded to two digits but may grow beyond them,
// and a negative time shows as zero.
TEST(FormatElapsedTime, Boundaries)
{
    struct Case {
        long long seconds;
        const char* text;
    };
    // The largest five-digit hexadecimal time, FFFFF, is 1,048,575 two-minute units or 125,829,000
    // s: 1456 days leave 30,600 s, which is 8 hours 30 minutes.
    const Case cases[] = {
        {0, "00 day(s), 00 hr(s), 00 min(s)"},
        {59, "00 day(s), 00 hr(s), 00 min(s)"},
        {60, "00 day(s), 00 hr(s), 01 min(s)"},
        {3599, "00 day(s), 00 hr(s), 59 min(s)"},
        {3600, "00 day(s), 01 hr(s), 00 min(s)"},
        {86399, "00 day(s), 23 hr(s), 59 min(s)"},
        {86400, "01 day(s), 00 hr(s), 00 min(s)"},
        {9 * 86400 + 10 * 3600 + 10 * 60, "09 day(s), 10 hr(s), 10 min(s)"},
        {99 * 86400, "99 day(s), 00 hr(s), 00 min(s)"},
        {100 * 86400 - 1, "99 day(s), 23 hr(s), 59 min(s)"},
        {100 * 86400, "100 day(s), 00 hr(s), 00 min(s)"},
        {0xFFFFFLL * 120, "1456 day(s), 08 hr(s), 30 min(s)"},
        {-120, "00 day(s), 00 hr(s), 00 min(s)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cyclerlog::FormatElapsedTime(c.seconds), c.text) << c.seconds << " s";
}

// A record is one hexadecimal event digit followed by five hexadecimal digits of time in
// two-minute units. The code is judged first: 1 to 7 give a line, 0 and 8 to F give none whatever
// their time holds, and a non-hexadecimal code gives the error line. A bad time matters only under
// codes 1 to 7.
TEST(LogRecords, Examples)
{
    struct Case {
        const char* name;
        std::string response;
        Lines lines;
    };
    // Time 0001E is 30 units, thus 60 minutes or one hour; 002D0 is 720 units, thus one day. Lines
    // keep the order of the records, not of their times, and a bad record does not stop the ones
    // after it.
    const Case cases[] = {
        {"all records code 0", kNoRecords, {}},
        {"code 1, time 00000",
         logResponse({"100000", "000000", "000000", "000000", "000000", "000000", "000000"}),
         {"LOG: 00 day(s), 00 hr(s), 00 min(s) - DISCHARGING Battery #1 started."}},
        {"times 00001, 0001E, 002D0, FFFFF",
         logResponse({"100001", "20001E", "3002D0", "4FFFFF", "000000", "000000", "000000"}),
         {"LOG: 00 day(s), 00 hr(s), 02 min(s) - DISCHARGING Battery #1 started.",
          "LOG: 00 day(s), 01 hr(s), 00 min(s) - CHARGING Battery #1 started.",
          "LOG: 01 day(s), 00 hr(s), 00 min(s) - DISCHARGING Battery #2 started.",
          "LOG: 1456 day(s), 08 hr(s), 30 min(s) - CHARGING Battery #2 started."}},
        {"every event code, in record order",
         logResponse({"700000", "600000", "500000", "400000", "300000", "200000", "100000"}),
         {"LOG: 00 day(s), 00 hr(s), 00 min(s) - End of Cycle reached.",
          "LOG: 00 day(s), 00 hr(s), 00 min(s) - OFF period started.",
          "LOG: 00 day(s), 00 hr(s), 00 min(s) - IDLE period started.",
          "LOG: 00 day(s), 00 hr(s), 00 min(s) - CHARGING Battery #2 started.",
          "LOG: 00 day(s), 00 hr(s), 00 min(s) - DISCHARGING Battery #2 started.",
          "LOG: 00 day(s), 00 hr(s), 00 min(s) - CHARGING Battery #1 started.",
          "LOG: 00 day(s), 00 hr(s), 00 min(s) - DISCHARGING Battery #1 started."}},
        {"codes 8-F skipped, later records still decoded",
         logResponse({"800001", "F00001", "5002D0", "a00001", "B00000", "C00000", "70001E"}),
         {"LOG: 01 day(s), 00 hr(s), 00 min(s) - IDLE period started.",
          "LOG: 00 day(s), 01 hr(s), 00 min(s) - End of Cycle reached."}},
        {"lower-case time digits",
         logResponse({"6002d0", "000000", "000000", "000000", "000000", "000000", "000000"}),
         {"LOG: 01 day(s), 00 hr(s), 00 min(s) - OFF period started."}},
        {"bytes after the LF are not read",
         logResponse({"000000", "000000", "000000", "000000", "000000", "000000", "100001"}) +
             "K?0012C?\n",
         {"LOG: 00 day(s), 00 hr(s), 02 min(s) - DISCHARGING Battery #1 started."}},
        {"non-hex code: error line in its place, others decoded",
         logResponse({"100001", "G00001", "000000", "000000", "000000", "000000", "20001E"}),
         {"LOG: 00 day(s), 00 hr(s), 02 min(s) - DISCHARGING Battery #1 started.", kError,
          "LOG: 00 day(s), 01 hr(s), 00 min(s) - CHARGING Battery #1 started."}},
        {"non-hex time under code 1-7: error line",
         logResponse({"000000", "1000Z0", "3 0001", "000000", "000000", "000000", "000000"}),
         {kError, kError}},
        {"non-hex time under code 0 or 8-F: no line",
         logResponse({"0ZZZZZ", "9-----", "000000", "000000", "000000", "000000", "000000"}),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Decoding is tried only on an answer the recogniser accepts. A refusal here ends the
        // whole test, including the cases still to come.
        ASSERT_TRUE(cyclerlog::isLogResponse(c.response));
        EXPECT_EQ(cyclerlog::decodeLogRecords(c.response), c.lines);
    }
}

// An answer is known by its first letter and an LF at a fixed position: 45 for log and status, 9
// for the timer. Bytes after that LF do not matter, the letter is case-sensitive, and no answer
// here passes more than one of the three tests.
TEST(Responses, AcceptedByLengthMarkerAndFirstLetter)
{
    struct Case {
        const char* name;
        std::string response;
        bool log, timer, status;
    };
    // Log and status answers share the same length, so the first letter alone separates them.
    const std::string status = statusWithAlarms("00");
    const Case cases[] = {
        {"log answer", kNoRecords, true, false, false},
        {"log answer with trailing bytes", kNoRecords + "P0C", true, false, false},
        {"log answer of 44 characters", kNoRecords.substr(0, 44), false, false, false},
        {"log answer with CR at 45", kNoRecords.substr(0, 44) + "\r", false, false, false},
        {"status frame", status, false, false, true},
        {"status frame not starting with P", "Q" + status.substr(1), false, false, false},
        {"timer answer", "K?0012C?\n", false, true, false},
        {"timer answer with trailing bytes", "K?0012C?\nL00", false, true, false},
        {"timer answer of 8 characters", "K?0012C?", false, false, false},
        {"timer answer with LF at 10", "K?0012C??\n", false, false, false},
        {"timer answer not starting with K", "k?0012C?\n", false, false, false},
        {"empty", "", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cyclerlog::isLogResponse(c.response), c.log);
        EXPECT_EQ(cyclerlog::isTimerResponse(c.response), c.timer);
        EXPECT_EQ(cyclerlog::isAlarmStatus(c.response), c.status);
    }
}

// A reference to the array, so that an index equals the alarm's bit number: kAlarm[7] is the text
// for bit 7.
const auto& kAlarm = expectedtexts::kAlarmTexts;

// The two flag digits form one byte, and each set bit n adds kAlarm[n], lowest bit first. For
// example, a0 is 1010 0000, so bits 5 and 7 give two lines. A single bad digit voids the whole
// field: G1 gives nothing, although its second digit is readable.
TEST(Alarms, Examples)
{
    struct Case {
        const char* name;
        std::string status;
        Lines lines;
    };
    const Case cases[] = {
        {"no flags", statusWithAlarms("00"), {}},
        {"81: bit 0 first, then bit 7", statusWithAlarms("81"), {kAlarm[0], kAlarm[7]}},
        {"02", statusWithAlarms("02"), {kAlarm[1]}},
        {"04", statusWithAlarms("04"), {kAlarm[2]}},
        {"08", statusWithAlarms("08"), {kAlarm[3]}},
        {"10", statusWithAlarms("10"), {kAlarm[4]}},
        {"20", statusWithAlarms("20"), {kAlarm[5]}},
        {"40", statusWithAlarms("40"), {kAlarm[6]}},
        {"FF: all in bit order",
         statusWithAlarms("FF"),
         {kAlarm[0], kAlarm[1], kAlarm[2], kAlarm[3], kAlarm[4], kAlarm[5], kAlarm[6], kAlarm[7]}},
        {"lower-case a0", statusWithAlarms("a0"), {kAlarm[5], kAlarm[7]}},
        {"not hexadecimal: none", statusWithAlarms("G1"), {}},
        {"status not starting with P", "Q" + statusWithAlarms("81").substr(1), {}},
        {"status without LF at 45", statusWithAlarms("81").substr(0, 44), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cyclerlog::decodeAlarms(c.status), c.lines);
    }
}

// Takes the alarm decoding apart: first the two characters cut from the frame, with their case
// kept, then the lines for a field already expanded to bits. The leftmost character is bit 7, so
// "00000110" means bits 1 and 2. A frame too short to hold the field gives an empty text.
TEST(Alarms, LinesFromExpandedBits)
{
    EXPECT_EQ(cyclerlog::alarmFieldText(statusWithAlarms("8a")), "8a");
    EXPECT_EQ(cyclerlog::alarmFieldText("P0C0"), "");
    EXPECT_EQ(cyclerlog::alarmLines("10000001"), (Lines{kAlarm[0], kAlarm[7]}));
    EXPECT_EQ(cyclerlog::alarmLines("00000110"), (Lines{kAlarm[1], kAlarm[2]}));
    EXPECT_EQ(cyclerlog::alarmLines("11000000"), (Lines{kAlarm[6], kAlarm[7]}));
    // HexDigitsToBits gives an empty text for a non-hexadecimal field.
    EXPECT_EQ(cyclerlog::alarmLines(""), Lines{});
}

// The result has three outcomes: no value when the answer is not a timer answer, the error line
// when it is one but its digits are not hexadecimal, and otherwise the time. Callers can thus tell
// a missing answer from a garbled one.
TEST(Timer, Examples)
{
    struct Case {
        const char* name;
        std::string response;
        std::optional<std::string> line;
    };
    // The time stands at positions 3 to 7: 0012C is 300 units, 600 minutes or 10 hours. Positions
    // 2 and 8 are ignored; the A and B around 00000 are valid hexadecimal digits and would make
    // the time non-zero if they were read.
    const Case cases[] = {
        {"0012C", "K?0012C?\n", "TMR: 00 day(s), 10 hr(s), 00 min(s) - Current Timer value."},
        {"00000 with trailing bytes", "KA00000B\nxx",
         "TMR: 00 day(s), 00 hr(s), 00 min(s) - Current Timer value."},
        {"FFFFF", "K FFFFF \n", "TMR: 1456 day(s), 08 hr(s), 30 min(s) - Current Timer value."},
        {"lower-case digits", "K?002d0?\n",
         "TMR: 01 day(s), 00 hr(s), 00 min(s) - Current Timer value."},
        {"not hexadecimal", "K?00G2C?\n", kError},
        {"not a timer answer", "K?0012C?", std::nullopt},
        {"wrong letter", "L?0012C?\n", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cyclerlog::decodeTimer(c.response), c.line);
    }
}

// Compares the constants with literals, so a change of wording or of the separator's 87 dashes
// shows up here even though other code uses the constants by name.
TEST(Lines, FixedTexts)
{
    EXPECT_EQ(cyclerlog::kErrorLine, kError);
    EXPECT_EQ(cyclerlog::kSeparatorLine, std::string(87, '-'));
    EXPECT_EQ(cyclerlog::kEraseLine, "LOG: - Log clear command requested.");
}

} // namespace
