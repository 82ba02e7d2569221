// The curves' diagnostics: on curves worked out by hand, and on the voltage files the
// simulated cycler's capture writes, against the battery model's own figures.
#include "CurveDiagnostics.h"

#include "BatteryModel.h"
#include "DeviceModel.h"
#include "DeviceTables.h"
#include "TestPlatform.h"
#include "VoltageFileWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using plot::Reading;

std::vector<Reading> every30s(const std::vector<double>& volts, double milliamps)
{
    std::vector<Reading> out;
    for (std::size_t i = 0; i < volts.size(); ++i)
        out.push_back({5.0 + 30.0 * static_cast<double>(i), volts[i], milliamps});
    return out;
}

// ---- The charge axis ----

TEST(ChargeAxis, IntegratesAsTheStatisticsDoRecordByRecord)
{
    struct Case {
        const char* name;
        std::vector<Reading> records;
        std::vector<double> charge; // mAh at each record
    };
    const std::optional<double> none;
    const Case cases[] = {
        {"constant 360 mA, 10 s apart",
         {{0, 7.0, 360}, {10, 7.0, 360}, {20, 6.9, 360}, {30, 6.9, 360}},
         {0, 1, 2, 3}},
        // 0-10 s at 360 mA, a step to 720 mA in the next 10 s, then 720 mA.
        {"a current step",
         {{0, 7.0, 360}, {10, 7.0, 360}, {20, 7.0, 720}, {30, 7.0, 720}},
         {0, 1, 1 + 1.5, 2.5 + 2}},
        // The record at 10 s has no current: 0-20 s is one trapezoid, counted at 20 s.
        {"a record without a current is joined over",
         {{0, 7.0, 360}, {10, 7.0, none}, {20, 7.0, 360}, {30, 7.0, 360}},
         {0, 0, 2, 3}},
        // Two in a row: 0-30 s counts for nothing.
        {"two records without a current are a gap",
         {{0, 7.0, 360}, {10, 7.0, none}, {20, 7.0, none}, {30, 7.0, 360}, {40, 7.0, 360}},
         {0, 0, 0, 0, 1}},
        {"a discharge written with a negative current",
         {{0, 7.0, -360}, {10, 7.0, -360}, {20, 6.9, -720}},
         {0, 1, 2.5}},
        {"one record", {{35, 6.5, 400}}, {0}},
        {"no records", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> charge = plot::chargeAxis(c.records);
        ASSERT_EQ(charge.size(), c.charge.size());
        for (std::size_t i = 0; i < charge.size(); ++i)
            EXPECT_NEAR(charge[i], c.charge[i], 1e-12) << "record " << i;
        plot::StatisticsAccumulator statistics;
        for (const Reading& r : c.records)
            statistics.add(r);
        // The very figure the statistics show, not just near it.
        if (!charge.empty()) {
            EXPECT_EQ(charge.back(), std::fabs(statistics.result().milliampHours));
        }
    }
}

// ---- dQ/dV ----

double binSum(const plot::IncrementalCapacity& q)
{
    double sum = 0;
    for (double v : q.milliampHoursPerVolt)
        sum += v * plot::kBinVolts;
    return sum;
}

TEST(IncrementalCapacity, CountsEachRecordsChargeInTheBinOfItsVoltage)
{
    struct Case {
        const char* name;
        std::vector<double> volts; // a record every 30 s at 360 mA: 3 mAh a record
        int firstBin;
        std::vector<double> mahPerVolt;
        std::optional<double> peak;
    };
    const Case cases[] = {
        // One record a bin: 3 mAh per 0.01 V everywhere.
        {"a steady fall", {7.05, 7.04, 7.03, 7.02}, 702, {300, 300, 300, 0}, 7.02},
        // Three records at 7.00 V: 9 mAh there; the first record delivered nothing yet.
        {"a plateau", {7.03, 7.02, 7.00, 7.00, 7.00, 6.99}, 699, {300, 900, 0, 300, 0}, 7.00},
        // Two bins alike: the lower one is the peak.
        {"equal bins", {7.10, 7.08, 7.08, 7.06, 7.06}, 706, {600, 0, 600, 0, 0}, 7.06},
        // Noise moves a record's charge to a neighbouring bin; none of it is lost, and no
        // bin goes negative as a derivative of the jitter would.
        {"noise", {7.05, 7.04, 7.05, 7.04, 7.05, 7.03}, 703, {300, 600, 600}, 7.04},
        {"one record", {7.0}, 700, {0}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Reading> records = every30s(c.volts, 360);
        const plot::IncrementalCapacity q =
            plot::incrementalCapacity(records, plot::chargeAxis(records));
        EXPECT_EQ(q.firstBin, c.firstBin);
        ASSERT_EQ(q.milliampHoursPerVolt.size(), c.mahPerVolt.size());
        for (std::size_t i = 0; i < c.mahPerVolt.size(); ++i)
            EXPECT_NEAR(q.milliampHoursPerVolt[i], c.mahPerVolt[i], 1e-9) << q.binVolts(i);
        ASSERT_EQ(q.peakVolts.has_value(), c.peak.has_value());
        if (c.peak) {
            EXPECT_DOUBLE_EQ(*q.peakVolts, *c.peak);
        }
        EXPECT_NEAR(binSum(q), plot::chargeAxis(records).back(), 1e-9);
    }
}

TEST(IncrementalCapacity, WideVoltageSwingsGrowTheBinsWithoutLosingCharge)
{
    // Up and down over 0.5 V to 60 V and back, so the bins grow on both sides.
    std::vector<double> volts;
    for (int i = 0; i < 400; ++i)
        volts.push_back(i % 2 ? 60.0 - i * 0.1 : 0.5 + i * 0.01);
    const std::vector<Reading> records = every30s(volts, 400);
    const std::vector<double> charge = plot::chargeAxis(records);
    const plot::IncrementalCapacity q = plot::incrementalCapacity(records, charge);
    EXPECT_EQ(q.firstBin, 50);
    EXPECT_NEAR(binSum(q), charge.back(), 1e-9);
    EXPECT_EQ(q.milliampHoursPerVolt.size(), 5990u - 50u + 1u);
}

// ---- The weak-cell rule ----

// A healthy 6-cell discharge to 6.0 V: the plateau's slow slope, then the knee.
std::vector<double> healthyVolts()
{
    std::vector<double> v;
    for (int i = 0; i < 400; ++i)
        v.push_back(7.6 - 0.002 * i - (i > 360 ? 0.03 * (i - 360) : 0));
    return v;
}

TEST(WeakCell, AFallOfMostOfACellsVoltageWithinTwoRecordsIsFlaggedWhereItStarts)
{
    struct Case {
        const char* name;
        std::vector<double> volts;
        std::optional<std::size_t> record;
    };
    auto fallAt = [](std::size_t at, std::vector<double> steps) {
        std::vector<double> v = healthyVolts();
        for (std::size_t i = at + 1; i < v.size(); ++i) {
            double drop = 0;
            for (std::size_t k = 0; k < steps.size() && at + 1 + k <= i; ++k)
                drop += steps[k];
            v[i] -= drop;
        }
        return v;
    };
    // Pseudo-random noise of up to 0.1 V each way, the same on every run.
    auto noisy = [] {
        std::vector<double> v = healthyVolts();
        std::uint32_t state = 12345;
        for (double& x : v) {
            state = state * 1664525u + 1013904223u;
            x += (static_cast<double>(state >> 8) / (1u << 24) - 0.5) * 0.2;
        }
        return v;
    };
    // An end voltage of 6.0 V, then the next stage's first record in the discharge's file.
    std::vector<double> endThenNext = healthyVolts();
    endThenNext.push_back(8.36);
    endThenNext.push_back(5.0);
    const Case cases[] = {
        {"healthy", healthyVolts(), std::nullopt},
        {"noisy", noisy(), std::nullopt},
        {"1.1 V in one record", fallAt(100, {1.1}), 100},
        {"0.96 V in one record", fallAt(150, {0.96}), 150},
        {"0.5 and 0.5 V over two records", fallAt(200, {0.5, 0.5}), 200},
        {"0.95 V in one record is not enough", fallAt(150, {0.95}), std::nullopt},
        {"0.45 V a record: 0.9 V within two", fallAt(150, {0.45, 0.45, 0.45}), std::nullopt},
        // Starting above the end voltage and ending below it: the cell gave out at the end.
        {"a fall through the end voltage", fallAt(340, {1.2}), 340},
        {"records after the end voltage", endThenNext, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Reading> records = every30s(c.volts, 360);
        const std::vector<double> charge = plot::chargeAxis(records);
        const auto flag = plot::weakCell(records, charge, plot::kNickelCellVolts, 6.0);
        ASSERT_EQ(flag.has_value(), c.record.has_value());
        if (!flag)
            continue;
        EXPECT_EQ(flag->record, *c.record);
        EXPECT_DOUBLE_EQ(flag->milliampHours, 3.0 * static_cast<double>(*c.record));
    }
}

TEST(WeakCell, TheCellsNominalVoltageSetsTheFallAndRecordsWithoutAVoltageAreSkipped)
{
    std::vector<Reading> records = every30s({7.2, 7.2, 7.2, 6.0, 6.0, 6.0}, 360);
    const std::vector<double> charge = plot::chargeAxis(records);
    // 1.2 V is a whole cell of 1.2 V but 60 % of a 2.0 V one.
    EXPECT_TRUE(plot::weakCell(records, charge, 1.2, 5.0));
    EXPECT_FALSE(plot::weakCell(records, charge, 2.0, 5.0));
    // Records without a voltage are no points of the curve: the fall is within two of its
    // records all the same.
    records[1].volts.reset();
    records[2].volts.reset();
    records[4].volts.reset();
    const auto flag = plot::weakCell(records, charge, 1.2, 5.0);
    ASSERT_TRUE(flag);
    EXPECT_EQ(flag->record, 0u);
    EXPECT_EQ(plot::weakCellText(1234.5), "possible weak cell at 1234 mAh");
    EXPECT_EQ(plot::weakCellText(1235.5), "possible weak cell at 1236 mAh");
}

// ---- Charge efficiency ----

TEST(ChargeEfficiency, EachDischargeIsPairedWithTheChargeThatFollowsIt)
{
    using plot::StageFile;
    // battery, discharge, start, end, mAh
    const StageFile d1{1, true, 1000, 16000, 1700}, c1{1, false, 16030, 59230, 2400},
        d2{2, true, 59260, 70000, 900}, c2{2, false, 70025, 90000, 1200},
        lateCharge{1, false, 16061, 59230, 2400}, c1Early{1, false, 15990, 59230, 2400};
    struct Case {
        const char* name;
        std::vector<StageFile> files;
        std::vector<std::optional<std::size_t>> charges;
    };
    const Case cases[] = {
        {"discharge then charge", {d1, c1}, {1, std::nullopt}},
        {"in any order", {c2, c1, d2, d1}, {std::nullopt, std::nullopt, 0, 1}},
        {"another battery's charge", {d1, c2}, {std::nullopt, std::nullopt}},
        {"a charge a minute and more later", {d1, lateCharge}, {std::nullopt, std::nullopt}},
        {"a charge started before the discharge ended",
         {d1, c1Early},
         {std::nullopt, std::nullopt}},
        {"another discharge comes first",
         {d1, StageFile{1, true, 16020, 16025, 5}, c1},
         {std::nullopt, 2, std::nullopt}},
        {"a charge alone", {c1}, {std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plot::chargeOfEachDischarge(c.files), c.charges);
    }
    EXPECT_DOUBLE_EQ(*plot::chargeEfficiencyPercent(1700, 2400), 1700.0 / 24);
    EXPECT_FALSE(plot::chargeEfficiencyPercent(1700, 0));
}

TEST(ChargeEfficiency, AFilesNameGivesItsBatteryStageAndStart)
{
    plot::CurveStatistics s;
    s.durationSeconds = 15240;
    s.milliampHours = 1684.5;
    const auto f = plot::stageFileOf("Bat2_Dsch_29-02-2028_235959.txt", s);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->battery, 2);
    EXPECT_TRUE(f->discharge);
    // 29 February 2028 is day 21243 from 1 January 1970.
    EXPECT_EQ(f->startSeconds, 21243LL * 86400 + 86399);
    EXPECT_EQ(f->endSeconds, f->startSeconds + 15240);
    EXPECT_EQ(f->milliampHours, 1684.5);
    const auto c = plot::stageFileOf("Bat1_Chrg_01-03-2028_000000.txt", s);
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->discharge);
    EXPECT_EQ(c->startSeconds, f->startSeconds + 1);
    EXPECT_FALSE(plot::stageFileOf("notes.txt", s));
}

// ---- On the simulated cycler's files ----

// File names in UTC, whatever the machine's zone, so no clock change falls between files.
class SimulatedFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        savedTz_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        testplatform::setEnvironment("TZ", "UTC");
        testplatform::timeZoneChanged();
        folder_ = fs::temp_directory_path() /
                  ("curve-diagnostics-" + std::to_string(testplatform::processId()) + "-" +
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

    // The job's files, each read by the plot's rule.
    struct File {
        std::string name;
        std::vector<Reading> records;
    };
    std::vector<File> job(const sim::DeviceOptions& options, const std::string& sub)
    {
        const sim::VoltageFilesResult result =
            sim::writeVoltageFiles(options, (folder_ / sub).string(), kStart);
        EXPECT_EQ(result.error, "");
        std::vector<File> files;
        for (const sim::WrittenFile& w : result.files) {
            File f{fs::path(w.path).filename().string(), {}};
            std::ifstream in(w.path, std::ios::binary);
            for (std::string line; std::getline(in, line);) {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (const auto r = plot::readingOf(line))
                    f.records.push_back(*r);
            }
            EXPECT_EQ(static_cast<int>(f.records.size()), w.records) << w.path;
            files.push_back(std::move(f));
        }
        return files;
    }

    static constexpr std::time_t kStart = 1772721000; // 5 March 2026, 14:30:00 UTC
    std::optional<std::string> savedTz_;
    fs::path folder_;
};

void set(sim::DeviceOptions& o, int field, int value)
{
    o.settings[static_cast<std::size_t>(field - 1)] = static_cast<std::uint8_t>(value);
}

// One battery discharged at `milliamps` (50 mA steps of the list) for up to 20 h.
sim::DeviceOptions dischargeAt(int milliamps)
{
    sim::DeviceOptions o;
    set(o, sim::kFieldDischCurrent1, (milliamps - sim::kCurrentListMa.first) / 10);
    set(o, sim::kFieldDischLimit1, 20);
    return o;
}

double endVolts(const sim::DeviceOptions& o)
{
    const auto at = [&](int field) { return o.settings[static_cast<std::size_t>(field - 1)]; };
    return sim::listValue(sim::kVoltLimitListCentivolts, at(sim::kFieldDischVolt1)) / 100.0 *
           at(sim::kFieldCells1);
}

TEST_F(SimulatedFiles, TwoDischargesAtDifferentCurrentsEndWithinOnePercentOnTheChargeAxis)
{
    const std::vector<File> slow = job(dischargeAt(250), "slow");
    const std::vector<File> fast = job(dischargeAt(500), "fast");
    ASSERT_FALSE(slow.empty());
    ASSERT_FALSE(fast.empty());
    ASSERT_EQ(slow[0].name.substr(0, 10), "Bat1_Dsch_");
    ASSERT_EQ(fast[0].name.substr(0, 10), "Bat1_Dsch_");
    const double slowEnd = plot::chargeAxis(slow[0].records).back();
    const double fastEnd = plot::chargeAxis(fast[0].records).back();
    // On the time axis they are far apart: the slow one takes about twice as long.
    EXPECT_GT(slow[0].records.back().seconds, 1.8 * fast[0].records.back().seconds);
    EXPECT_NEAR(slowEnd, fastEnd, 0.01 * fastEnd);
    EXPECT_GT(fastEnd, 1500); // most of the 1800 mAh the model's pack holds
}

TEST_F(SimulatedFiles, DqDvOfADischargePeaksAtTheModelsPlateau)
{
    for (const int milliamps : {250, 500}) {
        SCOPED_TRACE(milliamps);
        const sim::DeviceOptions options = dischargeAt(milliamps);
        const std::vector<File> files = job(options, std::to_string(milliamps));
        ASSERT_FALSE(files.empty());
        const std::vector<Reading>& records = files[0].records;
        const plot::IncrementalCapacity q =
            plot::smoothedCapacity(plot::incrementalCapacity(records, plot::chargeAxis(records)));
        ASSERT_TRUE(q.peakVolts);

        // The model's own curve at that current: the pack's terminal voltage against the
        // charge, in fine steps of the depth.
        const sim::BatteryParams pack; // 2000 mAh, 6 cells, as the settings give
        const double capacity = pack.ratedMah * pack.capacityFactor;
        const double drop = milliamps / 1000.0 * pack.cellResistanceOhm;
        auto volts = [&](double depth) {
            return pack.cells * (sim::BatteryModel::cellDischargeVoltage(depth) - drop);
        };
        constexpr double kStep = 1e-4; // of the depth
        double largest = 0, peakVolts = 0;
        for (double d = kStep; d < 0.9; d += kStep) {
            const double perVolt = kStep * capacity / (volts(d - kStep) - volts(d));
            if (perVolt > largest) {
                largest = perVolt;
                peakVolts = volts(d);
            }
        }
        // The model's charge smoothed as the bins are: the height the peak must have.
        auto smoothedModel = [&](double at) {
            double sum = 0;
            for (double d = kStep; d < 0.95; d += kStep) {
                const double x = (volts(d) - at) / plot::kSmoothingVolts;
                sum += kStep * capacity * std::exp(-0.5 * x * x);
            }
            return sum / (plot::kSmoothingVolts * std::sqrt(2 * std::acos(-1.0)));
        };
        EXPECT_NEAR(*q.peakVolts, peakVolts, 0.02);
        EXPECT_LT(endVolts(options), peakVolts);

        const double height =
            *std::max_element(q.milliampHoursPerVolt.begin(), q.milliampHoursPerVolt.end());
        EXPECT_NEAR(height, smoothedModel(peakVolts), 0.1 * smoothedModel(peakVolts));

        // No comb: the cycler's reading steps of about 0.0195 V leave 0.01 V bins empty
        // along the plateau, and the smoothing fills them. Each bin there is the model's,
        // within what the readings' noise broadens.
        const plot::IncrementalCapacity raw =
            plot::incrementalCapacity(records, plot::chargeAxis(records));
        int emptyRaw = 0;
        for (std::size_t i = 0; i < raw.milliampHoursPerVolt.size(); ++i)
            if (std::fabs(raw.binVolts(i) - peakVolts) < 0.15 && raw.milliampHoursPerVolt[i] == 0)
                ++emptyRaw;
        EXPECT_GT(emptyRaw, 3);
        for (std::size_t i = 0; i < q.milliampHoursPerVolt.size(); ++i) {
            const double at = q.binVolts(i);
            if (std::fabs(at - peakVolts) < 0.15) {
                EXPECT_NEAR(q.milliampHoursPerVolt[i], smoothedModel(at), 0.2 * smoothedModel(at))
                    << at;
            }
        }
    }
}

TEST_F(SimulatedFiles, TenHealthyDischargesRaiseNoWeakCell)
{
    const int milliamps[] = {150, 200, 250, 300, 350, 400, 450, 500, 400, 300};
    const double factors[] = {0.9, 0.8, 1.0, 0.7, 0.95, 0.6, 0.85, 0.9, 0.5, 1.0};
    const int cells[] = {6, 4, 8, 1, 10, 6, 5, 6, 3, 7};
    for (int i = 0; i < 10; ++i) {
        sim::DeviceOptions o = dischargeAt(milliamps[i]);
        o.capacityFactor[0] = factors[i];
        set(o, sim::kFieldCells1, cells[i]);
        const std::vector<File> files = job(o, "job" + std::to_string(i));
        ASSERT_FALSE(files.empty());
        SCOPED_TRACE(files[0].name + " at " + std::to_string(milliamps[i]) + " mA");
        const std::vector<Reading>& records = files[0].records;
        ASSERT_GT(records.size(), 100u);
        EXPECT_FALSE(plot::weakCell(records, plot::chargeAxis(records), plot::kNickelCellVolts,
                                    endVolts(o)));
    }
}

TEST_F(SimulatedFiles, TheSimulatedWeakCellIsFlaggedAtTheFractionGivenWithinOneRecord)
{
    struct Case {
        double fraction;
        int centivoltsPerCell; // the end of discharge
    };
    // At 1.00 V a cell the pack of one cell fewer is at the end voltage from about half-way:
    // the discharge ends in the fall.
    const Case cases[] = {{0.1, 100}, {0.3, 100}, {0.45, 100}, {0.3, 80},
                          {0.5, 80},  {0.7, 80},  {0.85, 80}};
    for (const Case& c : cases) {
        sim::DeviceOptions o = dischargeAt(400);
        o.weakCellFraction = c.fraction;
        set(o, sim::kFieldDischVolt1,
            (c.centivoltsPerCell - sim::kVoltLimitListCentivolts.first) /
                sim::kVoltLimitListCentivolts.step);
        const std::vector<File> files =
            job(o, "weak" + std::to_string(static_cast<int>(c.fraction * 100)) + "-" +
                       std::to_string(c.centivoltsPerCell));
        ASSERT_FALSE(files.empty());
        SCOPED_TRACE(files[0].name + " with a weak cell at " + std::to_string(c.fraction));
        const std::vector<Reading>& records = files[0].records;
        const std::vector<double> charge = plot::chargeAxis(records);
        const auto flag = plot::weakCell(records, charge, plot::kNickelCellVolts, endVolts(o));
        ASSERT_TRUE(flag);

        // When the model's weak cell is spent, stepped on a device of its own.
        sim::DeviceModel model(o, 0);
        const double full = model.battery(0).chargeMah();
        std::int64_t spentMs = 0;
        while (model.battery(0).weakCellCollapse() == 0 && model.stage() == sim::Stage::Discharge)
            model.advanceTo(spentMs += 1000);
        ASSERT_GT(model.battery(0).weakCellCollapse(), 0);
        // The discharge's record i is taken at the capture's tick i + 1, 30 s apart from 30 s
        // after power-up, its reading ending a few seconds after the tick: the fall starts at
        // the last record taken before the cell was spent.
        const auto before = static_cast<std::size_t>((spentMs - 6'000) / 30'000 - 1);
        EXPECT_LE(flag->record, before + 1);
        EXPECT_GE(flag->record + 1, before);
        // On the charge axis, at the fraction of the pack's charge: within the record the
        // flag may be off by, the 35 s of charge before the capture's first record (a tick
        // and a reading after power-up), and the records' whole milliamperes (398 mA for the
        // model's 400 mA, 0.5 % less).
        const double oneRecord = 400.0 * 30 / 3600;
        EXPECT_NEAR(flag->milliampHours, c.fraction * full,
                    oneRecord + 400.0 * 35 / 3600 + 0.005 * c.fraction * full);
    }
}

TEST_F(SimulatedFiles, EfficiencyOfADischargeAndItsChargeIsTheModels)
{
    const sim::DeviceOptions options; // 400 mA, then 200 mA for 12 h
    const std::vector<File> files = job(options, "job");
    ASSERT_EQ(files.size(), 2u);
    std::vector<plot::StageFile> stages;
    for (const File& f : files) {
        plot::StatisticsAccumulator statistics;
        for (const Reading& r : f.records)
            statistics.add(r);
        const auto stage = plot::stageFileOf(f.name, statistics.result());
        ASSERT_TRUE(stage) << f.name;
        stages.push_back(*stage);
    }
    const auto charges = plot::chargeOfEachDischarge(stages);
    ASSERT_EQ(charges, (std::vector<std::optional<std::size_t>>{1, std::nullopt}));
    const auto efficiency =
        plot::chargeEfficiencyPercent(stages[0].milliampHours, stages[1].milliampHours);
    ASSERT_TRUE(efficiency);

    // The model's figures: what the discharge took out of the pack over the current the
    // charge drove in, stepped second by second.
    sim::DeviceModel model(options, 0);
    const double full = model.battery(0).chargeMah();
    std::int64_t t = 0;
    while (model.stage() == sim::Stage::Discharge)
        model.advanceTo(t += 1000);
    const double delivered = full - model.battery(0).chargeMah();
    double chargedIn = 0;
    while (model.stage() == sim::Stage::Charge) {
        chargedIn += model.measurement().milliamps / 3600;
        model.advanceTo(t += 1000);
    }
    ASSERT_GT(chargedIn, 0);
    const double expected = delivered / chargedIn * 100;
    EXPECT_NEAR(*efficiency, expected, 0.01 * expected);
    EXPECT_LT(*efficiency, 90); // the model stores only part of what it is given
}

} // namespace
