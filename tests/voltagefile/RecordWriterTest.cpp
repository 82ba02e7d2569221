// The voltage file's names and its records as the capture writes them.
#include "RecordWriter.h"
#include "RecordLayout.h"
#include "VoltageFileName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(VoltageFileName, FolderPrefixDateAndTime)
{
    struct Case {
        const char* folder;
        const char* prefix;
        // Filled in the order day, month, year, hour, minute, second: {5, 3, 2026, 14, 30, 5}
        // becomes 05-03-2026_143005.
        voltagefile::LocalDateTime started;
        const char* name;
    };
    // Folder and prefix are joined as given, so the folder brings its own final slash. Each number
    // is padded with zeros, the year to four digits: 987 becomes 0987.
    const Case cases[] = {
        {"/home/tech/volts/",
         "Bat1_Dsch_",
         {5, 3, 2026, 14, 30, 5},
         "/home/tech/volts/Bat1_Dsch_05-03-2026_143005.txt"},
        {"/opt/cycler/",
         "Bat2_Chrg_",
         {1, 1, 2027, 0, 0, 0},
         "/opt/cycler/Bat2_Chrg_01-01-2027_000000.txt"},
        {"./", "Bat1_Chrg_", {31, 12, 2025, 23, 59, 59}, "./Bat1_Chrg_31-12-2025_235959.txt"},
        {"/v/", "Bat2_Dsch_", {9, 10, 987, 7, 8, 9}, "/v/Bat2_Dsch_09-10-0987_070809.txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(voltagefile::voltageFileName(c.folder, c.prefix, c.started), c.name);
}

TEST(VoltageRecord, Fields)
{
    struct Case {
        // Padded to six digits but never cut: 1000000 takes seven and moves the fields after it
        // one place right.
        long long elapsed;
        // Voltage and current arrive as finished texts and are written unchanged, blanks and " - "
        // included.
        const char* volts;
        const char* milliamps;
        const char* record;
    };
    const Case cases[] = {
        {35, " 6.52", "150", "000035, 6.52,150\r\n"},
        {0, "12.40", " 45", "000000,12.40, 45\r\n"},
        {5, " - ", " - ", "000005, - , - \r\n"},
        {999999, " 1.10", "-150", "999999, 1.10,-150\r\n"},
        {1000000, " 1.10", "1250", "1000000, 1.10,1250\r\n"},
        {12345678, "10.00", " - ", "12345678,10.00, - \r\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(voltagefile::voltageRecord(c.elapsed, c.volts, c.milliamps), c.record);

    // The positions a plot reads below 1,000,000 s with a 5-character voltage.
    const std::string r = voltagefile::voltageRecord(35, " 6.52", "150");
    // Characters 0 to 5 hold the time, 7 to 11 the voltage, and the current starts at 13, with
    // commas at 6 and 12.
    EXPECT_EQ(r.substr(0, 6), "000035");
    EXPECT_EQ(r[6], ',');
    EXPECT_EQ(r.substr(7, 5), " 6.52");
    EXPECT_EQ(r[12], ',');
    EXPECT_EQ(r.substr(13), "150\r\n");
}

// An exact half goes to the even second: 2500 ms gives 2 and 3500 ms gives 4. Other values go to
// the nearest, so 501 gives 1.
TEST(ElapsedSeconds, HalvesToEven)
{
    struct Case {
        long long ms;
        long long seconds;
    };
    // Negative times follow the same rule: -500 gives 0, -1500 and -2500 both give -2. The rows
    // around 999999500 cover the step from six digits to seven.
    const Case cases[] = {
        {0, 0},
        {499, 0},
        {500, 0},
        {501, 1},
        {1499, 1},
        {1500, 2},
        {2500, 2},
        {3500, 4},
        {5210, 5},
        {4999, 5},
        {35000, 35},
        {999999499, 999999},
        {999999500, 1000000},
        {1000000500, 1000000},
        {1000001500, 1000002},
        {-500, 0},
        {-1500, -2},
        {-2500, -2},
        {-1501, -2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(voltagefile::elapsedSeconds(c.ms), c.seconds) << c.ms << " ms";
}

} // namespace
