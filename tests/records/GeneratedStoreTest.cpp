// The benchmark's generated stores and voltage files are what they stand for: a store the
// program opens and reads, files it imports. And an import is stored whole or not at all.
#include "PackStore.h"
#include "StoreGenerator.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>

namespace {

using records::PackStore;
using records::PackTest;

// What a run of the program left behind. An exitCode of -1 with empty texts stands for a run that
// did not start, crashed or took over two minutes, so a check for 0 or 1 fails on it.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program at CYCLER_CONFIG_PATH to its end and collects its exit code and output.
Outcome run(const QStringList& arguments)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these variables the program finds no display and no chosen Qt platform, so the runs
    // show that its command line works without a desktop, whatever the machine running the tests
    // has set.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(CYCLER_CONFIG_PATH), arguments);
    Outcome r;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    // Windows line ends become plain ones, so the tests can count and split lines by '\n' on every
    // platform.
    r.out = QString::fromUtf8(p.readAllStandardOutput()).replace("\r\n", "\n");
    r.err = QString::fromUtf8(p.readAllStandardError()).replace("\r\n", "\n");
    return r;
}

// A file that cannot be opened gives the same empty array as an empty file. The callers look for
// content, so either fails their checks.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Records a failure with the store's error and returns null, so a caller must assert the pointer
// before using it.
std::unique_ptr<PackStore> openStore(const QString& path)
{
    auto store = PackStore::open(path);
    EXPECT_TRUE(store.ok()) << store.error().toStdString();
    return store ? std::move(store.value()) : nullptr;
}

TEST(GeneratedStore, OpensWithItsPacksAndTestsAndTheirHistoriesRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("packs.sqlite");
    // Tests not a multiple of the packs: the first packs take one more.
    const auto made = records::bench::generateStore(path, 40, 1003);
    ASSERT_TRUE(made.ok()) << made.error().toStdString();
    ASSERT_EQ(made->serials.size(), 40);
    // 1003 is 40 * 25 + 3, so three packs hold 26 tests and the others 25. The sum shows that none
    // of the remainder is dropped.
    EXPECT_EQ(std::accumulate(made->testsPerPack.begin(), made->testsPerPack.end(), 0), 1003);
    // Checkpointed: the whole store is in its file.
    EXPECT_FALSE(QFileInfo(path + "-wal").size() > 0);

    // Opened after the look at the log, since a store open here could have made one itself.
    auto store = openStore(path);
    ASSERT_TRUE(store);
    const auto packs = store->packs();
    ASSERT_TRUE(packs.ok());
    ASSERT_EQ(packs->size(), 40u);
    std::set<QString> shas, serials;
    // Far apart and the wrong way round, so the first test's date replaces both.
    QDate first(9999, 1, 1), last(1, 1, 1);
    const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    const QRegularExpression capture(
        QStringLiteral("^Bat[12]_(Dsch|Chrg)_\\d\\d-\\d\\d-\\d{4}_\\d{6}\\.txt$"));
    for (const records::Pack& p : *packs) {
        serials.insert(p.serial);
        // The order of packs() is not relied on: the serial leads to the index shared by serials
        // and testsPerPack. An unknown serial gives -1, which must stop the test before it is cast
        // to an unsigned index.
        const qsizetype index = made->serials.indexOf(p.serial);
        ASSERT_GE(index, 0) << p.serial.toStdString();
        const auto tests = store->testsOf(p.id);
        ASSERT_TRUE(tests.ok());
        EXPECT_EQ(static_cast<int>(tests->size()),
                  made->testsPerPack[static_cast<std::size_t>(index)]);
        EXPECT_GT(p.ratedMah, 0);
        for (const PackTest& t : *tests) {
            EXPECT_TRUE(hex.match(t.sha256).hasMatch()) << t.sha256.toStdString();
            shas.insert(t.sha256);
            EXPECT_TRUE(t.start.isValid() && t.end > t.start);
            EXPECT_TRUE(t.stage == "Dsch" || t.stage == "Chrg");
            // Named as the capture names its files: the stage and the start.
            const QString name = QFileInfo(t.filePath).fileName();
            EXPECT_TRUE(capture.match(name).hasMatch()) << name.toStdString();
            // In "Bat1_Dsch_01-03-2026_101500.txt" the four characters from 5 are "Dsch" and the
            // 17 from 10 are "01-03-2026_101500".
            EXPECT_EQ(name.mid(5, 4), t.stage);
            EXPECT_EQ(name.mid(10, 17), t.start.toString("dd-MM-yyyy_HHmmss"));
            EXPECT_GT(t.percentOfRated, 0);
            first = std::min(first, t.start.date());
            last = std::max(last, t.start.date());
        }
    }
    EXPECT_EQ(serials.size(), 40u);
    // As many different hashes as tests, over the whole store and not just within a pack.
    EXPECT_EQ(shas.size(), 1003u);
    EXPECT_GT(first.daysTo(last), 2 * 365) << "tests over years";

    // The program itself reads a pack's history from it.
    store.reset();
    const Outcome history = run({"--history", made->serials[7], "--database", path});
    ASSERT_EQ(history.exitCode, 0) << history.err.toStdString();
    // One line for each test and one for the heading.
    EXPECT_EQ(history.out.count('\n'), made->testsPerPack[7] + 1) << history.out.toStdString();
}

