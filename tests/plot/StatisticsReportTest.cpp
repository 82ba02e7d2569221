// `cycler-config --plot FILE... --stats`: the program itself, as a report script runs it.
#include "NotRegularFiles.h"
#include "ProgramRun.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

using plottest::Outcome;
using plottest::runProgram;
using plottest::write;

TEST(StatisticsReport, TwoFilesGiveAHeaderAndALineEach)
{
    QTemporaryDir dir;
    const QString discharge = dir.filePath("Bat1_Dsch_05-03-2026_143005.txt");
    const QString charge = dir.filePath("Bat1_Chrg_05-03-2026_163005.txt");
    // One hour at 500 mA from 8 V to 6 V; half an hour at 200 mA with a current missing.
    write(discharge, "000000, 8.00,500\r\n003600, 6.00,500\r\n");
    write(charge, "000000, 6.00,200\r\n000900, 6.50, - \r\n001800, 7.00,200\r\n");

    const Outcome r = runProgram({"--plot", discharge, charge, "--stats"});

    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // Charge: 0-1800 s joined across the one missing current, 200 mA for half an hour.
    // Energy: (6 V + 7 V) / 2 x 0.2 A x 0.5 h = 0.65 Wh.
    EXPECT_EQ(r.out.toStdString(),
              "Curve\tRecords\tDuration (s)\tFirst (V)\tLast (V)\tLowest (V)\tHighest (V)\t"
              "Mean current (mA)\tCharge (mAh)\tEnergy (Wh)\tPeak dQ/dV (V)\tWeak cell (mAh)\t"
              "Efficiency (%)\n"
              "Bat1_Dsch_05-03-2026_143005.txt\t2\t3600\t8.00\t6.00\t6.00\t8.00\t500\t500\t3.50\t"
              "6.00\t0\t\n"
              "Bat1_Chrg_05-03-2026_163005.txt\t3\t1800\t6.00\t7.00\t6.00\t7.00\t200\t100\t0.65\t"
              "7.00\t\t\n");
    EXPECT_TRUE(QFile::exists(discharge)) << "the report changed the files";
}

// The report counts the records the plot draws, by the same rule: seven-digit times and
// voltage placeholders are no records, a record without a second comma is one.
TEST(StatisticsReport, CountsTheRecordsThePlotTakes)
{
    QTemporaryDir dir;
    const QString sevenDigits = dir.filePath("late.txt");
    const QString noComma = dir.filePath("short.txt");
    write(sevenDigits, "999970, 7.00,100\r\n1000000, 6.90,100\r\n1000030, 6.80,100\r\n"
                       "999999, 6.95,100\r\n000000, - , - \r\n");
    write(noComma, "000000, 7.00\r\n000030, 7.10\r\n000060, 7.20,100\r\n");

    const Outcome r = runProgram({"--plot", sevenDigits, noComma, "--stats"});

    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << r.out.toStdString();
    EXPECT_EQ(lines[1].section('\t', 0, 1), QStringLiteral("late.txt\t2"));
    EXPECT_EQ(lines[2].section('\t', 0, 1), QStringLiteral("short.txt\t3"));
}

TEST(StatisticsReport, AFileThatCannotBeReadFailsWithItsPath)
{
    QTemporaryDir dir;
    const Outcome r = runProgram({"--plot", dir.filePath("missing.txt"), "--stats"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains("missing.txt")) << r.err.toStdString();
}

// What is no regular file is refused at once with the plot's own words, as a missing file
// is.
using plottest::kNotFiles;
using plottest::NotAFileCase;

class NotAFileReportTest : public ::testing::TestWithParam<NotAFileCase> {};

TEST_P(NotAFileReportTest, IsRefusedAsNotFound)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.txt");
    write(good, "000000, 8.00,500\r\n003600, 6.00,500\r\n");
    if (const std::string why = plottest::unavailable(GetParam()); !why.empty())
        GTEST_SKIP() << why;
    const QString name = GetParam().make(dir);
    const Outcome r = runProgram({"--plot", good, name, "--stats"});
    ASSERT_TRUE(r.finished) << "the report waits on " << name.toStdString();
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_EQ(r.err.trimmed().toStdString(), ("cycler-config: Cannot read " +
                                              QDir::toNativeSeparators(name) + ": File Not Found !")
                                                 .toStdString());
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotAFileReportTest, ::testing::ValuesIn(kNotFiles),
                         [](const auto& i) { return std::string(i.param.name); });

// A shown plot ended from outside (kill, a closed terminal) ends as a close would.
TEST(PlotProgram, AShownPlotEndedFromOutsideDeletesItsWorkingCopy)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("a.txt");
    const QString copy = file + ".$tmp";
    write(file, "000030, 7.41,500\r\n000060, 7.40,500\r\n");
    if (const std::string why = testplatform::endOtherProcessUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    for (int ending = 0; ending < testplatform::endingCount(); ++ending) {
        const std::string signal = testplatform::endingName(ending);
        QProcess p;
        p.setProgram(QStringLiteral(CYCLER_CONFIG_PATH));
        p.setArguments({"--plot", file});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        p.setProcessEnvironment(env);
        p.start();
        ASSERT_TRUE(p.waitForStarted());
        // The window is up once the copy it reads is made.
        const QDeadlineTimer deadline(20000);
        while (!QFile::exists(copy) && !deadline.hasExpired() && p.state() == QProcess::Running)
            p.waitForFinished(20);
        ASSERT_TRUE(QFile::exists(copy)) << p.readAllStandardError().toStdString();
        ASSERT_TRUE(testplatform::endOtherProcess(static_cast<long>(p.processId()), ending));
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << signal;
        EXPECT_EQ(p.exitCode(), 0) << signal;
        EXPECT_FALSE(QFile::exists(copy)) << signal;
    }
}

} // namespace
