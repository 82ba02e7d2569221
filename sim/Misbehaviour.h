#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Ways the simulated cycler can fail a command, to exercise the tool's error paths.
enum class MisbehaviourKind {
    None,        // behave; clears earlier rules for the same letters
    Silent,      // carry out the command but send no answer
    Deaf,        // neither carry out nor answer the command
    Short,       // send only the first part of the answer
    Garbled,     // replace some characters of the answer by non-hex characters
    LowerCase,   // hex letters of the answer in lower case
    Trailing,    // extra bytes after the answer (also after commands that have no answer)
    Late,        // the answer starts `value` ms later than usual
    VanishAfter, // the device goes away after `value` commands (pseudo-terminal only)
};

struct Misbehaviour {
    MisbehaviourKind kind = MisbehaviourKind::None;
    char letter = 0; // the command letter it applies to; 0 for every command
    // Short: characters kept (-1: half the answer). Trailing: count of 'X' bytes
    // (-1: the text "XX" CR LF). Late: extra delay in ms. VanishAfter: commands served.
    int value = -1;

    bool operator==(const Misbehaviour&) const = default;
};

// Parses "KIND[=VALUE][:LETTER]", e.g. "short", "short=20:S", "late=300", "garbled:V".
// Kinds: none, silent, deaf, short, garbled, lowercase, trailing, late, vanish-after.
std::optional<Misbehaviour> parseMisbehaviour(std::string_view text, std::string* error = nullptr);
std::string describe(const Misbehaviour& rule);

// An answer as it leaves the device.
struct ShapedAnswer {
    std::string bytes;
    int extraDelayMs = 0;
};

// The rules in force, in the order given. For one command letter the rules that apply are
// those for that letter or for every letter, after the last applicable "none".
class MisbehaviourSet {
public:
    MisbehaviourSet() = default;
    MisbehaviourSet(std::initializer_list<Misbehaviour> rules);

    void add(const Misbehaviour& rule);
    void clear() { rules_.clear(); }
    const std::vector<Misbehaviour>& rules() const { return rules_; }

    std::vector<Misbehaviour> activeFor(char letter) const;
    bool has(MisbehaviourKind kind, char letter) const;

    // The answer to command `letter` after the rules; `answer` is what a sound device
    // sends (empty for commands without an answer).
    ShapedAnswer shape(char letter, std::string answer) const;

    // The vanish rule, if any (the first one given that is still in force for its letters).
    std::optional<Misbehaviour> vanishRule() const;

private:
    std::vector<Misbehaviour> rules_;
};

// Single transformations, exposed for tests.
std::string truncateAnswer(std::string_view answer, int keep);
std::string garbleAnswer(std::string_view answer);
std::string lowerCaseAnswer(std::string_view answer);

} // namespace sim
