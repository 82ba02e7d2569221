// The store in a database on a real PostgreSQL server started by each test: the same packs,
// tests and reports as in an SQLite file, two programs at once, a refused login and a server
// that goes away.
#include "PackStore.h"
#include "PgServer.h"
#include "Schema.h"
#include "StoreChild.h"
#include "StoreFixture.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace recordstest;
using records::Pack;
using records::PackStore;
using records::PackTest;

constexpr int kChildMs = 240'000; // a bound for a child that hangs, not a measure

// Each test has a server of its own, because some of them stop it or change the stored version,
// which would disturb others on a shared one.
class PgStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test's body from running. TearDown still runs, with server_
        // null, and resetting a null pointer does nothing.
        if (const QString why = PgServer::unavailable(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        server_ = std::make_unique<PgServer>();
        const QString failed = server_->start();
        // Compared with an empty text, and not asked whether it is empty, so that a failure prints
        // the reason and the server's log.
        ASSERT_EQ(failed.toStdString(), "");
        QString made;
        // The database has no tables yet. The first PackStore::open on this URL makes them, which
        // several tests count on.
        url_ = server_->newDatabase(QStringLiteral("shop"), made);
        ASSERT_EQ(made.toStdString(), "");
    }
    // Stopped whether the test passed or not.
    void TearDown() override { server_.reset(); }

    std::unique_ptr<PgServer> server_;
    QString url_;
};

// What a store gives back for one day's work on two packs: every value it returns, so that
// two stores can be compared (messages aside, which name the store).
struct Day {
    // In the order of registration: B-2, a-1, A-10 and "empty". The later steps pick packs by
    // their place in this list.
    std::vector<Pack> registered;
    bool secondRegistrationRefused = false;
    // What a second use of the serial B-2 gives, which has to be the pack registered first.
    Pack foundOrRegistered;
    // One entry for each test passed in, even where two of them are the same file.
    std::vector<PackTest> added;
    PackTest addedAgain;
    std::vector<PackTest> testsOfFirst;
    std::vector<PackTest> lastTests;
    // Without a value if no pack was found, which valueOf does not count as a failure.
    std::optional<Pack> packOfFile;
    Pack edited;
    Pack retired;
    bool deleteRefused = false;
    bool emptyPackDeleted = false;
    std::vector<Pack> packs;
    // As addReport gives it back, with the number the store chose. reportRead is the same report
    // fetched by that number.
    records::Report report;
    std::optional<records::Report> reportRead;
    std::vector<records::Report> reportsOfSecond;
};

// Notes a failure and goes on with a default value, so that one failed call does not hide the
// results of the rest. An ASSERT could not be used here, since it returns without a value.
template <typename T> T valueOf(const records::Result<T>& r)
{
    EXPECT_TRUE(r.ok()) << r.error().toStdString();
    return r.ok() ? *r : T{};
}

