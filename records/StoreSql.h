#pragma once
// What the store's files share about talking to the database: statements with values, one
// change as one transaction.

#include "StoreDialect.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <initializer_list>

namespace records::storesql {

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

// One change, its write lock taken up front (the dialect's begin). Rolled back unless
// committed.
class Transaction {
public:
    Transaction(QSqlDatabase& db, const Dialect& dialect) : db_(db), dialect_(dialect) {}
    ~Transaction()
    {
        // A server's lost connection is closed, and its change with it.
        if (open_ && db_.isOpen())
            QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool begin(QSqlError& error)
    {
        for (const QString& sql : dialect_.begin)
            if (!step(sql, error, true))
                return false;
        return true;
    }
    bool commit(QSqlError& error) { return step(QStringLiteral("COMMIT"), error, false); }

private:
    bool step(const QString& sql, QSqlError& error, bool opens)
    {
        QSqlQuery q(db_);
        if (!q.exec(sql)) {
            error = q.lastError();
            return false;
        }
        open_ = opens;
        return true;
    }
    QSqlDatabase& db_;
    const Dialect& dialect_;
    bool open_ = false;
};

} // namespace records::storesql
