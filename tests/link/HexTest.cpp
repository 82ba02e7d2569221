/*
 * Checks the conversions between hexadecimal text and bits or numbers, and the step that turns a
 * COM number into a device path. One table drives both readers of received digits, so their
 * answers to the same text can be compared. The COM tests first pass in a lookup function of their
 * own and then use the real process environment, with a made-up platform naming as the fallback.
 */
#include "FakeSerial.h"

#include "ComPort.h"
#include "Hex.h"
#include "TestPlatform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace {

// One received text, as HexDigitsToBits and as a "$"-less hexadecimal field see it.
struct HexCase {
    const char* text;
    const char* bits;              // HexDigitsToBits result
    bool message;                  // "This is not hexadecimal number" shown
    std::optional<unsigned> field; // parseHexField value; nullopt: not a valid integer
};

// Only the empty text splits the two readers: it converts to no bits without complaint, yet it is
// no valid number. Both letter cases are accepted, while a blank, a sign or a "$" is refused by
// both.
const HexCase kHexCases[] = {
    {"", "", false, std::nullopt},
    {"a5", "10100101", false, 0xA5},
    {"A5", "10100101", false, 0xA5},
    {"0G", "", true, std::nullopt},
    {"G0", "", true, std::nullopt},
    {"00", "00000000", false, 0},
    {"FF", "11111111", false, 0xFF},
    {"7", "0111", false, 7},
    {"1234", "0001001000110100", false, 0x1234},
    {"9f0B", "1001111100001011", false, 0x9F0B},
    {" 5", "", true, std::nullopt},
    {"-1", "", true, std::nullopt},
    {"$5", "", true, std::nullopt},
    {"5 ", "", true, std::nullopt},
};

TEST(HexTest, HexDigitsToBitsAndFieldConversion)
{
    for (const auto& c : kHexCases) {
        SCOPED_TRACE(std::string("text \"") + c.text + "\"");
        linktest::FakePrompts prompts;
        const std::string bits = cyclerlink::HexDigitsToBits(c.text, prompts);
        EXPECT_EQ(bits, c.bits);
        if (c.message) {
            EXPECT_EQ(prompts.messages, std::vector<std::string>{cyclerlink::kNotHexMessage});
        } else {
            EXPECT_TRUE(prompts.messages.empty());
            // Each digit gives four bits with leading zeros kept, so "7" is "0111" and "1234" has
            // 16 bits.
            EXPECT_EQ(bits.size(), 4 * std::string(c.text).size());
        }
        EXPECT_EQ(cyclerlink::hexDigitsToBits(c.text).ok(), !c.message);

        const auto field = cyclerlink::parseHexField(c.text);
        // Stops the test on a mismatch, since the lines below take a value or an error that must
        // be there.
        ASSERT_EQ(field.ok(), c.field.has_value());
        if (c.field) {
            EXPECT_EQ(field.value(), *c.field);
        } else {
            EXPECT_NE(field.error().find("is not a valid integer value"), std::string::npos);
        }
    }
}

TEST(HexTest, FieldAtPositionsOfAResponse)
{
    const std::string response = "P0A1bZZ\r\n";
    // Positions count from 1 and the second number is the digit count: position 2 holds "0A" and
    // position 4 holds "1b". The text is nine characters long, so two digits from position 9 would
    // need a tenth.
    EXPECT_EQ(cyclerlink::hexFieldAt(response, 2, 2).value(), 0x0Au);
    EXPECT_EQ(cyclerlink::hexFieldAt(response, 4, 2).value(), 0x1Bu);
    EXPECT_FALSE(cyclerlink::hexFieldAt(response, 6, 2).ok()); // "ZZ": beyond F
    EXPECT_FALSE(cyclerlink::hexFieldAt(response, 9, 2).ok()); // runs past the end
    EXPECT_FALSE(cyclerlink::hexFieldAt(response, 0, 1).ok());
}

TEST(HexTest, NumbersSentAreUpperCaseAtLeastTwoDigits)
{
    // Two digits is a minimum, not a fixed width: 0x100 keeps its three digits and is not padded
    // to four.
    const std::map<unsigned, std::string> cases = {
        {0, "00"}, {5, "05"}, {0xAB, "AB"}, {0x100, "100"}, {0xBEEF, "BEEF"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(cyclerlink::toHex2(value), text) << value;
}

TEST(HexTest, BitIsSetCountsFromTheMostSignificantDigit)
{
    EXPECT_TRUE(cyclerlink::bitIsSet("10000001", 1));
    EXPECT_FALSE(cyclerlink::bitIsSet("10000001", 2));
    EXPECT_TRUE(cyclerlink::bitIsSet("10000001", 8));
    EXPECT_FALSE(cyclerlink::bitIsSet("10000001", 9));
    EXPECT_FALSE(cyclerlink::bitIsSet("10000001", 0));
    EXPECT_FALSE(cyclerlink::bitIsSet("", 1)); // the empty result of a failed conversion
}

TEST(ComPortTest, DevicePathFromEnvironmentOrThePlatformsName)
{
    struct Case {
        int port;
        // nullopt stands for an unset variable, an empty string for one set to nothing; both fall
        // back to the platform's name.
        std::optional<std::string> value;
        std::string path;
    };
    const Case cases[] = {
        {1, std::nullopt, "platform-1"},
        {8, std::nullopt, "platform-8"},
        {2, std::string(), "platform-2"},
        {3, std::string("/dev/pts/7"), "/dev/pts/7"},
    };
    const cyclerlink::DeviceNaming platform = [](int port) {
        return "platform-" + std::to_string(port);
    };
    for (const auto& c : cases) {
        std::string asked;
        const auto path = cyclerlink::comDevicePath(
            c.port,
            [&](const std::string& name) {
                asked = name;
                return c.value;
            },
            platform);
        EXPECT_EQ(path, c.path) << c.port;
        EXPECT_EQ(asked, "CYCLER_COM" + std::to_string(c.port));
    }
}

TEST(ComPortTest, ProcessEnvironment)
{
    const cyclerlink::DeviceNaming platform = [](int port) {
        return "platform-" + std::to_string(port);
    };
    testplatform::setEnvironment("CYCLER_COM6", "/tmp/cycler-link");
    EXPECT_EQ(cyclerlink::comDevicePath(6, platform), "/tmp/cycler-link");
    testplatform::setEnvironment("CYCLER_COM6", "");
    EXPECT_EQ(cyclerlink::comDevicePath(6, platform), "platform-6");
    // Removes the variable again, since it would otherwise stay set for later tests in the same
    // process.
    testplatform::unsetEnvironment("CYCLER_COM6");
    EXPECT_EQ(cyclerlink::comDevicePath(6, platform), "platform-6");
}

} // namespace