// The steps and values are fixed, times included, so two new stores should give equal results down
// to the ids and the report number. The order matters: the tests are added before the pack is
// retired and its deletion tried, and the packs are listed after both.
Day workADay(PackStore& store)
{
    Day d;
    // Chosen for the sorting: by bytes capitals come first, so A-10, B-2, a-1, while a sorting by
    // language could put a-1 before B-2. They are registered in yet another order, so a list in
    // order of registration would show too.
    for (const char* serial : {"B-2", "a-1", "A-10", "empty"})
        d.registered.push_back(valueOf(store.registerPack(samplePack(QLatin1String(serial)))));
    d.secondRegistrationRefused = !store.registerPack(samplePack(QStringLiteral("a-1"))).ok();
    d.foundOrRegistered = valueOf(store.findOrRegisterPack(samplePack(QStringLiteral("B-2"))));
    // From here on first is B-2, which gets tests and is retired, and second is a-1, which is
    // edited and gets the report.
    const long long first = d.registered[0].id, second = d.registered[1].id;
    // The last entry repeats the first within one call. The result must still have four entries,
    // the fourth equal to the first, though three tests are stored.
    d.added = valueOf(store.addTests(
        {sampleTest(first, 0), sampleTest(first, 1), sampleTest(second, 2), sampleTest(first, 0)}));
    // The same repetition again, this time in a later call of its own.
    d.addedAgain = valueOf(store.addTest(sampleTest(first, 1)));
    d.testsOfFirst = valueOf(store.testsOf(first));
    d.lastTests = valueOf(store.lastTests());
    // Asked in capitals, so that both databases have to find the hash without regard to case.
    d.packOfFile = valueOf(store.packOfFile(sampleTest(second, 2).sha256.toUpper()));
    Pack edit = d.registered[1];
    // Signs outside ASCII, to go through the encoding of both databases, and a date taken away,
    // which has to be stored as no date.
    edit.notes = QStringLiteral("new cells, «tabbed»");
    edit.inServiceSince = {};
    d.edited = valueOf(store.editPack(edit));
    d.retired = valueOf(store.retirePack(first, QDateTime(QDate(2027, 1, 2), QTime(10, 11, 12))));
    // This pack has tests, so the refusal is expected even though it is retired by now.
    d.deleteRefused = !store.deletePack(first).ok();
    // The pack "empty" got no tests and may go, so it is missing from the list read next.
    d.emptyPackDeleted = store.deletePack(d.registered[3].id).ok();
    d.packs = valueOf(store.packs());
    d.report = valueOf(store.addReport(
        sampleReport(second, QDateTime(QDate(2027, 3, 4), QTime(5, 6, 7)), QStringLiteral("r"))));
    // Read by the number just given, not by one written here, since the store does the numbering.
    d.reportRead = valueOf(store.report(d.report.number));
    d.reportsOfSecond = valueOf(store.reportsOf(second));
    return d;
}

TEST_F(PgStore, StoresAndReadsBackWhatAnSqliteFileDoes)
{
    QTemporaryDir dir;
    auto file = openStore(dir.filePath(QStringLiteral("packs.sqlite")));
    ASSERT_TRUE(file);
    // The SQLite file sets the standard. The same day is then worked on the server, and the two
    // are compared field by field.
    const Day inFile = workADay(*file);

    auto opened = PackStore::open(url_);
    ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
    const Day onServer = workADay(**opened);

    EXPECT_EQ(onServer.registered, inFile.registered);
    EXPECT_TRUE(onServer.secondRegistrationRefused);
    // Compared with the server's own first pack, not with the file's: the same serial must lead
    // back to the same pack within one store.
    EXPECT_EQ(onServer.foundOrRegistered, onServer.registered[0]);
    ASSERT_EQ(onServer.added.size(), 4u);
    EXPECT_EQ(onServer.added[3], onServer.added[0]) << "the same file is the same test";
    EXPECT_EQ(onServer.added, inFile.added);
    EXPECT_EQ(onServer.addedAgain, onServer.added[1]);
    EXPECT_EQ(onServer.testsOfFirst, inFile.testsOfFirst);
    EXPECT_EQ(onServer.lastTests, inFile.lastTests);
    // Two stores that both found nothing would compare as equal below, so a pack is required
    // first.
    ASSERT_TRUE(onServer.packOfFile.has_value());
    EXPECT_EQ(onServer.packOfFile, inFile.packOfFile);
    EXPECT_EQ(onServer.edited, inFile.edited);
    EXPECT_EQ(onServer.retired, inFile.retired);
    EXPECT_TRUE(onServer.deleteRefused);
    EXPECT_TRUE(onServer.emptyPackDeleted);
    EXPECT_EQ(onServer.packs, inFile.packs) << "by serial, as SQLite sorts them";
    EXPECT_EQ(onServer.report, inFile.report);
    EXPECT_EQ(onServer.reportRead, inFile.reportRead);
    EXPECT_EQ(onServer.reportsOfSecond, inFile.reportsOfSecond);
    // The store's path shows user, host, port and database but leaves out the password that url_
    // carries.
    EXPECT_EQ(
        (*opened)->path().toStdString(),
        QStringLiteral("postgresql://cycler@127.0.0.1:%1/shop").arg(server_->port()).toStdString());

    // What was stored is there for the next program to open it.
    opened.value().reset();
    // The second opening meets tables that exist and rows in them. Comparing with the file's
    // results shows that the day's work was stored and not just held by the first object.
    auto again = PackStore::open(url_);
    ASSERT_TRUE(again.ok()) << again.error().toStdString();
    EXPECT_EQ(valueOf((*again)->packs()), inFile.packs);
    EXPECT_EQ(valueOf((*again)->testsOf(onServer.registered[0].id)), inFile.testsOfFirst);
}

