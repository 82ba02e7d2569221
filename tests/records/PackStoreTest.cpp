// Packs and tests written and read back through the store, on a real SQLite file.
#include "PackStore.h"
#include "FileHash.h"
#include "StoreFixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

using namespace recordstest;
using records::Pack;
using records::PackTest;

// Gives each test a new store in a temporary folder of its own, so serials such as "A" or "R-1"
// can be used again in every test. Members are destroyed in the reverse of their order here: store
// goes before dir, so the database is closed before its folder is removed. Keep that order when
// adding members.
class PackStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp makes googletest skip the test's body, so the tests below use
        // store without checking it for null.
        ASSERT_TRUE(dir.isValid());
        store = openStore(dir.filePath(QStringLiteral("packs.sqlite")));
        ASSERT_TRUE(store);
    }
    QTemporaryDir dir;
    std::unique_ptr<records::PackStore> store;
};

// One row of the table in the first test. The name goes to SCOPED_TRACE, so a failed check inside
// the loop says which pack it was about.
struct PackCase {
    const char* name;
    Pack pack;
};

// Takes the pack by value, so the change is made to a copy and the base pack stays as it was for
// the next case.
Pack withChanges(Pack p, const std::function<void(Pack&)>& change)
{
    change(p);
    return p;
}

TEST_F(PackStoreTest, APackReadsBackAsRegisteredAndAsEdited)
{
    const Pack base = samplePack(QStringLiteral("R-0001"));
    const PackCase cases[] = {
        {"every field", base},
        {"NiMH, no date, empty texts", withChanges(base,
                                                   [](Pack& p) {
                                                       // Checks that an invalid QDate and empty texts come
                                                       // back as such, and not as some default date or
                                                       // text.
                                                       p.chemistry = records::Chemistry::NiMH;
                                                       p.inServiceSince = QDate();
                                                       p.description.clear();
                                                       p.owner.clear();
                                                       p.notes.clear();
                                                   })},
        {"other chemistry, one cell", withChanges(base,
                                                  [](Pack& p) {
                                                      p.chemistry = records::Chemistry::Other;
                                                      // One cell and a rating of 0 must be stored as
                                                      // given, the 0 as a number and not as a missing
                                                      // value.
                                                      p.cells = 1;
                                                      p.ratedMah = 0;
                                                  })},
        {"a scanned label: blanks, quotes, non-ASCII",
         withChanges(base,
                     [](Pack& p) {
                         // The quote would end a text literal if the serial were pasted into a
                         // statement as it is. Reading the whole serial back shows that it was
                         // handled as a value, and the umlaut that the text's encoding survives
                         // the round trip.
                         p.serial = QStringLiteral("ÄKU 7'; DROP TABLE packs; --");
                         p.notes = QStringLiteral("Zelle 3 ersetzt — 2025\nzweite Zeile");
                     })},
    };
    // Numbers the serials, since the first three cases share R-0001 and a serial can be registered
    // once only: they become R-00010, R-00011 and R-00012.
    int n = 0;
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.name);
        Pack wanted = c.pack;
        wanted.serial += QString::number(n++);
        auto made = store->registerPack(wanted);
        ASSERT_TRUE(made.ok()) << made.error().toStdString();
        EXPECT_GT(made->id, 0);
        // The id is given by the store. It is taken over before the comparison so that the
        // remaining fields can be compared in one go with operator==.
        wanted.id = made->id;
        EXPECT_EQ(*made, wanted);
        auto found = store->findPack(wanted.serial);
        // Two levels: the result says whether the look-up worked, the optional inside it whether a
        // pack has that serial. This is why the pack itself is reached with two stars.
        ASSERT_TRUE(found.ok() && found->has_value());
        EXPECT_EQ(**found, wanted);

        // The edited copy keeps the id, and the id is what ties it to the registered pack, since
        // the serial changes too. R-00010 becomes R-00010-b, which clashes with no later case.
        Pack edited = withChanges(wanted, [](Pack& p) {
            p.serial += QStringLiteral("-b");
            p.description = QStringLiteral("relabelled");
            p.chemistry = records::Chemistry::NiMH;
            p.cells = 12;
            p.ratedMah = 2100;
            p.owner = QStringLiteral("night shift");
            // A leap day, which exists in 2020 but not in the years around it.
            p.inServiceSince = QDate(2020, 2, 29);
            p.notes = QStringLiteral("new notes");
        });
        auto saved = store->editPack(edited);
        ASSERT_TRUE(saved.ok()) << saved.error().toStdString();
        EXPECT_EQ(*saved, edited);
        // After the edit the old serial must find nothing and the new one the edited pack, so the
        // row was changed and not copied.
        EXPECT_FALSE(store->findPack(wanted.serial)->has_value());
        EXPECT_EQ(**store->findPack(edited.serial), edited);
    }
    auto all = store->packs();
    ASSERT_TRUE(all.ok());
    // Four cases give four packs. An edit that had added a row would make the count larger.
    EXPECT_EQ(all->size(), std::size(cases));
}

