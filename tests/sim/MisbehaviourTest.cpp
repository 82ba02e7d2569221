// The device's ways of failing a command.

#include "Misbehaviour.h"
#include "DeviceModel.h"
#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using sim::Misbehaviour;
using sim::MisbehaviourKind;
using sim::MisbehaviourSet;

// Accepts both letter cases, so a digit that was only lowered still counts as hex; the garbled
// check needs characters outside both ranges.
bool isHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Each text goes there and back: parsed into a rule, then described again, which must give the
// same spelling. In the expected rules a letter of 0 means none was named, and a value of -1 means
// none was given, so "short" and "short=20:L" stay distinguishable.
TEST(ParseMisbehaviour, ReadsKindValueAndLetter)
{
    const struct {
        const char* text;
        Misbehaviour rule;
    } cases[] = {
        {"none", {MisbehaviourKind::None, 0, -1}},
        {"silent:S", {MisbehaviourKind::Silent, 'S', -1}},
        {"deaf:U", {MisbehaviourKind::Deaf, 'U', -1}},
        {"short", {MisbehaviourKind::Short, 0, -1}},
        {"short=20:L", {MisbehaviourKind::Short, 'L', 20}},
        {"garbled", {MisbehaviourKind::Garbled, 0, -1}},
        {"lowercase:S", {MisbehaviourKind::LowerCase, 'S', -1}},
        {"trailing=3", {MisbehaviourKind::Trailing, 0, 3}},
        {"late=300:V", {MisbehaviourKind::Late, 'V', 300}},
        {"vanish-after=4", {MisbehaviourKind::VanishAfter, 0, 4}},
    };
    for (const auto& c : cases) {
        const auto rule = sim::parseMisbehaviour(c.text);
        // Ends the test on a failed parse, because the next lines dereference the result.
        ASSERT_TRUE(rule) << c.text;
        EXPECT_EQ(*rule, c.rule) << c.text;
        EXPECT_EQ(sim::describe(*rule), c.text);
    }
}