// The version as the store keeps it on the server.
int versionIn(const QString& url, PgServer& server)
{
    Q_UNUSED(url);
    // Stays -1 if the connection or the query fails, which matches no version, so the caller's
    // comparison fails.
    int version = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("v"));
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(server.port());
        db.setUserName(PgServer::user());
        db.setPassword(PgServer::password());
        db.setDatabaseName(QStringLiteral("shop"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec(QStringLiteral("SELECT version FROM schema_version")) && q.next())
                version = q.value(0).toInt();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("v"));
    return version;
}

TEST_F(PgStore, AnOlderStoreIsMigratedStepByStepAndKeepsItsRows)
{
    // A store as the first version of the program left it, with a pack in it.
    {
        // Written over a plain connection, since PackStore::open would bring the database up to
        // the current version at once. The block ends db and q before the connection is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("old"));
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(server_->port());
        db.setUserName(PgServer::user());
        db.setPassword(PgServer::password());
        db.setDatabaseName(QStringLiteral("shop"));
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        QSqlQuery q(db);
        // Takes the first schema step as the program has it, with the id column written the way
        // PostgreSQL wants it, so the old tables are not described a second time here.
        for (std::string_view statement : records::schemaSteps()[0].statements)
            ASSERT_TRUE(q.exec(records::statementFor(
                statement, "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY")))
                << q.lastError().text().toStdString();
        // The 1 in schema_version tells open that the first step is done and where to go on. The
        // pack is inserted without an id, which the identity column fills in.
        ASSERT_TRUE(q.exec(QStringLiteral(
            "CREATE TABLE schema_version (version INTEGER NOT NULL); "
            "INSERT INTO schema_version VALUES (1); "
            "INSERT INTO packs (serial, description, chemistry, cells, rated_mah, owner, "
            "notes) VALUES ('old-1', 'd', 'NiCd', 4, 1000, 'o', 'n')")))
            << q.lastError().text().toStdString();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("old"));

    auto opened = PackStore::open(url_);
    ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
    // The version must have moved from 1 to the current one in a single opening.
    EXPECT_EQ(versionIn(url_, *server_), records::currentSchemaVersion());
    auto old = (*opened)->findPack(QStringLiteral("old-1"));
    // The row written before the migration has to be found by the store's own look-up afterwards.
    ASSERT_TRUE(old.ok() && old->has_value()) << old.error().toStdString();
    // The later steps' columns and tables are there.
    EXPECT_TRUE((*opened)->retirePack((**old).id, QDateTime(QDate(2027, 1, 1), QTime(1, 0))).ok());
    auto report = (*opened)->addReport(
        sampleReport((**old).id, QDateTime(QDate(2027, 1, 1), QTime(2, 0)), QStringLiteral("x")));
    EXPECT_TRUE(report.ok()) << report.error().toStdString();
    opened.value().reset();
    // Opened again, no step runs twice.
    auto again = PackStore::open(url_);
    EXPECT_TRUE(again.ok()) << again.error().toStdString();
}

