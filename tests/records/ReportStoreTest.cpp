// Numbered reports written and read back through the store, on a real SQLite file.
#include "PackStore.h"
#include "StoreFixture.h"
#include "TestPlatform.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <iterator>
#include <set>

namespace {

using namespace recordstest;
using records::Report;

// The time is local, as QDateTime takes it when given no zone, so the year edges in the cases
// below are local midnights. Left out, the time of day is 10:00:00, and two reports given the same
// date are then made at the same second.
QDateTime at(int year, int month, int day, int hour = 10, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// Googletest builds a new fixture for each test, so a test starts with its own directory and file,
// packs A and B registered and no report stored; numbering therefore starts again at 000001.
class ReportStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("packs.sqlite"));
        store = openStore(path);
        // A fatal failure in SetUp keeps the test's body from running, so the bodies use the store
        // and both pack ids without checking them first.
        ASSERT_TRUE(store);
        auto a = store->registerPack(samplePack(QStringLiteral("A")));
        auto b = store->registerPack(samplePack(QStringLiteral("B")));
        ASSERT_TRUE(a.ok() && b.ok());
        packA = a->id;
        packB = b->id;
    }
    // Stored, or the test fails with the store's message.
    Report add(const Report& report)
    {
        // An ASSERT can't be used here, as it returns nothing and this method has a value to
        // return. After a failure the caller gets an empty Report and the test goes on.
        auto added = store->addReport(report);
        EXPECT_TRUE(added.ok()) << added.error().toStdString();
        return added.ok() ? *added : Report{};
    }
    // Members are destroyed in reverse order, so the store declared below is closed before this
    // directory is removed with the file in it.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<records::PackStore> store;
    // 0 is also the id a report carries when it belongs to no pack, as several tests use it.
    long long packA = 0, packB = 0;
};

