#include "PackStore.h"

#include "Schema.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <initializer_list>

namespace records {

namespace {

// The first 16 bytes of every SQLite database file.
constexpr char kSqliteHeader[] = "SQLite format 3";

// SQLite's primary result codes (the low byte of an extended one), as Qt's driver gives them.
enum SqliteCode {
    Busy = 5,
    Locked = 6,
    ReadOnly = 8,
    IoError = 10,
    Corrupt = 11,
    Full = 13,
    CantOpen = 14,
    NotADatabase = 26,
};

// Qt binds a null QString as NULL: an empty text is stored as one.
QVariant text(const QString& value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}
// Null in the store for a date or time that is not known.
QVariant isoOrNull(const QString& iso)
{
    return iso.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(iso);
}

const char* const kPackColumns = "id, serial, description, chemistry, cells, rated_mah, owner, "
                                 "in_service_since, notes, retired_at";
const char* const kTestColumns =
    "t.id, t.pack_id, t.stage, t.file_path, t.sha256, t.started_at, t.ended_at, t.records, "
    "t.duration_s, t.measured_mah, t.measured_wh, t.mean_current_ma, t.end_voltage, t.rated_mah, "
    "t.pass_mark_percent, t.percent_of_rated, t.verdict, t.whole";

Pack packOf(const QSqlQuery& q)
{
    Pack p;
    p.id = q.value(0).toLongLong();
    p.serial = q.value(1).toString();
    p.description = q.value(2).toString();
    chemistryFromText(q.value(3).toString(), p.chemistry);
    p.cells = q.value(4).toInt();
    p.ratedMah = q.value(5).toInt();
    p.owner = q.value(6).toString();
    p.inServiceSince = QDate::fromString(q.value(7).toString(), Qt::ISODate);
    p.notes = q.value(8).toString();
    p.retiredAt = QDateTime::fromString(q.value(9).toString(), Qt::ISODate);
    return p;
}

PackTest testOf(const QSqlQuery& q)
{
    PackTest t;
    t.id = q.value(0).toLongLong();
    t.packId = q.value(1).toLongLong();
    t.stage = q.value(2).toString();
    t.filePath = q.value(3).toString();
    t.sha256 = q.value(4).toString();
    t.start = QDateTime::fromString(q.value(5).toString(), Qt::ISODate);
    t.end = QDateTime::fromString(q.value(6).toString(), Qt::ISODate);
    t.records = q.value(7).toLongLong();
    t.durationSeconds = q.value(8).toDouble();
    t.measuredMah = q.value(9).toDouble();
    t.measuredWh = q.value(10).toDouble();
    t.meanMilliamps = q.value(11).toDouble();
    t.endVolts = q.value(12).toDouble();
    t.ratedMah = q.value(13).toInt();
    t.passMarkPercent = q.value(14).toDouble();
    t.percentOfRated = q.value(15).toDouble();
    t.verdict = q.value(16).toString();
    t.whole = q.value(17).toInt() != 0;
    return t;
}

// A prepared statement run with its values; false with the query's error.
bool run(QSqlQuery& q, const QString& sql, std::initializer_list<QVariant> values = {})
{
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        return false;
    for (const QVariant& v : values)
        q.addBindValue(v);
    return q.exec();
}

// One change: BEGIN IMMEDIATE takes SQLite's write lock at once, so that two writers wait
// for each other (the busy timeout) instead of one failing when its read would turn into a
// write. Rolled back unless committed.
class Transaction {
public:
    explicit Transaction(QSqlDatabase& db) : db_(db) {}
    ~Transaction()
    {
        if (open_)
            QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool begin(QSqlError& error) { return step("BEGIN IMMEDIATE", error, true); }
    bool commit(QSqlError& error) { return step("COMMIT", error, false); }

private:
    bool step(const char* sql, QSqlError& error, bool opens)
    {
        QSqlQuery q(db_);
        if (!q.exec(QString::fromLatin1(sql))) {
            error = q.lastError();
            return false;
        }
        open_ = opens;
        return true;
    }
    QSqlDatabase& db_;
    bool open_ = false;
};

std::atomic<unsigned long long> connectionCount{0};

} // namespace

QString chemistryText(Chemistry chemistry)
{
    switch (chemistry) {
    case Chemistry::NiCd:
        return QStringLiteral("NiCd");
    case Chemistry::NiMH:
        return QStringLiteral("NiMH");
    case Chemistry::Other:
        break;
    }
    return QStringLiteral("other");
}

bool chemistryFromText(const QString& text, Chemistry& chemistry)
{
    for (Chemistry c : {Chemistry::NiCd, Chemistry::NiMH, Chemistry::Other}) {
        if (text.compare(chemistryText(c), Qt::CaseInsensitive) == 0) {
            chemistry = c;
            return true;
        }
    }
    return false;
}

PackStore::PackStore(QString path, QString connection, StoreOptions options)
    : path_(std::move(path)), connection_(std::move(connection)), options_(options)
{
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
}

PackStore::~PackStore()
{
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection_);
}

QString PackStore::message(const QString& reason) const
{
    const QString file = QDir::toNativeSeparators(path_);
    if (opening_)
        return QStringLiteral("The pack store %1 cannot be used: %2.").arg(file, reason);
    return QStringLiteral("The pack store %1 failed: %2.").arg(file, reason);
}

QString PackStore::reasonOf(const QSqlError& error) const
{
    const QString said = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    switch (error.nativeErrorCode().toInt() & 0xff) {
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
    default:
        return said;
    }
}

template <typename T> Result<T> PackStore::failure(const QSqlQuery& query) const
{
    return failure<T>(query.lastError());
}

namespace {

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
    const QString name = QStringLiteral("cc_records_%1").arg(++connectionCount);
    std::unique_ptr<PackStore> store(
        new PackStore(QFileInfo(path).absoluteFilePath(), name, options));
    bool existed = false;
    if (const QString why = refusalOf(path, existed); !why.isEmpty())
        return R::failure(store->message(why));
    if (!store->db_.isValid())
        return R::failure(
            store->message(QStringLiteral("Qt's SQLite driver (qsqlite) is missing")));
    // A URI, for its mode: "rw" never creates a file, "rwc" only where there was none.
    QUrl uri = QUrl::fromLocalFile(store->path_);
    uri.setQuery(existed ? QStringLiteral("mode=rw") : QStringLiteral("mode=rwc"));
    store->db_.setDatabaseName(uri.toString(QUrl::FullyEncoded));
    store->db_.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(options.busyTimeoutMs));
    if (!store->db_.open())
        return R::failure(store->message(store->reasonOf(store->db_.lastError())));
    if (Result<Done> ready = store->prepare(); !ready)
        return R::failure(ready.error());
    store->opening_ = false;
    return R(std::move(store));
}

