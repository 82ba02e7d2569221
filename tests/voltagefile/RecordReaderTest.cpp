// The records of a voltage file as the plot reads them, and the file's lines.
#include "RecordReader.h"
#include "LineSplitter.h"
#include "RecordWriter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <iostream>
#include <locale>
#include <optional>
#include <string>
#include <vector>

namespace {

// Names the instances of all three suites below; being a template, it works for any parameter
// struct with a `name` member. GoogleTest requires the names within a suite to be unique, so each
// new row needs its own name, made of letters, digits and underscores only.
struct CaseName {
    template <class C> std::string operator()(const ::testing::TestParamInfo<C>& i) const
    {
        return i.param.name;
    }
};

// One line and what parseRecord must make of it. Where isRecord is false the remaining members
// keep their defaults and are not compared.
struct RecordCase {
    const char* name;
    std::string line;
    bool isRecord;
    // The two voltages come from the same field: `extremes` is cut to one decimal, not rounded,
    // while `curve` keeps both. 99.99 is therefore expected as 99.9 and 99.99; rounding would give
    // 100.0.
    double elapsed = 0, extremes = 0, curve = 0;
    std::optional<long long> current = std::nullopt;
};

// Fields are found by position: six characters of elapsed time, a comma as the 7th, five
// characters of voltage, then a comma and the current. "1000000,12.40,150" fails because its 7th
// character is "0", and "000030, 6.2\r" because the CR lands in the fifth place of the voltage. A
// current that is negative, fractional, absent or a placeholder does not spoil the record; it only
// leaves `current` empty.
const RecordCase kRecords[] = {
    {"blank_volt", "000030, 6.25,150", true, 30, 6.2, 6.25, 150},
    {"two_digit_volt", "000060,12.40,-150", true, 60, 12.4, 12.40, std::nullopt},
    {"blank_current", "000090,12.40, 45", true, 90, 12.4, 12.40, 45},
    {"seven_digit_elapsed", "1000000,12.40,150", false},
    {"placeholder_volt", "000030, - ,150", false},
    {"placeholder_current", "000030, 6.25, - ", true, 30, 6.2, 6.25, std::nullopt},
    {"fractional_current", "000030, 6.25,12.5", true, 30, 6.2, 6.25, std::nullopt},
    {"no_current", "000030, 6.25", true, 30, 6.2, 6.25, std::nullopt},
    {"empty", "", false},
    {"header", "elapsed,volt,current", false},
    {"comma_volt", "000030, 6,25,150", false},
    {"signed_volt", "000030,-6.25,150", false},
    {"letters_elapsed", "00a030, 6.25,150", false},
    {"short", "000030,", false},
    {"exponent_volt", "000030,1e+00,150", false},
    {"two_points", "000030,6.2.5,150", false},
    {"spaced_elapsed", "    30, 6.25,150", true, 30, 6.2, 6.25, 150},
    // Bytes next to the digits, where a quick reading of the layout could slip.
    {"colon_in_elapsed", "00003:, 6.25,150", false},
    {"slash_in_elapsed", "/00030, 6.25,150", false},
    {"colon_in_volt", "000030, 6.2:,150", false},
    {"leading_zero_volt", "000030,06.25,150", true, 30, 6.2, 6.25, 150},
    {"point_first_volt", "000030,  .25,150", true, 30, 0.2, 0.25, 150},
    {"largest_elapsed", "999999,99.99,1", true, 999999, 99.9, 99.99, 1},
    {"carriage_return_kept_out", "000030, 6.2\r", false},
};

class RecordTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(RecordTest, FieldsByPosition)
{
    const RecordCase& c = GetParam();
    const auto r = voltagefile::parseRecord(c.line);
    // A fatal check, because a line wrongly refused would leave nothing to dereference below.
    ASSERT_EQ(r.has_value(), c.isRecord);
    if (!r)
        return;
    EXPECT_DOUBLE_EQ(r->elapsedSeconds, c.elapsed);
    EXPECT_DOUBLE_EQ(r->extremesVolts, c.extremes);
    EXPECT_DOUBLE_EQ(r->curveVolts, c.curve);
    // Compared as optionals, so a missing current is distinct from a current of zero.
    EXPECT_EQ(r->current, c.current);
}

INSTANTIATE_TEST_SUITE_P(Lines, RecordTest, ::testing::ValuesIn(kRecords), CaseName());

// Uses parsePointOfAnyLayout as the reference for parsePoint, so lines can be generated without
// writing down an expected result for each. A change to what counts as a point has to reach both
// functions.
TEST(RecordReading, QuickReadingOfTheCaptureLayoutAgreesWithTheGeneralRule)
{
    std::vector<std::string> lines;
    for (const RecordCase& c : kRecords)
        lines.push_back(c.line);
    // Every character class at every position of the quick reading.
    const std::string base = "123456, 7.89,500";
    // Indexes 0 to 11 cover "123456, 7.89", the elapsed time, the comma and the voltage. Ten
    // characters at twelve places give 120 lines. "/" and ":" are the ASCII neighbours of "0" and
    // "9" and catch a digit range that is off by one; \xff is negative where char is signed.
    for (std::size_t i = 0; i < 12; ++i)
        for (const char c : std::string(" /0:9.,-a\xff"))
            lines.push_back(base.substr(0, i) + c + base.substr(i + 1));
    for (const std::string& line : lines) {
        const auto quick = voltagefile::parsePoint(line);
        EXPECT_EQ(quick, voltagefile::parsePointOfAnyLayout(line)) << line;
    }
}

// A decimal comma in the C++ global locale and, where the machine has one, in the C locale.
struct CommaPunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(RecordLocale, CommaLocaleStillReadsPoint)
{
    // The new locale owns the facet and deletes it, so there is no delete here. A locale built
    // this way has no name, and installing it need not alter the C locale, which is why setlocale
    // is called separately.
    const std::locale before =
        std::locale::global(std::locale(std::locale::classic(), new CommaPunct));
    // setlocale returns null and changes nothing when the machine lacks this locale; the test then
    // goes on with the C++ locale alone.
    const bool cComma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    const auto r = voltagefile::parseRecord("000030, 6.25,150");
    const auto comma = voltagefile::parseRecord("000030, 6,25,150");
    // Both locales are put back before the first ASSERT, since a failing ASSERT returns at once
    // and would leave the decimal comma in force for later tests in the process.
    std::setlocale(LC_NUMERIC, "C");
    std::locale::global(before);
    ASSERT_TRUE(r.has_value());
    EXPECT_DOUBLE_EQ(r->curveVolts, 6.25);
    EXPECT_DOUBLE_EQ(r->extremesVolts, 6.2);
    EXPECT_FALSE(comma.has_value());
    if (!cComma)
        std::cout << "(no C locale with a decimal comma here; the C++ one was used)\n";
}

// Lines split whatever the chunks; overlong lines cut one byte past the longest whole line;
// the last line without end.
struct SplitCase {
    // The chunks are fed in order, followed by one finish(); `lines` holds the expected text
    // without line ends.
    const char* name;
    std::vector<std::string> chunks;
    std::vector<std::string> lines;
};

// kLong has exactly the length at which an overlong line is cut, so the table also uses its size
// as the cut length. These strings must stay above kSplits, which copies them during
// initialisation.
const std::string kLong(voltagefile::LineSplitter::kMaxLine + 1, 'x');
const std::string kLongest(voltagefile::LineSplitter::kMaxLine, 'y');
const std::string kMuchLonger(3 * voltagefile::LineSplitter::kMaxLine, 'w');

// A CR at the end of a chunk stays undecided until the next byte: "a\r" then "\nb" holds one line
// end, as does "a\r" then "b\r" before its b. "\r\n\r\r\n\n" splits as CRLF, CR, CRLF, LF, hence
// four empty lines. Bytes that begin a mark but do not complete it come back as text. Some
// literals are broken after \xBF because a hex escape would otherwise swallow a following "a" or
// "b".
const SplitCase kSplits[] = {
    {"crlf", {"a\r\nb\r\n"}, {"a", "b"}},
    {"split_inside_crlf", {"a\r", "\nb", "\r\n"}, {"a", "b"}},
    {"no_final_end", {"a\r\nb"}, {"a", "b"}},
    {"overlong_cut",
     {"a\r\n", kMuchLonger, "\r\nb\r\n"},
     {"a", kMuchLonger.substr(0, kLong.size()), "b"}},
    {"overlong_cut_in_one_chunk",
     {"a\r\n" + kMuchLonger + "\r\nb\r\n"},
     {"a", kMuchLonger.substr(0, kLong.size()), "b"}},
    {"overlong_unended", {"a\n", kMuchLonger}, {"a", kMuchLonger.substr(0, kLong.size())}},
    {"overlong_across_chunks", {"a\n", kLongest, "zz\r\nb\n"}, {"a", kLongest + "z", "b"}},
    {"one_byte_over", {kLong, "\r\n"}, {kLong}},
    {"longest_kept", {kLongest, "\n"}, {kLongest}},
    {"longest_with_cr_kept", {kLongest, "\r", "\n"}, {kLongest}},
    {"empty_lines", {"\n\n"}, {"", ""}},
    {"cr_alone", {"a\rb\r"}, {"a", "b"}},
    {"cr_alone_unended", {"a\rb"}, {"a", "b"}},
    {"cr_at_a_chunk_end_then_a_line", {"a\r", "b\r"}, {"a", "b"}},
    {"empty_lines_of_each_end", {"\r\n\r\r\n\n"}, {"", "", "", ""}},
    {"lf_cr_is_two_ends", {"a\n\rb"}, {"a", "", "b"}},
    {"overlong_ended_by_cr", {kMuchLonger + "\rb"}, {kMuchLonger.substr(0, kLong.size()), "b"}},
    {"longest_ended_by_cr_across_chunks", {kLongest, "\r", "b"}, {kLongest, "b"}},
    {"mark_dropped",
     {"\xEF\xBB\xBF"
      "a\r\n"},
     {"a"}},
    {"mark_split_between_chunks",
     {"\xEF", "\xBB",
      "\xBF"
      "a\n"},
     {"a"}},
    {"mark_alone", {"\xEF\xBB\xBF"}, {}},
    {"mark_then_end", {"\xEF\xBB\xBF\r\n"}, {""}},
    {"mark_only_at_the_start",
     {"a\n\xEF\xBB\xBF"
      "b\n"},
     {"a", "\xEF\xBB\xBF"
           "b"}},
    {"mark_begun_not_finished",
     {"\xEF\xBB", "x\n"},
     {"\xEF\xBB"
      "x"}},
    {"mark_begun_at_the_file_end", {"\xEF\xBB"}, {"\xEF\xBB"}},
    {"mark_cut_by_an_end", {"\xEF\nb"}, {"\xEF", "b"}},
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, Lines)
{
    voltagefile::LineSplitter s;
    std::vector<std::string> got;
    // Copies each line, since a string_view does not own the bytes it points to.
    const auto take = [&](std::string_view l) { got.emplace_back(l); };
    for (const auto& chunk : GetParam().chunks)
        s.feed(chunk, take);
    // Delivers a last line that has no end; without this call "a\r\nb" would yield only "a".
    s.finish(take);
    EXPECT_EQ(got, GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Chunks, SplitTest, ::testing::ValuesIn(kSplits), CaseName());

// A file the capture wrote, then saved again by an editor: another line end, a byte-order
// mark. Every record is read, wherever the reads' chunks end: one chunk, two cut at every
// byte, one byte at a time.
struct SavedCase {
    // `ends` must not be empty, as it is indexed modulo its size. With three ends and five
    // records, mark_mixed uses LF, CR, CRLF, LF, CR.
    const char* name;
    std::string mark;
    std::vector<std::string_view> ends; // record by record, repeated
};

const SavedCase kSaved[] = {
    {"as_written", "", {"\r\n"}},
    {"lf", "", {"\n"}},
    {"cr_alone", "", {"\r"}},
    {"mixed", "", {"\r\n", "\r", "\n", "\r", "\r\n", "\n"}},
    {"mark_crlf", "\xEF\xBB\xBF", {"\r\n"}},
    {"mark_cr_alone", "\xEF\xBB\xBF", {"\r"}},
    {"mark_mixed", "\xEF\xBB\xBF", {"\n", "\r", "\r\n"}},
};

class SavedFileTest : public ::testing::TestWithParam<SavedCase> {};

TEST_P(SavedFileTest, EveryRecordIsReadWhateverTheChunks)
{
    const SavedCase& c = GetParam();
    struct Written {
        long long seconds;
        const char* volts;
        const char* current;
    };
    const Written records[] = {{0, " 8.41", "500"},
                               {30, " 8.40", "498"},
                               {60, " 8.38", " - "},
                               {90, "12.37", "-20"},
                               {120, " 8.35", "5"}};
    std::string file = c.mark;
    std::vector<voltagefile::Record> expected;
    for (std::size_t i = 0; i < std::size(records); ++i) {
        const Written& w = records[i];
        std::string line = voltagefile::voltageRecord(w.seconds, w.volts, w.current);
        ASSERT_TRUE(line.ends_with(voltagefile::kRecordEnd));
        // The expected record comes from the writer's own line, parsed without going through the
        // splitter, so a later difference points to the splitting.
        const auto r = voltagefile::parseRecord(line.substr(0, line.size() - 2));
        ASSERT_TRUE(r.has_value()) << line;
        expected.push_back(*r);
        // Takes off the writer's line end so that the case's own end can replace it.
        line.resize(line.size() - voltagefile::kRecordEnd.size());
        file += line + std::string(c.ends[i % c.ends.size()]);
    }
    // Reads the whole file with a fresh splitter, cut at the given offsets, which must ascend and
    // lie within the file. No cuts means one chunk. Lines that are not records are dropped.
    const auto read = [&](const std::vector<std::size_t>& cuts) {
        std::vector<voltagefile::Record> got;
        voltagefile::LineSplitter s;
        const auto take = [&](std::string_view l) {
            if (const auto r = voltagefile::parseRecord(l))
                got.push_back(*r);
        };
        std::size_t at = 0;
        for (const std::size_t cut : cuts) {
            s.feed(std::string_view(file).substr(at, cut - at), take);
            at = cut;
        }
        // The piece after the last cut, or the whole file when there are no cuts.
        s.feed(std::string_view(file).substr(at), take);
        s.finish(take);
        return got;
    };
    // The size check comes first so that `expected` is not indexed past its end. Exact comparison
    // of the doubles is right here, because both sides parse the same text.
    const auto same = [&](const std::vector<voltagefile::Record>& got) {
        if (got.size() != expected.size())
            return false;
        for (std::size_t i = 0; i < got.size(); ++i)
            if (got[i].elapsedSeconds != expected[i].elapsedSeconds ||
                got[i].curveVolts != expected[i].curveVolts ||
                got[i].extremesVolts != expected[i].extremesVolts ||
                got[i].current != expected[i].current)
                return false;
        return true;
    };
    EXPECT_TRUE(same(read({}))) << "one chunk: " << read({}).size() << " records";
    // Every cut leaves two non-empty chunks, so some fall inside the byte-order mark and between
    // CR and LF.
    for (std::size_t cut = 1; cut < file.size(); ++cut)
        EXPECT_TRUE(same(read({cut})))
            << "cut at byte " << cut << ": " << read({cut}).size() << " records";
    // Cuts at 1 to size - 1 make every chunk a single byte.
    std::vector<std::size_t> bytes;
    for (std::size_t cut = 1; cut < file.size(); ++cut)
        bytes.push_back(cut);
    EXPECT_TRUE(same(read(bytes))) << "byte by byte: " << read(bytes).size() << " records";
}

INSTANTIATE_TEST_SUITE_P(Saved, SavedFileTest, ::testing::ValuesIn(kSaved), CaseName());

// A record on an overlong line is read from its first bytes, as the rule counts every line
// whose 7th character is ","; its current, cut off with the line, gives no estimate.
TEST(RecordReading, ARecordOnAnOverlongLineIsReadFromItsFirstBytes)
{
    // The second line has its digits early but 400 dots after them; the third has 300 blanks
    // first, so its digits start only after 313 bytes. The first line carries the same 398 as a
    // control.
    const std::string lines = "000030, 7.41,398\r\n000060, 7.40,398 " + std::string(400, '.') +
                              "\r\n000090, 7.39," + std::string(300, ' ') + "398\r\n";
    std::vector<voltagefile::Record> records;
    voltagefile::LineSplitter s;
    const auto take = [&](std::string_view l) {
        if (const auto r = voltagefile::parseRecord(l))
            records.push_back(*r);
    };
    s.feed(lines, take);
    s.finish(take);
    // Fatal, because the checks below index all three records.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].elapsedSeconds, 60);
    EXPECT_EQ(records[1].curveVolts, 7.40);
    EXPECT_EQ(records[0].current, 398);
    EXPECT_EQ(records[1].current, std::nullopt);
    EXPECT_EQ(records[2].current, std::nullopt);
}

} // namespace