TEST_F(PgStore, AStoreOfANewerVersionIsRefused)
{
    // Makes the tables and the version row. The store is a temporary, so it is closed again at the
    // end of this statement.
    ASSERT_TRUE(PackStore::open(url_).ok());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("new"));
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(server_->port());
        db.setUserName(PgServer::user());
        db.setPassword(PgServer::password());
        db.setDatabaseName(QStringLiteral("shop"));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // One above the current version, and so unknown to this program however many steps are
        // added later.
        ASSERT_TRUE(q.exec(QStringLiteral("UPDATE schema_version SET version = %1")
                               .arg(records::currentSchemaVersion() + 1)));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("new"));
    auto opened = PackStore::open(url_);
    // The store must refuse and not work on tables whose layout it does not know. The message has
    // to give that as the reason.
    ASSERT_FALSE(opened.ok());
    EXPECT_NE(opened.error().indexOf(QStringLiteral("newer version")), -1)
        << opened.error().toStdString();
}

TEST_F(PgStore, TwoProgramsMakingTheStoreAndWritingAtOnceLoseNoTest)
{
    constexpr int kTests = 100;
    QProcess first, second;
    // Both start on an empty database, so they may meet while making the tables and while
    // registering the pack, not just while adding tests. The seeds "one" and "two" give their
    // tests different hashes.
    startChild(first, {kWriteTests, url_, "one", QString::number(kTests)});
    startChild(second, {kWriteTests, url_, "two", QString::number(kTests)});
    for (QProcess* child : {&first, &second}) {
        ASSERT_TRUE(child->waitForFinished(kChildMs));
        EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child->exitCode(), 0);
        // What a child wrote to its error output becomes part of this test's failure message.
        EXPECT_EQ(child->readAllStandardError().toStdString(), "");
    }
    auto store = PackStore::open(url_);
    ASSERT_TRUE(store.ok()) << store.error().toStdString();
    auto packs = (*store)->packs();
    ASSERT_TRUE(packs.ok());
    ASSERT_EQ(packs->size(), 1u) << "the first use of a serial from two programs is one pack";
    auto tests = (*store)->testsOf(packs->front().id);
    ASSERT_TRUE(tests.ok());
    // A set holds each hash once, so the look-ups below show that no test is missing, and the
    // count at the end that none is there twice.
    std::set<QString> stored;
    for (const PackTest& t : *tests)
        stored.insert(t.sha256);
    // The expected hashes are made with pack id 0, since a sample's hash depends on its seed and
    // number and not on its pack.
    for (const char* seed : {"one", "two"})
        for (int n = 0; n < kTests; ++n)
            EXPECT_TRUE(stored.count(sampleTest(0, n, QLatin1String(seed)).sha256))
                << seed << ' ' << n;
    // Two children with 100 tests each must leave 200.
    EXPECT_EQ(tests->size(), 2u * kTests);
}

