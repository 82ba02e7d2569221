// A store made by an earlier version of the program, opened by this one: every row kept,
// the schema current.
#include "PackStore.h"
#include "Schema.h"
#include "StoreFixture.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace recordstest;

// Whole seconds on purpose: Qt::ISODate writes no milliseconds, so a fraction would be lost in the
// table and the comparison with this value would fail.
const QDateTime kRetired(QDate(2026, 4, 2), QTime(11, 15, 30));

// Runs the steps up to `version` as that version did, and fills the tables with what the
// first version has: `packs` packs of `tests` tests each.
void makeStoreAt(const QString& path, int version, int packs, int tests)
{
    {
        // Plain SQL on a connection of its own, because opening the file as a store would bring it
        // to the current version at once. The block ends the life of `db` and `q` before the
        // connection is removed.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("old"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Steps newer than `version` are left out, so the tables have the shape they had then. The
        // statements are the program's own, not a copy kept here that could drift from them.
        for (const records::SchemaStep& step : records::schemaSteps()) {
            if (step.version > version)
                continue;
            for (std::string_view statement : step.statements)
                ASSERT_TRUE(q.exec(records::sqliteStatement(statement)))
                    << q.lastError().text().toStdString();
        }
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA user_version = %1").arg(version)));
        // Ids are set by hand from 1, so the tests below can name a pack by its p. Without a first
        // step there are no tables to fill, hence the check of the version.
        for (int p = 1; p <= packs && version >= 1; ++p) {
            const records::Pack pack = samplePack(QStringLiteral("old-%1").arg(p));
            // Only columns of the first version are named, so the same INSERT fits a store of any
            // later one.
            q.prepare(
                QStringLiteral("INSERT INTO packs (id, serial, description, chemistry, cells, "
                               "rated_mah, owner, in_service_since, notes) "
                               "VALUES (?, ?, ?, 'NiCd', ?, ?, ?, ?, ?)"));
            // Values are bound by position: their order must follow the question marks. The
            // chemistry is a literal in the statement and takes no value here.
            for (const QVariant& v :
                 {QVariant(p), QVariant(pack.serial), QVariant(pack.description),
                  QVariant(pack.cells), QVariant(pack.ratedMah), QVariant(pack.owner),
                  QVariant(pack.inServiceSince.toString(Qt::ISODate)), QVariant(pack.notes)})
                q.addBindValue(v);
            ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
            for (int n = 0; n < tests; ++n) {
                // The pack's number is the seed, so test 0 of pack 1 and test 0 of pack 2 are
                // different tests.
                const records::PackTest t = sampleTest(p, n, QString::number(p));
                q.prepare(QStringLiteral(
                    "INSERT INTO tests (pack_id, stage, file_path, sha256, started_at, ended_at, "
                    "records, duration_s, measured_mah, measured_wh, mean_current_ma, end_voltage, "
                    "rated_mah, pass_mark_percent, percent_of_rated, verdict, whole) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
                // Seventeen values for seventeen columns, in the same order. The row's id is not
                // among them: SQLite gives it, and the reader has to take it from the row.
                for (const QVariant& v :
                     {QVariant(t.packId), QVariant(t.stage), QVariant(t.filePath),
                      QVariant(t.sha256), QVariant(t.start.toString(Qt::ISODate)),
                      QVariant(t.end.toString(Qt::ISODate)), QVariant(t.records),
                      QVariant(t.durationSeconds), QVariant(t.measuredMah), QVariant(t.measuredWh),
                      QVariant(t.meanMilliamps), QVariant(t.endVolts), QVariant(t.ratedMah),
                      QVariant(t.passMarkPercent), QVariant(t.percentOfRated), QVariant(t.verdict),
                      QVariant(t.whole ? 1 : 0)})
                    q.addBindValue(v);
                ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
            }
        }
        // What the second version adds: a retired pack.
        if (version >= 2 && packs >= 2) {
            ASSERT_TRUE(q.exec(QStringLiteral("UPDATE packs SET retired_at = '%1' WHERE id = 2")
                                   .arg(kRetired.toString(Qt::ISODate))))
                << q.lastError().text().toStdString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));
}

// Reads the schema version past PackStore, so that looking does not migrate the file. The result
// stays -1 if the file cannot be opened or the query fails, which equals no real version.
int versionOf(const QString& path)
{
    int version = -1;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("read"));
        db.setDatabaseName(path);
        QSqlQuery q(db);
        if (db.open() && q.exec(QStringLiteral("PRAGMA user_version")) && q.next())
            version = q.value(0).toInt();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("read"));
    return version;
}