// The connection's settings and the checks that read, then the first writes: the version
// and the check come before anything that could write to the file.
Result<Done> PackStore::prepare()
{
    QSqlQuery q(db_);
    if (!q.exec(QStringLiteral("PRAGMA foreign_keys = ON")))
        return failure<Done>(q);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return failure<Done>(q);
    const int version = q.value(0).toInt();
    if (version > currentSchemaVersion())
        return Result<Done>::failure(
            message(QStringLiteral("it was made by a newer version of this program (schema "
                                   "version %1 > %2)")
                        .arg(version)
                        .arg(currentSchemaVersion())));
    // No check of every page (quick_check): it would cost each start 5 ms at 10 000 tests and
    // 65 ms at 100 000 (measured, cached). A damaged schema fails the first statements here;
    // damage further in is reported by the read or change that meets it.
    q.finish();
    if (Result<Done> logged = writeAheadLog(); !logged)
        return logged;
    return migrate();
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
        Transaction change(db_);
        if (!change.begin(error))
            return failure<Done>(error);
        QSqlQuery q(db_);
        if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
            return failure<Done>(q);
        const int version = q.value(0).toInt();
        q.finish();
        if (version > currentSchemaVersion())
            return Result<Done>::failure(message(
                QStringLiteral("it was made by a newer version of this program (schema version "
                               "%1 > %2)")
                    .arg(version)
                    .arg(currentSchemaVersion())));
        if (version == currentSchemaVersion())
            return change.commit(error) ? Result<Done>(Done{}) : failure<Done>(error);
        const SchemaStep& step = schemaSteps()[static_cast<std::size_t>(version)];
        for (std::string_view statement : step.statements)
            if (!q.exec(sqliteStatement(statement)))
                return failure<Done>(q);
        // SQLite only: PostgreSQL keeps the version in a table of its own.
        if (!q.exec(QStringLiteral("PRAGMA user_version = %1").arg(step.version)))
            return failure<Done>(q);
        if (!change.commit(error))
            return failure<Done>(error);
    }
}

