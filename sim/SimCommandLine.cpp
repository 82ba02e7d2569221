/*
 * Turns the simulator's command-line arguments into a configuration for the terminal and the
 * device, and supplies the usage text. One pass over the arguments takes each option with its
 * value, checks it and stores it over the defaults; the first bad argument ends the pass with an
 * error message. Small number parsers that insist on consuming the whole text do the checking,
 * while misbehaviour rules and upload settings go to the parsers the device code already has.
 * Options that exclude each other are compared only after the pass, so their order on the command
 * line does not matter.
 */
#include "SimCommandLine.h"

#include <charconv>
#include <cmath>

namespace sim {

namespace {

// Succeeds only if the number fills the whole text: "0.9" passes, while "0.9x", " 0.9", "+0.9" and
// the empty text do not. A failed call may still have written value, as "0.9x" does, so callers
// must go by the result alone.
bool parseDouble(const std::string& text, double& value)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars also reads "inf" and "nan". Refusing them here matters because a NaN would slip
    // through the callers' range checks: comparisons such as f <= 0 are false for it.
    return ec == std::errc{} && ptr == end && std::isfinite(value);
}

// Same whole-text rule as parseDouble. With base 16 the digits may be in either case but take no
// "0x" prefix, and a number too large for int fails through ec.
bool parseInt(const std::string& text, int& value, int base = 10)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    return !text.empty() && ec == std::errc{} && ptr == end;
}

// "0C" gives 12; "C" and "00C" fail on their length. The byte is written only on success, so a
// refused text leaves the default in place.
bool parseHexByte(const std::string& text, std::uint8_t& value)
{
    int v = 0;
    if (text.size() != 2 || !parseInt(text, v, 16))
        return false;
    value = static_cast<std::uint8_t>(v);
    return true;
}

} // namespace

// Expects the arguments without the program's name, which would be refused as unexpected. Callers
// must look at the error before using the configuration: on failure it still holds whatever was
// stored up to that point, possibly including the refused value itself.
CommandLineResult parseCommandLine(const std::vector<std::string>& args)
{
    CommandLineResult result;
    SimConfig& c = result.config;
    // Returns a copy of the whole result, so every check can leave the function with a single
    // return statement.
    auto fail = [&result](std::string text) {
        result.error = std::move(text);
        return result;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Help does not stop the pass, so a bad argument after it is still reported as an error.
        if (arg == "--help" || arg == "-h") {
            c.help = true;
            continue;
        }
        if (arg == "--off") {
            c.device.jobRunsAtPowerUp = false;
            continue;
        }
        // Options without a value must be handled above this point, since everything below
        // consumes the next argument too.
        if (arg.rfind("--", 0) != 0)
            return fail("unexpected argument: " + arg);
        if (i + 1 >= args.size())
            return fail(arg + " needs a value");
        // Advancing i here keeps the loop from seeing the value as an option. The value is taken
        // as it stands, even if it begins with "--".
        const std::string& value = args[++i];
        if (arg == "--link") {
            c.linkPath = value;
        } else if (arg == "--write-voltage-files") {
            // An empty folder has to be refused here, because the check after the loop takes an
            // empty voltageFilesFolder to mean that the option was not given.
            if (value.empty())
                return fail("--write-voltage-files needs a folder");
            c.voltageFilesFolder = value;
        } else if (arg == "--trace") {
            c.traceFile = value;
        } else if (arg == "--speed") {
            if (!parseDouble(value, c.speed) || c.speed <= 0)
                return fail("--speed needs a number > 0: " + value);
        } else if (arg == "--turnaround") {
            if (!parseInt(value, c.turnaroundMs) || c.turnaroundMs < 0)
                return fail("--turnaround needs whole milliseconds >= 0: " + value);
        } else if (arg == "--misbehave") {
            std::string error;
            const auto rule = parseMisbehaviour(value, &error);
            if (!rule)
                return fail("--misbehave: " + error);
            // Rules add up in command-line order, and that order counts: "garbled" followed by
            // "none:S" garbles every answer except the one to S, while the reverse order garbles
            // them all.
            c.device.misbehaviours.add(*rule);
        } else if (arg == "--stage-flag") {
            if (value == "never")
                c.device.stageFlag40 = StageFlag40::Never;
            else if (value == "always")
                c.device.stageFlag40 = StageFlag40::Always;
            else if (value == "alternate")
                c.device.stageFlag40 = StageFlag40::Alternate;
            else
                return fail("--stage-flag is never, always or alternate: " + value);
        } else if (arg == "--settings") {
            // Wrapping the digits as a complete upload line, 1 + 38 + 2 = 41 characters, holds
            // this option to the same format the device accepts over the line.
            if (!DeviceModel::parseUploadLine("U" + value + "\r\n", c.device.settings))
                return fail("--settings needs 38 upper-case hex digits: " + value);
        } else if (arg == "--alarms") {
            if (!parseHexByte(value, c.device.alarmsAtPowerUp))
                return fail("--alarms needs two hex digits: " + value);
        } else if (arg == "--firmware") {
            if (!parseHexByte(value, c.device.firmwareVersion))
                return fail("--firmware needs two hex digits: " + value);
        } else if (arg == "--capacity-factor") {
            // One number serves both packs: "0.8" gives 0.8 and 0.8, "0.8,0.9" one each. The split
            // is at the first comma, so "0.8,0.9,1" fails because "0.9,1" is not a whole number
            // text.
            const auto comma = value.find(',');
            double f1 = 0;
            double f2 = 0;
            const bool ok = comma == std::string::npos
                                ? parseDouble(value, f1) && parseDouble(value, f2)
                                : parseDouble(value.substr(0, comma), f1) &&
                                      parseDouble(value.substr(comma + 1), f2);
            if (!ok || f1 <= 0 || f2 <= 0)
                return fail("--capacity-factor needs F or F1,F2 (numbers > 0): " + value);
            c.device.capacityFactor = {f1, f2};
        } else if (arg == "--initial-charge") {
            // Both ends are allowed: 0 starts with empty packs, 1 with full ones.
            if (!parseDouble(value, c.device.initialStateOfCharge) ||
                c.device.initialStateOfCharge < 0 || c.device.initialStateOfCharge > 1)
                return fail("--initial-charge needs a fraction from 0 to 1: " + value);
        } else if (arg == "--self-discharge") {
            if (!parseDouble(value, c.device.selfDischargePerDay) ||
                c.device.selfDischargePerDay < 0)
                return fail("--self-discharge needs a fraction per day >= 0: " + value);
        } else if (arg == "--weak-cell") {
            // Zero in the configuration means no weak cell, so the option refuses it; leaving the
            // option out keeps that default.
            double f = 0;
            if (!parseDouble(value, f) || f <= 0 || f >= 1)
                return fail("--weak-cell needs a fraction between 0 and 1 (both excluded): " +
                            value);
            c.device.weakCellFraction = f;
        } else {
            return fail("unknown option: " + arg);
        }
    }
    // The files are written at once, with no terminal: options of the terminal do not apply.
    if (!c.voltageFilesFolder.empty() &&
        (!c.linkPath.empty() || !c.traceFile.empty() || c.speed != 1.0))
        return fail("--write-voltage-files serves no terminal: it takes no --link, --speed "
                    "or --trace");
    // Reached only when every argument was accepted, so error has not been set here. The help flag
    // may be, and it is left to the caller to act on.
    return result;
}

