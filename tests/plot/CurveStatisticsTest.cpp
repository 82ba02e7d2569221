// What a curve measured: worked out by hand for each case.
#include "CurveStatistics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using plot::Reading;

// Records every `step` seconds from 0 to `end`, voltage and current from the functions.
template <class V, class I> std::vector<Reading> series(int end, int step, V volts, I milliamps)
{
    std::vector<Reading> out;
    for (int t = 0; t <= end; t += step)
        out.push_back({double(t), volts(t), milliamps(t)});
    return out;
}

struct Case {
    const char* name;
    std::vector<Reading> readings;
    int records;
    double duration;
    double mAh;
    double wh;
};

std::vector<Reading> withVoid(std::vector<Reading> r, std::vector<std::size_t> at)
{
    for (std::size_t i : at) {
        r[i].volts.reset();
        r[i].milliamps.reset();
    }
    return r;
}

TEST(CurveStatistics, IntegratesTheRecordsByTrapezoids)
{
    auto constant = [](double v) { return [v](int) { return v; }; };
    // 8 V falling to 6 V over one hour at 400 mA: a mean of 7 V, 2.8 Wh, 400 mAh.
    auto falling = [](int t) { return 8.0 - 2.0 * t / 3600.0; };
    const Case cases[] = {
        {"500 mA for 2 h", series(7200, 30, constant(7.0), constant(500)), 241, 7200, 1000, 7.0},
        {"falling voltage", series(3600, 30, falling, constant(400)), 121, 3600, 400, 2.8},
        {"a single record", {{35, 6.5, 400}}, 1, 0, 0, 0},
        {"one void record is bridged", withVoid(series(3600, 30, falling, constant(400)), {60}),
         121, 3600, 400, 2.8},
        // Two in a row at 1800 s and 1830 s: the 90 s from 1770 s to 1860 s count for nothing.
        {"two void records leave a gap",
         withVoid(series(3600, 30, constant(6.0), constant(400)), {59, 60}), 121, 3600,
         400.0 * (3600 - 90) / 3600, 6.0 * 0.4 * (3600 - 90) / 3600},
        // 0-10 s at 100 mA, then 10-70 s rising to 300 mA: 1000 + 12000 mAs.
        {"irregular times",
         {{0, 5.0, 100}, {10, 5.0, 100}, {70, 5.0, 300}},
         3,
         70,
         (100 * 10 + 200 * 60) / 3600.0,
         5.0 * (100 * 10 + 200 * 60) / 3600.0 / 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plot::StatisticsAccumulator acc;
        for (const Reading& r : c.readings)
            acc.add(r);
        const plot::CurveStatistics s = acc.result();
        EXPECT_EQ(s.records, c.records);
        EXPECT_DOUBLE_EQ(s.durationSeconds, c.duration);
        EXPECT_NEAR(s.milliampHours, c.mAh, 1e-9 * (1 + c.mAh));
        EXPECT_NEAR(s.wattHours, c.wh, 1e-9 * (1 + c.wh));
    }
}

TEST(CurveStatistics, VoltagesAndMeanCurrentLeaveOutMissingFields)
{
    plot::StatisticsAccumulator acc;
    // The plot takes no record without a voltage; one without a current it takes.
    for (const char* line :
         {"000005, 7.40,398", "000035, - , - ", "000065, 7.60, - ", "000095, 7.20,402",
          "000125, - ,400", "000155, 7.30, - ", "000185, 7.35, - ", "000215, 7.10,404"})
        if (const auto r = plot::readingOf(line))
            acc.add(*r);
    const plot::CurveStatistics s = acc.result();
    EXPECT_EQ(s.records, 6);
    EXPECT_DOUBLE_EQ(s.durationSeconds, 210);
    EXPECT_DOUBLE_EQ(*s.firstVolts, 7.40);
    EXPECT_DOUBLE_EQ(*s.lastVolts, 7.10);
    EXPECT_DOUBLE_EQ(*s.lowestVolts, 7.10);
    EXPECT_DOUBLE_EQ(*s.highestVolts, 7.60);
    EXPECT_DOUBLE_EQ(*s.meanMilliamps, (398 + 402 + 404) / 3.0);
    // 5 s to 95 s across one record without a current: joined; 95 s to 215 s across two:
    // nothing counted.
    EXPECT_DOUBLE_EQ(s.milliampHours, (398 + 402) / 2.0 * 90 / 3600);
}

TEST(CurveStatistics, ReadsTheRecordsFieldsAndRefusesOtherLines)
{
    struct Line {
        std::string text;
        bool record;
        double seconds;
        std::optional<double> volts, milliamps;
    };
    // The plot's rule: fields by position, the 7th character ",".
    const Line lines[] = {
        {"000035, 6.52,150", true, 35, 6.52, 150},
        {"000035,12.40,-150", true, 35, 12.40, -150},
        {"000035, 6.52, 45 ", true, 35, 6.52, 45},
        {"000035, 6.52,12.5", true, 35, 6.52, 12.5},
        {"000035, 6.52, - ", true, 35, 6.52, {}},
        {"000035, 6.52", true, 35, 6.52, {}},
        {"000035, 6.52;150", true, 35, 6.52, 150},
        {"000035, 6.52,150 " + std::string(300, ' '), true, 35, 6.52, {}},
        // The capture writes whole numbers; a figure no reading can give, or one in an
        // exponent's notation, is no current: it would make the charge infinite, a "Pass".
        {"000035, 6.52,999999", true, 35, 6.52, 999999},
        {"000035, 6.52,-99999999999999", true, 35, 6.52, -99999999999999},
        {"000035, 6.52,1e308", true, 35, 6.52, {}},
        {"000035, 6.52,4e2", true, 35, 6.52, {}},
        {"000035, 6.52,1000000000000000", true, 35, 6.52, {}},
        {"000035, 6.52,inf", true, 35, 6.52, {}},
        {"1000005,12.40,-150", false, 0, {}, {}},
        {"000035, - , 45", false, 0, {}, {}},
        {"35,6.52,150", false, 0, {}, {}},
        {"", false, 0, {}, {}},
        {"Bat1 notes, 6.52, 150", false, 0, {}, {}},
        {"000035;6.52;150", false, 0, {}, {}},
    };
    for (const Line& l : lines) {
        SCOPED_TRACE(l.text);
        const auto r = plot::readingOf(l.text);
        ASSERT_EQ(r.has_value(), l.record);
        if (!r)
            continue;
        EXPECT_DOUBLE_EQ(r->seconds, l.seconds);
        EXPECT_EQ(r->volts, l.volts);
        EXPECT_EQ(r->milliamps, l.milliamps);
    }
}

TEST(CurveStatistics, TableHasAHeaderWithUnitsAndALinePerCurve)
{
    plot::StatisticsAccumulator a, b;
    for (const char* line : {"000000, 8.00,500", "003600, 6.00,500"})
        a.add(*plot::readingOf(line));
    b.add(Reading{5, std::nullopt, std::nullopt});
    const std::string table =
        plot::statisticsTable({{"...Dsch_1.txt", a.result()}, {"...Chrg_2.txt", b.result()}});
    EXPECT_EQ(table, "Curve\tRecords\tDuration (s)\tFirst (V)\tLast (V)\tLowest (V)\t"
                     "Highest (V)\tMean current (mA)\tCharge (mAh)\tEnergy (Wh)\t"
                     "Peak dQ/dV (V)\tWeak cell (mAh)\tEfficiency (%)\n"
                     "...Dsch_1.txt\t2\t3600\t8.00\t6.00\t6.00\t8.00\t500\t500\t3.50\t-\t\t\n"
                     "...Chrg_2.txt\t1\t0\t-\t-\t-\t-\t-\t0\t0.00\t-\t\t\n");
}

} // namespace

