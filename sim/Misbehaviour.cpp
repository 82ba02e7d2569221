/*
 * Turns misbehaviour texts into rules and applies those rules to a sound answer. Parsing looks
 * each kind up in one table, which also says whether it takes a value, and describing a rule reads
 * the same table backwards. A set keeps its rules in the order given, and that order matters:
 * activeFor filters them for one letter, and shape then runs the survivors over the answer one
 * after another. The text transformations are free functions without state, and shape calls them
 * in rule order.
 */
#include "Misbehaviour.h"

#include <algorithm>
#include <charconv>

namespace sim {

namespace {

struct KindName {
    MisbehaviourKind kind;
    const char* name;
    bool takesValue;
    bool needsValue;
};

// One row per kind. The "none" row must stay first, because kindName falls back to index 0.
constexpr KindName kKindNames[] = {
    {MisbehaviourKind::None, "none", false, false},
    {MisbehaviourKind::Silent, "silent", false, false},
    {MisbehaviourKind::Deaf, "deaf", false, false},
    {MisbehaviourKind::Short, "short", true, false},
    {MisbehaviourKind::Garbled, "garbled", false, false},
    {MisbehaviourKind::LowerCase, "lowercase", false, false},
    {MisbehaviourKind::Trailing, "trailing", true, false},
    {MisbehaviourKind::Late, "late", true, true},
    {MisbehaviourKind::VanishAfter, "vanish-after", true, true},
};

const KindName* findKind(std::string_view name)
{
    for (const auto& k : kKindNames)
        if (name == k.name)
            return &k;
    return nullptr;
}

const KindName& kindName(MisbehaviourKind kind)
{
    for (const auto& k : kKindNames)
        if (k.kind == kind)
            return k;
    return kKindNames[0];
}

// Returns false whatever it is given; a null error pointer just drops the text.
bool setError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
    return false;
}

bool applies(const Misbehaviour& rule, char letter)
{
    return rule.letter == 0 || rule.letter == letter;
}

// Every answer starts with its frame letter; what follows up to a final CR LF is content.
bool isContentPosition(std::string_view answer, std::size_t i)
{
    // Without a final CR LF, for instance after a cut, everything behind the first character
    // counts as content.
    std::size_t end = answer.size();
    if (end >= 2 && answer[end - 2] == '\r' && answer[end - 1] == '\n')
        end -= 2;
    return i >= 1 && i < end;
}

} // namespace

std::optional<Misbehaviour> parseMisbehaviour(std::string_view text, std::string* error)
{
    Misbehaviour rule;
    // The letter is split off before the value, so "short=20:S" leaves "short=20" here and then
    // "short" and "20". In the other order the value would read "20:S" and be refused as a number.
    if (const auto colon = text.find(':'); colon != std::string_view::npos) {
        const std::string_view letter = text.substr(colon + 1);
        if (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'Z') {
            setError(error, "command letter must be one upper-case letter: " + std::string(text));
            return std::nullopt;
        }
        rule.letter = letter[0];
        text = text.substr(0, colon);
    }
    // Kept apart from valueText because "late=" has a value that is empty: it passes the
    // needsValue test and is then refused as a number.
    std::string_view valueText;
    bool hasValue = false;
    if (const auto eq = text.find('='); eq != std::string_view::npos) {
        valueText = text.substr(eq + 1);
        text = text.substr(0, eq);
        hasValue = true;
    }
    const KindName* kind = findKind(text);
    if (!kind) {
        setError(error, "unknown misbehaviour: " + std::string(text));
        return std::nullopt;
    }
    rule.kind = kind->kind;
    if (hasValue && !kind->takesValue) {
        setError(error, std::string(kind->name) + " takes no value");
        return std::nullopt;
    }
    if (!hasValue && kind->needsValue) {
        setError(error, std::string(kind->name) + " needs a value, e.g. " + kind->name + "=300");
        return std::nullopt;
    }
    if (hasValue) {
        int value = 0;
        const auto [ptr, ec] =
            std::from_chars(valueText.data(), valueText.data() + valueText.size(), value);
        // The ptr test refuses trailing characters such as "20x", which from_chars alone would
        // accept as 20. Negative numbers are refused because -1 in the rule means that no value
        // was given.
        if (ec != std::errc{} || ptr != valueText.data() + valueText.size() || value < 0) {
            setError(error, "value must be a whole number >= 0: " + std::string(valueText));
            return std::nullopt;
        }
        rule.value = value;
    }
    return rule;
}

// Gives text that parseMisbehaviour reads back: kind Short, value 20, letter S becomes
// "short=20:S". A negative value is left out, which parses to -1 again.
std::string describe(const Misbehaviour& rule)
{
    std::string text = kindName(rule.kind).name;
    if (rule.value >= 0)
        text += "=" + std::to_string(rule.value);
    if (rule.letter)
        text += std::string(":") + rule.letter;
    return text;
}

