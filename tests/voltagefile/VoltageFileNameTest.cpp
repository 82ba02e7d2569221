// A capture's file name read back: what the records of a pack take a test's start from.
#include "VoltageFileName.h"

#include <gtest/gtest.h>

namespace {

using voltagefile::captureNameOf;

// Writer and reader are checked against each other: voltageFileName builds a name for each of the
// four prefixes and captureNameOf must recover its parts, so a format change made on one side only
// fails here.
TEST(VoltageFileNameTest, ANameTheCaptureWritesReadsBackAsItsBatteryStageAndStart)
{
    // A leap day, with a one-digit month, minute and second, so the fields' zero padding is
    // exercised too.
    const voltagefile::LocalDateTime started{29, 2, 2028, 23, 5, 9};
    for (const auto prefix :
         {voltagefile::kBattery1DischargePrefix, voltagefile::kBattery1ChargePrefix,
          voltagefile::kBattery2DischargePrefix, voltagefile::kBattery2ChargePrefix}) {
        SCOPED_TRACE(std::string(prefix));
        const auto name = captureNameOf(voltagefile::voltageFileName("", prefix, started));
        // Stops the test before an empty result is dereferenced below; the remaining prefixes are
        // then not tried.
        ASSERT_TRUE(name);
        // In "Bat1_Dsch_", index 3 is the digit '1', giving 1, and the four characters from index
        // 5 are "Dsch".
        EXPECT_EQ(name->battery, prefix[3] - '0');
        EXPECT_EQ(name->stage, std::string(prefix.substr(5, 4)));
        EXPECT_EQ(name->started.day, 29);
        EXPECT_EQ(name->started.month, 2);
        EXPECT_EQ(name->started.year, 2028);
        EXPECT_EQ(name->started.hour, 23);
        EXPECT_EQ(name->started.minute, 5);
        EXPECT_EQ(name->started.second, 9);
    }
}

TEST(VoltageFileNameTest, OtherNamesAndImpossibleDatesGiveNone)
{
    const struct {
        const char* name;
        // Whether a value comes back; the fields read are not compared. Text after the six time
        // digits may vary, but a seventh digit refuses the name.
        bool taken;
    } cases[] = {
        {"Bat1_Dsch_02-01-2027_034424.txt", true},
        {"Bat2_Chrg_31-12-1999_235959 (copy).txt", true},
        {"Bat1_Dsch_02-01-2027_034424", true},
        {"Bat3_Dsch_02-01-2027_034424.txt", false},
        {"Bat1_Rest_02-01-2027_034424.txt", false},
        {"bat1_dsch_02-01-2027_034424.txt", false},
        {"Bat1_Dsch_2027-01-02_034424.txt", false},
        {"Bat1_Dsch_02-01-2027_03442.txt", false},
        {"Bat1_Dsch_02-01-2027_0344245.txt", false},
        {"Bat1_Dsch_29-02-2027_034424.txt", false}, // not a leap year
        {"Bat1_Dsch_31-04-2027_034424.txt", false},
        {"Bat1_Dsch_02-13-2027_034424.txt", false},
        {"Bat1_Dsch_02-01-2027_240000.txt", false},
        {"Bat1_Dsch_02-01-2027_036000.txt", false},
        {"Bat1_Dsch_", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(captureNameOf(c.name).has_value(), c.taken);
    }
}

} // namespace
