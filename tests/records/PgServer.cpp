/*
 * Runs a real PostgreSQL server for the length of a test, using the installed initdb and pg_ctl
 * through run(). The functions that do work report failure as text, and an empty text means
 * success. start() makes the cluster on its first call and starts it; after stop(), another
 * start() brings back the same data on the same port, so URLs given out earlier still hold.
 * newDatabase() and urlOf() use the port that start() found, so start() has to succeed before
 * them.
 */
#include "PgServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace recordstest {

namespace {

constexpr int kServerMs = 120'000; // a bound for a server that hangs, not a measure

// Gives the first folder that holds initdb, or an empty text if there is none. A version folder
// without initdb is passed over, and a name that is not a number counts as 0 and is tried last.
QString binDir()
{
    const QDir versions(QStringLiteral("/usr/lib/postgresql"));
    QStringList found = versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // The newest first: "15" after "9.6" by number, not by name.
    std::sort(found.begin(), found.end(),
              [](const QString& a, const QString& b) { return a.toDouble() > b.toDouble(); });
    for (const QString& v : found) {
        const QString bin = versions.filePath(v + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb")))
            return bin;
    }
    return {};
}

// Binding to port 0 lets the system choose a free port, which getsockname then reads back. The
// socket is closed again before the server starts. Gives 0 if one of the steps fails.
int freePort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    int port = 0;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0)
        close(s);
    return port;
}

} // namespace

PgServer::PgServer() = default;

// The body runs before dir_ is destroyed, so the server has been told to stop by the time its
// folder is removed.
PgServer::~PgServer()
{
    if (running_)
        stop();
}

// Checks what start() and run() rely on, so that a test can be skipped with a reason on a machine
// that lacks it.
QString PgServer::unavailable()
{
    if (binDir().isEmpty())
        return QStringLiteral("no PostgreSQL server here (no /usr/lib/postgresql/*/bin/initdb; "
                              "Debian's package postgresql)");
    if (geteuid() == 0 && !QFile::exists(QStringLiteral("/usr/sbin/runuser")) &&
        !QFile::exists(QStringLiteral("/usr/bin/runuser")))
        return QStringLiteral("running as root without runuser, and the server refuses root");
    if (geteuid() == 0 && !getpwnam("nobody"))
        return QStringLiteral("running as root without a user 'nobody' to run the server as");
    return {};
}

// Run as "nobody" when this is root; the reason and its output when it fails.
QString PgServer::run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    // Puts both output streams into one, so that readAll() below gives the messages in the error
    // text, whichever stream they came on.
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QString path = binDir() + u'/' + program;
    if (geteuid() == 0) {
        p.setProgram(QStringLiteral("runuser"));
        // The "--" ends runuser's own options. What follows, such as "-D", goes to the program.
        p.setArguments(QStringList{QStringLiteral("-u"), QStringLiteral("nobody"),
                                   QStringLiteral("--"), path} +
                       arguments);
    } else {
        p.setProgram(path);
        p.setArguments(arguments);
    }
    // As root, the program runs as another user, who may have no access to the folder the tests
    // were started in. This one has been given to that user by start().
    p.setWorkingDirectory(dir_.path());
    p.start();
    if (!p.waitForFinished(kServerMs)) {
        p.kill();
        // Waits for the killed process to be gone before p is destroyed and its output is read.
        p.waitForFinished();
        return program + QStringLiteral(" did not end: ") + QString::fromLocal8Bit(p.readAll());
    }
    // After a crash the exit code means nothing, so the way the program ended is checked as well.
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return program + QStringLiteral(" failed (%1): ").arg(p.exitCode()) +
               QString::fromLocal8Bit(p.readAll());
    return {};
}