Result<std::optional<Pack>> PackStore::packWhere(const char* condition, const QVariant& value)
{
    QSqlQuery q(db_);
    if (!run(q,
             QStringLiteral("SELECT %1 FROM packs WHERE %2")
                 .arg(QLatin1String(kPackColumns), QLatin1String(condition)),
             {value}))
        return failure<std::optional<Pack>>(q);
    if (!q.next())
        return std::optional<Pack>();
    return std::optional<Pack>(packOf(q));
}

namespace {

// The fields a registration and an edit write, in kPackColumns' order after the id.
QString packInsert()
{
    return QStringLiteral("INSERT INTO packs (serial, description, chemistry, cells, rated_mah, "
                          "owner, in_service_since, notes) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
                          "ON CONFLICT (serial) DO NOTHING");
}

bool insertPack(QSqlQuery& q, const Pack& p)
{
    return run(q, packInsert(),
               {text(p.serial), text(p.description), chemistryText(p.chemistry), p.cells,
                p.ratedMah, text(p.owner), isoOrNull(p.inServiceSince.toString(Qt::ISODate)),
                text(p.notes)});
}

} // namespace

Result<Pack> PackStore::registerPack(const Pack& pack)
{
    QSqlError error;
    Transaction change(db_);
    if (!change.begin(error))
        return failure<Pack>(error);
    QSqlQuery q(db_);
    if (!insertPack(q, pack))
        return failure<Pack>(q);
    if (q.numRowsAffected() != 1)
        return Result<Pack>::failure(QStringLiteral("A pack %1 is registered already in %2.")
                                         .arg(pack.serial, QDir::toNativeSeparators(path_)));
    q.finish();
    Result<std::optional<Pack>> made = packWhere("serial = ?", pack.serial);
    if (!made)
        return Result<Pack>::failure(made.error());
    if (!change.commit(error))
        return failure<Pack>(error);
    return **made;
}

Result<Pack> PackStore::findOrRegisterPack(const Pack& pack)
{
    QSqlError error;
    Transaction change(db_);
    if (!change.begin(error))
        return failure<Pack>(error);
    QSqlQuery q(db_);
    if (!insertPack(q, pack))
        return failure<Pack>(q);
    q.finish();
    Result<std::optional<Pack>> found = packWhere("serial = ?", pack.serial);
    if (!found)
        return Result<Pack>::failure(found.error());
    if (!change.commit(error))
        return failure<Pack>(error);
    return **found;
}

Result<std::optional<Pack>> PackStore::findPack(const QString& serial)
{
    return packWhere("serial = ?", serial);
}

Result<std::vector<Pack>> PackStore::packs()
{
    QSqlQuery q(db_);
    if (!run(q, QStringLiteral("SELECT %1 FROM packs ORDER BY serial")
                    .arg(QLatin1String(kPackColumns))))
        return failure<std::vector<Pack>>(q);
    std::vector<Pack> all;
    while (q.next())
        all.push_back(packOf(q));
    return all;
}

Result<Pack> PackStore::editPack(const Pack& pack)
{
    QSqlError error;
    Transaction change(db_);
    if (!change.begin(error))
        return failure<Pack>(error);
    QSqlQuery q(db_);
    const bool done = run(
        q,
        QStringLiteral("UPDATE packs SET serial = ?, description = ?, chemistry = ?, cells = ?, "
                       "rated_mah = ?, owner = ?, in_service_since = ?, notes = ? WHERE id = ?"),
        {text(pack.serial), text(pack.description), chemistryText(pack.chemistry), pack.cells,
         pack.ratedMah, text(pack.owner), isoOrNull(pack.inServiceSince.toString(Qt::ISODate)),
         text(pack.notes), pack.id});
    if (!done)
        return failure<Pack>(q);
    if (q.numRowsAffected() != 1)
        return Result<Pack>::failure(message(QStringLiteral("it has no pack %1").arg(pack.id)));
    q.finish();
    Result<std::optional<Pack>> edited = packWhere("id = ?", pack.id);
    if (!edited)
        return Result<Pack>::failure(edited.error());
    if (!change.commit(error))
        return failure<Pack>(error);
    return **edited;
}