TEST_F(PgStore, TwoProgramsNumberingAtOnceNeverGiveANumberTwice)
{
    constexpr int kReports = 50;
    // With the tables already there, neither child is held up by making them.
    ASSERT_TRUE(PackStore::open(url_).ok()) << "made before, so that the numbering meets";
    QProcess first, second;
    startChild(first, {kAddReports, url_, "one", QString::number(kReports)});
    startChild(second, {kAddReports, url_, "two", QString::number(kReports)});
    for (QProcess* child : {&first, &second}) {
        // Each child says "ready" and then waits for "go". Both are waited for before either is
        // let go, so that a child that starts slowly does not number its reports after the other
        // has finished.
        ASSERT_TRUE(child->waitForStarted(kChildMs));
        QByteArray said;
        // The output can arrive in pieces, so it is collected until the word is complete. A child
        // that has ended stops the loop, and the check below then shows its error output.
        while (!said.contains("ready") && child->state() != QProcess::NotRunning)
            if (child->waitForReadyRead(kChildMs))
                said += child->readAllStandardOutput();
        ASSERT_TRUE(said.contains("ready")) << child->readAllStandardError().toStdString();
    }
    for (QProcess* child : {&first, &second}) {
        child->write("go\n");
        // There is no event loop in this test, so the bytes are sent by waiting for them to be
        // written.
        ASSERT_TRUE(child->waitForBytesWritten(kChildMs));
    }
    for (QProcess* child : {&first, &second}) {
        ASSERT_TRUE(child->waitForFinished(kChildMs));
        EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child->exitCode(), 0);
        EXPECT_EQ(child->readAllStandardError().toStdString(), "");
    }
    auto store = PackStore::open(url_);
    ASSERT_TRUE(store.ok()) << store.error().toStdString();
    auto packs = (*store)->packs();
    ASSERT_TRUE(packs.ok());
    ASSERT_EQ(packs->size(), 1u);
    auto reports = (*store)->reportsOf(packs->front().id);
    ASSERT_TRUE(reports.ok());
    // Counts the rows, because a number given twice would simply disappear in the set below.
    EXPECT_EQ(reports->size(), 2u * kReports);
    std::set<QString> numbers;
    for (const records::Report& r : *reports)
        numbers.insert(r.number);
    // Two times 50 reports must have the numbers 1 to 100 of the year 2027. Comparing the sets
    // shows a gap as well as a number outside the range.
    std::set<QString> wanted;
    for (int n = 1; n <= 2 * kReports; ++n)
        wanted.insert(records::reportNumber(2027, n));
    EXPECT_EQ(numbers, wanted);
}

