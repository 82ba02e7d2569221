// `cycler-config --plot FILE... --image OUT` and `--report OUT` ended from outside while they
// read their files: the program itself, as a script or a terminal ends it. It stops the
// reads, writes nothing and leaves no working copy beside the user's files.
#include "TestPlatform.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <thread>

namespace {

constexpr int kFiles = 6;
constexpr int kRecords = 700'000; // 12 MB a file: the reads take a while after the copies

void writeFile(const QString& path, int first)
{
    QByteArray text;
    text.reserve(kRecords * 18);
    char line[32];
    for (int i = 0; i < kRecords; ++i) {
        std::snprintf(line, sizeof line, "%06d,%5.2f,%d\r\n", (first + i) % 1000000,
                      8.2 - 2.0 * i / kRecords, 500);
        text += line;
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(text), text.size());
}

QStringList copiesIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*$tmp")}, QDir::AllEntries | QDir::System);
}

struct EndCase {
    int ending;         // testplatform's ending
    const char* output; // --image or --report
};

class PlotCommandEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(PlotCommandEndTest, StopsTheReadsWritesNothingAndLeavesNoCopy)
{
    if (const std::string why = testplatform::endOtherProcessUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    const EndCase& c = GetParam();
    QTemporaryDir dir;
    QStringList arguments{QStringLiteral("--plot")};
    for (int i = 0; i < kFiles; ++i) {
        arguments << dir.filePath(QStringLiteral("Bat1_Dsch_0%1-03-2026_143005.txt").arg(i + 1));
        ASSERT_NO_FATAL_FAILURE(writeFile(arguments.back(), 30 * i));
    }
    const QString out = dir.filePath(
        std::string(c.output) == "--image" ? QStringLiteral("out.png") : QStringLiteral("out.pdf"));
    arguments << QString::fromLatin1(c.output) << out;

    QProcess program;
    program.setProgram(QStringLiteral(CYCLER_CONFIG_PATH));
    program.setArguments(arguments);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    program.setProcessEnvironment(env);
    program.start();
    ASSERT_TRUE(program.waitForStarted());
    // Mid-read: the first file plotted and the others' copies being made or read.
    const QDeadlineTimer deadline(60000);
    while (copiesIn(dir.path()).size() < 3 && program.state() == QProcess::Running &&
           !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_GE(copiesIn(dir.path()).size(), 3) << "no read seen under way";
    ASSERT_TRUE(testplatform::endOtherProcess(program.processId(), c.ending));
    ASSERT_TRUE(program.waitForFinished(60000));

    const QString err = QString::fromUtf8(program.readAllStandardError());
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "ended by the signal itself";
    EXPECT_EQ(program.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("Ended from outside: nothing was written")))
        << err.toStdString();
    EXPECT_EQ(copiesIn(dir.path()), QStringList());
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), kFiles);
}

std::vector<EndCase> cases()
{
    std::vector<EndCase> all;
    for (int e = 0; e < testplatform::endingCount(); ++e)
        for (const char* output : {"--image", "--report"})
            all.push_back({e, output});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Endings, PlotCommandEndTest, ::testing::ValuesIn(cases()),
                         [](const auto& i) {
                             // A test's name takes letters and digits only ("Ctrl+C").
                             std::string name;
                             for (const char ch : testplatform::endingName(i.param.ending))
                                 if (std::isalnum(static_cast<unsigned char>(ch)))
                                     name += ch;
                             return name + "_" + std::string(i.param.output + 2);
                         });

} // namespace
