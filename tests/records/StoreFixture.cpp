#include "StoreFixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace recordstest {

records::Pack samplePack(const QString& serial)
{
    records::Pack p;
    p.serial = serial;
    p.description = QStringLiteral("radio pack, blue tape");
    p.chemistry = records::Chemistry::NiCd;
    p.cells = 10;
    p.ratedMah = 1800;
    p.owner = QStringLiteral("workshop 2");
    p.inServiceSince = QDate(2024, 5, 17);
    p.notes = QStringLiteral("dented case; \"spare\"");
    return p;
}

QString shaOf(const QString& seed)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Sha256).toHex());
}

records::PackTest sampleTest(long long packId, int n, const QString& shaSeed)
{
    records::PackTest t;
    t.packId = packId;
    t.stage = n % 2 ? QStringLiteral("Chrg") : QStringLiteral("Dsch");
    t.filePath =
        QStringLiteral("/data/Bat1_Dsch_%1-03-2026_143005.txt").arg(n % 28 + 1, 2, 10, QChar('0'));
    t.sha256 = shaOf(shaSeed + QString::number(n));
    t.start = QDateTime(QDate(2026, 1, 1).addDays(n), QTime(14, 30, 5));
    t.end = t.start.addSecs(3600 + n);
    t.records = 720 + n;
    t.durationSeconds = 3600.5 + n;
    t.measuredMah = 1700.25 - n * 0.1;
    t.measuredWh = 2.0125 + n / 1000.0;
    t.meanMilliamps = 1700.0 / 3 + n;
    t.endVolts = 1.0 + n / 100.0;
    t.ratedMah = 1800;
    t.passMarkPercent = 80;
    t.percentOfRated = t.measuredMah / 18;
    t.verdict = t.percentOfRated >= 80 ? QStringLiteral("pass") : QStringLiteral("fail");
    t.whole = n % 3 != 0;
    return t;
}

records::Report sampleReport(long long packId, const QDateTime& made, const QString& tag)
{
    records::Report r;
    r.id = 4711;
    r.number = QStringLiteral("CC-1999-000042");
    r.packId = packId;
    r.made = made;
    r.inputs = QStringLiteral("{\"tag\": \"%1\", \"lab\": \"Prüfstand \\\"Süd\\\"\",\n "
                              "\"pack\": %2}")
                   .arg(tag)
                   .arg(packId);
    return r;
}

QString queryPlan(const QString& path, const QString& sql)
{
    QString plan;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plan"));
        db.setDatabaseName(path);
        QSqlQuery q(db);
        if (!db.open() || !q.exec(QStringLiteral("EXPLAIN QUERY PLAN ") + sql))
            plan = QStringLiteral("cannot explain: ") + q.lastError().text();
        while (q.next())
            plan += q.value(3).toString() + QLatin1Char('\n');
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plan"));
    return plan;
}

FileState stateOf(const QString& path)
{
    FileState s;
    QFile f(path);
    s.exists = f.exists();
    if (f.open(QIODevice::ReadOnly))
        s.bytes = f.readAll();
    s.modified = QFileInfo(path).lastModified();
    return s;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

std::unique_ptr<records::PackStore> openStore(const QString& path, records::StoreOptions options)
{
    auto store = records::PackStore::open(path, options);
    EXPECT_TRUE(store.ok()) << store.error().toStdString();
    if (!store.ok())
        return nullptr;
    return std::move(store.value());
}

} // namespace recordstest