// The defaults quoted in the text, such as 0.9 for the capacity factor and 0C for the firmware,
// are typed by hand and must be changed together with DeviceOptions and the device tables.
std::string helpText()
{
    // In a raw literal the line breaks and quotes go out exactly as typed. The text must not
    // contain a closing parenthesis directly followed by a double quote, which would end it early.
    return R"(Usage: cycler-sim [OPTIONS]

Simulated battery cycler on a pseudo-terminal. Prints the terminal's path as the first
line of standard output; point the tool at it (e.g. CYCLER_COM1=<path>). Ends cleanly on
SIGINT or SIGTERM.

The device answers S (status frame), L (log), K (timer) and V (reading), takes U (settings)
and R (restart the job with the stored settings), C (clear log and alarms); anything else
gets no answer. Answers go out at 2400 baud pace (4.17 ms per character) after a short
turnaround. Stage codes: 02/04 Battery #1 discharge/charge, 08/10 Battery #2
discharge/charge, 01 idle (Periodic job waiting for its next period), 20 off (restoration
finished, or no job started). Timer answer: "K", a blank, five hex digits, CR, LF.

Options:
  --link PATH          make PATH a symbolic link to the terminal, removed at exit; an
                       existing PATH is replaced only if it is a symbolic link
  --speed N            model time runs N times wall time (the line pacing stays real)
  --trace FILE         log every command and answer with a timestamp ("-": stderr)
  --misbehave RULE     repeatable; RULE is KIND[=VALUE][:LETTER], the letter limiting it
                       to one command; later rules add to earlier ones, "none" clears them:
                         none            behave (e.g. none:S after garbled)
                         silent          carry out the command, send no answer
                         deaf            neither carry out nor answer the command
                         short[=N]       send only the first N characters (default half)
                         garbled         every third character after the frame letter
                                         becomes G or ? (frame letter, CR LF kept)
                         lowercase       hex letters of the answer in lower case
                         trailing[=N]    N bytes "X" after the answer (default "XX" CR LF),
                                         also after commands that have no answer
                         late=MS         the answer starts MS milliseconds later
                         vanish-after=N  after N commands the terminal goes away and the
                                         simulator exits
  --turnaround MS      think time before an answer starts (default 5)
  --stage-flag MODE    bit 0x40 beside battery stage codes: never (default), always,
                       alternate (every other status frame)
  --settings HEX       the 38 upper-case hex digits of a "U" line held at power-up
                       (default: Periodic, one battery, 21 days, 2000 mAh, 6 cells)
  --off                no job at power-up (stage 20) until R
  --alarms HH          alarm flags at power-up, two hex digits
  --firmware HH        firmware version reported (default 0C)
  --capacity-factor F  actual / rated capacity of the packs, F or F1,F2 (default 0.9)
  --initial-charge F   state of charge at power-up, 0 to 1 (default 1)
  --self-discharge F   fraction of the capacity lost per day at rest (default 0)
  --weak-cell F        Battery #1's pack has a weak cell, spent once a discharge has
                       given the fraction F (0 < F < 1) of the charge the pack held when
                       it began: the pack's voltage falls by about one cell's within
                       about 40 s and the discharge goes on with one cell fewer to the
                       end voltage (per cell x cells); a charge brings the cell back
  --write-voltage-files DIR
                       serve no terminal: write into DIR at once the voltage files that
                       the tool's capture would write in real time of the whole job from
                       power-up (a record every 30 s of simulated time, until the job
                       ends or rests idle), print their paths and exit; the device
                       options above apply, --link, --speed and --trace do not
  --help               this text
)";
}

} // namespace sim
