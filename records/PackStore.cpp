#include "PackStore.h"

#include "Schema.h"
#include "StoreSql.h"
#include "StoreUrl.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>
#include <QVariant>

#include <algorithm>
#include <atomic>

namespace records {

using namespace storesql;

namespace {

// The first 16 bytes of every SQLite database file.
constexpr char kSqliteHeader[] = "SQLite format 3";

std::atomic<unsigned long long> connectionCount{0};

} // namespace

PackStore::PackStore(QString path, QString shown, QString connection, const Dialect& dialect,
                     StoreOptions options)
    : path_(std::move(path)), shown_(std::move(shown)), connection_(std::move(connection)),
      dialect_(&dialect), options_(options)
{
    // A missing driver is said by open(), without Qt's warning on the console (the Windows
    // package has no PostgreSQL driver).
    if (QSqlDatabase::isDriverAvailable(QLatin1String(dialect.driver)))
        db_ = QSqlDatabase::addDatabase(QLatin1String(dialect.driver), connection_);
}

PackStore::~PackStore()
{
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection_);
}

QString PackStore::message(const QString& reason) const
{
    if (opening_)
        return QStringLiteral("The pack store %1 cannot be used: %2.").arg(shown_, reason);
    return QStringLiteral("The pack store %1 failed: %2.").arg(shown_, reason);
}

QString PackStore::reasonOf(const QSqlError& error) const
{
    const QString said = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    switch (dialect_->codeOf(error)) {
    case Busy:
    case Locked:
        return QStringLiteral("another program has held it locked for longer than %1 s")
            .arg(options_.busyTimeoutMs / 1000.0);
    case ReadOnly:
        return QStringLiteral("it cannot be written (%1)").arg(said);
    case Full:
        return QStringLiteral("the disk is full (%1)").arg(said);
    case IoError:
        return QStringLiteral("it could not be written or read; the disk may be full (%1)")
            .arg(said);
    case Corrupt:
        return QStringLiteral("it is damaged (%1)").arg(said);
    case NotADatabase:
        return QStringLiteral("it is not a database (%1)").arg(said);
    case CantOpen:
        return QStringLiteral("it cannot be opened (%1)").arg(said);
    case Unreachable:
        return QStringLiteral("the server cannot be reached (%1)").arg(said.simplified());
    case LoginRefused:
        return QStringLiteral("the server refused the login (%1)").arg(said.simplified());
    default:
        return said;
    }
}

namespace {

QString newerVersion(int version)
{
    return QStringLiteral("it was made by a newer version of this program (schema version %1 > %2)")
        .arg(version)
        .arg(currentSchemaVersion());
}

// Why the file at `path` cannot hold a store, read before SQLite touches it; empty when it
// can. SQLite would take an existing file of any content for a database it may write into.
QString refusalOf(const QString& path, bool& exists)
{
    const QFileInfo info(path);
    const QString folder = QDir::toNativeSeparators(info.absolutePath());
    exists = info.exists();
    if (!exists) {
        if (!QFileInfo(info.absolutePath()).isDir())
            return QStringLiteral("its folder %1 does not exist").arg(folder);
        if (!QFileInfo(info.absolutePath()).isWritable())
            return QStringLiteral("its folder %1 is read-only, so a new store cannot be made there")
                .arg(folder);
        return {};
    }
    if (info.isDir())
        return QStringLiteral("it is a folder, not a database");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("it cannot be read (%1)").arg(file.errorString());
    const QByteArray head = file.read(sizeof kSqliteHeader);
    // An empty file is what SQLite leaves of a store whose first transaction never ended.
    if (!head.isEmpty() && head != QByteArray(kSqliteHeader, sizeof kSqliteHeader))
        return QStringLiteral("it is not a database (not an SQLite file)");
    // SQLite keeps the write-ahead log and its index beside the store.
    if (!QFileInfo(info.absolutePath()).isWritable())
        return QStringLiteral("its folder %1 is read-only, so nothing can be recorded in it")
            .arg(folder);
    if (!info.isWritable())
        return QStringLiteral("the file is read-only, so nothing can be recorded in it");
    return {};
}

} // namespace

Result<std::unique_ptr<PackStore>> PackStore::open(const QString& path, StoreOptions options)
{
    using R = Result<std::unique_ptr<PackStore>>;
    if (isServerUrl(path))
        return openServer(path, options);
    const QString name = QStringLiteral("cc_records_%1").arg(++connectionCount);
    const QString absolute = QFileInfo(path).absoluteFilePath();
    std::unique_ptr<PackStore> store(new PackStore(absolute, QDir::toNativeSeparators(absolute),
                                                   name, sqliteDialect(), options));
    bool existed = false;
    if (const QString why = refusalOf(path, existed); !why.isEmpty())
        return R::failure(store->message(why));
    if (!store->db_.isValid())
        return R::failure(store->message(
            QStringLiteral("%1 is missing").arg(QLatin1String(store->dialect_->driverName))));
    // A URI, for its mode: "rw" never creates a file, "rwc" only where there was none.
    QUrl uri = QUrl::fromLocalFile(store->path_);
    uri.setQuery(existed ? QStringLiteral("mode=rw") : QStringLiteral("mode=rwc"));
    store->db_.setDatabaseName(uri.toString(QUrl::FullyEncoded));
    store->db_.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(options.busyTimeoutMs));
    return opened(std::move(store));
}