TEST(Migration, AStoreOfEachEarlierVersionKeepsEveryRowAndBecomesCurrent)
{
    constexpr int kPacks = 3, kTests = 25;
    // Runs from 1 up to the version before the current one, so a new schema step brings its
    // predecessor under test without a change here.
    for (int version = 1; version < records::currentSchemaVersion(); ++version) {
        SCOPED_TRACE(version);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("packs.sqlite"));
        // A failed ASSERT inside makeStoreAt returns from that function alone; this macro makes it
        // end the test as well.
        ASSERT_NO_FATAL_FAILURE(makeStoreAt(path, version, kPacks, kTests));
        // Makes sure the store really is an old one. Were it current already, the rest would pass
        // without a migration.
        ASSERT_EQ(versionOf(path), version);
        {
            auto store = openStore(path);
            ASSERT_TRUE(store);
            auto packs = store->packs();
            ASSERT_TRUE(packs.ok());
            ASSERT_EQ(packs->size(), std::size_t{kPacks});
            for (int p = 1; p <= kPacks; ++p) {
                // The wanted pack is built from the same sample as the inserted row. What differs
                // is set by hand: the id and, for pack 2 from version 2 on, the time it was
                // retired.
                records::Pack wanted = samplePack(QStringLiteral("old-%1").arg(p));
                wanted.id = p;
                if (version >= 2 && p == 2)
                    wanted.retiredAt = kRetired;
                // Expects packs() to give packs 1, 2 and 3 in this order.
                EXPECT_EQ((*packs)[static_cast<std::size_t>(p - 1)], wanted);
                auto tests = store->testsOf(p);
                ASSERT_TRUE(tests.ok());
                ASSERT_EQ(tests->size(), std::size_t{kTests});
                for (const records::PackTest& got : *tests) {
                    // The order of testsOf is not relied on: a test's number is found again from
                    // its start, n days after 1 January 2026. A start on 5 January gives n = 4.
                    const int n = static_cast<int>(QDate(2026, 1, 1).daysTo(got.start.date()));
                    records::PackTest t = sampleTest(p, n, QString::number(p));
                    // The id came from SQLite, so it is taken over and everything else compared.
                    t.id = got.id;
                    EXPECT_EQ(got, t);
                }
            }
            // What the later steps brought works on the old rows.
            auto retired = store->retirePack(1, QDateTime(QDate(2026, 7, 1), QTime(8, 0)));
            ASSERT_TRUE(retired.ok()) << retired.error().toStdString();
            EXPECT_TRUE(retired->retired());
            const QDateTime made(QDate(2027, 2, 1), QTime(9, 30));
            for (int p = 1; p <= kPacks; ++p) {
                auto report = store->addReport(sampleReport(p, made, QString::number(p)));
                ASSERT_TRUE(report.ok()) << report.error().toStdString();
                // Numbers run through the whole store and not per pack: the first report of pack 3
                // is the third of 2027 and gets number 3.
                EXPECT_EQ(report->number, records::reportNumber(2027, p));
                auto listed = store->reportsOf(p);
                ASSERT_TRUE(listed.ok()) << listed.error().toStdString();
                ASSERT_EQ(listed->size(), 1u);
                EXPECT_EQ(listed->front().number, report->number);
            }
            // By now pack 2 has tests and a report. In a store that began at version 1 it is not
            // even retired, and the deletion must be refused there too.
            auto refused = store->deletePack(2);
            ASSERT_FALSE(refused.ok());
            EXPECT_NE(refused.error().indexOf(QStringLiteral("retired, never deleted")), -1)
                << refused.error().toStdString();
        }
        // Read after the block has closed the store, so this is what was left in the file.
        EXPECT_EQ(versionOf(path), records::currentSchemaVersion());
        // The history's list reads the migrated store by its index.
        const QString plan = queryPlan(path, QStringLiteral("SELECT id FROM reports WHERE "
                                                            "pack_id = 1 ORDER BY made_at DESC, "
                                                            "id DESC"));
        // SCAN is SQLite's word for going through a whole table or index; a lookup by index is a
        // SEARCH.
        EXPECT_FALSE(plan.contains(QStringLiteral("SCAN"))) << plan.toStdString();
        // A plan that could not be had contains no SCAN either and would pass the check above by
        // itself.
        EXPECT_FALSE(plan.contains(QStringLiteral("cannot explain"))) << plan.toStdString();
    }
}

TEST(Migration, ANewStoreIsMadeAtTheCurrentVersion)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("packs.sqlite"));
    // The store is a temporary and closes at the end of this statement, so versionOf reads a file
    // nobody holds open.
    ASSERT_TRUE(openStore(path));
    EXPECT_EQ(versionOf(path), records::currentSchemaVersion());
    // Opened again, nothing runs twice (a step run again would fail: its tables exist).
    ASSERT_TRUE(openStore(path));
    EXPECT_EQ(versionOf(path), records::currentSchemaVersion());
}

// An empty file is what SQLite leaves of a store whose first change never ended (the program
// killed while making it): it is made into a store, not refused for good.
TEST(Migration, AnEmptyFileBecomesAStore)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("packs.sqlite"));
    writeFile(path, QByteArray());
    auto store = openStore(path);
    ASSERT_TRUE(store);
    // Registering a pack needs the tables, so this shows that the steps ran and not just that the
    // file opened.
    EXPECT_TRUE(store->registerPack(samplePack(QStringLiteral("E-1"))).ok());
    // Closed first, so the version is read from the finished file.
    store.reset();
    EXPECT_EQ(versionOf(path), records::currentSchemaVersion());
}

} // namespace
