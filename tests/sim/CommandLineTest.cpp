// cycler-sim's arguments.

#include "SimCommandLine.h"

#include <gtest/gtest.h>

namespace {

// Pins the values an empty argument list leaves in the config. The next test picks values that
// differ from these, so an option that is parsed but never stored would show up there.
TEST(CommandLine, DefaultsWithoutArguments)
{
    const auto r = sim::parseCommandLine({});
    // A fatal check, because the config is only worth reading once parsing has reported no error.
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.config.speed, 1.0);
    EXPECT_EQ(r.config.turnaroundMs, 5);
    EXPECT_TRUE(r.config.linkPath.empty());
    EXPECT_TRUE(r.config.device.misbehaviours.rules().empty());
    EXPECT_TRUE(r.config.device.jobRunsAtPowerUp);
    EXPECT_FALSE(r.config.help);
    // The option itself refuses 0, so 0.0 in the config can only mean that --weak-cell was not
    // given.
    EXPECT_EQ(r.config.device.weakCellFraction, 0.0);
}

TEST(CommandLine, ReadsEveryOption)
{
    // clang-format off
    const auto r = sim::parseCommandLine({
        "--link", "/tmp/cycler", "--speed", "60", "--trace", "-",
        "--misbehave", "short:S", "--misbehave", "late=250", "--turnaround", "8",
        "--stage-flag", "alternate", "--settings", "03001517170F0F232310100214140606033737",
        "--off", "--alarms", "81", "--firmware", "2A", "--capacity-factor", "0.8,1.1",
        "--initial-charge", "0.5", "--self-discharge", "0.01", "--weak-cell", "0.35", "--help"});
    // clang-format on
    ASSERT_EQ(r.error, "");
    const sim::SimConfig& c = r.config;
    EXPECT_EQ(c.linkPath, "/tmp/cycler");
    EXPECT_EQ(c.speed, 60.0);
    EXPECT_EQ(c.traceFile, "-");
    // A repeated --misbehave adds a rule instead of replacing the last one, and the rules keep
    // their command-line order. The size check is fatal because the next two lines index into the
    // list.
    ASSERT_EQ(c.device.misbehaviours.rules().size(), 2u);
    EXPECT_EQ(sim::describe(c.device.misbehaviours.rules()[0]), "short:S");
    EXPECT_EQ(sim::describe(c.device.misbehaviours.rules()[1]), "late=250");
    EXPECT_EQ(c.turnaroundMs, 8);
    EXPECT_EQ(c.device.stageFlag40, sim::StageFlag40::Alternate);
    // The argument is read as pairs of hex digits, so its 38 digits give 19 bytes. Indexes 0, 16
    // and 18 sample the first, a late and the last byte, which would expose a shifted or truncated
    // read.
    EXPECT_EQ(c.device.settings[0], 0x03);
    EXPECT_EQ(c.device.settings[16], 0x03);
    EXPECT_EQ(c.device.settings[18], 0x37);
    EXPECT_FALSE(c.device.jobRunsAtPowerUp);
    // Alarms and firmware are hex without a prefix: "81" gives 0x81, where a decimal reading would
    // give 0x51.
    EXPECT_EQ(c.device.alarmsAtPowerUp, 0x81);
    EXPECT_EQ(c.device.firmwareVersion, 0x2A);
    // Exact comparison of doubles works here because the parsed text and the literal round to the
    // same nearest value.
    EXPECT_EQ(c.device.capacityFactor[0], 0.8);
    EXPECT_EQ(c.device.capacityFactor[1], 1.1);
    EXPECT_EQ(c.device.initialStateOfCharge, 0.5);
    EXPECT_EQ(c.device.selfDischargePerDay, 0.01);
    EXPECT_EQ(c.device.weakCellFraction, 0.35);
    EXPECT_TRUE(c.help);
}