MisbehaviourSet::MisbehaviourSet(std::initializer_list<Misbehaviour> rules) : rules_(rules) {}

void MisbehaviourSet::add(const Misbehaviour& rule)
{
    rules_.push_back(rule);
}

// With the rules "short", "none:S", "late=300", letter S gets only the late rule, while T gets
// short and late. A "none" empties what was gathered so far and is not itself returned.
std::vector<Misbehaviour> MisbehaviourSet::activeFor(char letter) const
{
    std::vector<Misbehaviour> active;
    for (const auto& rule : rules_) {
        if (!applies(rule, letter))
            continue;
        if (rule.kind == MisbehaviourKind::None)
            active.clear();
        else
            active.push_back(rule);
    }
    return active;
}

bool MisbehaviourSet::has(MisbehaviourKind kind, char letter) const
{
    const auto active = activeFor(letter);
    return std::any_of(active.begin(), active.end(),
                       [kind](const Misbehaviour& r) { return r.kind == kind; });
}

ShapedAnswer MisbehaviourSet::shape(char letter, std::string answer) const
{
    ShapedAnswer shaped;
    const auto active = activeFor(letter);
    bool silent = false;
    std::string trailing;
    // Each step works on the result of the one before, so order shows: "short" before "garbled"
    // garbles what is left after the cut, and if that cut took the CR LF, the garbling treats the
    // whole remainder as content.
    for (const auto& rule : active) {
        switch (rule.kind) {
        case MisbehaviourKind::Silent:
        // Both kinds only hold back the bytes here; this function does not decide whether the
        // command is carried out.
        case MisbehaviourKind::Deaf:
            silent = true;
            break;
        case MisbehaviourKind::Short:
            answer = truncateAnswer(answer, rule.value);
            break;
        case MisbehaviourKind::Garbled:
            answer = garbleAnswer(answer);
            break;
        case MisbehaviourKind::LowerCase:
            answer = lowerCaseAnswer(answer);
            break;
        case MisbehaviourKind::Trailing:
            // Gathered separately and appended after the loop, so that a later "short" or
            // "garbled" does not touch the extra bytes.
            trailing += rule.value < 0 ? std::string("XX\r\n")
                                       : std::string(static_cast<std::size_t>(rule.value), 'X');
            break;
        case MisbehaviourKind::Late:
            // Delays add up: "late=300" and "late=200" give 500 ms. The parser insists on a value
            // for this kind, so a parsed rule does not add -1.
            shaped.extraDelayMs += rule.value;
            break;
        case MisbehaviourKind::None:
        case MisbehaviourKind::VanishAfter:
            break;
        }
    }
    // Silence wins over everything, including trailing bytes, wherever it stands among the active
    // rules.
    if (!silent)
        shaped.bytes = answer + trailing;
    return shaped;
}

std::optional<Misbehaviour> MisbehaviourSet::vanishRule() const
{
    for (const auto& rule : rules_) {
        if (rule.kind != MisbehaviourKind::VanishAfter)
            continue;
        // Still in force when no later "none" for its letters clears it.
        const auto active = activeFor(rule.letter);
        // Compares by value, so an equal rule given again after a "none" also counts; the result
        // is the same either way. For a rule without a letter, only a "none" without a letter
        // clears it.
        if (std::find(active.begin(), active.end(), rule) != active.end())
            return rule;
    }
    return std::nullopt;
}

std::string truncateAnswer(std::string_view answer, int keep)
{
    // Half is rounded down, so a 45-character frame keeps 22. The min below lets a count beyond
    // the end return the whole answer.
    const std::size_t n = keep < 0 ? answer.size() / 2 : static_cast<std::size_t>(keep);
    return std::string(answer.substr(0, std::min(n, answer.size())));
}

// Every third content character becomes 'G' or '?' in turn: neither is a hex digit, and
// the frame letter and the final CR LF stay, so the answer still passes a length check.
std::string garbleAnswer(std::string_view answer)
{
    std::string out(answer);
    int count = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Hits indexes 1, 4, 7 and so on: "K 00012" CR LF becomes "KG00?12" CR LF. Content is
        // judged on the untouched input, not on the copy being changed.
        if (!isContentPosition(answer, i) || (i - 1) % 3 != 0)
            continue;
        out[i] = count++ % 2 == 0 ? 'G' : '?';
    }
    return out;
}

std::string lowerCaseAnswer(std::string_view answer)
{
    std::string out(answer);
    // Only A to F change, so other letters in the content stay as they are, and so does the frame
    // letter even when it is itself a hex digit.
    for (std::size_t i = 0; i < out.size(); ++i)
        if (isContentPosition(answer, i) && out[i] >= 'A' && out[i] <= 'F')
            out[i] = static_cast<char>(out[i] - 'A' + 'a');
    return out;
}

} // namespace sim
