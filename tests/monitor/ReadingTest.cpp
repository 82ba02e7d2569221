/*
 * Checks the path from a raw serial-style reply to display text: hex counts are cut from fixed
 * positions, scaled to volts and milliamps, folded into running means and formatted, with " - "
 * standing for no usable value. Two table-driven tests cover parsing and the whole chain of thirty
 * replies; others pin down the scaling, the exact arithmetic of the mean and the formatting. The
 * formatting tables run again under locales with a decimal comma, through a fixture that puts the
 * process-wide locale back afterwards. A last test classifies a separate kind of status frame by
 * its length, line end and stage code.
 */
#include "Reading.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <locale>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using monitor::Counts;
using monitor::Means;

// One unreadable reply voids the whole average: the loop returns nullopt at once instead of
// averaging the rest. An empty list gives a default Means, not nullopt.
std::optional<Means> averageOf(const std::vector<std::string>& replies)
{
    Means means;
    for (const auto& reply : replies) {
        const auto counts = monitor::parseReading(reply);
        if (!counts)
            return std::nullopt;
        means.add(monitor::toSample(*counts));
    }
    return means;
}

std::vector<std::string> thirtyOf(const std::string& reply)
{
    return std::vector<std::string>(30, reply);
}

// Counts A and B are four hex digits each, directly after the first character. Each is checked on
// its own through countAt, so damage to A must leave B readable, while parseReading needs both.
TEST(VReply, CountsFromTheirPositions)
{
    struct Case {
        const char* name;
        std::string reply;
        // An empty optional means that this count must be refused, not read as zero or as a
        // shorter number.
        std::optional<unsigned> a;
        std::optional<unsigned> b;
    };
    // The blank and sign rows rule out lenient number parsing, which would skip or accept such
    // characters. In the NUL row the literal is split because "\0" followed by digits would be
    // read as a longer octal escape, and the length 9 is given because a plain C string would end
    // at the NUL.
    const Case cases[] = {
        {"whole answer", "V00800100\r\n", 0x0080, 0x0100},
        {"lower case", "Vabcd00ef\r\n", 0xABCD, 0x00EF},
        {"mixed case", "VfFfF0A0b", 0xFFFF, 0x0A0B},
        {"first character not examined", "?12345678", 0x1234, 0x5678},
        {"bytes after position 9 not examined", "V00010002GARBAGE", 0x0001, 0x0002},
        {"9 characters, nothing after B", "V00800100", 0x0080, 0x0100},
        {"8 characters: B short of a digit", "V0135019", 0x0135, std::nullopt},
        {"7 characters: B of 2 digits", "V008001", 0x0080, std::nullopt},
        {"6 characters: B of 1 digit", "V0080F", 0x0080, std::nullopt},
        {"5 characters: no B", "V0080", 0x0080, std::nullopt},
        {"4 characters: A short of a digit", "V1F0", std::nullopt, std::nullopt},
        {"3 characters: A of 2 digits", "V1F", std::nullopt, std::nullopt},
        {"1 character", "V", std::nullopt, std::nullopt},
        {"empty", "", std::nullopt, std::nullopt},
        {"letter beyond F in A", "V00G00100", std::nullopt, 0x0100},
        {"garbled B", "V0080?100", 0x0080, std::nullopt},
        {"blank in A", "V 0800100", std::nullopt, 0x0100},
        {"sign in B", "V0080+100", 0x0080, std::nullopt},
        {"CR inside B (short answer)", "V008001\r\n", 0x0080, std::nullopt},
        {"NUL byte in A",
         std::string("V00\0"
                     "00100",
                     9),
         std::nullopt, 0x0100},
        {"10 kB of noise", std::string(10240, '\xA5'), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(monitor::countAt(c.reply, monitor::kCountAPos), c.a);
        EXPECT_EQ(monitor::countAt(c.reply, monitor::kCountBPos), c.b);
        const auto counts = monitor::parseReading(c.reply);
        // An ASSERT, because the dereferences of c.a and c.b below are valid only when this
        // equality holds.
        ASSERT_EQ(counts.has_value(), c.a.has_value() && c.b.has_value());
        if (counts) {
            EXPECT_EQ(counts->a, *c.a);
            EXPECT_EQ(counts->b, *c.b);
        }
    }
}

// Thirty equal answers, averaged and shown, as a reading does.
TEST(Reading, ConversionsAndTexts)
{
    struct Case {
        const char* name;
        std::vector<std::string> replies;
        std::optional<double> volts; // none: the reading is void
        // Not compared in void rows, where it is just a filler 0.
        double milliamps;
        const char* voltsText;
        const char* milliampsText;
    };
    std::vector<std::string> oneGarbled = thirtyOf("V00800100\r\n");
    // The G falls inside count B, so a single bad digit in the middle of the series must void all
    // thirty.
    oneGarbled[14] = "V00800G00\r\n";
    std::vector<std::string> oneMissing = thirtyOf("V00800100\r\n");
    oneMissing[29] = "";
    // A battery at 8.03 V and 398 mA; the last answer's count B would pull both down.
    std::vector<std::string> lastCut = thirtyOf("V0135019B\r\n");
    // Read leniently, the cut B would be 0x019 = 25 instead of 0x019B = 411. That one sample of
    // about 0.49 V would lower the mean from 8.03 V to about 7.78 V, a plausible but wrong figure,
    // so the reading must be void instead.
    lastCut[29] = "V0135019";
    std::vector<std::string> firstCut = lastCut;
    // The same replies with the cut one moved to the front, so that the result can't depend on
    // where the bad answer stands.
    std::swap(firstCut.front(), firstCut.back());
    // Volts come from B alone and milliamps from B minus A: 0x0100 = 256 gives 256 * 0.01953125 =
    // 5 V, and with A = 128 the current is 128 * 3.90625 = 500 mA. Each text is blanked by its own
    // threshold, so one can be " - " while the other shows a number.
    const Case cases[] = {
        {"A 0x0080, B 0x0100", thirtyOf("V00800100\r\n"), 5.0, 500.0, " 5.00", "500"},
        {"A 0x0100, B 0x0200", thirtyOf("V01000200\r\n"), 10.0, 1000.0, "10.00", "1000"},
        {"equal counts 0x0200", thirtyOf("V02000200\r\n"), 10.0, 0.0, "10.00", " - "},
        {"A 0x0000, B 0x000A", thirtyOf("V0000000A\r\n"), 0.1953125, 39.0625, " - ", " 39"},
        {"the battery of the cut answers below", thirtyOf("V0135019B\r\n"), 8.02734375, 398.4375,
         " 8.03", "398"},
        {"A above B: negative current", thirtyOf("V01000080\r\n"), 2.5, -500.0, " 2.50", "-500"},
        {"lower case digits", thirtyOf("V00ff0a00\r\n"), 50.0, 9003.90625, "50.00", "9004"},
        {"full scale B, A zero", thirtyOf("V0000FFFF\r\n"), 1279.98046875, 255996.09375, "1279.98",
         "255996"},
        {"full scale A, B zero", thirtyOf("VFFFF0000\r\n"), 0.0, -255996.09375, " - ", "-255996"},
        {"every answer cut to 7 characters", thirtyOf("V008001"), std::nullopt, 0, " - ", " - "},
        {"every answer cut to 8 characters", thirtyOf("V0000010"), std::nullopt, 0, " - ", " - "},
        {"a garbled answer among 30", oneGarbled, std::nullopt, 0, " - ", " - "},
        {"the first answer cut to 8 characters", firstCut, std::nullopt, 0, " - ", " - "},
        {"the last answer cut to 8 characters", lastCut, std::nullopt, 0, " - ", " - "},
        {"a missing answer among 30", oneMissing, std::nullopt, 0, " - ", " - "},
        {"every answer too short for B", thirtyOf("V0080"), std::nullopt, 0, " - ", " - "},
        {"every answer empty", thirtyOf(""), std::nullopt, 0, " - ", " - "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto means = averageOf(c.replies);
        ASSERT_EQ(means.has_value(), c.volts.has_value());
        if (means) {
            EXPECT_EQ(means->samples, 30);
            EXPECT_DOUBLE_EQ(means->volts, *c.volts);
            EXPECT_DOUBLE_EQ(means->milliamps, c.milliamps);
        }
        // Void readings are passed on too: an empty optional must give " - " for both texts.
        const monitor::ReadingTexts texts = monitor::readingTexts(means);
        EXPECT_EQ(texts.volts, c.voltsText);
        EXPECT_EQ(texts.milliamps, c.milliampsText);
    }
}

TEST(Reading, SampleFactors)
{
    struct Case {
        Counts counts;
        double volts;
        double milliamps;
    };
    // A above B must give a negative current. The counts are unsigned, so subtracting them before
    // converting to a signed or floating type would wrap: {1, 0} would yield a huge positive value
    // instead of -3.90625.
    const Case cases[] = {
        {{0, 0}, 0.0, 0.0},
        {{0, 1}, 0.01953125, 3.90625},
        {{1, 0}, 0.0, -3.90625},
        {{0x1234, 0x0200}, 10.0, (0x0200 - 0x1234) * 3.90625},
        {{0xFFFF, 0xFFFF}, 1279.98046875, 0.0},
    };
    for (const Case& c : cases) {
        const monitor::Sample s = monitor::toSample(c.counts);
        // Every factor is exact in binary, so the products are too.
        EXPECT_EQ(s.volts, c.volts) << c.counts.a << "/" << c.counts.b;
        EXPECT_EQ(s.milliamps, c.milliamps) << c.counts.a << "/" << c.counts.b;
    }
}

TEST(Reading, MeansFollowTheRunningUpdate)
{
    // Counts B found to make the running update and a plain sum / 30 differ in the last bit.
    const unsigned b[30] = {312, 224, 633, 77,  573, 564, 444, 607, 846, 631,
                            506, 971, 108, 261, 684, 134, 545, 555, 426, 282,
                            597, 674, 446, 112, 437, 883, 827, 260, 860, 467};
    Means means;
    double running = 0;
    double sum = 0;
    for (int i = 1; i <= 30; ++i) {
        const double volts = b[i - 1] * 0.01953125;
        // The order of operations matters, since the comparison below is bit for bit. An
        // algebraically equal form such as running + (volts - running) / i may round differently.
        running = (running * (i - 1) + volts) / i;
        sum += volts;
        // Equal counts keep the current at exactly zero while the voltage varies.
        means.add(monitor::toSample({b[i - 1], b[i - 1]}));
        ASSERT_EQ(means.volts, running) << "after sample " << i;
        EXPECT_EQ(means.milliamps, 0.0);
    }
    // Checks the test data, not the code under test: if the two results agreed here, the final
    // mean could not show which method was used. Recheck this when changing the counts.
    ASSERT_NE(running, sum / 30) << "the case no longer tells the two apart";
    // Samples 1, 2, ..., 30 mA: every step of the update is exact.
    Means current;
    // After i samples the mean is (i + 1) / 2; at i = 4 the step is (2 * 3 + 4) / 4 = 2.5.
    for (unsigned i = 1; i <= 30; ++i)
        current.add({0.0, static_cast<double>(i)});
    EXPECT_EQ(current.milliamps, 15.5);
    EXPECT_EQ(current.samples, 30);
}

struct TextCase {
    double mean;
    const char* text;
};

// The threshold of 20 applies to the magnitude and before rounding: 19.999999 would round to 20
// but still shows " - ". Exact halves go to the even neighbour, so 20.5 gives 20 and 21.5 gives
// 22. Texts are padded to three characters and grow when the number needs more.
const TextCase kCurrentCases[] = {
    {20.0, " 20"},        {-20.0, "-20"},   {19.9, " - "},    {-19.9, " - "},
    {19.999999, " - "},   {0.0, " - "},     {45.0, " 45"},    {150.0, "150"},
    {-150.0, "-150"},     {1250.0, "1250"}, {-45.4, "-45"},   {99.5, "100"},
    {20.5, " 20"},        {21.5, " 22"},    {-20.5, "-20"},   {-21.5, "-22"},
    {500.4999, "500"},    {999.5, "1000"},  {39.0625, " 39"}, {255996.09375, "255996"},
    {123456.5, "123456"}, {1e300, " - "},
};

// Unlike the current, a negative voltage is blanked. The limit of 0.2 also acts before rounding,
// so 0.19999 is not shown as 0.20. 6.125 and 6.375 are exact in binary and round to the even
// digit; 0.205 is not, and its stored value decides. Padding is to five characters.
const TextCase kVoltageCases[] = {
    {0.2, " 0.20"},     {0.19999, " - "},
    {0.1953125, " - "}, {0.0, " - "},
    {-1.0, " - "},      {6.25, " 6.25"},
    {12.4, "12.40"},    {5.0, " 5.00"},
    {9.994, " 9.99"},   {9.996, "10.00"},
    {6.125, " 6.12"},   {6.375, " 6.38"},
    {0.205, " 0.20"},   {1279.98046875, "1279.98"},
};

// Shared by the plain test and both locale tests. It uses whatever locale is in force, so the
// caller must set that first.
void expectDisplayTexts()
{
    for (const TextCase& c : kCurrentCases)
        EXPECT_EQ(monitor::currentText(c.mean), c.text) << "current " << c.mean;
    for (const TextCase& c : kVoltageCases)
        EXPECT_EQ(monitor::voltageText(c.mean), c.text) << "voltage " << c.mean;
}

TEST(DisplayTexts, ThresholdsWidthsAndRounding)
{
    expectDisplayTexts();
    // Comparisons with NaN are false, so a bare "below the threshold" check would let it through
    // to the formatter.
    EXPECT_EQ(monitor::currentText(std::nan("")), " - ");
    EXPECT_EQ(monitor::voltageText(std::nan("")), " - ");
}

// A comma for the decimal point and a dot between thousands, as many desktops are set up.
class CommaDecimals : public std::numpunct<char> {
protected:
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character's value is the group size, so this is "\3" and not "3". A stream using this
    // facet writes 1279.98 as 1.279,98, which would break the expected texts.
    std::string do_grouping() const override { return "\3"; }
};

// The locale is process-wide state, so a test that left it changed would affect later ones.
// TearDown also runs after a failed ASSERT or a skip, which cleanup at the end of the test body
// would not.
class RestoreLocale : public testing::Test {
protected:
    void TearDown() override
    {
        std::locale::global(std::locale::classic());
        std::setlocale(LC_ALL, "C");
    }
};

TEST_F(RestoreLocale, CommaDecimalsInTheGlobalLocale)
{
    // The locale takes ownership of the facet and deletes it with its last user, so there is no
    // delete here.
    std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
    expectDisplayTexts();
}

TEST_F(RestoreLocale, CommaDecimalsInTheCLocale)
{
    const char* found = nullptr;
    // The spelling and presence of locale names vary between systems. A failed setlocale returns
    // null and leaves the current locale as it was, so trying several is harmless.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_ALL, name)) {
            found = name;
            break;
        }
    }
    if (!found)
        GTEST_SKIP() << "no locale with a decimal comma is installed; the global-locale "
                        "test still covers the formats";
    // Makes sure that the locale found really uses a comma; otherwise the checks below would pass
    // without proving anything.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",") << found;
    // setlocale changes only the C library's formatting; C++ streams take their locale from here,
    // so both routes are covered.
    std::locale::global(std::locale(found));
    expectDisplayTexts();
}