TEST(GeneratedStore, AFileThereAlreadyIsLeftAsItIs)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("packs.sqlite");
    {
        // The inner block closes the file, so its bytes are on disk before the generator looks at
        // the path.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not to be lost");
    }
    const auto made = records::bench::generateStore(path, 2, 10);
    EXPECT_FALSE(made.ok());
    EXPECT_TRUE(made.error().contains(QDir::toNativeSeparators(path)))
        << made.error().toStdString();
    // An error alone would not do: the bytes must be the same as before, so neither truncated nor
    // written over.
    EXPECT_EQ(bytesOf(path), QByteArray("not to be lost"));
}

TEST(GeneratedVoltageFiles, AreCaptureFilesTheProgramImportsEachAsATestOfItsOwn)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("files");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Enough files for the current to repeat: the voltages still tell them apart.
    const auto files = records::bench::writeVoltageFiles(folder, 230, 40);
    ASSERT_TRUE(files.ok()) << files.error().toStdString();
    ASSERT_EQ(files->size(), 230);
    std::set<QByteArray> contents;
    for (const QString& f : *files) {
        const QByteArray bytes = bytesOf(f);
        // One CR LF for each of the 40 records asked for.
        EXPECT_EQ(bytes.count("\r\n"), 40);
        contents.insert(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256));
    }
    EXPECT_EQ(contents.size(), 230u);

    const QString store = dir.filePath("packs.sqlite");
    // The store does not exist yet and pack B1 is in none, so this one command has to make the
    // store, the pack and its 230 tests.
    const Outcome r = run(QStringList{"--import"} + *files +
                          QStringList{"--pack", "B1", "--rated", "2000", "--database", store});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.count("\timported\t"), 230) << r.out.toStdString();
    // In the order of the command line.
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // The 230 files and a heading line, which is why file i is looked for in line i + 1. Empty
    // parts are skipped because the text after the last line end would count as one more.
    ASSERT_EQ(lines.size(), 231);
    for (qsizetype i = 0; i < files->size(); ++i)
        EXPECT_TRUE(lines[i + 1].startsWith(QDir::toNativeSeparators((*files)[i]) + "\t"));
}

