#pragma once
// A PostgreSQL server of the test's own: a cluster made in a temporary folder, listening on a
// free port of 127.0.0.1 with a password, its socket in that folder. As root (CI) it runs as
// "nobody", since the server refuses to run as root.

#include <QString>
#include <QTemporaryDir>

namespace recordstest {

class PgServer {
public:
    PgServer();
    ~PgServer(); // stops it
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // Why no server can be made here (no initdb); empty when one can.
    static QString unavailable();

    // Makes the cluster and starts it; the reason on failure, with the server's log.
    QString start();
    // Stops it at once, as a crash or a pulled cable would.
    QString stop();
    bool running() const { return running_; }

    int port() const { return port_; }
    static QString user() { return QStringLiteral("cycler"); }
    static QString password() { return QStringLiteral("s3cret:@/%x"); }
    // The URL of a database made empty on the server.
    QString newDatabase(const QString& name, QString& failed);
    QString urlOf(const QString& database, const QString& password) const;

private:
    QString run(const QString& program, const QStringList& arguments);
    QString log() const;

    QTemporaryDir dir_;
    int port_ = 0;
    bool made_ = false;
    bool running_ = false;
};

} // namespace recordstest