// The texts cover an unknown or empty kind, a missing, negative or half-numeric value, a value on
// a kind that takes none, and a letter that is lowercase, doubled or absent after its colon.
// "late" and "vanish-after" need a number, while "short" and "trailing" parse without one.
TEST(ParseMisbehaviour, RejectsWhatItCannotUse)
{
    for (const char* text : {"", "loud", "late", "late=", "late=-5", "late=3x", "vanish-after",
                             "garbled=2", "short:s", "short:SV", "none:", "short=1:"}) {
        // Declared inside the loop so that a message left by an earlier text cannot satisfy the
        // check for this one.
        std::string error;
        EXPECT_FALSE(sim::parseMisbehaviour(text, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

// Each kind as the model applies it to a real answer.
struct ShapeCase {
    const char* rule;
    const char* command;
    // Gets the answer of a model without rules first, then the reply of the model under the rule,
    // so expectations can be written as edits of the sound answer.
    std::function<void(const std::string& sound, const sim::Reply& reply)> check;
};

// GoogleTest finds this by argument type and uses it to show the parameter. Only the command's
// letter is printed, which keeps its CR LF out of the output.
void PrintTo(const ShapeCase& c, std::ostream* os)
{
    *os << c.rule << " on " << c.command[0];
}

class Shape : public testing::TestWithParam<ShapeCase> {};

// Two fresh models get the same command at the same time 0, so a difference between their answers
// comes from the rule alone.
TEST_P(Shape, ChangesTheAnswerAsSaid)
{
    const ShapeCase& c = GetParam();
    sim::DeviceModel sound;
    const std::string expected = devtest::ask(sound, c.command, 0);
    // The checks cut and index the sound answer; an empty one would make some comparisons
    // meaningless and others throw from substr.
    ASSERT_FALSE(expected.empty());

    sim::DeviceModel model;
    MisbehaviourSet set;
    // The parse result is dereferenced directly, so a rule text added to the table must be one the
    // parser accepts.
    set.add(*sim::parseMisbehaviour(c.rule));
    model.setMisbehaviours(set);
    const auto replies = model.receive(c.command, 0);
    ASSERT_EQ(replies.size(), 1u);
    c.check(expected, replies[0]);
}

// No name generator is passed, so the cases are named by index and inserting one renumbers those
// after it. The rule texts contain '=' and ':', which test names may not.
INSTANTIATE_TEST_SUITE_P(
    Kinds, Shape,
    testing::Values(ShapeCase{"none", "S\r\n",
                              [](const std::string& sound, const sim::Reply& r) {
                                  EXPECT_EQ(r.answer, sound);
                                  EXPECT_EQ(r.extraDelayMs, 0);
                              }},
                    ShapeCase{"short", "S\r\n",
                              [](const std::string& sound, const sim::Reply& r) {
                                  // Without a number the cut falls at half the length rounded
                                  // down: 45 / 2 gives 22.
                                  EXPECT_EQ(r.answer, sound.substr(0, 22)); // half: no LF at 45
                              }},
                    ShapeCase{"short=44", "S\r\n",
                              [](const std::string& sound, const sim::Reply& r) {
                                  // One character less than the full 45: the CR stays and only the
                                  // LF is lost.
                                  EXPECT_EQ(r.answer, sound.substr(0, 44));
                              }},
                    ShapeCase{"short=7", "V\r\n",
                              [](const std::string& sound, const sim::Reply& r) {
                                  EXPECT_EQ(r.answer, sound.substr(0, 7));
                              }},
                    ShapeCase{"garbled", "S\r\n",
                              [](const std::string& sound, const sim::Reply& r) {
                                  // Framing kept, so the answer passes a length check...
                                  ASSERT_EQ(r.answer.size(), sound.size());
                                  EXPECT_EQ(r.answer.front(), 'P');
                                  EXPECT_EQ(r.answer.substr(43), "\r\n");
                                  // ...but every third character from position 2 is no hex digit.
                                  for (std::size_t i = 1; i < 43; ++i) {
                                      // With i counted from 0, the replaced places are 1, 4, 7 and
                                      // so on to 40, which is 14 of the 42 digits between the
                                      // letter and CR LF.
                                      if ((i - 1) % 3 == 0) {
                                          EXPECT_FALSE(isHex(r.answer[i])) << i + 1;
                                          EXPECT_TRUE(r.answer[i] == 'G' || r.answer[i] == '?')
                                              << i + 1;
                                      } else {
                                          EXPECT_EQ(r.answer[i], sound[i]) << i + 1;
                                      }
                                  }
                              }},
                    ShapeCase{"garbled", "V\r\n",
                              [](const std::string& sound, const sim::Reply& r) {
                                  ASSERT_EQ(r.answer.size(), 11u);
                                  // The same pattern on 11 characters: indexes 1, 4 and 7 become
                                  // G, ? and G in turn, while index 8 and the CR LF come through
                                  // in substr(8).
                                  EXPECT_EQ(r.answer, "V" + std::string("G") + sound.substr(2, 2) +
                                                          "?" + sound.substr(5, 2) + "G" +
                                                          sound.substr(8));
                              }},
                    ShapeCase{"lowercase", "S\r\n",
                              [](const std::string& sound, const sim::Reply& r) {
                                  std::string lower = sound;
                                  // Adding 32 turns 'C' (67) into 'c' (99). Digits and CR LF pass
                                  // unchanged, and starting at the second character leaves the
                                  // leading letter out.
                                  std::transform(lower.begin() + 1, lower.end(), lower.begin() + 1,
                                                 [](char ch) {
                                                     return ch >= 'A' && ch <= 'F' ? char(ch + 32)
                                                                                   : ch;
                                                 });
                                  EXPECT_EQ(r.answer, lower);
                                  EXPECT_NE(r.answer, sound); // the version 0C has a letter
                                  EXPECT_EQ(r.answer.front(), 'P');
                              }},
                    ShapeCase{"trailing", "K\r\n",
                              [](const std::string& sound, const sim::Reply& r) {
                                  // Without a number the extra bytes form a line of their own
                                  // after the answer's line end; with one, as in the next case,
                                  // exactly that many X follow and no line end.
                                  EXPECT_EQ(r.answer, sound + "XX\r\n");
                              }},
                    ShapeCase{"trailing=3", "L\r\n",
                              [](const std::string& sound, const sim::Reply& r) {
                                  EXPECT_EQ(r.answer, sound + "XXX");
                              }},
                    ShapeCase{"late=300", "S\r\n",
                              [](const std::string& sound, const sim::Reply& r) {
                                  EXPECT_EQ(r.answer, sound);
                                  // The delay is only reported in the reply, for the caller to
                                  // apply; the bytes themselves stay as they were.
                                  EXPECT_EQ(r.extraDelayMs, 300);
                              }},
                    ShapeCase{"silent", "S\r\n",
                              [](const std::string&, const sim::Reply& r) {
                                  // A silent command still yields a reply, marked accepted but
                                  // with nothing to send.
                                  EXPECT_TRUE(r.accepted);
                                  EXPECT_TRUE(r.answer.empty());
                              }},
                    ShapeCase{"garbled:V", "S\r\n", // another letter's rule leaves S alone
                              [](const std::string& sound, const sim::Reply& r) {
                                  EXPECT_EQ(r.answer, sound);
                              }}));

// Rules work in the order they were added. For S the none rule drops the garbling and the delay
// before it, but not the short after it. V is not named by it and keeps all three effects.
TEST(MisbehaviourSet, NoneClearsEarlierRulesForItsLetters)
{
    const MisbehaviourSet set{{MisbehaviourKind::Garbled, 0, -1},
                              {MisbehaviourKind::Late, 0, 100},
                              {MisbehaviourKind::None, 'S', -1},
                              {MisbehaviourKind::Short, 0, 5}};
    EXPECT_EQ(set.shape('S', "P0123\r\n").bytes, "P0123"); // only the later short
    EXPECT_EQ(set.shape('S', "P0123\r\n").extraDelayMs, 0);
    // Garbling turns "V0123" into "VG12?" by replacing indexes 1 and 4, then the cut to 5
    // characters removes the line end.
    EXPECT_EQ(set.shape('V', "V0123\r\n").bytes, "VG12?"); // garbled, then short
    EXPECT_EQ(set.shape('V', "V0123\r\n").extraDelayMs, 100);
}

// Both commands arrive in one call and give one reply each, in order. R has no answer of its own,
// so the extra line stands alone, and C shows that the rule stays with its letter.
TEST(MisbehaviourSet, TrailingFollowsCommandsWithoutAnswerToo)
{
    const MisbehaviourSet set{{MisbehaviourKind::Trailing, 'R', -1}};
    sim::DeviceModel model;
    model.setMisbehaviours(set);
    const auto replies = model.receive("R\r\nC\r\n", 0);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].answer, "XX\r\n");
    EXPECT_EQ(replies[1].answer, "");
}

TEST(MisbehaviourSet, SilentCarriesOutDeafDoesNot)
{
    // The uploaded set must differ from the settings a new model starts with, or the deaf case
    // would compare equal without storing anything. Field numbers count from 1, hence the - 1.
    const sim::UploadFields fields = [] {
        auto f = sim::kFactorySettings;
        f[sim::kFieldCyclePeriod - 1] = 0x07;
        return f;
    }();
    const struct {
        MisbehaviourKind kind;
        bool stored;
    } cases[] = {{MisbehaviourKind::Silent, true}, {MisbehaviourKind::Deaf, false}};
    for (const auto& c : cases) {
        sim::DeviceModel model;
        model.setMisbehaviours({{c.kind, 'U', -1}});
        model.receive(devtest::uploadLine(fields), 0);
        // The stored settings tell the two kinds apart: silent carries the upload out and
        // withholds the reply, deaf leaves the settings as they were.
        EXPECT_EQ(model.settings() == fields, c.stored);
        EXPECT_EQ(devtest::ask(model, "S\r\n", 1).size(), 45u); // S still answered
    }
}

// The lookup passes over rules of other kinds and asks for no letter, so a rule tied to S is found
// too. A later none without a letter clears it.
TEST(MisbehaviourSet, VanishRuleIsFoundUnlessCleared)
{
    EXPECT_FALSE(MisbehaviourSet{}.vanishRule());
    const MisbehaviourSet kept{{MisbehaviourKind::Short, 0, -1},
                               {MisbehaviourKind::VanishAfter, 'S', 3}};
    ASSERT_TRUE(kept.vanishRule());
    EXPECT_EQ(kept.vanishRule()->value, 3);
    const MisbehaviourSet cleared{{MisbehaviourKind::VanishAfter, 0, 3},
                                  {MisbehaviourKind::None, 0, -1}};
    EXPECT_FALSE(cleared.vanishRule());
}

} // namespace
