#include "StoreChild.h"

#include "PackStore.h"
#include "StoreFixture.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <cstdio>
#include <cstring>
#include <iostream>

namespace recordstest {

namespace {

// COUNT tests, each its own change, into the pack "shared" of STORE (made when missing).
int writeTests(const QString& path, const QString& seed, int count)
{
    auto opened = records::PackStore::open(path);
    if (!opened) {
        std::cerr << opened.error().toStdString() << '\n';
        return 1;
    }
    records::PackStore& store = *opened.value();
    auto pack = store.findOrRegisterPack(samplePack(QStringLiteral("shared")));
    if (!pack) {
        std::cerr << pack.error().toStdString() << '\n';
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        auto added = store.addTest(sampleTest(pack->id, i, seed));
        if (!added) {
            std::cerr << added.error().toStdString() << '\n';
            return 1;
        }
    }
    return 0;
}

// COUNT reports made in 2027, each its own change, of the pack "shared" of STORE (made when
// missing), once a line comes on its input; each report's inputs are sampleReport's of SEED
// and its index.
int addReports(const QString& path, const QString& seed, int count)
{
    auto opened = records::PackStore::open(path);
    if (!opened) {
        std::cerr << opened.error().toStdString() << '\n';
        return 1;
    }
    records::PackStore& store = *opened.value();
    auto pack = store.findOrRegisterPack(samplePack(QStringLiteral("shared")));
    if (!pack) {
        std::cerr << pack.error().toStdString() << '\n';
        return 1;
    }
    // Numbering starts when the parent says so, so that the two children's changes meet.
    std::cout << "ready" << std::endl;
    char line[8];
    if (!std::fgets(line, sizeof line, stdin))
        return 1;
    for (int i = 0; i < count; ++i) {
        const QDateTime made(QDate(2027, 5, 1), QTime(8, 0).addSecs(60 * i));
        auto added =
            store.addReport(sampleReport(pack->id, made, seed + QStringLiteral("-%1").arg(i)));
        if (!added) {
            std::cerr << added.error().toStdString() << '\n';
            return 1;
        }
    }
    return 0;
}

// Begins a change, writes COUNT tests of PACK in it, says so on its output and waits, never
// committing, to be killed.
int holdChange(const QString& path, long long packId, int count)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("hold"));
    db.setDatabaseName(path);
    QSqlQuery q(db);
    // A cache of one page: the change's pages go to the log file as they are written, as a
    // long change's do, rather than all at the commit.
    if (!db.open() || !q.exec(QStringLiteral("PRAGMA cache_size = 1")) ||
        !q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        std::cerr << "cannot begin: " << q.lastError().text().toStdString() << '\n';
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        const records::PackTest t = sampleTest(packId, i, QStringLiteral("killed"));
        q.prepare(QStringLiteral("INSERT INTO tests (pack_id, stage, file_path, sha256, "
                                 "started_at, ended_at, records, duration_s, measured_mah, "
                                 "measured_wh, mean_current_ma, end_voltage, rated_mah, "
                                 "pass_mark_percent, percent_of_rated, verdict, whole) VALUES "
                                 "(?, 'Dsch', 'f', ?, 's', 'e', 1, 1, 1, 1, 1, 1, 1, 80, 1, "
                                 "'pass', 1)"));
        q.addBindValue(packId);
        q.addBindValue(t.sha256);
        if (!q.exec()) {
            std::cerr << "cannot insert: " << q.lastError().text().toStdString() << '\n';
            return 1;
        }
    }
    std::cout << "holding" << std::endl;
    char line[8];
    while (std::fgets(line, sizeof line, stdin)) {
    }
    return 0;
}

} // namespace

int runChildPart(int argc, char** argv)
{
    if (argc == 5 && std::strcmp(argv[1], kWriteTests) == 0)
        return writeTests(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                          std::atoi(argv[4]));
    if (argc == 5 && std::strcmp(argv[1], kAddReports) == 0)
        return addReports(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                          std::atoi(argv[4]));
    if (argc == 5 && std::strcmp(argv[1], kHoldChange) == 0)
        return holdChange(QString::fromLocal8Bit(argv[2]), std::atoll(argv[3]), std::atoi(argv[4]));
    return -1;
}

void startChild(QProcess& child, const QStringList& arguments)
{
    child.setProgram(QCoreApplication::applicationFilePath());
    child.setArguments(arguments);
    child.start();
}

} // namespace recordstest
