/*
 * Checks Qt's SQLite driver against real files: that the plugin loads, transactions commit and
 * roll back, foreign keys are enforced, and a reader is not held up by an open write. Each
 * file-based test opens one or more named connections to the same path in the fixture's temporary
 * folder and lets the first create the tables. Connections close by scope, so the order of
 * declarations and blocks decides when the file is released and what a later connection finds.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <utility>
#include <vector>

namespace {

std::string text(const QString& s)
{
    return s.toStdString();
}

// One named connection to a file, removed when it goes: Qt keeps connections by name.
class Connection {
public:
    // Opening does not throw or assert: the outcome and the error text are kept for the caller to
    // test. The local handle ends with the constructor, so it does not outlive the registration.
    Connection(const QString& name, const QString& file) : name_(name)
    {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(file);
        // The timeout is in milliseconds: a statement that meets another connection's lock retries
        // for up to five seconds before it fails as busy.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        opened_ = db.open();
        error_ = db.lastError().text();
    }
    // Qt wants no handle or query still using a connection when it is removed. Locals declared
    // after the Connection are destroyed before it, which keeps that order in the tests.
    ~Connection() { QSqlDatabase::removeDatabase(name_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool opened() const { return opened_; }
    const QString& error() const { return error_; }
    // The false stops Qt from opening a closed connection as a side effect, so a failed open stays
    // visible.
    QSqlDatabase db() const { return QSqlDatabase::database(name_, false); }

    // The first column of the first row, or nothing with the reason in *why.
    std::optional<QVariant> value(const QString& sql, QString* why = nullptr) const
    {
        // The query lives only for this call, so its read ends on return and does not pin an old
        // snapshot. A statement that ran but gave no row also returns nothing; an SQL NULL returns
        // a value holding a null QVariant.
        QSqlQuery q(db());
        if (!q.exec(sql) || !q.next()) {
            if (why)
                *why = q.lastError().text();
            return std::nullopt;
        }
        return q.value(0);
    }
    bool exec(const QString& sql, QString* why = nullptr) const
    {
        QSqlQuery q(db());
        const bool ok = q.exec(sql);
        if (!ok && why)
            *why = q.lastError().text();
        return ok;
    }

private:
    QString name_;
    bool opened_ = false;
    QString error_;
};

class SqlDriver : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString file() const { return dir_.filePath(QStringLiteral("store.sqlite")); }

    // A store set up as the program's: write-ahead log, foreign keys, one parent table and
    // one child table.
    void makeStore(const Connection& c) const
    {
        ASSERT_TRUE(c.opened()) << text(c.error());
        const auto mode = c.value(QStringLiteral("PRAGMA journal_mode=WAL"));
        ASSERT_TRUE(mode.has_value());
        EXPECT_EQ(text(mode->toString()), "wal");
        ASSERT_TRUE(c.exec(QStringLiteral("PRAGMA foreign_keys=ON")));
        const auto fk = c.value(QStringLiteral("PRAGMA foreign_keys"));
        ASSERT_TRUE(fk.has_value());
        EXPECT_EQ(fk->toInt(), 1);
        QString why;
        ASSERT_TRUE(c.exec(QStringLiteral("CREATE TABLE pack (id INTEGER PRIMARY KEY, "
                                          "serial TEXT NOT NULL UNIQUE)"),
                           &why))
            << text(why);
        ASSERT_TRUE(c.exec(QStringLiteral("CREATE TABLE test (id INTEGER PRIMARY KEY, "
                                          "pack INTEGER NOT NULL REFERENCES pack(id), "
                                          "mah REAL NOT NULL)"),
                           &why))
            << text(why);
    }

    QTemporaryDir dir_;
};

TEST_F(SqlDriver, IsAmongTheDriversFromThePlugins)
{
    const QStringList drivers = QSqlDatabase::drivers();
    EXPECT_TRUE(drivers.contains(QStringLiteral("QSQLITE")))
        << "drivers: " << text(drivers.join(QStringLiteral(", "))) << "; plugin folders: "
        << text(QCoreApplication::libraryPaths().join(QStringLiteral(", ")));
    EXPECT_TRUE(QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")));
    // The in-memory database needs no file, and the connection is gone once the lambda returns;
    // the version survives as a value.
    const auto sqliteVersion = [] {
        Connection c(QStringLiteral("version"), QStringLiteral(":memory:"));
        return c.value(QStringLiteral("SELECT sqlite_version()"));
    }();
    ASSERT_TRUE(sqliteVersion.has_value());
    std::cout << "drivers: " << text(drivers.join(QStringLiteral(", "))) << "; SQLite "
              << text(sqliteVersion->toString()) << "\n";
}

TEST_F(SqlDriver, KeepsATransactionsRowsAndDropsARolledBackOne)
{
    {
        // The inner block closes the writer before the reader opens. SQLite normally removes the
        // -wal file when the last connection closes, so its existence has to be checked inside the
        // block.
        Connection c(QStringLiteral("writer"), file());
        makeStore(c);
        auto db = c.db();
        ASSERT_TRUE(db.transaction());
        ASSERT_TRUE(c.exec(QStringLiteral("INSERT INTO pack (serial) VALUES ('R-17')")));
        QSqlQuery insert(db);
        ASSERT_TRUE(insert.prepare(QStringLiteral(
            "INSERT INTO test (pack, mah) VALUES ((SELECT id FROM pack WHERE serial = ?), ?)")));
        // Values bind by position, serial first and then mah, and start again from the first
        // placeholder after each exec.
        for (double mah : {1980.5, 1902.25, 1850.0}) {
            insert.addBindValue(QStringLiteral("R-17"));
            insert.addBindValue(mah);
            ASSERT_TRUE(insert.exec()) << text(insert.lastError().text());
        }
        ASSERT_TRUE(db.commit()) << text(db.lastError().text());
        // The log beside the file is what write-ahead logging means on disk.
        EXPECT_TRUE(QFile::exists(file() + QStringLiteral("-wal")));

        // Pack 1 exists, being the first row of a fresh table, so the foreign key accepts this
        // insert and only the rollback can account for the row's absence.
        ASSERT_TRUE(db.transaction());
        ASSERT_TRUE(c.exec(QStringLiteral("INSERT INTO test (pack, mah) VALUES (1, 1.0)")));
        ASSERT_TRUE(db.rollback());
    }
    // A new connection reads what was committed, in order, and nothing of the rollback.
    Connection reader(QStringLiteral("reader"), file());
    ASSERT_TRUE(reader.opened()) << text(reader.error());
    EXPECT_EQ(text(reader.value(QStringLiteral("PRAGMA journal_mode"))->toString()), "wal");
    QSqlQuery q(reader.db());
    ASSERT_TRUE(q.exec(QStringLiteral(
        "SELECT p.serial, t.mah FROM test t JOIN pack p ON p.id = t.pack ORDER BY t.id")));
    std::vector<std::pair<std::string, double>> rows;
    while (q.next())
        rows.emplace_back(text(q.value(0).toString()), q.value(1).toDouble());
    // These numbers are exact in binary, so comparing doubles for equality holds; ORDER BY t.id
    // gives the order of insertion.
    const std::vector<std::pair<std::string, double>> want{
        {"R-17", 1980.5}, {"R-17", 1902.25}, {"R-17", 1850.0}};
    EXPECT_EQ(rows, want);
}

TEST_F(SqlDriver, RefusesARowWhosePackIsNotThere)
{
    Connection c(QStringLiteral("keys"), file());
    makeStore(c);
    QString why;
    // The pack table is still empty, so 42 refers to nothing. The error text must name the foreign
    // key, so a failure for another reason does not pass.
    EXPECT_FALSE(c.exec(QStringLiteral("INSERT INTO test (pack, mah) VALUES (42, 1.0)"), &why));
    EXPECT_NE(why.indexOf(QStringLiteral("FOREIGN KEY"), 0, Qt::CaseInsensitive), -1) << text(why);
    EXPECT_EQ(c.value(QStringLiteral("SELECT count(*) FROM test"))->toInt(), 0);
}

TEST_F(SqlDriver, ASecondConnectionReadsWhileTheFirstWrites)
{
    Connection writer(QStringLiteral("first"), file());
    makeStore(writer);
    // Outside a transaction the insert commits at once: this is the one row the reader counts
    // while 'B' is pending.
    ASSERT_TRUE(writer.exec(QStringLiteral("INSERT INTO pack (serial) VALUES ('A')")));
    Connection reader(QStringLiteral("second"), file());
    ASSERT_TRUE(reader.opened()) << text(reader.error());

    // With a write open and not committed, the other connection reads the last commit
    // instead of waiting: the write-ahead log's promise, on this platform's locks.
    auto db = writer.db();
    ASSERT_TRUE(db.transaction());
    ASSERT_TRUE(writer.exec(QStringLiteral("INSERT INTO pack (serial) VALUES ('B')")));
    QString why;
    const auto during = reader.value(QStringLiteral("SELECT count(*) FROM pack"), &why);
    ASSERT_TRUE(during.has_value()) << text(why);
    EXPECT_EQ(during->toInt(), 1);
    ASSERT_TRUE(db.commit()) << text(db.lastError().text());
    // A fresh query takes a new snapshot, so the count goes from 1 to 2 once 'B' is committed.
    EXPECT_EQ(reader.value(QStringLiteral("SELECT count(*) FROM pack"))->toInt(), 2);
}

} // namespace

int main(int argc, char** argv)
{
    // The plugin folders are the application's: the program's own folder among them.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