// A store that refuses the second of three tests, as a full disk would: the import stores
// none of them, and says why.
TEST(Import, IsStoredWholeOrNotAtAll)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("files");
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto files = records::bench::writeVoltageFiles(folder, 3, 40);
    ASSERT_TRUE(files.ok()) << files.error().toStdString();
    const QString store = dir.filePath("packs.sqlite");
    // Makes the store with its tables, for the trigger needs the tests table, and closes it again
    // at once as the pointer is a temporary.
    ASSERT_TRUE(openStore(store));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "refusing");
        db.setDatabaseName(store);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // The trigger goes by the absolute path, as the import stores it; with another spelling it
        // would not fire. ABORT undoes just the failing INSERT and leaves the transaction open, so
        // the first file's test goes away only if the import itself rolls back.
        ASSERT_TRUE(q.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON tests "
                                          "WHEN NEW.file_path = '%1' BEGIN "
                                          "SELECT RAISE(ABORT, 'the disk is full'); END")
                               .arg(QFileInfo((*files)[1]).absoluteFilePath())))
            << q.lastError().text().toStdString();
        q.finish();
        db.close();
    }
    // Here the query and the database object are gone, as Qt requires before a connection is
    // removed.
    QSqlDatabase::removeDatabase("refusing");

    const Outcome r = run(QStringList{"--import"} + *files +
                          QStringList{"--pack", "B1", "--rated", "2000", "--database", store});
    // Exactly 1 is the program's own report of failure; a crash or a timeout would give -1.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("the disk is full")) << r.err.toStdString();
    const Outcome history = run({"--history", "B1", "--database", store});
    ASSERT_EQ(history.exitCode, 0) << history.err.toStdString();
    EXPECT_EQ(history.out.count('\n'), 1)
        << "no test but the header: " << history.out.toStdString();
}

TEST(AddTests, AllOrNone)
{
    QTemporaryDir dir;
    auto store = openStore(dir.filePath("packs.sqlite"));
    ASSERT_TRUE(store);
    records::Pack pack;
    pack.serial = "A1";
    pack.ratedMah = 1000;
    const auto a = store->registerPack(pack);
    ASSERT_TRUE(a.ok()) << a.error().toStdString();
    // Makes test n of a pack. The number is both a digit in the file name and the day in March, so
    // it must lie between 1 and 9. The hash depends on n alone: the same n makes the same test
    // again.
    const auto testOf = [](long long packId, int n) {
        PackTest t;
        t.packId = packId;
        t.stage = "Dsch";
        t.filePath = QStringLiteral("/data/Bat1_Dsch_0%1-03-2026_101500.txt").arg(n);
        t.sha256 = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray::number(n), QCryptographicHash::Sha256).toHex());
        // For n = 3 the start is 3 March 10:15 and the end 3,600,750 ms later, at 11:15:00.750. A
        // store that kept whole seconds would fail the comparison at the end of the test.
        t.start = QDateTime(QDate(2026, 3, n), QTime(10, 15));
        // A stage's end is its start and its duration: not whole seconds.
        t.end = t.start.addMSecs(3600000 + 250 * n);
        t.records = 120;
        t.measuredMah = 900 + n;
        return t;
    };
    // The second is of no pack: the foreign key refuses it, and the first goes with it.
    const auto refused = store->addTests({testOf(a->id, 1), testOf(a->id + 99, 2)});
    EXPECT_FALSE(refused.ok());
    EXPECT_TRUE(store->testsOf(a->id)->empty());
    // Stored in their order, the one there already given back as it is.
    const auto first = store->addTest(testOf(a->id, 3));
    ASSERT_TRUE(first.ok());
    // Test 3 is there already and stands between two new ones, so the result must keep the order
    // of the request: 904 mAh first, the old row second, 905 mAh third.
    const auto stored = store->addTests({testOf(a->id, 4), testOf(a->id, 3), testOf(a->id, 5)});
    ASSERT_TRUE(stored.ok()) << stored.error().toStdString();
    ASSERT_EQ(stored->size(), 3u);
    EXPECT_EQ((*stored)[1], *first);
    EXPECT_EQ((*stored)[0].measuredMah, 904);
    EXPECT_EQ((*stored)[2].measuredMah, 905);
    // Each as it reads back.
    const auto all = store->testsOf(a->id);
    ASSERT_TRUE(all.ok());
    // Three rows and not four: test 3 was not stored again.
    ASSERT_EQ(all->size(), 3u);
    for (const PackTest& s : *stored) {
        // Rows are paired by id and then compared whole, so what addTests returned must equal what
        // is on disk, fractions of a second included.
        const auto same =
            std::find_if(all->begin(), all->end(), [&](const PackTest& t) { return t.id == s.id; });
        ASSERT_NE(same, all->end());
        EXPECT_EQ(*same, s);
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Qt SQL loads its drivers as plugins, which takes an application object.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // The tests run while `app` is alive, which is why this program has a main of its own.
    return RUN_ALL_TESTS();
}