Result<Pack> PackStore::retirePack(long long packId, const QDateTime& when)
{
    QSqlError error;
    Transaction change(db_);
    if (!change.begin(error))
        return failure<Pack>(error);
    QSqlQuery q(db_);
    if (!run(q, QStringLiteral("UPDATE packs SET retired_at = ? WHERE id = ?"),
             {when.toString(Qt::ISODate), packId}))
        return failure<Pack>(q);
    if (q.numRowsAffected() != 1)
        return Result<Pack>::failure(message(QStringLiteral("it has no pack %1").arg(packId)));
    q.finish();
    Result<std::optional<Pack>> retired = packWhere("id = ?", packId);
    if (!retired)
        return Result<Pack>::failure(retired.error());
    if (!change.commit(error))
        return failure<Pack>(error);
    return **retired;
}

Result<Done> PackStore::deletePack(long long packId)
{
    QSqlError error;
    Transaction change(db_);
    if (!change.begin(error))
        return failure<Done>(error);
    QSqlQuery q(db_);
    if (!run(q, QStringLiteral("SELECT count(*) FROM tests WHERE pack_id = ?"), {packId}) ||
        !q.next())
        return failure<Done>(q);
    if (const long long tests = q.value(0).toLongLong(); tests > 0)
        return Result<Done>::failure(
            QStringLiteral("The pack has %1 tests in %2: it is retired, never deleted.")
                .arg(tests)
                .arg(QDir::toNativeSeparators(path_)));
    // The tests' foreign key refuses it too, should a test come between.
    if (!run(q, QStringLiteral("DELETE FROM packs WHERE id = ?"), {packId}))
        return failure<Done>(q);
    if (!change.commit(error))
        return failure<Done>(error);
    return Done{};
}

Result<PackTest> PackStore::addTest(const PackTest& t)
{
    QSqlError error;
    Transaction change(db_);
    if (!change.begin(error))
        return failure<PackTest>(error);
    QSqlQuery q(db_);
    // The SHA-256's uniqueness decides, not a look first: two programs adding the same file
    // at once make one test.
    const bool done = run(
        q,
        QStringLiteral(
            "INSERT INTO tests (pack_id, stage, file_path, sha256, started_at, ended_at, records, "
            "duration_s, measured_mah, measured_wh, mean_current_ma, end_voltage, rated_mah, "
            "pass_mark_percent, percent_of_rated, verdict, whole) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT (sha256) DO NOTHING"),
        {t.packId, text(t.stage), text(t.filePath), t.sha256.toLower(),
         t.start.toString(Qt::ISODate), t.end.toString(Qt::ISODate), t.records, t.durationSeconds,
         t.measuredMah, t.measuredWh, t.meanMilliamps, t.endVolts, t.ratedMah, t.passMarkPercent,
         t.percentOfRated, text(t.verdict), t.whole ? 1 : 0});
    if (!done)
        return failure<PackTest>(q);
    q.finish();
    if (!run(q,
             QStringLiteral("SELECT %1 FROM tests t WHERE t.sha256 = ?")
                 .arg(QLatin1String(kTestColumns)),
             {t.sha256.toLower()}) ||
        !q.next())
        return failure<PackTest>(q);
    PackTest stored = testOf(q);
    q.finish();
    if (!change.commit(error))
        return failure<PackTest>(error);
    return stored;
}

Result<std::vector<PackTest>> PackStore::testsOf(long long packId)
{
    QSqlQuery q(db_);
    if (!run(q,
             QStringLiteral("SELECT %1 FROM tests t WHERE t.pack_id = ? "
                            "ORDER BY t.started_at DESC, t.id DESC")
                 .arg(QLatin1String(kTestColumns)),
             {packId}))
        return failure<std::vector<PackTest>>(q);
    std::vector<PackTest> tests;
    while (q.next())
        tests.push_back(testOf(q));
    return tests;
}

Result<std::vector<PackTest>> PackStore::lastTests()
{
    QSqlQuery q(db_);
    if (!run(q, QStringLiteral("SELECT %1 FROM packs p JOIN tests t ON t.id = "
                               "(SELECT l.id FROM tests l WHERE l.pack_id = p.id "
                               "ORDER BY l.started_at DESC, l.id DESC LIMIT 1) "
                               "ORDER BY p.serial")
                    .arg(QLatin1String(kTestColumns))))
        return failure<std::vector<PackTest>>(q);
    std::vector<PackTest> tests;
    while (q.next())
        tests.push_back(testOf(q));
    return tests;
}

} // namespace records