QString PgServer::log() const
{
    QFile file(dir_.filePath(QStringLiteral("server.log")));
    // Empty as long as there is no log, for example when pg_ctl failed before it could write one.
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

QString PgServer::start()
{
    if (!dir_.isValid())
        return QStringLiteral("no temporary folder");
    // QTemporaryDir makes a folder that its owner alone can enter. As root that would shut out
    // nobody, who has to create the cluster in it.
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody ||
            chown(QFile::encodeName(dir_.path()).constData(), nobody->pw_uid, nobody->pw_gid) != 0)
            return QStringLiteral("cannot give the temporary folder to nobody");
    }
    const QString data = dir_.filePath(QStringLiteral("data"));
    // Done once for each object: initdb refuses a folder that already has content, and a server
    // started again must find its old data.
    if (!made_) {
        QFile pw(dir_.filePath(QStringLiteral("password")));
        if (!pw.open(QIODevice::WriteOnly) || pw.write(password().toUtf8() + '\n') < 0)
            return QStringLiteral("cannot write the password file");
        // Closed here so that the password is in the file, not in a buffer, when initdb reads it.
        pw.close();
        // Readable by others because, as root, this process owns the file while initdb reads it as
        // nobody.
        pw.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
        // No locale: texts sort by their bytes, as SQLite sorts them.
        if (QString failed =
                run(QStringLiteral("initdb"),
                    {QStringLiteral("-D"), data, QStringLiteral("-U"), user(),
                     QStringLiteral("--pwfile=") + pw.fileName(),
                     QStringLiteral("--auth=scram-sha-256"), QStringLiteral("--no-locale"),
                     QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-sync")});
            !failed.isEmpty())
            return failed;
        made_ = true;
    }
    // A port free a moment ago may be taken by now: another one then.
    QString failed;
    // A first start may try up to five ports. Once port_ is set there is one attempt, on that
    // port.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int port = port_ != 0 ? port_ : freePort();
        // With -w, pg_ctl returns when the server accepts connections, for at most the 120 s that
        // kServerMs allows too. The socket goes to the temporary folder, since the usual place may
        // not be writable. Without fsync, writes are lost if the machine goes down, but not if the
        // server process is stopped.
        failed = run(QStringLiteral("pg_ctl"),
                     {QStringLiteral("-D"), data, QStringLiteral("-l"),
                      dir_.filePath(QStringLiteral("server.log")), QStringLiteral("-w"),
                      QStringLiteral("-t"), QStringLiteral("120"), QStringLiteral("-o"),
                      QStringLiteral("-p %1 -k %2 -c listen_addresses=127.0.0.1 -c fsync=off")
                          .arg(port)
                          .arg(dir_.path()),
                      QStringLiteral("start")});
        if (failed.isEmpty()) {
            port_ = port;
            running_ = true;
            return {};
        }
        if (port_ != 0)
            break; // started again on its own port, which must stay the same
    }
    return failed + QStringLiteral("\nThe server's log:\n") + log();
}

QString PgServer::stop()
{
    // Immediate mode ends the server without an orderly shutdown; the next start recovers from its
    // log of changes.
    const QString failed =
        run(QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), dir_.filePath(QStringLiteral("data")), QStringLiteral("-w"),
             QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("stop")});
    // After a failed stop running_ stays true, so the destructor tries again.
    if (failed.isEmpty())
        running_ = false;
    return failed;
}

// The password is a parameter so that a test can also make a URL that will be refused. Escaping
// keeps its signs from being read as parts of the URL: "s3cret:@/%x" becomes
// "s3cret%3A%40%2F%25x".
QString PgServer::urlOf(const QString& database, const QString& password) const
{
    // Joined, not arg()'d: the escaped password holds '%'.
    return QStringLiteral("postgresql://") + user() + u':' +
           QString::fromUtf8(QUrl::toPercentEncoding(password)) + QStringLiteral("@127.0.0.1:") +
           QString::number(port_) + u'/' + database;
}

// The caller must pass failed in empty, since it is written to on failure only and decides the
// return value. The name goes into the statement unquoted, so it has to be a plain lower-case
// word: PostgreSQL would turn "Shop" into "shop", while the URL would keep the capital.
QString PgServer::newDatabase(const QString& name, QString& failed)
{
    const QString connection = QStringLiteral("pgserver_admin");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(port_);
        db.setUserName(user());
        db.setPassword(password());
        // A connection needs a database that exists already, and initdb makes this one.
        db.setDatabaseName(QStringLiteral("postgres"));
        if (!db.open()) {
            failed = db.lastError().text();
        } else {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("CREATE DATABASE %1").arg(name)))
                failed = q.lastError().text();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return failed.isEmpty() ? urlOf(name, password()) : QString();
}

} // namespace recordstest
