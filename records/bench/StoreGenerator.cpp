#include "StoreGenerator.h"

#include "PackStore.h"
#include "RecordWriter.h"
#include "Records.h"
#include "StoreSql.h"
#include "VoltageFileName.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <random>

namespace records::bench {

namespace {

// The fleets a shop looks after: radios, medical, aircraft and standby packs.
struct Kind {
    const char* prefix;
    const char* description;
    Chemistry chemistry;
    int cells;
    int ratedMah;
};
const Kind kKinds[] = {
    {"RAD", "Handheld radio pack", Chemistry::NiMH, 6, 1800},
    {"MED", "Defibrillator pack", Chemistry::NiMH, 12, 3000},
    {"ELT", "Emergency locator transmitter pack", Chemistry::NiCd, 10, 1200},
    {"STB", "Standby lighting pack", Chemistry::NiCd, 4, 4000},
    {"SCN", "Scanner pack", Chemistry::Other, 3, 700},
};
const char* const kOwners[] = {"Fire station 1", "Fire station 2",   "Ward 4B",      "Theatre 2",
                               "Hangar 3",       "Line maintenance", "Control room", ""};
const char* const kNotes[] = {"", "", "", "Case cracked, taped", "Spare", "Label reprinted"};

const Kind& kindOf(int pack)
{
    return kKinds[static_cast<std::size_t>(pack) % std::size(kKinds)];
}

constexpr double kPassMark = 80.0;
constexpr int kRecordSeconds = 30; // the capture's record period

// A test before its texts are made: sorted by start, as a shop's store fills.
struct Row {
    int pack = 0;
    int battery = 1;
    bool charge = false;
    QDateTime start;
    double seconds = 0;
    double mah = 0;
    double milliamps = 0;
    bool whole = true;
};

QString hexOf(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

voltagefile::LocalDateTime localOf(const QDateTime& t)
{
    const QDate d = t.date();
    const QTime h = t.time();
    return {d.day(), d.month(), d.year(), h.hour(), h.minute(), h.second()};
}

// The rows in one transaction over the store's own connection settings: what would take a
// transaction per test as the program records them takes a second here.
QString fill(QSqlDatabase& db, const QString& path, const GeneratedStore& made,
             const std::vector<QDate>& inService, const std::vector<Row>& rows)
{
    QString failure;
    const auto fail = [&](const QSqlError& e) {
        failure = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), e.text());
    };
    storesql::Transaction change(db, storesql::sqliteDialect());
    QSqlError error;
    QSqlQuery pack(db), test(db);
    std::vector<qlonglong> ids;
    if (QSqlQuery on(db); !on.exec(QStringLiteral("PRAGMA foreign_keys = ON")))
        fail(on.lastError());
    else if (!change.begin(error))
        fail(error);
    else if (!pack.prepare(QStringLiteral(
                 "INSERT INTO packs (serial, description, chemistry, cells, rated_mah, "
                 "owner, in_service_since, notes) VALUES (?, ?, ?, ?, ?, ?, ?, ?)")))
        fail(pack.lastError());
    else if (!test.prepare(
                 QStringLiteral("INSERT INTO tests (pack_id, stage, file_path, sha256, started_at, "
                                "ended_at, records, duration_s, measured_mah, measured_wh, "
                                "mean_current_ma, end_voltage, rated_mah, pass_mark_percent, "
                                "percent_of_rated, verdict, whole) "
                                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")))
        fail(test.lastError());
    for (int p = 0; failure.isEmpty() && p < made.serials.size(); ++p) {
        const Kind& kind = kindOf(p);
        const QVariant values[] = {
            made.serials[p],
            QString::fromLatin1(kind.description),
            chemistryText(kind.chemistry),
            kind.cells,
            kind.ratedMah,
            storesql::text(
                QString::fromLatin1(kOwners[static_cast<std::size_t>(p) % std::size(kOwners)])),
            inService[static_cast<std::size_t>(p)].toString(Qt::ISODate),
            storesql::text(
                QString::fromLatin1(kNotes[static_cast<std::size_t>(p) % std::size(kNotes)])),
        };
        for (int i = 0; i < static_cast<int>(std::size(values)); ++i)
            pack.bindValue(i, values[i]);
        if (!pack.exec())
            fail(pack.lastError());
        ids.push_back(pack.lastInsertId().toLongLong());
    }
    const std::string folder = "/home/tech/.local/share/cycler-config/";
    long long sequence = 0;
    for (const Row& r : rows) {
        if (!failure.isEmpty())
            break;
        const Kind& kind = kindOf(r.pack);
        const std::string_view prefix = r.battery == 1
                                            ? (r.charge ? voltagefile::kBattery1ChargePrefix
                                                        : voltagefile::kBattery1DischargePrefix)
                                            : (r.charge ? voltagefile::kBattery2ChargePrefix
                                                        : voltagefile::kBattery2DischargePrefix);
        const QString file =
            QString::fromStdString(voltagefile::voltageFileName(folder, prefix, localOf(r.start)));
        const double percent = std::round(r.mah / kind.ratedMah * 1000) / 10;
        QString verdict;
        if (!r.charge)
            verdict = percent >= kPassMark ? QStringLiteral("Pass") : QStringLiteral("Below 80 %");
        const QVariant values[] = {
            ids[static_cast<std::size_t>(r.pack)],
            r.charge ? QStringLiteral("Chrg") : QStringLiteral("Dsch"),
            file,
            hexOf(file.toUtf8() + QByteArray::number(++sequence)),
            r.start.toString(Qt::ISODate),
            r.start.addSecs(static_cast<qint64>(r.seconds)).toString(Qt::ISODate),
            static_cast<qlonglong>(r.seconds / kRecordSeconds) + 1,
            r.seconds,
            std::round(r.mah * 10) / 10,
            std::round(r.mah * kind.cells * 1.2 / 10) / 100,
            r.milliamps,
            kind.cells * 1.0,
            kind.ratedMah,
            kPassMark,
            percent,
            storesql::text(verdict),
            r.whole ? 1 : 0,
        };
        for (int i = 0; i < static_cast<int>(std::size(values)); ++i)
            test.bindValue(i, values[i]);
        if (!test.exec())
            fail(test.lastError());
    }
    pack.finish();
    test.finish();
    if (failure.isEmpty() && !change.commit(error))
        fail(error);
    return failure;
}

std::atomic<unsigned> connectionCount{0};

} // namespace

QString serialOf(int index)
{
    return QStringLiteral("%1-%2").arg(QLatin1String(kindOf(index).prefix)).arg(10000 + index);
}

Result<GeneratedStore> generateStore(const QString& path, int packs, long long tests)
{
    using R = Result<GeneratedStore>;
    if (packs < 1 || tests < 0)
        return R::failure(QStringLiteral("At least one pack, and no fewer than no tests."));
    if (QFileInfo::exists(path))
        return R::failure(
            QStringLiteral("%1 exists already; not written.").arg(QDir::toNativeSeparators(path)));
    {
        // The schema, its version and the write-ahead log, as the program makes them.
        auto made = PackStore::open(path);
        if (!made)
            return R::failure(made.error());
    }

    std::mt19937_64 random(20260315);
    const auto uniform = [&](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    const auto chance = [&](double p) { return uniform(0, 1) < p; };

    GeneratedStore made;
    made.tests = tests;
    std::vector<Row> rows;
    rows.reserve(static_cast<std::size_t>(tests));
    std::vector<QDate> inService;
    for (int p = 0; p < packs; ++p) {
        made.serials << serialOf(p);
        const int count = static_cast<int>(tests / packs + (p < tests % packs ? 1 : 0));
        made.testsPerPack.push_back(count);
        const Kind& kind = kindOf(p);
        const QDate since = QDate(2014, 1, 6).addDays(static_cast<qint64>(uniform(0, 2500)));
        inService.push_back(since);
        // Each pack starts near its rating and loses a few percent a year.
        const double fresh = uniform(98, 106);
        const double lossPerYear = uniform(1.5, 7.0);
        QDateTime job(since.addDays(14), QTime(8, 0));
        for (int n = 0; n < count;) {
            job =
                QDateTime(job.date().addDays(static_cast<qint64>(uniform(21, 60))),
                          QTime(static_cast<int>(uniform(8, 17)), static_cast<int>(uniform(0, 60)),
                                static_cast<int>(uniform(0, 60))));
            const double years = static_cast<double>(since.daysTo(job.date())) / 365.25;
            Row d;
            d.pack = p;
            d.battery = chance(0.5) ? 1 : 2;
            d.start = job;
            d.milliamps = kind.ratedMah / 2.0;
            const double percent = fresh - lossPerYear * years + uniform(-2, 2);
            d.mah = kind.ratedMah * std::max(percent, 5.0) / 100;
            d.whole = !chance(0.04);
            if (!d.whole)
                d.mah *= uniform(0.2, 0.8);
            d.seconds = std::round(d.mah / d.milliamps * 3600 / kRecordSeconds) * kRecordSeconds;
            rows.push_back(d);
            ++n;
            // Most jobs charge the pack again after its discharge, into a file of its own.
            if (n < count && chance(0.6)) {
                Row c = d;
                c.charge = true;
                c.whole = true;
                c.start = d.start.addSecs(static_cast<qint64>(d.seconds) + 60);
                c.mah = kind.ratedMah * uniform(1.2, 1.4);
                c.seconds =
                    std::round(c.mah / c.milliamps * 3600 / kRecordSeconds) * kRecordSeconds;
                rows.push_back(c);
                ++n;
            }
        }
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.start < b.start; });

    const QString connection = QStringLiteral("cc_records_bench_%1").arg(++connectionCount);
    QString failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            failure = fill(db, path, made, inService, rows);
            QSqlQuery checkpoint(db);
            if (failure.isEmpty() &&
                !checkpoint.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)")))
                failure = checkpoint.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    if (!failure.isEmpty())
        return R::failure(failure);
    return made;
}

Result<QStringList> writeVoltageFiles(const QString& folder, int files, int records)
{
    using R = Result<QStringList>;
    if (!QFileInfo(folder).isDir())
        return R::failure(QStringLiteral("%1 is no folder.").arg(QDir::toNativeSeparators(folder)));
    // The current and the voltages' offset tell 5 000 files apart.
    if (files > 5000)
        return R::failure(QStringLiteral("At most 5 000 files, not %1.").arg(files));
    const std::string dir = QDir(folder).absolutePath().toStdString() + "/";
    QStringList paths;
    const QDateTime first(QDate(2024, 1, 8), QTime(9, 0));
    for (int f = 0; f < files; ++f) {
        const QString path = QString::fromStdString(voltagefile::voltageFileName(
            dir, voltagefile::kBattery1DischargePrefix, localOf(first.addDays(f))));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return R::failure(
                QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), out.errorString()));
        // A six-cell pack at about 900 mA, from 8.3 V down to its knee; each file's current
        // and voltages a little different, so that no two files are alike.
        const int milliamps = 800 + f % 200;
        const double offset = 0.01 * (f / 200 % 25);
        std::string text;
        text.reserve(static_cast<std::size_t>(records) * 18);
        for (int i = 0; i < records; ++i) {
            const double x = static_cast<double>(i) / records;
            char volts[16];
            std::snprintf(volts, sizeof volts, "%5.2f",
                          8.3 - offset - 1.2 * x - 1.0 * std::pow(x, 8));
            text += voltagefile::voltageRecord(static_cast<long long>(i) * kRecordSeconds, volts,
                                               std::to_string(milliamps));
        }
        if (out.write(text.data(), static_cast<qint64>(text.size())) !=
                static_cast<qint64>(text.size()) ||
            !out.flush())
            return R::failure(
                QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), out.errorString()));
        paths << path;
    }
    return paths;
}

} // namespace records::bench