TEST(ReadingStatus, StageCodeComparedAsText)
{
    // A status frame: "P", 40 hex digits, the stage code at 42-43, an unread byte, LF.
    auto frame = [](const std::string& stage) {
        return "P0C03000717170F0F0F0F10100214140606000F0F" + stage + "x\n";
    };
    using monitor::ReadingStatus;
    struct Case {
        const char* name;
        std::string reply;
        ReadingStatus status;
    };
    // Only the exact texts "01" and "20" mean NotInStage; other codes, even non-hex ones, count as
    // InStage. A frame needs an LF at position 45, and whatever follows it is ignored. Without
    // that LF the result is CommunicationError, whatever the stage code says.
    const Case cases[] = {
        {"stage 01", frame("01"), ReadingStatus::NotInStage},
        {"stage 20", frame("20"), ReadingStatus::NotInStage},
        {"stage 02", frame("02"), ReadingStatus::InStage},
        {"stage 42", frame("42"), ReadingStatus::InStage},
        {"stage 00", frame("00"), ReadingStatus::InStage},
        {"stage 41", frame("41"), ReadingStatus::InStage},
        {"stage 21", frame("21"), ReadingStatus::InStage},
        {"stage not hex", frame("G1"), ReadingStatus::InStage},
        {"stage 2 blank", frame("2 "), ReadingStatus::InStage},
        {"trailing bytes after the LF", frame("20") + "XX\r\n", ReadingStatus::NotInStage},
        {"44 characters", frame("02").substr(0, 44), ReadingStatus::CommunicationError},
        {"CR at position 45", frame("02").substr(0, 44) + "\r", ReadingStatus::CommunicationError},
        {"LF one place early", frame("0").substr(0, 44), ReadingStatus::CommunicationError},
        {"empty", "", ReadingStatus::CommunicationError},
        {"10 kB of noise", std::string(10240, 'P'), ReadingStatus::CommunicationError},
    };
    for (const Case& c : cases)
        EXPECT_EQ(monitor::readingStatus(c.reply), c.status) << c.name;
}

} // namespace
