// cycler-sim --write-voltage-files: the files a real-time capture of the whole job gives.

#include "VoltageFileWriter.h"
#include "CurveStatistics.h"
#include "RecordReader.h"
#include "TestPlatform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
    EXPECT_EQ(linesOf(result.files[0].path).at(0), "000005, 7.91,398\r");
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

// What a flag of a weak cell looks for: a fall of at least 80 % of a cell's nominal 1.2 V
// within two records of 30 s.
constexpr double kCellFallVolts = 0.8 * 1.2;

struct Sample {
    double seconds = 0; // elapsed, as the record says
    double volts = 0;
    double milliamps = 0;
};

std::vector<Sample> samplesOf(const std::string& path)
{
    std::vector<Sample> samples;
    for (const std::string& line : linesOf(path)) {
        const auto reading = plot::readingOf(line);
        if (reading && reading->whole())
            samples.push_back({reading->seconds, *reading->volts, *reading->milliamps});
    }
    return samples;
}

// Every record k whose voltage lies kCellFallVolts or more above that of record k + 2.
std::vector<std::size_t> cellFalls(const std::vector<Sample>& samples)
{
    std::vector<std::size_t> falls;
    for (std::size_t k = 0; k + 2 < samples.size(); ++k)
        if (samples[k].volts - samples[k + 2].volts >= kCellFallVolts)
            falls.push_back(k);
    return falls;
}

// The charge the records give up to record `last`, by trapezoids, the way the statistics
// integrate it.
double milliampHoursTo(const std::vector<Sample>& samples, std::size_t last)
{
    double mah = 0;
    for (std::size_t k = 1; k <= last && k < samples.size(); ++k)
        mah += (samples[k].milliamps + samples[k - 1].milliamps) / 2 *
               (samples[k].seconds - samples[k - 1].seconds) / 3600;
    return mah;
}

std::uint8_t& field(sim::DeviceOptions& options, int number)
{
    return options.settings[static_cast<std::size_t>(number - 1)];
}

int settingOf(const sim::DeviceOptions& options, const sim::IndexedList& list, int number)
{
    return sim::listValue(list, options.settings[static_cast<std::size_t>(number - 1)]);
}

// The discharge's first record, at the first tick (30 s after power-up, the status exchange
// 0.5 s more), says this many seconds since the file began; the discharge began at power-up.
constexpr double kFileStartSeconds = 30.5;

