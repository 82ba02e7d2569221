// Other programs at the store: two writing or numbering reports at once, one killed in the
// middle of a change, and a disk that fills.
#include "PackStore.h"
#include "StoreChild.h"
#include "StoreFixture.h"
#include "TestPlatform.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace recordstest;

// Each single wait starts this bound anew, so a test with several waits may take longer than 240 s
// before it fails.
constexpr int kChildMs = 240'000; // a bound for a child that hangs, not a measure

TEST(ConcurrentStore, TwoProgramsWritingAtOnceLoseNoTest)
{
    // Tests per child. The seeds "one" and "two" keep the children's tests apart, so 2 * 200 = 400
    // rows are wanted in the end.
    constexpr int kTests = 200;
    QTemporaryDir dir;
    // No store yet: both make it and migrate it at once, too.
    const QString path = dir.filePath(QStringLiteral("packs.sqlite"));
    QProcess first, second;
    startChild(first, {kWriteTests, path, "one", QString::number(kTests)});
    startChild(second, {kWriteTests, path, "two", QString::number(kTests)});
    // The children are waited for in turn, but both run meanwhile: the second goes on writing
    // while the first is awaited. Standard error must be empty, so a child that met a locked store
    // and complained fails the test even if it then ended with 0.
    for (QProcess* child : {&first, &second}) {
        ASSERT_TRUE(child->waitForFinished(kChildMs));
        EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child->exitCode(), 0);
        EXPECT_EQ(child->readAllStandardError().toStdString(), "");
    }
    // Opened once both children have ended, so what is read here is the final state and no write
    // of theirs is still to come.
    auto store = openStore(path);
    ASSERT_TRUE(store);
    auto packs = store->packs();
    ASSERT_TRUE(packs.ok());
    ASSERT_EQ(packs->size(), 1u) << "the first use of a serial from two programs is one pack";
    auto tests = store->testsOf(packs->front().id);
    ASSERT_TRUE(tests.ok());
    // A lookup by hash. The pack id of 0 passed to sampleTest below is not the stored one, which
    // does no harm because the hash alone is compared.
    std::set<QString> stored;
    for (const records::PackTest& t : *tests)
        stored.insert(t.sha256);
    for (const char* seed : {"one", "two"})
        for (int n = 0; n < kTests; ++n)
            EXPECT_TRUE(stored.count(sampleTest(0, n, QLatin1String(seed)).sha256))
                << seed << ' ' << n;
    // The loop above finds lost tests, this count finds surplus ones: 400 different hashes in
    // exactly 400 rows leave no room for a test stored twice.
    EXPECT_EQ(tests->size(), 2u * kTests);
}