TEST(ReportNumber, IsTheLettersTheYearAndSixDigitsAtLeast)
{
    // Six digits are a least width, filled with zeros: 123 becomes 000123, while 1234567 keeps its
    // seven digits and is not cut.
    const struct Case {
        int year;
        long long serial;
        const char* number;
    } cases[] = {
        {2027, 123, "CC-2027-000123"},    {2027, 1, "CC-2027-000001"},
        {2026, 999999, "CC-2026-999999"}, {2028, 1234567, "CC-2028-1234567"},
        {2027, 100000, "CC-2027-100000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(records::reportNumber(c.year, c.serial).toStdString(), c.number)
            << c.year << ' ' << c.serial;
}

TEST_F(ReportStoreTest, EachYearIsNumberedFromOneInTheOrderReportsAreStored)
{
    // The order of the rows is part of the test. The year comes from the time made, the serial
    // from the order of storing: 1 January 2027 is stored third in its year and gets 3, though it
    // is the earliest. Going to 2026 and 2028 in between doesn't disturb 2027, which goes on with
    // 4.
    const struct Case {
        const char* name;
        QDateTime made;
        bool ofPack;
        const char* number;
    } cases[] = {
        {"the first of a year", at(2027, 3, 4), true, "CC-2027-000001"},
        {"the second, at the same time", at(2027, 3, 4), true, "CC-2027-000002"},
        {"earlier in that year, stored later", at(2027, 1, 1, 0, 0, 0), false, "CC-2027-000003"},
        {"the last second of the year before", at(2026, 12, 31, 23, 59, 59), true,
         "CC-2026-000001"},
        {"the first second of the next year", at(2028, 1, 1, 0, 0, 0), true, "CC-2028-000001"},
        {"the last second of the year", at(2027, 12, 31, 23, 59, 59), true, "CC-2027-000004"},
        {"again the year before", at(2026, 6, 1), false, "CC-2026-000002"},
        {"again the next year", at(2028, 2, 1), true, "CC-2028-000002"},
    };
    std::set<QString> numbers;
    std::set<long long> ids;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each carries a number and an id of the caller's own, one already given among them.
        Report asked = sampleReport(c.ofPack ? packA : 0, c.made, QString::number(n++));
        // From the second row on this number is already taken, so a store that kept the caller's
        // number would fail here or give it out twice.
        asked.number = QStringLiteral("CC-2027-000001");
        const Report stored = add(asked);
        EXPECT_EQ(stored.number.toStdString(), c.number);
        EXPECT_NE(stored.id, asked.id);
        numbers.insert(stored.number);
        ids.insert(stored.id);
        // The answer has two layers: ok() says the read worked, has_value() that there is such a
        // report. Hence the two stars below.
        auto found = store->report(QString::fromLatin1(c.number));
        ASSERT_TRUE(found.ok() && found->has_value());
        EXPECT_EQ(**found, stored);
    }
    // A set drops repeats, so a number or id given twice would leave fewer entries than there are
    // cases.
    EXPECT_EQ(numbers.size(), std::size(cases));
    EXPECT_EQ(ids.size(), std::size(cases));
}

TEST_F(ReportStoreTest, AReportReadsBackWholeAndAPackListsItsOwnNewestFirst)
{
    // Added out of time order, two at one time (then by the order stored), one of another
    // pack, one of no pack; the inputs as long as a pack of many tests gives.
    QString longInputs = QStringLiteral("{\"tests\": [");
    // Both %1 are replaced by the one arg(), so i = 7 gives {"n": 7, "file": "Bat1_Dsch_7.txt"}.
    // The 4000 entries come to about 170,000 characters.
    for (int i = 0; i < 4000; ++i)
        longInputs += QStringLiteral("{\"n\": %1, \"file\": \"Bat1_Dsch_%1.txt\"}, ").arg(i);
    // The last entry left a comma behind, and the empty object after it keeps the text valid JSON.
    longInputs += QStringLiteral("{}]}");
    struct Added {
        long long pack;
        QDateTime made;
        QString tag;
    };
    const Added adds[] = {
        {packA, at(2027, 3, 4, 10), QStringLiteral("a-march")},
        {packA, at(2027, 1, 9, 8), QStringLiteral("a-january")},
        {packB, at(2027, 9, 9, 9), QStringLiteral("b-september")},
        {packA, at(2027, 5, 1, 12), QStringLiteral("a-may-1")},
        {packA, at(2027, 5, 1, 12), QStringLiteral("a-may-2")},
        {0, at(2027, 4, 1, 7), QStringLiteral("none")},
        {packA, at(2026, 11, 30, 16), QStringLiteral("a-last-year")},
    };
    std::vector<Report> stored;
    for (const Added& a : adds) {
        SCOPED_TRACE(a.tag.toStdString());
        Report asked = sampleReport(a.pack, a.made, a.tag);
        if (a.tag == QLatin1String("a-may-1"))
            asked.inputs = longInputs;
        const Report got = add(asked);
        // Only the id and the number are the store's to choose; all else must come back as it was
        // given, so the expected report is the asked one with those two filled in.
        Report wanted = asked;
        wanted.id = got.id;
        wanted.number = got.number;
        EXPECT_EQ(got, wanted);
        EXPECT_TRUE(got.number.startsWith(QStringLiteral("CC-%1-").arg(a.made.date().year())));
        auto found = store->report(got.number);
        ASSERT_TRUE(found.ok()) << found.error().toStdString();
        ASSERT_TRUE(found->has_value());
        EXPECT_EQ(**found, wanted);
        // Kept in the order of adds, which the indexes below rely on: 2 is b-september, 3 and 4
        // are the two of May.
        stored.push_back(wanted);
    }

    // Works out apart from the store what reportsOf should give. For A that is a-may-2, a-may-1,
    // a-march, a-january, a-last-year. The reports are taken by value, so clearing inputs here
    // leaves those in stored whole.
    const auto listed = [](std::vector<Report> reports, long long pack) {
        std::vector<Report> list;
        std::copy_if(reports.begin(), reports.end(), std::back_inserter(list),
                     [pack](const Report& r) { return r.packId == pack; });
        std::stable_sort(list.begin(), list.end(), [](const Report& x, const Report& y) {
            // At equal times the higher id goes first, the id standing for the order of storing.
            return x.made != y.made ? x.made > y.made : x.id > y.id;
        });
        // A history comes without inputs, and the reports are compared whole, so the expected ones
        // must lose theirs too.
        for (Report& r : list)
            r.inputs.clear();
        return list;
    };
    const struct Case {
        const char* name;
        long long pack;
        std::size_t count;
    } cases[] = {
        {"A's", packA, 5},
        {"B's", packB, 1},
        {"of a pack with none", 987654, 0},
    };
    // A pack id the store doesn't know gives an empty list, not an error.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto history = store->reportsOf(c.pack);
        ASSERT_TRUE(history.ok()) << history.error().toStdString();
        EXPECT_EQ(history->size(), c.count);
        EXPECT_EQ(*history, listed(stored, c.pack));
        for (const Report& r : *history)
            EXPECT_TRUE(r.inputs.isEmpty()) << r.number.toStdString();
    }
    // The same time twice: the one stored later is listed first.
    auto ofA = store->reportsOf(packA);
    ASSERT_TRUE(ofA.ok() && ofA->size() == 5u);
    EXPECT_EQ((*ofA)[0].number, stored[4].number);
    EXPECT_EQ((*ofA)[1].number, stored[3].number);

    // The newest of all, by when it was made, with its inputs.
    auto last = store->lastReport();
    ASSERT_TRUE(last.ok() && last->has_value());
    // b-september was stored third of seven, and the one stored last is of 2026, so neither the
    // order of storing nor the highest id would give this answer.
    EXPECT_EQ(**last, stored[2]);

    // A serial not reached in 2027, a year with no reports and a null string: not finding a report
    // is a good answer without a value, never an error.
    for (const QString& unknown :
         {QStringLiteral("CC-2027-000099"), QStringLiteral("CC-2025-000001"), QString()}) {
        auto none = store->report(unknown);
        ASSERT_TRUE(none.ok()) << none.error().toStdString();
        EXPECT_FALSE(none->has_value()) << unknown.toStdString();
    }
}