TEST_F(VoltageFileWriterTest, AWeakCellFallsByACellAtItsFractionOfTheDischargeWhichGoesOn)
{
    struct Case {
        double fraction;
        int endCentivoltsIndex; // per cell
        int currentIndex;
    };
    // The factory settings (1.00 V per cell, 400 mA), and 0.90 V per cell with 400 mA or
    // 250 mA, for a weak cell early, midway and late in the discharge, spent at every phase
    // of the 30 s between two records.
    const Case cases[] = {{0.5, 0x10, 0x23},    {0.1509, 0x0E, 0x23}, {0.2502, 0x0E, 0x23},
                          {0.333, 0x0E, 0x23},  {0.5, 0x0E, 0x23},    {0.5555, 0x0E, 0x23},
                          {0.6513, 0x0E, 0x23}, {0.7006, 0x0E, 0x23}, {0.8031, 0x0E, 0x23},
                          {0.42, 0x0E, 0x14}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "fraction " << c.fraction << ", volts index " << c.endCentivoltsIndex
                     << ", current index " << c.currentIndex);
        sim::DeviceOptions sound;
        field(sound, sim::kFieldDischVolt1) = static_cast<std::uint8_t>(c.endCentivoltsIndex);
        field(sound, sim::kFieldDischCurrent1) = static_cast<std::uint8_t>(c.currentIndex);
        sim::DeviceOptions weak = sound;
        weak.weakCellFraction = c.fraction;
        const std::string tag = std::to_string(&c - cases);
        const auto soundFiles =
            sim::writeVoltageFiles(sound, (folder_ / ("sound" + tag)).string(), kStart);
        const auto weakFiles =
            sim::writeVoltageFiles(weak, (folder_ / ("weak" + tag)).string(), kStart);
        ASSERT_EQ(soundFiles.error, "");
        ASSERT_EQ(weakFiles.error, "");
        ASSERT_EQ(weakFiles.files.size(), 2u);
        const std::vector<std::string> soundLines = linesOf(soundFiles.files[0].path);
        const std::vector<std::string> weakLines = linesOf(weakFiles.files[0].path);
        const std::vector<Sample> samples = samplesOf(weakFiles.files[0].path);
        ASSERT_EQ(samples.size(), weakLines.size());

        // One fall, at the fraction of the 1800 mAh the full pack held.
        const std::vector<std::size_t> falls = cellFalls(samples);
        ASSERT_FALSE(falls.empty());
        const std::size_t k = falls.front();
        EXPECT_LE(falls.back(), k + 1);
        const double capacityMah =
            100.0 * sound.settings[sim::kFieldCapacity1 - 1] * sound.capacityFactor[0];
        const double ma = settingOf(sound, sim::kCurrentListMa, sim::kFieldDischCurrent1);
        const double atSeconds = c.fraction * capacityMah / ma * 3600;
        EXPECT_LE(std::abs(kFileStartSeconds + samples[k].seconds - atSeconds), 30.0)
            << "fall from record " << k << " at " << samples[k].seconds << " s";
        // The records' own charge there, with the half minute before the first record,
        // within one record and the current's rounding to whole counts.
        const double recordMah = ma * 30 / 3600;
        const double measuredMah =
            milliampHoursTo(samples, k) + samples[0].milliamps * (kFileStartSeconds + 5) / 3600;
        EXPECT_NEAR(measuredMah, c.fraction * capacityMah,
                    recordMah + 0.005 * c.fraction * capacityMah);

        // Up to the fall the pack is the sound one, record for record.
        ASSERT_GT(soundLines.size(), k);
        for (std::size_t i = 0; i < k; ++i)
            ASSERT_EQ(weakLines[i], soundLines[i]) << "record " << i;
        // About one cell's voltage falls, and stays fallen.
        ASSERT_GT(samples.size(), k + 13);
        const double cellVolts = samples[k].volts / 6;
        const double fall = samples[k].volts - samples[k + 3].volts;
        EXPECT_GT(fall, 0.85 * cellVolts);
        EXPECT_LT(fall, 1.05 * cellVolts);
        // Then the discharge goes on, at its current, to the end voltage of the six cells,
        // and ends sooner than the sound pack's.
        const double endVolts =
            settingOf(sound, sim::kVoltLimitListCentivolts, sim::kFieldDischVolt1) / 100.0 * 6;
        double lowest = samples[k + 3].volts;
        for (std::size_t i = k + 3; i + 1 < samples.size(); ++i) {
            EXPECT_NEAR(samples[i].milliamps, ma, 4) << "record " << i;
            EXPECT_LE(samples[i].volts, samples[k + 2].volts + 0.02) << "record " << i;
            lowest = std::min(lowest, samples[i].volts);
        }
        EXPECT_GE(lowest, endVolts - 0.03);
        EXPECT_LE(lowest, endVolts + 0.05);
        EXPECT_LT(weakLines.size(), soundLines.size());
    }
}

TEST_F(VoltageFileWriterTest, SoundPacksNeverFallByACellWithinTwoRecords)
{
    struct Case {
        double capacityFactor;
        int currentIndex;       // 0x0F 200 mA, 0x14 250 mA, 0x23 400 mA, 0x2D 500 mA
        int endCentivoltsIndex; // 0x10 1.00 V, 0x0E 0.90 V, 0x0C 0.80 V per cell
    };
    const Case cases[] = {{0.6, 0x2D, 0x10},  {0.6, 0x0F, 0x0C}, {0.75, 0x23, 0x0E},
                          {0.75, 0x2D, 0x0C}, {0.9, 0x23, 0x10}, {0.9, 0x14, 0x0E},
                          {1.0, 0x2D, 0x0E},  {1.0, 0x0F, 0x10}, {1.1, 0x23, 0x0C},
                          {1.1, 0x2D, 0x10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "capacity factor " << c.capacityFactor << ", current index "
                     << c.currentIndex << ", volts index " << c.endCentivoltsIndex);
        sim::DeviceOptions options;
        options.capacityFactor = {c.capacityFactor, c.capacityFactor};
        field(options, sim::kFieldDischCurrent1) = static_cast<std::uint8_t>(c.currentIndex);
        field(options, sim::kFieldDischVolt1) = static_cast<std::uint8_t>(c.endCentivoltsIndex);
        field(options, sim::kFieldDischLimit1) = 12;
        const auto result = sim::writeVoltageFiles(
            options, (folder_ / std::to_string(&c - cases)).string(), kStart);
        ASSERT_EQ(result.error, "");
        ASSERT_EQ(result.files.size(), 2u);
        const std::vector<Sample> samples = samplesOf(result.files[0].path);
        ASSERT_GT(samples.size(), 200u);
        // The discharge ran to its end voltage: all of the knee is in the file.
        double lowest = samples.front().volts;
        for (const Sample& sample : samples)
            lowest = std::min(lowest, sample.volts);
        const double endVolts =
            settingOf(options, sim::kVoltLimitListCentivolts, sim::kFieldDischVolt1) / 100.0 * 6;
        EXPECT_LE(lowest, endVolts + 0.1);
        EXPECT_EQ(cellFalls(samples), std::vector<std::size_t>{});
    }
}

