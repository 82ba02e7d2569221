/*
 * Turns rows of the packs and tests tables into Pack and PackTest values and back. Every operation
 * goes through connected() before it touches the database, so a lost connection is opened again or
 * reported first. Changes run inside a Transaction and return early on failure, before the commit.
 * What a change hands back is the row as stored: read again before the commit, or, for a newly
 * inserted test, put together from the values written. Hashes are put in lower case on the way in,
 * for storing and for searching alike, so that they match whatever case the caller used.
 */
#include "PackStore.h"

#include "StoreSql.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

// The packs and tests: what is written and read once the store is open.
namespace records {

using namespace storesql;

namespace {

// packOf() reads these columns by position, so a column added or moved here must be added or moved
// there too.
const char* const kPackColumns = "id, serial, description, chemistry, cells, rated_mah, owner, "
                                 "in_service_since, notes, retired_at";
// In the order testOf() reads them. The prefix t. obliges each query that uses this list to give
// the tests table the alias t; lastTests() needs it because its join has an id in both tables.
const char* const kTestColumns =
    "t.id, t.pack_id, t.stage, t.file_path, t.sha256, t.started_at, t.ended_at, t.records, "
    "t.duration_s, t.measured_mah, t.measured_wh, t.mean_current_ma, t.end_voltage, t.rated_mah, "
    "t.pass_mark_percent, t.percent_of_rated, t.verdict, t.whole";

// The query must already stand on a row selected with kPackColumns. A date column that is NULL or
// empty comes out as an invalid date, so a pack without a retirement time has an invalid
// retiredAt.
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

// The query must stand on a row selected with kTestColumns. The times come from ISO text without
// milliseconds, and whole is kept as a number, where anything but 0 reads as true.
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
} // namespace

// Looks up at most one pack. The condition is pasted into the SQL as it stands, so it must be
// fixed text with a single placeholder, while the value is bound to that placeholder. A failed
// query is a failure; a query that matches no row succeeds with an empty optional, and callers
// have to tell the two apart.
Result<std::optional<Pack>> PackStore::packWhere(const char* condition, const QVariant& value)
{
    if (Result<Done> up = connected(); !up)
        return Result<std::optional<Pack>>::failure(up.error());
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

// A registration, which leaves a registered serial as it is.
QString packInsert()
{
    return QStringLiteral("INSERT INTO packs (serial, description, chemistry, cells, rated_mah, "
                          "owner, in_service_since, notes) VALUES (?, ?, ?, ?, ?, ?, ?, ?) "
                          "ON CONFLICT (serial) DO NOTHING");
}

// The values follow the column order of packInsert(). A true result means only that the statement
// ran: when the serial is taken it also succeeds, with no row inserted, and addPack() tells the
// cases apart by the number of rows affected.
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
    return addPack(pack, SerialTaken::Refused);
}

// For a serial that is registered already, the stored pack comes back with its own details; those
// passed in are not written over it.
Result<Pack> PackStore::findOrRegisterPack(const Pack& pack)
{
    return addPack(pack, SerialTaken::ThatPack);
}

// Inserted or found in one transaction, so two programs registering one serial at once meet
// the same row.
Result<Pack> PackStore::addPack(const Pack& pack, SerialTaken taken)
{
    if (Result<Done> up = connected(); !up)
        return Result<Pack>::failure(up.error());
    QSqlError error;
    Transaction change(db_, *dialect_);
    if (!change.begin(error))
        return failure<Pack>(error);
    QSqlQuery q(db_);
    if (!insertPack(q, pack))
        return failure<Pack>(q);
    // No row affected means that the serial was taken and the insert did nothing. Only
    // registerPack() treats this as an error; findOrRegisterPack() goes on to read the row that
    // was in the way.
    if (taken == SerialTaken::Refused && q.numRowsAffected() != 1)
        return Result<Pack>::failure(
            QStringLiteral("A pack %1 is registered already in %2.").arg(pack.serial, shown_));
    q.finish();
    // Read by serial rather than by the insert's id, since the row may be one that was there
    // before and this insert then made no id.
    Result<std::optional<Pack>> made = packWhere("serial = ?", pack.serial);
    if (!made)
        return Result<Pack>::failure(made.error());
    if (!change.commit(error))
        return failure<Pack>(error);
    // The first star opens the Result, the second the optional. The optional is filled because the
    // serial was either inserted above or found in conflict with an existing row.
    return **made;
}

Result<std::optional<Pack>> PackStore::findPack(const QString& serial)
{
    return packWhere("serial = ?", serial);
}

Result<std::vector<Pack>> PackStore::packs()
{
    if (Result<Done> up = connected(); !up)
        return Result<std::vector<Pack>>::failure(up.error());
    QSqlQuery q(db_);
    if (!run(q, QStringLiteral("SELECT %1 FROM packs ORDER BY serial")
                    .arg(QLatin1String(kPackColumns))))
        return failure<std::vector<Pack>>(q);
    std::vector<Pack> all;
    while (q.next())
        all.push_back(packOf(q));
    return all;
}

// Finds the row by pack.id, so the serial itself can be changed. Serials are unique, as the
// conflict clause of packInsert() requires, so changing to another pack's serial makes the update
// fail. The retirement time is not among the columns written: whatever pack.retiredAt holds is
// ignored, and the returned pack carries the stored one.
Result<Pack> PackStore::editPack(const Pack& pack)
{
    if (Result<Done> up = connected(); !up)
        return Result<Pack>::failure(up.error());
    QSqlError error;
    Transaction change(db_, *dialect_);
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
    // An UPDATE whose WHERE matches nothing still succeeds in SQL, so an unknown id shows only in
    // this count. A row whose values stay the same is counted as well, so saving an unchanged pack
    // is no error.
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

// Marks the pack and keeps its row and tests. Retiring it again replaces the earlier time, and the
// returned time has lost its milliseconds, as it is read back from the stored text.
Result<Pack> PackStore::retirePack(long long packId, const QDateTime& when)
{
    if (Result<Done> up = connected(); !up)
        return Result<Pack>::failure(up.error());
    QSqlError error;
    Transaction change(db_, *dialect_);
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

// Deletes only a pack that no test and no report refers to. The counts are taken first so that the
// refusal can say how many there are, which a foreign key error would not. An id without a row
// passes both counts, deletes nothing and ends in Done.
Result<Done> PackStore::deletePack(long long packId)
{
    if (Result<Done> up = connected(); !up)
        return Result<Done>::failure(up.error());
    QSqlError error;
    Transaction change(db_, *dialect_);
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
                .arg(shown_));
    q.finish();
    // A filed report names its pack for good, as a test does.
    if (!run(q, QStringLiteral("SELECT count(*) FROM reports WHERE pack_id = ?"), {packId}) ||
        !q.next())
        return failure<Done>(q);
    if (const long long reports = q.value(0).toLongLong(); reports > 0)
        return Result<Done>::failure(
            QStringLiteral("The pack has %1 in %2: it is retired, never deleted.")
                .arg(reports == 1 ? QStringLiteral("a report")
                                  : QStringLiteral("%1 reports").arg(reports),
                     shown_));
    // The foreign keys refuse it too, should a test or a report come between.
    if (!run(q, QStringLiteral("DELETE FROM packs WHERE id = ?"), {packId}))
        return failure<Done>(q);
    if (!change.commit(error))
        return failure<Done>(error);
    return Done{};
}

namespace {

// A time as it reads back from its ISO 8601 text, which has no milliseconds.
QDateTime asStored(const QDateTime& when, const QVariant& iso)
{
    // A time of 12:00:05.250 is stored as 12:00:05 and must be returned as that, or the test just
    // added would differ from the same test read later. A time without milliseconds loses nothing,
    // which saves parsing the text.
    if (when.time().msec() == 0)
        return when;
    return QDateTime::fromString(iso.toString(), Qt::ISODate);
}

} // namespace

// front() is valid because addTests() returns one entry for each test given, including one whose
// file was stored before.
Result<PackTest> PackStore::addTest(const PackTest& t)
{
    Result<std::vector<PackTest>> stored = addTests({t});
    if (!stored)
        return Result<PackTest>::failure(stored.error());
    return stored->front();
}

// Stores all the tests or none: the first failure returns before the commit. The result has the
// length and order of the input. A test whose hash is already stored is not changed; its entry is
// the stored row, which may belong to another pack than t.packId. The same holds for a hash given
// twice in one call: the second finds the row the first has just inserted. An empty input gives an
// empty result.
Result<std::vector<PackTest>> PackStore::addTests(const std::vector<PackTest>& tests)
{
    if (Result<Done> up = connected(); !up)
        return Result<std::vector<PackTest>>::failure(up.error());
    using R = Result<std::vector<PackTest>>;
    QSqlError error;
    Transaction change(db_, *dialect_);
    if (!change.begin(error))
        return failure<std::vector<PackTest>>(error);
    // Prepared once for all the tests: parsing them again for each test took two fifths of
    // the storing of an import (measured).
    QSqlQuery insert(db_), stored(db_);
    // Set before prepare(), as Qt wants it. Rows are read once and forwards here, so the driver
    // need not cache them for going back.
    insert.setForwardOnly(true);
    stored.setForwardOnly(true);
    // The SHA-256's uniqueness decides, not a look first: two programs adding the same file
    // at once make one test.
    if (!insert.prepare(QStringLiteral(
            "INSERT INTO tests (pack_id, stage, file_path, sha256, started_at, ended_at, records, "
            "duration_s, measured_mah, measured_wh, mean_current_ma, end_voltage, rated_mah, "
            "pass_mark_percent, percent_of_rated, verdict, whole) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) "
            "ON CONFLICT (sha256) DO NOTHING")))
        return failure<std::vector<PackTest>>(insert);
    if (!stored.prepare(QStringLiteral("SELECT %1 FROM tests t WHERE t.sha256 = ?")
                            .arg(QLatin1String(kTestColumns))))
        return failure<std::vector<PackTest>>(stored);
    std::vector<PackTest> added;
    added.reserve(tests.size());
    for (const PackTest& t : tests) {
        // The order is that of the INSERT's columns, since the values are bound by position.
        // Entries 3, 4 and 5 (the hash and the two times) are also used by index below, so a
        // column put in before them shifts those as well.
        const QVariant values[] = {t.packId,
                                   text(t.stage),
                                   text(t.filePath),
                                   t.sha256.toLower(),
                                   t.start.toString(Qt::ISODate),
                                   t.end.toString(Qt::ISODate),
                                   t.records,
                                   t.durationSeconds,
                                   t.measuredMah,
                                   t.measuredWh,
                                   t.meanMilliamps,
                                   t.endVolts,
                                   t.ratedMah,
                                   t.passMarkPercent,
                                   t.percentOfRated,
                                   text(t.verdict),
                                   t.whole ? 1 : 0};
        for (int i = 0; i < static_cast<int>(std::size(values)); ++i)
            insert.bindValue(i, values[i]);
        if (!insert.exec())
            return failure<std::vector<PackTest>>(insert);
        // One row affected means the test is new; none means its hash was there already, and the
        // stored row is fetched instead.
        if (insert.numRowsAffected() == 1) {
            // What was just written, as it reads back: reading it back took a quarter of the
            // storing (measured).
            PackTest written = t;
            // Taken before the next insert runs, since the connection remembers only the latest
            // id.
            written.id = insert.lastInsertId().toLongLong();
            written.sha256 = values[3].toString();
            written.start = asStored(t.start, values[4]);
            written.end = asStored(t.end, values[5]);
            added.push_back(std::move(written));
            continue;
        }
        // Lower case as in the insert; with upper-case digits the search would miss the very row
        // that caused the conflict.
        stored.bindValue(0, t.sha256.toLower());
        if (!stored.exec() || !stored.next())
            return failure<std::vector<PackTest>>(stored);
        added.push_back(testOf(stored));
        // Ends this SELECT so that it can be bound and run again for a later test and is not still
        // active at the commit.
        stored.finish();
    }
    insert.finish();
    if (!change.commit(error))
        return failure<std::vector<PackTest>>(error);
    return R(std::move(added));
}

// Replaces every stored value of the test with this id, its pack included, so the caller must pass
// a complete PackTest: a field left at its default overwrites what was there. Hashes are unique,
// as the conflict clause in addTests() requires, so taking the hash of another test fails.
Result<PackTest> PackStore::updateTest(const PackTest& t)
{
    if (Result<Done> up = connected(); !up)
        return Result<PackTest>::failure(up.error());
    QSqlError error;
    Transaction change(db_, *dialect_);
    if (!change.begin(error))
        return failure<PackTest>(error);
    QSqlQuery q(db_);
    if (!run(q,
             QStringLiteral(
                 "UPDATE tests SET pack_id = ?, stage = ?, file_path = ?, sha256 = ?, "
                 "started_at = ?, ended_at = ?, records = ?, duration_s = ?, measured_mah = ?, "
                 "measured_wh = ?, mean_current_ma = ?, end_voltage = ?, rated_mah = ?, "
                 "pass_mark_percent = ?, percent_of_rated = ?, verdict = ?, whole = ? "
                 "WHERE id = ?"),
             {t.packId, text(t.stage), text(t.filePath), t.sha256.toLower(),
              t.start.toString(Qt::ISODate), t.end.toString(Qt::ISODate), t.records,
              t.durationSeconds, t.measuredMah, t.measuredWh, t.meanMilliamps, t.endVolts,
              t.ratedMah, t.passMarkPercent, t.percentOfRated, text(t.verdict), t.whole ? 1 : 0,
              t.id}))
        return failure<PackTest>(q);
    if (q.numRowsAffected() != 1)
        return Result<PackTest>::failure(message(QStringLiteral("it has no test %1").arg(t.id)));
    q.finish();
    if (!run(q,
             QStringLiteral("SELECT %1 FROM tests t WHERE t.id = ?")
                 .arg(QLatin1String(kTestColumns)),
             {t.id}) ||
        !q.next())
        return failure<PackTest>(q);
    // Copied out of the query before finish(), which drops the current row.
    PackTest stored = testOf(q);
    q.finish();
    if (!change.commit(error))
        return failure<PackTest>(error);
    return stored;
}

// Newest first; of tests that started at the same time, the one with the higher id comes first. A
// pack without tests, or an id that does not exist, gives an empty list rather than a failure.
Result<std::vector<PackTest>> PackStore::testsOf(long long packId)
{
    if (Result<Done> up = connected(); !up)
        return Result<std::vector<PackTest>>::failure(up.error());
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

// The inner SELECT gives at most one pack id, because a hash is stored once. For an unknown hash
// it gives NULL, which equals no id, so the result is an empty optional.
Result<std::optional<Pack>> PackStore::packOfFile(const QString& sha256)
{
    return packWhere("id = (SELECT pack_id FROM tests WHERE sha256 = ?)", sha256.toLower());
}

Result<std::vector<PackTest>> PackStore::lastTests()
{
    if (Result<Done> up = connected(); !up)
        return Result<std::vector<PackTest>>::failure(up.error());
    QSqlQuery q(db_);
    // For each pack the inner SELECT picks the id of its latest test, in the same order as
    // testsOf(), so the row is the first that testsOf() would list. If tests 4 and 9 of a pack
    // share the latest start, 9 is taken. A pack without tests yields NULL there and drops out of
    // the join, so the list can be shorter than that of packs(); retired packs stay in.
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