TEST(ConcurrentStore, TwoProgramsNumberingAtOnceNeverGiveANumberTwice)
{
    constexpr int kReports = 50;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("packs.sqlite"));
    QProcess first, second;
    startChild(first, {kAddReports, path, "one", QString::number(kReports)});
    startChild(second, {kAddReports, path, "two", QString::number(kReports)});
    // First half of a handshake: both children must have said "ready" before either is told to go.
    // Otherwise the first could have added its 50 reports while the second was still starting, and
    // the two would not compete for numbers.
    for (QProcess* child : {&first, &second}) {
        ASSERT_TRUE(child->waitForStarted(kChildMs));
        QByteArray said;
        // The word may arrive in pieces, so the output is gathered until it is whole. A child that
        // ends early ends the loop too, and the assertion after it shows what the child wrote to
        // standard error.
        while (!said.contains("ready") && child->state() != QProcess::NotRunning)
            if (child->waitForReadyRead(kChildMs))
                said += child->readAllStandardOutput();
        ASSERT_TRUE(said.contains("ready")) << child->readAllStandardError().toStdString();
    }
    // write() only queues; each child must have its line before either is waited for.
    for (QProcess* child : {&first, &second}) {
        child->write("go\n");
        ASSERT_TRUE(child->waitForBytesWritten(kChildMs));
    }
    for (QProcess* child : {&first, &second}) {
        ASSERT_TRUE(child->waitForFinished(kChildMs));
        EXPECT_EQ(child->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child->exitCode(), 0);
        EXPECT_EQ(child->readAllStandardError().toStdString(), "");
    }
    auto store = openStore(path);
    ASSERT_TRUE(store);
    auto packs = store->packs();
    ASSERT_TRUE(packs.ok());
    ASSERT_EQ(packs->size(), 1u);
    auto reports = store->reportsOf(packs->front().id);
    ASSERT_TRUE(reports.ok());
    EXPECT_EQ(reports->size(), 2u * kReports);
    // Sets, so a number given twice collapses into one entry and the comparison at the end fails.
    // The inputs are read through report(), one number at a time, which also shows that a listed
    // number leads to a stored report.
    std::set<QString> numbers, inputs;
    for (const records::Report& r : *reports) {
        numbers.insert(r.number);
        auto whole = store->report(r.number);
        ASSERT_TRUE(whole.ok() && whole->has_value()) << r.number.toStdString();
        inputs.insert((*whole)->inputs);
    }
    // The wanted numbers are 1 to 100 of 2027 without a gap, so a number used up by an attempt
    // that failed would show as well as one given twice. Which child got which number is left
    // open.
    std::set<QString> wantedNumbers, wantedInputs;
    for (int n = 1; n <= 2 * kReports; ++n)
        wantedNumbers.insert(records::reportNumber(2027, n));
    for (const char* seed : {"one", "two"})
        for (int i = 0; i < kReports; ++i)
            wantedInputs.insert(
                sampleReport(packs->front().id, {}, QStringLiteral("%1-%2").arg(seed).arg(i))
                    .inputs);
    EXPECT_EQ(numbers, wantedNumbers);
    // Inputs carry the seed and the index, "one-0" to "two-49", so a report that replaced another
    // one is noticed even where the numbers are right.
    EXPECT_EQ(inputs, wantedInputs);
}

TEST(ConcurrentStore, AProgramKilledInTheMiddleOfAChangeLeavesTheStoreAsBefore)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("packs.sqlite"));
    // This connection stays open while the child works and is killed, so the test covers a program
    // that was using the store at the time, and later one that opens it afresh.
    auto store = openStore(path);
    ASSERT_TRUE(store);
    auto pack = store->registerPack(samplePack(QStringLiteral("K-1")));
    ASSERT_TRUE(pack.ok());
    for (int n = 0; n < 20; ++n)
        ASSERT_TRUE(store->addTest(sampleTest(pack->id, n)).ok());
    const auto before = store->testsOf(pack->id);
    ASSERT_TRUE(before.ok());
    // The 20 tests just added may already be in the write-ahead log, so growth is measured from
    // here and not from zero.
    const qint64 logBefore = QFileInfo(path + QStringLiteral("-wal")).size();

    QProcess child;
    startChild(child, {kHoldChange, path, QString::number(pack->id), "3000"});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray said;
    // The kill must fall inside the change, so the test waits for the child to say that it holds
    // one.
    while (!said.contains("holding") && child.state() == QProcess::Running)
        if (child.waitForReadyRead(kChildMs))
            said += child.readAllStandardOutput();
    ASSERT_TRUE(said.contains("holding")) << child.readAllStandardError().toStdString();
    // The change's pages are in the store's files, not only in the child's memory.
    ASSERT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), logBefore + 100 * 4096);
    child.kill();
    ASSERT_TRUE(child.waitForFinished(kChildMs));
    // An ordinary end with code 0 would mean the child got through its change before the kill, and
    // the checks below would prove nothing.
    EXPECT_NE(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, true);

    EXPECT_EQ(*store->testsOf(pack->id), *before);
    // The old store is closed before the new one is opened, so the second comparison reads from
    // the files and owes nothing to the first connection.
    store.reset();
    store = openStore(path);
    ASSERT_TRUE(store);
    EXPECT_EQ(*store->testsOf(pack->id), *before);
    // The killed program's lock went with it.
    auto next = store->addTest(sampleTest(pack->id, 20));
    ASSERT_TRUE(next.ok()) << next.error().toStdString();
    EXPECT_EQ(store->testsOf(pack->id)->size(), before->size() + 1);
}