// Two batteries over two cycles: each of Battery #1's discharges loses the cell at the
// fraction of what the pack held when it began; Battery #2's are as without the option.
TEST_F(VoltageFileWriterTest, OnlyBatteryOneHasTheWeakCellAndLosesItInEveryDischarge)
{
    sim::DeviceOptions sound;
    field(sound, sim::kFieldMode) = sim::kModeRestoration | sim::kModeTwoBatteries;
    field(sound, sim::kFieldNumCycles) = 2;
    for (int b = 0; b < 2; ++b) {
        field(sound, sim::kFieldChrgDuration1 + b) = 9; // 5 h at 500 mA fill the pack again
        field(sound, sim::kFieldChrgCurrent1 + b) = 0x2D;
        field(sound, sim::kFieldDischVolt1 + b) = 0x0E; // 0.90 V per cell
    }
    sim::DeviceOptions weak = sound;
    weak.weakCellFraction = 0.4;
    const auto soundFiles = sim::writeVoltageFiles(sound, (folder_ / "sound").string(), kStart);
    const auto weakFiles = sim::writeVoltageFiles(weak, (folder_ / "weak").string(), kStart);
    ASSERT_EQ(soundFiles.error, "");
    ASSERT_EQ(weakFiles.error, "");
    ASSERT_EQ(soundFiles.files.size(), 8u);
    ASSERT_EQ(weakFiles.files.size(), 8u);
    const double ma = 400;
    for (std::size_t i = 0; i < 8; ++i) {
        const std::string name = fs::path(weakFiles.files[i].path).filename().string();
        SCOPED_TRACE(name);
        ASSERT_EQ(name.substr(0, 10),
                  fs::path(soundFiles.files[i].path).filename().string().substr(0, 10));
        const std::vector<Sample> weakSamples = samplesOf(weakFiles.files[i].path);
        const std::vector<Sample> soundSamples = samplesOf(soundFiles.files[i].path);
        EXPECT_EQ(cellFalls(soundSamples), std::vector<std::size_t>{});
        if (name.rfind("Bat1_Dsch_", 0) == 0) {
            const std::vector<std::size_t> falls = cellFalls(weakSamples);
            ASSERT_FALSE(falls.empty());
            EXPECT_LE(falls.back(), falls.front() + 1);
            // The discharge's start lies within the half minute before its first tick.
            const double measuredMah =
                milliampHoursTo(weakSamples, falls.front()) + weakSamples[0].milliamps * 5 / 3600;
            EXPECT_NEAR(measuredMah, 0.4 * 1800, 2 * ma * 30 / 3600 + 0.005 * 720);
            EXPECT_LT(weakSamples.size(), soundSamples.size());
        } else if (name.rfind("Bat2_Dsch_", 0) == 0) {
            // The same discharge, perhaps sampled at another phase of the ticks.
            EXPECT_EQ(cellFalls(weakSamples), std::vector<std::size_t>{});
            EXPECT_NEAR(static_cast<double>(weakSamples.size()),
                        static_cast<double>(soundSamples.size()), 1.0);
            EXPECT_NEAR(milliampHoursTo(weakSamples, weakSamples.size()),
                        milliampHoursTo(soundSamples, soundSamples.size()), ma * 30 / 3600);
            EXPECT_NEAR(weakSamples.back().volts, soundSamples.back().volts, 0.03);
        }
    }
}

} // namespace