TEST_F(PgStore, AChangeWaitsForAnotherProgramsChangeAtMostTheBusyTimeout)
{
    // Short, so that the test does not wait long, and the source of the "0.3 s" in the message
    // expected below.
    auto opened = PackStore::open(url_, {.busyTimeoutMs = 300});
    ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
    auto pack = (*opened)->registerPack(samplePack(QStringLiteral("p-1")));
    ASSERT_TRUE(pack.ok()) << pack.error().toStdString();
    {
        // Another program in the middle of a change, holding the store's lock.
        QSqlDatabase other =
            QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("other"));
        other.setHostName(QStringLiteral("127.0.0.1"));
        other.setPort(server_->port());
        other.setUserName(PgServer::user());
        other.setPassword(PgServer::password());
        other.setDatabaseName(QStringLiteral("shop"));
        ASSERT_TRUE(other.open()) << other.lastError().text().toStdString();
        QSqlQuery q(other);
        // The transaction stays open until the COMMIT further down. Until then other connections
        // do not see the inserted pack, and the advisory lock stays held, since it is one that
        // ends with its transaction.
        ASSERT_TRUE(q.exec(QStringLiteral("BEGIN")));
        ASSERT_TRUE(q.exec(QStringLiteral("INSERT INTO packs (serial, description, chemistry, "
                                          "cells, rated_mah, owner, notes) VALUES "
                                          "('p-other', 'd', 'NiCd', 4, 1000, 'o', 'n')")));
        // The lock the store's changes take.
        ASSERT_TRUE(q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(1668905836)")));

        // Has to give up after its 300 ms, since the lock is let go later in this same thread. A
        // wait without a limit would hang the test here.
        auto test = (*opened)->addTest(sampleTest(pack->id, 0));
        ASSERT_FALSE(test.ok());
        EXPECT_NE(test.error().indexOf(QStringLiteral("another program has held it locked for "
                                                      "longer than 0.3 s")),
                  -1)
            << test.error().toStdString();
        // Reading does not wait.
        auto packs = (*opened)->packs();
        ASSERT_TRUE(packs.ok()) << packs.error().toStdString();
        EXPECT_EQ(packs->size(), 1u) << "the other change is not seen before its end";
        // Ends the change: the lock is released and p-other becomes visible to the store.
        ASSERT_TRUE(q.exec(QStringLiteral("COMMIT")));
        q.finish();
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    // The same test as the one refused above. It goes in now, so the failed attempt has left the
    // store's connection usable.
    auto test = (*opened)->addTest(sampleTest(pack->id, 0));
    EXPECT_TRUE(test.ok()) << test.error().toStdString();
    auto packs = (*opened)->packs();
    ASSERT_TRUE(packs.ok());
    // The store's own p-1 and p-other from the other connection.
    EXPECT_EQ(packs->size(), 2u);
}

TEST_F(PgStore, AWrongPasswordIsARefusedLoginAndNeverShown)
{
    // The '%' has to be escaped in the URL, so the password takes the form "not-the-%25password"
    // there.
    const QString wrong = QStringLiteral("not-the-%password");
    auto opened = PackStore::open(server_->urlOf(QStringLiteral("shop"), wrong));
    ASSERT_FALSE(opened.ok());
    const std::string said = opened.error().toStdString();
    // The user's name is followed directly by '@', so no password stands between them in the
    // message.
    EXPECT_NE(said.find("The pack store postgresql://cycler@127.0.0.1:"), std::string::npos)
        << said;
    EXPECT_NE(said.find("refused the login"), std::string::npos) << said;
    // This part reads the same in the plain and in the escaped password, so the check covers both
    // forms.
    EXPECT_EQ(said.find("not-the"), std::string::npos) << said;
    EXPECT_EQ(said.find("password%"), std::string::npos) << said;
}

TEST_F(PgStore, NoServerAtTheAddressIsSaid)
{
    // The URL is right in every part, password included; the one thing wrong will be that nothing
    // listens there any more.
    const QString url = server_->urlOf(QStringLiteral("shop"), PgServer::password());
    ASSERT_EQ(server_->stop().toStdString(), "");
    auto opened = PackStore::open(url);
    ASSERT_FALSE(opened.ok());
    const std::string said = opened.error().toStdString();
    EXPECT_NE(said.find("cannot be used: the server cannot be reached"), std::string::npos) << said;
    // The start of the password has no signs that are escaped, so it would be found in either
    // form.
    EXPECT_EQ(said.find("s3cret"), std::string::npos) << said;
}

TEST_F(PgStore, AServerGoneMidUseFailsTheNextCallsWithAMessage)
{
    auto opened = PackStore::open(url_);
    ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
    // The same store object is used to the end and not opened again, so it has to find its way
    // back to the server by itself.
    PackStore& store = **opened;
    auto pack = store.registerPack(samplePack(QStringLiteral("p-1")));
    ASSERT_TRUE(pack.ok()) << pack.error().toStdString();
    // The server goes away while the store is in use, without an orderly shutdown.
    ASSERT_EQ(server_->stop().toStdString(), "");

    // A change and then a read are tried, since both have to report the lost server as a failed
    // result.
    auto test = store.addTest(sampleTest(pack->id, 0));
    ASSERT_FALSE(test.ok());
    EXPECT_NE(test.error().indexOf(QStringLiteral("failed: the server cannot be reached")), -1)
        << test.error().toStdString();
    auto tests = store.testsOf(pack->id);
    ASSERT_FALSE(tests.ok());
    EXPECT_NE(tests.error().indexOf(QStringLiteral("the server cannot be reached")), -1)
        << tests.error().toStdString();
    // Later calls must go on failing in the same quiet way as long as the server is away.
    EXPECT_FALSE(store.registerPack(samplePack(QStringLiteral("p-2"))).ok());

    // Back again, the server is used again by the next call, the pack still there.
    ASSERT_EQ(server_->start().toStdString(), "");
    // start() has used the same port and data folder again, so the address the store was opened
    // with still fits. Adding a test to pack->id works only if the pack outlived the stop.
    auto back = store.addTest(sampleTest(pack->id, 0));
    ASSERT_TRUE(back.ok()) << back.error().toStdString();
    auto after = store.testsOf(pack->id);
    ASSERT_TRUE(after.ok()) << after.error().toStdString();
    // Exactly one test: the attempt made while the server was away has left no row.
    EXPECT_EQ(*after, std::vector<PackTest>{*back});
}

} // namespace