// Writing voltage files still depends on how the device behaves, so device options combine with
// it, while speed, link and trace are refused.
TEST(CommandLine, WritingVoltageFilesTakesTheDeviceOptionsButNoTerminalOnes)
{
    const auto r = sim::parseCommandLine({"--write-voltage-files", "demo", "--capacity-factor",
                                          "0.8", "--stage-flag", "always", "--weak-cell", "0.5"});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.config.voltageFilesFolder, "demo");
    EXPECT_EQ(r.config.device.capacityFactor[0], 0.8);
    EXPECT_EQ(r.config.device.weakCellFraction, 0.5);
    EXPECT_TRUE(sim::parseCommandLine({}).config.voltageFilesFolder.empty());
    // Only the first pair spells out its type: the element type of the list is deduced from it,
    // and a bare braced pair offers nothing to deduce from.
    for (const std::vector<std::string>& terminal :
         {std::vector<std::string>{"--speed", "60"}, {"--link", "/tmp/c"}, {"--trace", "-"}}) {
        std::vector<std::string> args{"--write-voltage-files", "demo"};
        args.insert(args.end(), terminal.begin(), terminal.end());
        // Both options are well formed, so the error must come from the combination, and it has to
        // name the terminal option.
        EXPECT_NE(sim::parseCommandLine(args).error.find(terminal[0]), std::string::npos)
            << terminal[0];
    }
    EXPECT_NE(sim::parseCommandLine({"--write-voltage-files"}).error, "");
    EXPECT_NE(sim::helpText().find("--write-voltage-files DIR"), std::string::npos);
}

TEST(CommandLine, RejectsBadValuesWithAMessage)
{
    // Each row is parsed alone and covers one kind of refusal: out of range, not a number, value
    // missing, unknown name, too few hex digits ("0300" is two bytes, and "1" a single digit), or
    // a word that is no option.
    const std::vector<std::vector<std::string>> cases = {
        {"--speed", "0"},       {"--speed", "fast"},        {"--speed"},
        {"--misbehave", "odd"}, {"--stage-flag", "maybe"},  {"--settings", "0300"},
        {"--alarms", "1"},      {"--capacity-factor", "0"}, {"--initial-charge", "1.5"},
        {"--turnaround", "-1"}, {"--bogus", "1"},           {"stray"},
    };
    for (const auto& args : cases) {
        const auto r = sim::parseCommandLine(args);
        EXPECT_FALSE(r.error.empty()) << args[0];
    }
}

// A fraction of the discharge, both ends excluded; anything else is one line naming the
// option and the value.
TEST(CommandLine, WeakCellTakesOnlyAFractionBetweenNoneAndAll)
{
    for (const char* good : {"0.5", "0.001", "0.999", ".25", "1e-1"}) {
        const auto r = sim::parseCommandLine({"--weak-cell", good});
        EXPECT_EQ(r.error, "") << good;
        // With a default of 0.0, a result above zero also proves that the argument was stored.
        EXPECT_GT(r.config.device.weakCellFraction, 0.0) << good;
        EXPECT_LT(r.config.device.weakCellFraction, 1.0) << good;
    }
    // Several of these slip past a simple parser: strtod stops quietly at the x in "0.5x" and
    // skips the space in " 0.5", and nan compares false against both bounds, so a test for "too
    // low or too high" would let it through.
    for (const char* bad : {"0", "1", "-0.5", "1.5", "half", "0.5x", "", "nan", "inf", " 0.5"}) {
        const auto r = sim::parseCommandLine({"--weak-cell", bad});
        EXPECT_NE(r.error.find("--weak-cell"), std::string::npos) << '"' << bad << '"';
        EXPECT_NE(r.error.find(bad), std::string::npos) << r.error;
        EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
    }
    // A missing value has its own exact message, distinct from the one for an empty value.
    EXPECT_EQ(sim::parseCommandLine({"--weak-cell"}).error, "--weak-cell needs a value");
}

TEST(CommandLine, HelpNamesEveryOptionAndMisbehaviour)
{
    const std::string help = sim::helpText();
    // This list is kept by hand, so a new option or misbehaviour must be added here to be covered.
    // The words from "none" onwards are values for --misbehave, and the last two include their
    // placeholder so that the help must show that they take a number.
    for (const char* word : {"--link",
                             "--speed",
                             "--trace",
                             "--misbehave",
                             "--turnaround",
                             "--stage-flag",
                             "--settings",
                             "--off",
                             "--alarms",
                             "--firmware",
                             "--capacity-factor",
                             "--initial-charge",
                             "--self-discharge",
                             "--weak-cell",
                             "--help",
                             "none",
                             "silent",
                             "deaf",
                             "short",
                             "garbled",
                             "lowercase",
                             "trailing",
                             "late=MS",
                             "vanish-after=N"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
}

} // namespace