TEST_F(PackStoreTest, ASerialIsRegisteredOnce)
{
    auto first = store->registerPack(samplePack(QStringLiteral("R-1")));
    ASSERT_TRUE(first.ok());
    Pack other = samplePack(QStringLiteral("R-1"));
    // The rating tells the two packs apart: the sample pack has 1800, so 600 in a later look-up
    // would mean that the refused pack had replaced the first.
    other.ratedMah = 600;
    auto second = store->registerPack(other);
    ASSERT_FALSE(second.ok());
    // The message has to name the serial, so that the user can see which one is taken.
    EXPECT_NE(second.error().indexOf(QStringLiteral("R-1")), -1) << second.error().toStdString();
    EXPECT_EQ(store->findPack(QStringLiteral("R-1"))->value().ratedMah, 1800);
    // An edit onto a registered serial is refused too, and changes nothing.
    auto r2 = store->registerPack(samplePack(QStringLiteral("R-2")));
    ASSERT_TRUE(r2.ok());
    // Has the id of R-2 but the serial of R-1. The number of cells is changed as well, so that an
    // edit carried out in part would show in the comparison with *r2.
    Pack clash = *r2;
    clash.serial = QStringLiteral("R-1");
    clash.cells = 3;
    EXPECT_FALSE(store->editPack(clash).ok());
    EXPECT_EQ(**store->findPack(QStringLiteral("R-2")), *r2);
    // The first use of a serial gives the registered pack, not a second one.
    auto used = store->findOrRegisterPack(other);
    // The pack passed in has 600 mAh, yet the result must equal the first registration with its
    // 1800: for a known serial the stored values win and those passed in are dropped.
    ASSERT_TRUE(used.ok());
    EXPECT_EQ(*used, *first);
    EXPECT_EQ(store->packs()->size(), 2u);
}

TEST_F(PackStoreTest, APackWithTestsIsRetiredNeverDeleted)
{
    // The two packs differ in one thing that matters here: T-1 gets a test and T-2 does not. The
    // refusal and the deletion below therefore depend on the test alone.
    auto tested = store->registerPack(samplePack(QStringLiteral("T-1")));
    auto untested = store->registerPack(samplePack(QStringLiteral("T-2")));
    ASSERT_TRUE(tested.ok() && untested.ok());
    ASSERT_TRUE(store->addTest(sampleTest(tested->id, 1)).ok());

    auto refused = store->deletePack(tested->id);
    ASSERT_FALSE(refused.ok());
    // The refusal must point to the way that is open instead, which is to retire the pack.
    EXPECT_NE(refused.error().indexOf(QStringLiteral("retired")), -1)
        << refused.error().toStdString();
    // A refused deletion must leave both the pack and its test in place.
    EXPECT_TRUE(store->findPack(QStringLiteral("T-1"))->has_value());
    EXPECT_EQ(store->testsOf(tested->id)->size(), 1u);

    // The time is handed in and not read from the clock, so the stored value can be compared
    // exactly.
    const QDateTime when(QDate(2026, 6, 1), QTime(9, 0));
    auto retired = store->retirePack(tested->id, when);
    ASSERT_TRUE(retired.ok()) << retired.error().toStdString();
    EXPECT_TRUE(retired->retired());
    EXPECT_EQ(retired->retiredAt, when);
    EXPECT_EQ(store->findPack(QStringLiteral("T-1"))->value().retiredAt, when);
    // Retiring T-1 must not touch the other pack.
    EXPECT_FALSE(store->findPack(QStringLiteral("T-2"))->value().retired());

    ASSERT_TRUE(store->deletePack(untested->id).ok());
    EXPECT_FALSE(store->findPack(QStringLiteral("T-2"))->has_value());
}

