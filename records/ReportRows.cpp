#include "PackStore.h"

#include "StoreSql.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

// The numbered reports: what is written and read once the store is open.
namespace records {

using namespace storesql;

namespace {

const char* const kReportColumns = "id, number, pack_id, made_at, inputs";
// A history's list: the inputs, the bulk of a row, stay in the store.
const char* const kReportListColumns = "id, number, pack_id, made_at, ''";

Report reportOf(const QSqlQuery& q)
{
    Report r;
    r.id = q.value(0).toLongLong();
    r.number = q.value(1).toString();
    r.packId = q.value(2).toLongLong(); // NULL, a report of no pack, reads as 0
    r.made = QDateTime::fromString(q.value(3).toString(), Qt::ISODate);
    r.inputs = q.value(4).toString();
    return r;
}

} // namespace

Result<Report> PackStore::addReport(const Report& report)
{
    if (Result<Done> up = connected(); !up)
        return Result<Report>::failure(up.error());
    const QString file = shown_;
    if (!report.made.isValid())
        return Result<Report>::failure(
            QStringLiteral("A report without the time it was made gets no number; nothing was "
                           "stored in %1.")
                .arg(file));
    if (report.inputs.isEmpty())
        return Result<Report>::failure(
            QStringLiteral("A report without its inputs could not be made again; nothing was "
                           "stored in %1.")
                .arg(file));
    // Local time, as the tests' times: the year is the one on the shop's calendar, and the
    // texts sort as the times do.
    const QDateTime local = report.made.toLocalTime();
    const int year = local.date().year();
    const QString madeAt = local.toString(Qt::ISODate);

    // The write lock first, then the year's largest serial: a second program numbering at
    // once waits for this change to end and reads the serial it stored.
    QSqlError error;
    Transaction change(db_, *dialect_);
    if (!change.begin(error))
        return failure<Report>(error);
    QSqlQuery q(db_);
    if (report.packId != 0) {
        if (!run(q, QStringLiteral("SELECT 1 FROM packs WHERE id = ?"), {report.packId}))
            return failure<Report>(q);
        if (!q.next())
            return Result<Report>::failure(
                message(QStringLiteral("it has no pack %1").arg(report.packId)));
        q.finish();
    }
    if (!run(q, QStringLiteral("SELECT COALESCE(MAX(serial), 0) FROM reports WHERE year = ?"),
             {year}) ||
        !q.next())
        return failure<Report>(q);
    const long long serial = q.value(0).toLongLong() + 1;
    q.finish();

    Report stored = report;
    stored.number = reportNumber(year, serial);
    stored.made = QDateTime::fromString(madeAt, Qt::ISODate);
    const QVariant pack =
        report.packId != 0 ? QVariant(report.packId) : QVariant(QMetaType::fromType<qlonglong>());
    if (!run(q,
             QStringLiteral("INSERT INTO reports (number, year, serial, pack_id, made_at, inputs) "
                            "VALUES (?, ?, ?, ?, ?, ?)"),
             {stored.number, year, serial, pack, madeAt, report.inputs}))
        return failure<Report>(q);
    stored.id = q.lastInsertId().toLongLong();
    q.finish();
    if (!change.commit(error))
        return failure<Report>(error);
    return stored;
}

Result<std::optional<Report>> PackStore::report(const QString& number)
{
    if (Result<Done> up = connected(); !up)
        return Result<std::optional<Report>>::failure(up.error());
    QSqlQuery q(db_);
    if (!run(q,
             QStringLiteral("SELECT %1 FROM reports WHERE number = ?")
                 .arg(QLatin1String(kReportColumns)),
             {text(number)}))
        return failure<std::optional<Report>>(q);
    if (!q.next())
        return std::optional<Report>();
    return std::optional<Report>(reportOf(q));
}

Result<std::vector<Report>> PackStore::reportsOf(long long packId)
{
    if (Result<Done> up = connected(); !up)
        return Result<std::vector<Report>>::failure(up.error());
    QSqlQuery q(db_);
    if (!run(q,
             QStringLiteral("SELECT %1 FROM reports WHERE pack_id = ? "
                            "ORDER BY made_at DESC, id DESC")
                 .arg(QLatin1String(kReportListColumns)),
             {packId}))
        return failure<std::vector<Report>>(q);
    std::vector<Report> reports;
    while (q.next())
        reports.push_back(reportOf(q));
    return reports;
}

Result<std::optional<Report>> PackStore::lastReport()
{
    if (Result<Done> up = connected(); !up)
        return Result<std::optional<Report>>::failure(up.error());
    QSqlQuery q(db_);
    if (!run(q, QStringLiteral("SELECT %1 FROM reports ORDER BY made_at DESC, id DESC LIMIT 1")
                    .arg(QLatin1String(kReportColumns))))
        return failure<std::optional<Report>>(q);
    if (!q.next())
        return std::optional<Report>();
    return std::optional<Report>(reportOf(q));
}

} // namespace records
