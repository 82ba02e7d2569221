#pragma once
// Where the store's SQL differs between an SQLite file and a PostgreSQL server; everything
// else is SQL that both take.

#include <QSqlError>
#include <QString>
#include <QStringList>

namespace records::storesql {

// What went wrong, as the store tells the user; SQLite's primary result codes (the low byte of
// an extended one) as Qt's driver gives them, and the server's own above them.
enum SqliteCode {
    Other = 0,
    Busy = 5,
    Locked = 6,
    ReadOnly = 8,
    IoError = 10,
    Corrupt = 11,
    Full = 13,
    CantOpen = 14,
    NotADatabase = 26,
    Unreachable = 1000, // the server does not answer, or no longer does
    LoginRefused = 1001,
};

struct Dialect {
    const char* driver; // Qt's SQL driver
    const char* driverName;
    // A key the database numbers itself, for a schema step's "{id}".
    const char* idColumn;
    // The connection's settings, once it is open.
    QStringList (*session)(int busyTimeoutMs);
    // A change: a write lock taken up front, so that two writers wait for each other (at most
    // the busy timeout) instead of one failing, or two reading the same largest serial.
    QStringList begin;
    // Run first in each step of a migration, inside its transaction; then the version.
    QStringList versionSetup;
    const char* readVersion;
    const char* writeVersion; // "%1": the version
    // SQLite's file, whose write-ahead log is set before anything is written.
    bool isFile;
    SqliteCode (*codeOf)(const QSqlError& error);
};

const Dialect& sqliteDialect();
const Dialect& postgresDialect();

} // namespace records::storesql