TEST_F(PackStoreTest, TestsReadBackNewestFirstAndTheLastOfEachPack)
{
    auto a = store->registerPack(samplePack(QStringLiteral("A")));
    auto b = store->registerPack(samplePack(QStringLiteral("B")));
    auto c = store->registerPack(samplePack(QStringLiteral("C"))); // no tests
    ASSERT_TRUE(a.ok() && b.ok() && c.ok());
    // Added out of date order: the history is by start, not by when a file was added.
    std::vector<PackTest> ofA;
    for (int n : {3, 0, 7, 5, 1}) {
        auto added = store->addTest(sampleTest(a->id, n));
        ASSERT_TRUE(added.ok()) << added.error().toStdString();
        PackTest wanted = sampleTest(a->id, n);
        // As with packs, the id comes from the store and is filled in before the whole test is
        // compared.
        wanted.id = added->id;
        EXPECT_EQ(*added, wanted);
        ofA.push_back(wanted);
    }
    // The third argument is a seed that goes into the file's hash. Without it, this test could
    // share a hash with one of A's, and equal hashes count as the same file.
    auto onB = store->addTest(sampleTest(b->id, 2, QStringLiteral("b")));
    ASSERT_TRUE(onB.ok());

    // The expected order is worked out from the start times themselves, latest first, so it does
    // not rest on how the sample's number is turned into a date.
    std::sort(ofA.begin(), ofA.end(), [](auto& x, auto& y) { return x.start > y.start; });
    auto history = store->testsOf(a->id);
    ASSERT_TRUE(history.ok());
    EXPECT_EQ(*history, ofA);
    // A pack without tests has an empty history, which is not an error.
    EXPECT_TRUE(store->testsOf(c->id)->empty());

    auto last = store->lastTests();
    ASSERT_TRUE(last.ok());
    // Three packs but two entries: C has no tests and is left out. The entry for A comes first,
    // then that for B.
    ASSERT_EQ(last->size(), 2u);
    // The last test is the one with the latest start, the same as the head of the history, though
    // the test added last was number 1.
    EXPECT_EQ((*last)[0], ofA.front());
    EXPECT_EQ((*last)[1], *onB);
}

TEST_F(PackStoreTest, AFileAddedTwiceIsOneTest)
{
    auto a = store->registerPack(samplePack(QStringLiteral("A")));
    auto b = store->registerPack(samplePack(QStringLiteral("B")));
    ASSERT_TRUE(a.ok() && b.ok());
    auto first = store->addTest(sampleTest(a->id, 4));
    ASSERT_TRUE(first.ok());
    // The same bytes under another name, later, even for another pack, and with the hash in
    // capitals: the test stored first.
    PackTest again = sampleTest(b->id, 9);
    // All that this test has in common with the first is the hash, and that in the other case. If
    // they are taken as one, it can only be by the hash, compared without regard to case.
    again.sha256 = first->sha256.toUpper();
    auto second = store->addTest(again);
    ASSERT_TRUE(second.ok()) << second.error().toStdString();
    // The result is the stored test with its own id and pack, not the values passed in, so B still
    // has no tests afterwards.
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(store->testsOf(a->id)->size(), 1u);
    EXPECT_TRUE(store->testsOf(b->id)->empty());
}

