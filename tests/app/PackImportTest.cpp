// A file's test as the import measures it: its SHA-256 and its figures taken in one read,
// the same as hashing the file and reading its figures apart, for files of every size up to
// a few hash blocks and past a read chunk, with the CPU's SHA-256 and with Qt's.
#include "CurveStatisticsFile.h"
#include "FileHash.h"
#include "PackFigures.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using records::Sha256Engine;

// A discharge's records as the capture writes them, more than a read chunk of them.
QByteArray voltageFile(int records)
{
    QByteArray text;
    for (int i = 0; i < records; ++i) {
        char line[40];
        std::snprintf(line, sizeof line, "%06d, 6.%02d,%d\r\n", 30 * (i + 1), 99 - i % 90,
                      400 + i % 200);
        text += line;
    }
    return text;
}

TEST(PackImportTest, OneReadGivesTheFileHashAndFigures)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray whole = voltageFile(12000);
    ASSERT_GT(whole.size(), 3 * 65536);
    // Every cut up to a few blocks (the padding at each place of the last block, half
    // records), then around the read chunk's edges and the whole.
    std::vector<qsizetype> sizes;
    for (qsizetype n = 0; n <= 200; ++n)
        sizes.push_back(n);
    for (qsizetype edge : {qsizetype{65536}, qsizetype{2 * 65536}})
        for (qsizetype n = edge - 65; n <= edge + 65; n += 5)
            sizes.push_back(n);
    sizes.push_back(whole.size());
    std::vector<Sha256Engine> engines{Sha256Engine::Qt};
    if (records::fastestSha256Engine() == Sha256Engine::Cpu)
        engines.push_back(Sha256Engine::Cpu);
    for (const qsizetype size : sizes) {
        const QByteArray bytes = whole.left(size);
        const QString folder = dir.filePath(QString::number(size));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path =
            QDir(folder).filePath(QStringLiteral("Bat1_Dsch_02-03-2025_101500.txt"));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(bytes), bytes.size());
        }
        const QString sha256 = QString::fromLatin1(
            QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        QString error;
        const auto statistics = curveStatisticsOfFile(path, &error);
        ASSERT_TRUE(statistics) << error.toStdString();
        for (const Sha256Engine engine : engines) {
            SCOPED_TRACE(std::to_string(size) + " bytes, " +
                         (engine == Sha256Engine::Cpu ? "cpu" : "qt"));
            const auto test = packs::measureFile(path, engine);
            ASSERT_TRUE(test) << test.error().toStdString();
            EXPECT_EQ(test->sha256, sha256);
            EXPECT_EQ(test->records, statistics->records);
            EXPECT_DOUBLE_EQ(test->measuredMah, statistics->milliampHours);
            EXPECT_DOUBLE_EQ(test->measuredWh, statistics->wattHours);
            EXPECT_DOUBLE_EQ(test->durationSeconds, statistics->durationSeconds);
        }
    }
    // The figures are those of the whole file's records, not of what a chunk held.
    QString error;
    const auto all =
        curveStatisticsOfFile(QDir(dir.filePath(QString::number(whole.size())))
                                  .filePath(QStringLiteral("Bat1_Dsch_02-03-2025_101500.txt")),
                              &error);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->records, 12000);
}

// A file that cannot be read is refused with its name, whichever engine hashes.
TEST(PackImportTest, UnreadableFileIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Bat1_Dsch_02-03-2025_101500.txt"));
    for (const Sha256Engine engine : {Sha256Engine::Qt, Sha256Engine::Cpu}) {
        const auto test = packs::measureFile(path, engine);
        ASSERT_FALSE(test);
        EXPECT_NE(test.error().indexOf(QStringLiteral("Bat1_Dsch_02-03-2025_101500.txt")), -1)
            << test.error().toStdString();
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
