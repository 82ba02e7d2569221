#pragma once
// What the store's files share about talking to the database: statements with values, one
// change as one transaction, SQLite's result codes.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <initializer_list>

namespace records::storesql {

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
inline QVariant text(const QString& value)
{
    return value.isNull() ? QVariant(QStringLiteral("")) : QVariant(value);
}
// Null in the store for a date or time that is not known.
inline QVariant isoOrNull(const QString& iso)
{
    return iso.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(iso);
}

// A prepared statement run with its values; false with the query's error.
inline bool run(QSqlQuery& q, const QString& sql, std::initializer_list<QVariant> values = {})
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

} // namespace records::storesql