TEST_F(PackStoreTest, AFileIsFoundByItsHashAsATestOfItsPack)
{
    auto a = store->registerPack(samplePack(QStringLiteral("A")));
    auto b = store->registerPack(samplePack(QStringLiteral("B")));
    ASSERT_TRUE(a.ok() && b.ok());
    // Both packs get tests with the same numbers and different seeds. The hash is that of seed and
    // number together, so "b2" belongs to B's third test and to none of A's.
    for (int n = 0; n < 3; ++n) {
        ASSERT_TRUE(store->addTest(sampleTest(a->id, n, QStringLiteral("a"))).ok());
        ASSERT_TRUE(store->addTest(sampleTest(b->id, n, QStringLiteral("b"))).ok());
    }
    struct Case {
        const char* name;
        QString sha256;
        QString serial; // empty: no pack
    } cases[] = {
        {"a test of A", shaOf(QStringLiteral("a1")), QStringLiteral("A")},
        {"a test of B", shaOf(QStringLiteral("b2")), QStringLiteral("B")},
        {"in capitals", shaOf(QStringLiteral("b0")).toUpper(), QStringLiteral("B")},
        {"no test's", shaOf(QStringLiteral("c0")), QString()},
        {"empty", QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto found = store->packOfFile(c.sha256);
        ASSERT_TRUE(found.ok()) << found.error().toStdString();
        // A hash that no test has, the empty one included, gives a successful result without a
        // pack. An error is kept for a look-up that could not be made.
        ASSERT_EQ(found->has_value(), !c.serial.isEmpty());
        if (found->has_value()) {
            EXPECT_EQ((*found)->serial, c.serial);
        }
    }
}

// The look-up asked each time a graph window's menu opens: by the index, never a scan of
// every test.
TEST_F(PackStoreTest, TheLookUpOfAFileReadsNoTableWhole)
{
    // Closes the store before a plain connection opens the same file. The tables and indexes it
    // made stay in the file, and the plan is made from them.
    store.reset();
    QString plan;
    {
        // The inner block ends the life of db and q before removeDatabase, which Qt requires: a
        // connection still held by an object counts as in use.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plan"));
        db.setDatabaseName(dir.filePath(QStringLiteral("packs.sqlite")));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // SQLite works out the plan without running the query, so it does not matter that no test
        // has the hash 'x' and that the tables are empty.
        ASSERT_TRUE(q.exec(QStringLiteral("EXPLAIN QUERY PLAN SELECT id FROM packs WHERE "
                                          "id = (SELECT pack_id FROM tests WHERE sha256 = 'x')")))
            << q.lastError().text().toStdString();
        // Column 3 of each row is the readable detail. It begins with SEARCH where an index or key
        // is used and with SCAN where the table is gone through from end to end.
        while (q.next())
            plan += q.value(3).toString() + QLatin1Char('\n');
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plan"));
    // An empty plan contains no SCAN either and would pass the next check, so it is ruled out
    // first.
    EXPECT_FALSE(plan.isEmpty());
    EXPECT_FALSE(plan.contains(QStringLiteral("SCAN"))) << plan.toStdString();
}

TEST_F(PackStoreTest, ATestOfNoPackIsRefused)
{
    // The store is new and has no packs, so no pack can have this id.
    auto added = store->addTest(sampleTest(12345, 1));
    EXPECT_FALSE(added.ok());
    // The refusal must leave no test behind that belongs to no pack.
    EXPECT_TRUE(store->lastTests()->empty());
}

// The store's file is opened by a URI (for the mode that never makes a file): the characters
// a URI gives a meaning to must reach the file system as they are.
TEST(PackStorePath, AFolderNameWithBlanksPercentHashAndNonAsciiIsTheFolderUsed)
{
    QTemporaryDir dir;
    // In a URI '%' begins an escape and '#' begins the fragment. Passed on unescaped, the path
    // would end at "100%", and "#2/packs.sqlite" would be cut off.
    const QString folder = dir.filePath(QStringLiteral("Prüf stand 100%#2"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/packs.sqlite");
    {
        // The block closes the first store, so the pack found further down has been read from the
        // file by a second opening.
        auto store = openStore(path);
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->registerPack(samplePack(QStringLiteral("U-1"))).ok());
    }
    EXPECT_TRUE(QFileInfo(path).isFile());
    // The temporary folder may hold this one entry and nothing else. A path read wrongly would
    // leave a file or folder of another name beside it, and the joined list would show it.
    EXPECT_EQ(
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join('|').toStdString(),
        "Prüf stand 100%#2");
    auto store = openStore(path);
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->findPack(QStringLiteral("U-1"))->has_value());
}

TEST(FileHash, IsTheSha256OfTheWholeFile)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"abc", QByteArray("abc")},
        // Over several read chunks, not a multiple of one.
        {"a megabyte and a bit", QByteArray(1 << 20, 'x') + QByteArray("tail")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's name is also the file's name, which the checks after the loop use to find
        // "abc" again.
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        writeFile(path, c.bytes);
        // The expected value is hashed from the bytes in memory, in one piece, while the function
        // has to get to the same digest from the file.
        auto hash = records::sha256OfFile(path);
        ASSERT_TRUE(hash.ok());
        EXPECT_EQ(*hash,
                  QString::fromLatin1(
                      QCryptographicHash::hash(c.bytes, QCryptographicHash::Sha256).toHex()));
    }
    // The published digest of "abc", written out. It does not depend on QCryptographicHash, which
    // the loop uses for its expected values, so a mistake shared by both sides would show here.
    EXPECT_EQ(*records::sha256OfFile(dir.filePath("abc")),
              QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // No file of this name was written. The error has to name the path that could not be read.
    auto missing = records::sha256OfFile(dir.filePath("missing.txt"));
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().indexOf(QStringLiteral("missing.txt")), -1);
}

} // namespace
