// A store that cannot be used: one message naming the file and the reason, and the file and
// its folder left exactly as they were.
#include "PackStore.h"
#include "Schema.h"
#include "StoreFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

using namespace recordstest;

// A folder that can be made read-only for this user. An administrator may write into any
// folder whatever its mode: there it is a file system of its own, mounted read-only later.
class ReadOnlyFolder {
public:
    // Empty when it can be; else why not.
    QString make(const QString& path)
    {
        path_ = path;
        QDir().mkpath(path);
        if (!writableAt(QFile::ReadOwner | QFile::ExeOwner)) {
            mode_ = Mode::Permissions;
            return {};
        }
        if (QProcess::execute(QStringLiteral("mount"),
                              {"-t", "tmpfs", "-o", "size=8m", "tmpfs", path}) == 0) {
            mode_ = Mode::Mount;
            return {};
        }
        return QStringLiteral("this user writes into read-only folders and cannot mount one");
    }
    void setReadOnly()
    {
        if (mode_ == Mode::Permissions)
            QFile::setPermissions(path_, QFile::ReadOwner | QFile::ExeOwner);
        else if (mode_ == Mode::Mount)
            QProcess::execute(QStringLiteral("mount"), {"-o", "remount,ro", path_});
    }
    ~ReadOnlyFolder()
    {
        if (mode_ == Mode::Permissions)
            QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        else if (mode_ == Mode::Mount)
            QProcess::execute(QStringLiteral("umount"), {path_});
    }

private:
    enum class Mode { None, Permissions, Mount };
    bool writableAt(QFile::Permissions permissions)
    {
        QFile::setPermissions(path_, permissions);
        QFile probe(path_ + QStringLiteral("/probe"));
        const bool writable = probe.open(QIODevice::WriteOnly);
        if (writable)
            probe.remove();
        QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return writable;
    }
    QString path_;
    Mode mode_ = Mode::None;
};

// A store of a few packs and tests, closed again.
void makeStore(const QString& path)
{
    auto store = openStore(path);
    ASSERT_TRUE(store);
    for (int p = 0; p < 3; ++p) {
        auto pack = store->registerPack(samplePack(QStringLiteral("P%1").arg(p)));
        ASSERT_TRUE(pack.ok());
        for (int n = 0; n < 150; ++n)
            ASSERT_TRUE(store->addTest(sampleTest(pack->id, n, QString::number(p))).ok());
    }
}

void setVersion(const QString& path, int version)
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("v"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = %1").arg(version)));
        // As a newer program might keep it: an open that set WAL before reading the version
        // would rewrite the file's header.
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_mode = DELETE")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("v"));
}

// Writes a run of bytes over the file from `from` to its end, or to `to`.
void damage(const QString& path, qint64 from, qint64 to = -1)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_GT(f.size(), 4 * 4096);
    ASSERT_TRUE(f.seek(from));
    const qint64 end = to < 0 ? f.size() : to;
    ASSERT_EQ(f.write(QByteArray(end - from, '\x5a')), end - from);
}

struct Setting {
    QTemporaryDir dir;
    QString store; // the store's path
    ReadOnlyFolder readOnly;
};

struct FailureCase {
    const char* name;
    // Prepares the setting; an empty text when it can be made here, else why not.
    std::function<QString(Setting&)> prepare;
    std::string reason;
    bool lockedByAnother = false; // while another program's change is under way
    bool atFirstRead = false;     // the store opens; its first read fails
};