Result<std::unique_ptr<PackStore>> PackStore::opened(std::unique_ptr<PackStore> store)
{
    using R = Result<std::unique_ptr<PackStore>>;
    if (!store->db_.open())
        return R::failure(store->message(store->reasonOf(store->db_.lastError())));
    if (Result<Done> ready = store->prepare(); !ready)
        return R::failure(ready.error());
    store->opening_ = false;
    return R(std::move(store));
}

Result<std::unique_ptr<PackStore>> PackStore::openServer(const QString& url, StoreOptions options)
{
    using R = Result<std::unique_ptr<PackStore>>;
    Result<ServerAddress> address = parseServerUrl(url);
    if (!address)
        return R::failure(address.error());
    const QString shown = shownUrl(*address);
    const QString name = QStringLiteral("cc_records_%1").arg(++connectionCount);
    std::unique_ptr<PackStore> store(new PackStore(shown, shown, name, postgresDialect(), options));
    if (!store->db_.isValid())
        return R::failure(store->message(
            QStringLiteral("%1 is missing").arg(QLatin1String(store->dialect_->driverName))));
    store->db_.setHostName(address->host);
    store->db_.setPort(address->port);
    store->db_.setUserName(address->user);
    store->db_.setPassword(address->password);
    store->db_.setDatabaseName(address->database);
    // A server that does not answer is said within the busy timeout, not libpq's minutes.
    store->db_.setConnectOptions(QStringLiteral("connect_timeout=%1")
                                     .arg(std::max(1, (options.busyTimeoutMs + 999) / 1000)));
    return opened(std::move(store));
}

// The connection's settings and, in a file, the version, read before anything that could
// write to it (setting WAL rewrites its header).
Result<Done> PackStore::prepare()
{
    if (Result<Done> set = session(); !set)
        return set;
    QSqlQuery q(db_);
    if (!dialect_->isFile)
        return migrate();
    if (!q.exec(QLatin1String(dialect_->readVersion)) || !q.next())
        return failure<Done>(q);
    const int version = q.value(0).toInt();
    if (version > currentSchemaVersion())
        return Result<Done>::failure(message(newerVersion(version)));
    // No check of every page (quick_check): it would cost each start 5 ms at 10 000 tests and
    // 65 ms at 100 000 (measured, cached). A damaged schema fails the first statements here;
    // damage further in is reported by the read or change that meets it.
    q.finish();
    if (Result<Done> logged = writeAheadLog(); !logged)
        return logged;
    return migrate();
}

Result<Done> PackStore::session()
{
    QSqlQuery q(db_);
    for (const QString& setting : dialect_->session(options_.busyTimeoutMs))
        if (!q.exec(setting))
            return failure<Done>(q);
    return Done{};
}

// Qt closes a server's connection once it is lost; the next call opens it again, since the
// server may be back, and says why when it is not. A file's connection stays open.
Result<Done> PackStore::connected()
{
    if (db_.isOpen())
        return Done{};
    if (!db_.open())
        return failure<Done>(db_.lastError());
    return session();
}

// WAL: readers never wait for the writer, and a writer's changes reach the file whole. The
// switch, made once by whoever makes the store, does not wait on SQLite's busy handler: while
// another program opens the new store at the same moment it fails at once, and is tried again
// within the busy timeout.
Result<Done> PackStore::writeAheadLog()
{
    const QDeadlineTimer deadline(options_.busyTimeoutMs);
    for (;;) {
        QSqlQuery q(db_);
        if (q.exec(QStringLiteral("PRAGMA journal_mode = WAL")) && q.next()) {
            const QString mode = q.value(0).toString();
            if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0)
                return Done{};
            return Result<Done>::failure(message(
                QStringLiteral("SQLite cannot keep its write-ahead log there (journal mode %1)")
                    .arg(mode)));
        }
        const int code = q.lastError().nativeErrorCode().toInt() & 0xff;
        if ((code != Busy && code != Locked) || deadline.hasExpired())
            return failure<Done>(q);
        QThread::msleep(10);
    }
}

// One step per transaction, the version read again inside it: two programs opening an old
// store at once run each step once. At least one write transaction, so that a store that
// cannot be written to says so now rather than at the first test.
Result<Done> PackStore::migrate()
{
    for (;;) {
        QSqlError error;
        Transaction change(db_, *dialect_);
        if (!change.begin(error))
            return failure<Done>(error);
        QSqlQuery q(db_);
        for (const QString& setup : dialect_->versionSetup)
            if (!q.exec(setup))
                return failure<Done>(q);
        if (!q.exec(QLatin1String(dialect_->readVersion)) || !q.next())
            return failure<Done>(q);
        const int version = q.value(0).toInt();
        q.finish();
        if (version > currentSchemaVersion())
            return Result<Done>::failure(message(newerVersion(version)));
        if (version == currentSchemaVersion())
            return change.commit(error) ? Result<Done>(Done{}) : failure<Done>(error);
        const SchemaStep& step = schemaSteps()[static_cast<std::size_t>(version)];
        for (std::string_view statement : step.statements)
            if (!q.exec(statementFor(statement, dialect_->idColumn)))
                return failure<Done>(q);
        if (!q.exec(QString::fromLatin1(dialect_->writeVersion).arg(step.version)))
            return failure<Done>(q);
        if (!change.commit(error))
            return failure<Done>(error);
    }
}

} // namespace records
