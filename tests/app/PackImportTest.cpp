// A file's test as the import measures it: its SHA-256 and its figures taken in one read,
// the same as hashing the file and reading its figures apart, for files of every size up to
// a few hash blocks and past a read chunk, with the CPU's SHA-256 and with Qt's.
#include "PackImport.h"
#include "CurveStatisticsFile.h"
#include "FileHash.h"
#include "PackFigures.h"
#include "PackStore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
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

// The import's tests, their times set apart from the reading, are each file's own as
// measureFile gives them, in the order the files were given, whatever order they end in.
TEST(PackImportTest, ImportStoresWhatEachFileMeasures)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList paths;
    for (int i = 0; i < 40; ++i) {
        // Starts out of order, lengths of every kind: each test's own start and end.
        const QString name = QStringLiteral("Bat1_%1_%2-0%3-2024_%4.txt")
                                 .arg(i % 3 ? QStringLiteral("Dsch") : QStringLiteral("Chrg"))
                                 .arg(28 - (i * 7) % 28, 2, 10, QLatin1Char('0'))
                                 .arg(1 + i % 9)
                                 .arg(QStringLiteral("%1%2%3")
                                          .arg(i % 24, 2, 10, QLatin1Char('0'))
                                          .arg((i * 13) % 60, 2, 10, QLatin1Char('0'))
                                          .arg((i * 31) % 60, 2, 10, QLatin1Char('0')));
        const QString path = dir.filePath(name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(voltageFile(1 + (i * 37) % 400));
        paths.push_back(path);
    }
    auto store = records::PackStore::open(dir.filePath(QStringLiteral("packs.sqlite")));
    ASSERT_TRUE(store) << store.error().toStdString();
    packs::ImportRequest request;
    request.pack.serial = QStringLiteral("RAD-7");
    request.pack.ratedMah = 2000;
    const auto imported = packs::importFiles(**store, paths, request);
    ASSERT_TRUE(imported) << imported.error().toStdString();
    ASSERT_EQ(imported->files.size(), static_cast<std::size_t>(paths.size()));
    const auto stored = (*store)->testsOf(imported->pack.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), static_cast<std::size_t>(paths.size()));
    for (qsizetype i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i].toStdString());
        const auto measured = packs::measureFile(paths[i]);
        ASSERT_TRUE(measured);
        const records::PackTest& t = imported->files[static_cast<std::size_t>(i)].test;
        EXPECT_EQ(imported->files[static_cast<std::size_t>(i)].path, paths[i]);
        EXPECT_TRUE(imported->files[static_cast<std::size_t>(i)].added);
        EXPECT_EQ(t.sha256, measured->sha256);
        EXPECT_EQ(t.start, measured->start);
        EXPECT_EQ(t.end, measured->end);
        EXPECT_EQ(t.stage, measured->stage);
        EXPECT_EQ(t.records, measured->records);
        EXPECT_DOUBLE_EQ(t.measuredMah, measured->measuredMah);
        const auto back = std::find_if(stored->begin(), stored->end(),
                                       [&](const records::PackTest& s) { return s.id == t.id; });
        ASSERT_NE(back, stored->end());
        EXPECT_EQ(back->start, measured->start);
        EXPECT_EQ(back->end, measured->end);
        EXPECT_EQ(back->sha256, measured->sha256);
    }
}

// One file whose name is no capture's among good ones: refused with its name, nothing stored.
TEST(PackImportTest, NameNotACapturesStoresNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QStringList paths;
    for (const char* name : {"Bat1_Dsch_01-02-2024_090000.txt", "Bat1_Dsch_02-02-2024_090000.txt",
                             "notes.txt", "Bat1_Dsch_03-02-2024_090000.txt"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(voltageFile(50));
        paths.push_back(path);
    }
    auto store = records::PackStore::open(dir.filePath(QStringLiteral("packs.sqlite")));
    ASSERT_TRUE(store);
    packs::ImportRequest request;
    request.pack.serial = QStringLiteral("RAD-8");
    const auto imported = packs::importFiles(**store, paths, request);
    ASSERT_FALSE(imported);
    EXPECT_NE(imported.error().indexOf(QStringLiteral("notes.txt")), -1)
        << imported.error().toStdString();
    const auto pack = (*store)->findPack(QStringLiteral("RAD-8"));
    ASSERT_TRUE(pack);
    EXPECT_FALSE(pack->has_value());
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