TEST(ConcurrentStore, AChangeKeptWaitingBeyondTheTimeoutSaysSoAndAddsNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("packs.sqlite"));
    // 300 ms keeps the wait short, and comes back as "0.3 s" in the message checked below.
    auto store = openStore(path, {.busyTimeoutMs = 300});
    ASSERT_TRUE(store);
    auto pack = store->registerPack(samplePack(QStringLiteral("L-1")));
    ASSERT_TRUE(pack.ok());
    {
        // Another program's change, under way all the while.
        QSqlDatabase other =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(path);
        ASSERT_TRUE(other.open());
        // BEGIN IMMEDIATE takes SQLite's write lock at once, without a write of its own. The
        // ROLLBACK comes on this same thread after addTest has returned, so the wait cannot end
        // early.
        ASSERT_TRUE(QSqlQuery(other).exec(QStringLiteral("BEGIN IMMEDIATE")));
        auto added = store->addTest(sampleTest(pack->id, 1));
        ASSERT_FALSE(added.ok());
        EXPECT_NE(added.error().indexOf(QDir::toNativeSeparators(path)), -1);
        EXPECT_NE(added.error().indexOf(QStringLiteral("locked for longer than 0.3 s")), -1)
            << added.error().toStdString();
        QSqlQuery(other).exec(QStringLiteral("ROLLBACK"));
        other.close();
    }
    // Qt wants no QSqlDatabase or QSqlQuery of a connection left when it is removed, hence the
    // block around `other`.
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    EXPECT_TRUE(store->testsOf(pack->id)->empty());
    // The very test that was refused now goes in: the refusal left neither a row nor a lock
    // behind.
    EXPECT_TRUE(store->addTest(sampleTest(pack->id, 1)).ok());
}

TEST(ConcurrentStore, ADiskThatFillsLeavesTheStoreAsBefore)
{
    // Without a way to limit file sizes the disk cannot be made to look full, so the test is
    // skipped with the reason.
    if (const std::string why = testplatform::fileSizeLimitUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("packs.sqlite"));
    long long packId = 0;
    {
        auto store = openStore(path);
        ASSERT_TRUE(store);
        auto pack = store->registerPack(samplePack(QStringLiteral("F-1")));
        ASSERT_TRUE(pack.ok());
        packId = pack->id;
        for (int n = 0; n < 20; ++n)
            ASSERT_TRUE(store->addTest(sampleTest(packId, n)).ok());
    }
    // Opened again its log is empty: the next change's first page is the first write past
    // the limit.
    auto store = openStore(path);
    ASSERT_TRUE(store);
    const auto before = store->testsOf(packId);
    ASSERT_TRUE(before.ok());
    {
        // The limit is confined to this block, because the addTest at the end needs room to write.
        testplatform::FileSizeLimit full(2000);
        ASSERT_TRUE(full.set());
        auto added = store->addTest(sampleTest(packId, 20));
        ASSERT_FALSE(added.ok());
        EXPECT_NE(added.error().indexOf(QDir::toNativeSeparators(path)), -1)
            << added.error().toStdString();
        EXPECT_NE(added.error().indexOf(QStringLiteral("disk")), -1) << added.error().toStdString();
    }
    // Read first through the connection whose write failed, then through a new one: the failure
    // must leave both with the 20 tests.
    EXPECT_EQ(*store->testsOf(packId), *before);
    store.reset();
    store = openStore(path);
    ASSERT_TRUE(store);
    EXPECT_EQ(*store->testsOf(packId), *before);
    EXPECT_TRUE(store->addTest(sampleTest(packId, 20)).ok());
}

} // namespace
