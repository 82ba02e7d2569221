// cycler-sim --write-voltage-files: the files a real-time capture of the whole job gives.

#include "VoltageFileWriter.h"
#include "CurveStatistics.h"
#include "RecordReader.h"
#include "TestPlatform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kTickMs = 30'000;

// File names in UTC, whatever the machine's zone.
class VoltageFileWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        savedTz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        testplatform::setEnvironment("TZ", "UTC");
        testplatform::timeZoneChanged();
        folder_ = fs::temp_directory_path() /
                  ("voltage-files-" + std::to_string(testplatform::processId()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
    }
    void TearDown() override
    {
        fs::remove_all(folder_);
        if (savedTz_)
            testplatform::setEnvironment("TZ", savedTz_->c_str());
        else
            testplatform::unsetEnvironment("TZ");
        testplatform::timeZoneChanged();
    }

    std::optional<std::string> savedTz_;
    fs::path folder_;
};

// 5 March 2026, 14:30:00 UTC.
constexpr std::time_t kStart = 1772721000;

std::string nameAt(const std::string& prefix, std::int64_t ms)
{
    const std::time_t t = kStart + static_cast<std::time_t>(ms / 1000);
    const std::tm tm = *std::gmtime(&t);
    char text[80];
    std::snprintf(text, sizeof text, "%02d-%02d-%04d_%02d%02d%02d.txt", tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return prefix + text;
}

std::vector<std::string> linesOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The first tick, at a whole number of intervals after power-up, that comes at or after `ms`.
std::int64_t firstTickFrom(std::int64_t ms)
{
    return std::max<std::int64_t>(1, (ms + kTickMs - 1) / kTickMs) * kTickMs;
}

// When the stage running at `fromMs` ends, found on a model of its own.
std::int64_t stageEnd(sim::DeviceModel& model, std::int64_t fromMs)
{
    model.advanceTo(fromMs);
    const sim::Stage stage = model.stage();
    const int battery = model.activeBattery();
    std::int64_t t = fromMs;
    while (model.stage() == stage && model.activeBattery() == battery)
        model.advanceTo(t += 1000);
    return t;
}

TEST_F(VoltageFileWriterTest, APeriodicJobGivesADischargeAndAChargeFileRecordedEvery30Seconds)
{
    const sim::DeviceOptions options; // one 2000 mAh battery, 400 mA, then 200 mA for 12 h
    const sim::VoltageFilesResult result =
        sim::writeVoltageFiles(options, folder_.string(), kStart);
    ASSERT_EQ(result.error, "");
    ASSERT_EQ(result.files.size(), 2u);

    // The reference: the same device, stepped on its own.
    sim::DeviceModel model(options, 0);
    const double fullMah = model.battery(0).chargeMah();
    const std::int64_t dischargeEnd = stageEnd(model, 0);
    const double emptyMah = model.battery(0).chargeMah();
    const std::int64_t chargeEnd = stageEnd(model, dischargeEnd);
    EXPECT_EQ(chargeEnd - dischargeEnd, 12 * 3'600'000);
    ASSERT_EQ(model.stage(), sim::Stage::Idle);

    // Named at the first tick of their stage, half a second in (after the status exchange).
    const std::string folder = folder_.string() + "/";
    EXPECT_EQ(result.files[0].path, nameAt(folder + "Bat1_Dsch_", kTickMs + 500));
    EXPECT_EQ(result.files[1].path,
              nameAt(folder + "Bat1_Chrg_", firstTickFrom(dischargeEnd) + 500));
    EXPECT_EQ(result.files[0].path, folder + "Bat1_Dsch_05-03-2026_143030.txt");
    // One record per tick of the stage.
    EXPECT_EQ(result.files[0].records, (firstTickFrom(dischargeEnd) - kTickMs) / kTickMs);
    EXPECT_EQ(result.files[1].records, 12 * 120);
    EXPECT_GT(result.files[0].records, 400); // hours of discharge, not a handful

    // The currents as the tool's conversion reports the cycler's counts: 400 mA is 102
    // counts of 3.90625 mA, 398.4 mA; 200 mA is 51 counts, 199.2 mA.
    EXPECT_EQ(linesOf(result.files[0].path).at(0), "000005, 7.97,398\r");
    EXPECT_EQ(linesOf(result.files[1].path).at(1).substr(12), ",199\r");

    double measured[2] = {0, 0};
    for (std::size_t f = 0; f < 2; ++f) {
        SCOPED_TRACE(result.files[f].path);
        const std::vector<std::string> lines = linesOf(result.files[f].path);
        ASSERT_EQ(static_cast<int>(lines.size()), result.files[f].records);
        plot::StatisticsAccumulator statistics;
        double previous = -1;
        for (const std::string& line : lines) {
            ASSERT_TRUE(!line.empty() && line.back() == '\r') << line; // CR LF
            const auto record = voltagefile::parseRecord(line);
            ASSERT_TRUE(record) << line;
            ASSERT_TRUE(voltagefile::parsePoint(line)) << line;
            // A tick every 30 s, the record taken after the 5 s of its reading.
            EXPECT_EQ(record->elapsedSeconds, previous < 0 ? 5 : previous + 30) << line;
            previous = record->elapsedSeconds;
            EXPECT_GT(record->curveVolts, 5.0) << line;
            EXPECT_LT(record->curveVolts, 10.0) << line;
            const auto reading = plot::readingOf(line);
            ASSERT_TRUE(reading) << line;
            statistics.add(*reading);
        }
        measured[f] = statistics.result().milliampHours;
    }
    // What the records measure is what the model moved, but for the ends of the stage that
    // fall between ticks and the whole milliamperes of the records.
    const double delivered = fullMah - emptyMah;
    EXPECT_NEAR(measured[0], delivered, 0.015 * delivered);
    const double chargedIn = 200.0 * 12; // mA for 12 h, as the model charges
    EXPECT_NEAR(measured[1], chargedIn, 0.015 * chargedIn);
}

TEST_F(VoltageFileWriterTest, ARestorationJobOfTwoBatteriesGivesAFilePerStageUntilItEnds)
{
    sim::DeviceOptions options;
    auto& s = options.settings;
    s[sim::kFieldMode - 1] = sim::kModeRestoration | sim::kModeTwoBatteries;
    s[sim::kFieldNumCycles - 1] = 2;
    for (int b = 0; b < 2; ++b) {
        s[static_cast<std::size_t>(sim::kFieldCapacity1 - 1 + b)] = 5;     // 500 mAh
        s[static_cast<std::size_t>(sim::kFieldChrgDuration1 - 1 + b)] = 1; // 60 min
    }
    const sim::VoltageFilesResult result =
        sim::writeVoltageFiles(options, folder_.string(), kStart);
    ASSERT_EQ(result.error, "");
    std::vector<std::string> prefixes;
    for (const sim::WrittenFile& file : result.files) {
        prefixes.push_back(fs::path(file.path).filename().string().substr(0, 10));
        EXPECT_EQ(static_cast<int>(linesOf(file.path).size()), file.records) << file.path;
        EXPECT_TRUE(file.records > 1) << file.path;
    }
    const std::vector<std::string> cycle = {"Bat1_Dsch_", "Bat1_Chrg_", "Bat2_Dsch_", "Bat2_Chrg_"};
    std::vector<std::string> expected = cycle;
    expected.insert(expected.end(), cycle.begin(), cycle.end());
    EXPECT_EQ(prefixes, expected);
    for (std::size_t i = 0; i < result.files.size(); ++i) {
        const bool charge = expected[i].find("Chrg") != std::string::npos;
        EXPECT_TRUE(!charge || result.files[i].records == 120) // 60 min
            << result.files[i].path << ": " << result.files[i].records;
    }
}

TEST_F(VoltageFileWriterTest, AnExistingFileOfTheSameNameIsLeftAsItIs)
{
    fs::create_directories(folder_);
    const std::string first = folder_.string() + "/Bat1_Dsch_05-03-2026_143030.txt";
    std::ofstream(first, std::ios::binary) << "the user's own\r\n";
    const sim::VoltageFilesResult result = sim::writeVoltageFiles({}, folder_.string(), kStart);
    EXPECT_NE(result.error.find("exists"), std::string::npos) << result.error;
    EXPECT_EQ(linesOf(first), std::vector<std::string>{"the user's own\r"});
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(VoltageFileWriterTest, NoJobAtPowerUpGivesNoFile)
{
    sim::DeviceOptions options;
    options.jobRunsAtPowerUp = false;
    const sim::VoltageFilesResult result =
        sim::writeVoltageFiles(options, folder_.string(), kStart);
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(result.files.empty());
    EXPECT_TRUE(fs::is_empty(folder_));
}

} // namespace