namespace {

// Each figure has one text, wherever it is shown: "." and halves to even, as the capture's
// times go. An exact half is a double's own value here (0.5, 4.5, 6.125, 0.125 are exact).
TEST(CurveStatistics, EachFigureRoundsHalvesToEven)
{
    struct FigureCase {
        const char* figure;
        std::string text;
        const char* expected;
    } const cases[] = {
        {"charge 4.5", plot::chargeText(4.5), "4"},
        {"charge 5.5", plot::chargeText(5.5), "6"},
        {"charge 2.5", plot::chargeText(2.5), "2"},
        {"charge 1684.5", plot::chargeText(1684.5), "1684"},
        {"charge 4.51", plot::chargeText(4.51), "5"},
        {"charge 0", plot::chargeText(0), "0"},
        {"duration 0.5", plot::durationText(0.5), "0"},
        {"duration 1.5", plot::durationText(1.5), "2"},
        {"volts 6.125", plot::voltsText(6.125), "6.12"},
        {"volts 6.375", plot::voltsText(6.375), "6.38"},
        {"volts none", plot::voltsText(std::nullopt), "-"},
        {"current 12.5", plot::milliampsText(12.5), "12"},
        {"current -12.5", plot::milliampsText(-12.5), "-12"},
        {"current none", plot::milliampsText(std::nullopt), "-"},
        {"energy 0.125", plot::energyText(0.125), "0.12"},
        {"energy 0.375", plot::energyText(0.375), "0.38"},
    };
    for (const FigureCase& c : cases)
        EXPECT_EQ(c.text, c.expected) << c.figure;
    // The table shows the same texts.
    plot::CurveStatistics s;
    s.records = 2;
    s.durationSeconds = 1.5;
    s.firstVolts = s.lastVolts = s.lowestVolts = s.highestVolts = 6.125;
    s.meanMilliamps = 12.5;
    s.milliampHours = 4.5;
    s.wattHours = 0.125;
    s.peakVolts = 6.125;
    s.weakCellMah = 2.5;
    const std::string table = plot::statisticsTable({{"c.txt", s}});
    EXPECT_EQ(table.substr(table.find('\n') + 1),
              "c.txt\t2\t2\t6.12\t6.12\t6.12\t6.12\t12\t4\t0.12\t6.12\t2\t\n");
}

} // namespace