TEST_F(ReportStoreTest, TheTimeKeptIsTheWholeSecondAndThereIsNoLastReportInAnEmptyStore)
{
    auto none = store->lastReport();
    ASSERT_TRUE(none.ok()) << none.error().toStdString();
    EXPECT_FALSE(none->has_value());

    // The milliseconds are cut, not rounded: 10:00:05.750 becomes 10:00:05. The report handed back
    // already has the cut time, so it equals the one read later.
    const Report stored =
        add(sampleReport(packA, at(2027, 3, 4, 10, 0, 5).addMSecs(750), QStringLiteral("ms")));
    EXPECT_EQ(stored.made, at(2027, 3, 4, 10, 0, 5));
    EXPECT_EQ(**store->report(stored.number), stored);
    EXPECT_EQ(**store->lastReport(), stored);
}

TEST_F(ReportStoreTest, AReportThatCannotBeNumberedOrMadeAgainIsRefusedAndNothingStored)
{
    // Each row spoils one thing in a report that would otherwise be stored, so the refusal can
    // only come from that. A null and an empty string both count as no inputs, and a pack id of -1
    // is refused although 0 is accepted as no pack.
    const struct Case {
        const char* name;
        std::function<void(Report&)> spoil;
        const char* said;
    } cases[] = {
        {"no time it was made", [](Report& r) { r.made = QDateTime(); }, "the time it was made"},
        {"a time that is no time", [](Report& r) { r.made = QDateTime(QDate(2027, 2, 30), {}); },
         "the time it was made"},
        {"no inputs", [](Report& r) { r.inputs.clear(); }, "without its inputs"},
        {"empty inputs", [](Report& r) { r.inputs = QStringLiteral(""); }, "without its inputs"},
        {"a pack not in the store", [](Report& r) { r.packId = 987654; }, "no pack 987654"},
        {"a pack id below zero", [](Report& r) { r.packId = -1; }, "no pack -1"},
    };
    const FileState storeBefore = stateOf(path);
    // With a write-ahead log SQLite puts a change in the -wal file first, so the main file alone
    // could look untouched after a write.
    const FileState logBefore = stateOf(path + QStringLiteral("-wal"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Report report = sampleReport(packA, at(2027, 3, 4), QString::fromLatin1(c.name));
        c.spoil(report);
        auto refused = store->addReport(report);
        ASSERT_FALSE(refused.ok());
        EXPECT_NE(refused.error().indexOf(QLatin1String(c.said)), -1)
            << refused.error().toStdString();
        // The message has to name the store's file the way the platform writes paths, with
        // backslashes on Windows.
        EXPECT_NE(refused.error().indexOf(QDir::toNativeSeparators(path)), -1)
            << refused.error().toStdString();
        EXPECT_TRUE(stateOf(path) == storeBefore) << "the store changed";
        EXPECT_TRUE(stateOf(path + QStringLiteral("-wal")) == logBefore) << "its log changed";
    }
    EXPECT_FALSE(store->lastReport()->has_value());
    // No number was used up by a refusal.
    EXPECT_EQ(add(sampleReport(packA, at(2027, 3, 4), QStringLiteral("ok"))).number,
              QStringLiteral("CC-2027-000001"));
}

TEST_F(ReportStoreTest, AStoreThatCannotBeWrittenSaysSoAndKeepsItsFileAsItWas)
{
    const Report first = add(sampleReport(packA, at(2027, 3, 4), QStringLiteral("first")));
    struct Case {
        const char* name;
        // The case must call attempt while its obstacle is in place. It gets the pointer itself,
        // not the store, because it closes the store and puts a newly opened one in its place.
        std::string reason;
        // Keeps the store from being written while `attempt` runs; empty, or why it cannot.
        std::function<std::string(std::unique_ptr<records::PackStore>& opened, const QString& file,
                                  const std::function<void()>& attempt)>
            keep;
    };
    const Case cases[] = {
        {"locked by another program beyond the timeout",
         "another program has held it locked for longer than 0.3 s",
         [](std::unique_ptr<records::PackStore>& opened, const QString& file,
            const std::function<void()>& attempt) {
             // Closed first, since the assignment alone would open the new store while the old one
             // still had the file. The 300 ms are the 0.3 s the message must give, and keep the
             // test short.
             opened.reset();
             opened = openStore(file, {.busyTimeoutMs = 300});
             {
                 // The inner block ends this object before removeDatabase is called. Qt warns when
                 // a connection is removed while still in use, and a warning fails the whole
                 // program.
                 QSqlDatabase other =
                     QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
                 other.setDatabaseName(file);
                 EXPECT_TRUE(other.open());
                 // BEGIN IMMEDIATE takes the write lock at once, where a plain BEGIN would wait
                 // for the first statement and leave the store free to write. The attempt runs on
                 // this same thread, so the lock is held until it has returned.
                 EXPECT_TRUE(QSqlQuery(other).exec(QStringLiteral("BEGIN IMMEDIATE")));
                 attempt();
                 QSqlQuery(other).exec(QStringLiteral("ROLLBACK"));
                 other.close();
             }
             QSqlDatabase::removeDatabase(QStringLiteral("other"));
             return std::string();
         }},
        {"a disk that fills", "disk",
         [](std::unique_ptr<records::PackStore>& opened, const QString& file,
            const std::function<void()>& attempt) {
             // Returns before the store is touched, so a platform without such a limit skips this
             // case with the store still open.
             if (std::string why = testplatform::fileSizeLimitUnavailable(); !why.empty())
                 return why;
             // Opened again its log is empty: the change's first page is the first write
             // past the limit.
             opened.reset();
             opened = openStore(file);
             // Set only once the store is open, so that the limit meets the report's write and not
             // the opening.
             testplatform::FileSizeLimit full(2000);
             EXPECT_TRUE(full.set());
             attempt();
             return std::string();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool tried = false;
        // An ASSERT in here leaves only this lambda, not the test, so the loop checks afterwards
        // how far it got.
        const std::string skipped = c.keep(store, path, [&] {
            ASSERT_TRUE(store);
            // Taken after the case has opened the store again, as closing and opening may
            // themselves move the log into the file.
            const FileState before = stateOf(path);
            auto added =
                store->addReport(sampleReport(packB, at(2027, 3, 5), QStringLiteral("second")));
            tried = true;
            ASSERT_FALSE(added.ok());
            EXPECT_NE(added.error().indexOf(QDir::toNativeSeparators(path)), -1)
                << added.error().toStdString();
            EXPECT_NE(added.error().toStdString().find(c.reason), std::string::npos)
                << added.error().toStdString();
            EXPECT_TRUE(stateOf(path) == before) << "the store's file changed";
        });
        if (!skipped.empty()) {
            std::cout << "[ SKIPPED  ] " << c.name << ": " << skipped << '\n';
            continue;
        }
        // Without this, a case that neither called attempt nor gave a reason would pass with
        // nothing tested.
        ASSERT_TRUE(tried);
        ASSERT_TRUE(store);
        EXPECT_TRUE(store->reportsOf(packB)->empty());
        // The same open store must still answer after the failure. The refused report is dated a
        // day after the first, so had it been stored it would be the last one.
        EXPECT_EQ(**store->lastReport(), first);
    }
    // Opened again, the store has what it had, and the next number is the one not given.
    store.reset();
    store = openStore(path);
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->reportsOf(packB)->empty());
    EXPECT_EQ(**store->lastReport(), first);
    // Two failed attempts lie between the first report and this one, and neither used up a number.
    EXPECT_EQ(add(sampleReport(packB, at(2027, 3, 5), QStringLiteral("second"))).number,
              QStringLiteral("CC-2027-000002"));
}

TEST_F(ReportStoreTest, APackWithAReportIsRetiredNeverDeleted)
{
    add(sampleReport(packA, at(2027, 3, 4), QStringLiteral("filed")));
    add(sampleReport(packB, at(2027, 3, 4), QStringLiteral("one")));
    add(sampleReport(packB, at(2027, 3, 5), QStringLiteral("two")));
    // The message changes its wording with the count, so both one report and more than one are
    // tried.
    const struct Case {
        const char* name;
        long long pack;
        const char* said;
    } cases[] = {
        {"one report", packA, "The pack has a report in"},
        {"two reports", packB, "The pack has 2 reports in"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto refused = store->deletePack(c.pack);
        ASSERT_FALSE(refused.ok());
        EXPECT_NE(refused.error().indexOf(QLatin1String(c.said)), -1)
            << refused.error().toStdString();
        EXPECT_NE(refused.error().indexOf(QStringLiteral("it is retired, never deleted")), -1)
            << refused.error().toStdString();
        EXPECT_NE(refused.error().indexOf(QDir::toNativeSeparators(path)), -1)
            << refused.error().toStdString();
    }
    EXPECT_EQ(store->packs()->size(), 2u);
    EXPECT_EQ(store->reportsOf(packA)->size(), 1u);
    EXPECT_EQ(store->reportsOf(packB)->size(), 2u);
    // Retiring is the way left for a pack with reports, and its history must still be readable
    // afterwards.
    auto retired = store->retirePack(packA, at(2027, 6, 1));
    ASSERT_TRUE(retired.ok()) << retired.error().toStdString();
    EXPECT_EQ(store->reportsOf(packA)->size(), 1u);
    // A report of no pack keeps no pack from being deleted.
    add(sampleReport(0, at(2027, 3, 6), QStringLiteral("none")));
    // Pack C has no reports of its own while the store holds one of no pack, which must not be
    // counted as C's.
    auto spare = store->registerPack(samplePack(QStringLiteral("C")));
    ASSERT_TRUE(spare.ok());
    auto deleted = store->deletePack(spare->id);
    EXPECT_TRUE(deleted.ok()) << deleted.error().toStdString();
}

// A pack's history lists its reports each time it is shown: by the index, never a scan of
// every report in the store.
TEST_F(ReportStoreTest, APacksReportsAreReadByTheIndex)
{
    // Odd n go to A and even n to B, ten each on alternating days, so the packs' rows lie mixed in
    // the table.
    for (int n = 0; n < 20; ++n)
        add(sampleReport(n % 2 ? packA : packB, at(2027, 1, 1 + n), QString::number(n)));
    store.reset();
    // The order is the one listed() uses above, newest first and then by falling id, and the
    // inputs are not among the columns.
    const QString plan = queryPlan(path, QStringLiteral("SELECT id, number, pack_id, made_at "
                                                        "FROM reports WHERE pack_id = 1 "
                                                        "ORDER BY made_at DESC, id DESC"));
    // The checks below only look for words that must be absent, and an empty plan would pass them
    // all.
    EXPECT_FALSE(plan.isEmpty());
    EXPECT_FALSE(plan.contains(QStringLiteral("cannot explain"))) << plan.toStdString();
    // SQLite writes SCAN when it walks a whole table or index and SEARCH when it goes straight to
    // the matching rows.
    EXPECT_FALSE(plan.contains(QStringLiteral("SCAN"))) << plan.toStdString();
    // A TEMP B-TREE would mean the rows are sorted apart after reading; without one, the index
    // also supplies the order.
    EXPECT_FALSE(plan.contains(QStringLiteral("TEMP B-TREE"))) << plan.toStdString();
}

} // namespace