QString folderListing(const QString& folder)
{
    return QDir(folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .join('|');
}

TEST(StoreFailure, SaysWhichFileAndWhyAndLeavesItAsItWas)
{
    const FailureCase cases[] = {
        {"a text file in its place",
         [](Setting& s) {
             writeFile(s.store, "Bat1 0001,1.25,500\r\n0002,1.24,500\r\n");
             return QString();
         },
         "not a database"},
        {"a file with SQLite's header and nothing sound after it",
         [](Setting& s) {
             writeFile(s.store, QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\x01'));
             return QString();
         },
         "not a database"},
        {"a folder in its place",
         [](Setting& s) {
             QDir().mkpath(s.store);
             return QString();
         },
         "is a folder"},
        {"a folder that does not exist",
         [](Setting& s) {
             s.store = s.dir.filePath(QStringLiteral("missing/packs.sqlite"));
             return QString();
         },
         "does not exist"},
        {"made by a newer version",
         [](Setting& s) {
             makeStore(s.store);
             setVersion(s.store, records::currentSchemaVersion() + 1);
             return QString();
         },
         QStringLiteral("made by a newer version of this program (schema version %1 > %2)")
             .arg(records::currentSchemaVersion() + 1)
             .arg(records::currentSchemaVersion())
             .toStdString()},
        {"damaged in its schema",
         [](Setting& s) {
             makeStore(s.store);
             damage(s.store, 100, 4096); // the first page after the file's header
             return QString();
         },
         "damaged"},
        {"damaged in its tests",
         [](Setting& s) {
             makeStore(s.store);
             damage(s.store, 2 * 4096); // the pages after the packs' table
             return QString();
         },
         "damaged", false, true},
        {"locked by another program beyond the timeout",
         [](Setting& s) {
             makeStore(s.store);
             return QString();
         },
         "another program has held it locked for longer than 0.3 s", true},
        {"a read-only file",
         [](Setting& s) {
             makeStore(s.store);
             QFile::setPermissions(s.store, QFile::ReadOwner);
             QFile probe(s.store);
             if (probe.open(QIODevice::ReadWrite))
                 return QStringLiteral("this user writes into read-only files");
             return QString();
         },
         "the file is read-only"},
        {"a read-only folder, no store yet",
         [](Setting& s) {
             const QString folder = s.dir.filePath(QStringLiteral("ro"));
             if (QString why = s.readOnly.make(folder); !why.isEmpty())
                 return why;
             s.store = folder + QStringLiteral("/packs.sqlite");
             s.readOnly.setReadOnly();
             return QString();
         },
         "ro is read-only, so a new store cannot be made there"},
        {"a read-only folder with a store in it",
         [](Setting& s) {
             const QString folder = s.dir.filePath(QStringLiteral("ro"));
             if (QString why = s.readOnly.make(folder); !why.isEmpty())
                 return why;
             s.store = folder + QStringLiteral("/packs.sqlite");
             makeStore(s.store);
             s.readOnly.setReadOnly();
             return QString();
         },
         "ro is read-only, so nothing can be recorded in it"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        Setting s;
        s.store = s.dir.filePath(QStringLiteral("packs.sqlite"));
        if (const QString why = c.prepare(s); !why.isEmpty()) {
            std::cout << "[ SKIPPED  ] " << c.name << ": " << why.toStdString() << '\n';
            continue;
        }
        const QString folder = QFileInfo(s.store).absolutePath();
        const FileState before = stateOf(s.store);
        const QString listing = folderListing(folder);

        records::Result<std::unique_ptr<records::PackStore>> opened =
            records::Result<std::unique_ptr<records::PackStore>>::failure({});
        if (c.lockedByAnother) {
            // Another program's change, begun and not ended while this one opens the store.
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            db.setDatabaseName(s.store);
            ASSERT_TRUE(db.open());
            ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE")));
            opened = records::PackStore::open(s.store, {.busyTimeoutMs = 300});
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("other"));
        } else {
            opened = records::PackStore::open(s.store);
        }
        std::string message;
        if (c.atFirstRead) {
            ASSERT_TRUE(opened.ok()) << opened.error().toStdString();
            auto read = opened.value()->lastTests();
            ASSERT_FALSE(read.ok());
            message = read.error().toStdString();
            opened.value().reset();
        } else {
            ASSERT_FALSE(opened.ok());
            message = opened.error().toStdString();
        }
        EXPECT_NE(message.find(QDir::toNativeSeparators(s.store).toStdString()), std::string::npos)
            << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << "one message: " << message;
        EXPECT_TRUE(stateOf(s.store) == before) << "the file changed";
        EXPECT_EQ(folderListing(folder), listing);
    }
}

} // namespace
