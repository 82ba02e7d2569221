#pragma once
// The pack store: one SQLite file (WAL, foreign keys, a busy timeout, the schema's version in
// its header) that several programs record into at once, or the same schema in a database on
// a PostgreSQL server, which a shop's stations share. Every change is one transaction;
// a store that cannot be used says so once, naming the file and the reason, and is left as
// it is.

#include "Records.h"
#include "StoreResult.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace records {

namespace storesql {
struct Dialect;
}

struct StoreOptions {
    // How long a change waits for another program's change to end.
    int busyTimeoutMs = 5000;
};

// Used from the thread that opened it (a Qt SQL connection belongs to its thread).
class PackStore {
public:
    // The store at `path`, made when there is no file there. An existing file is opened only
    // when it is an SQLite file that can be written, of a version this program knows, with a
    // sound schema; it is never created over, rewritten or repaired. Damage further in is
    // reported by the first read or change that meets it, as "it is damaged".
    // A postgresql:// URL (see StoreUrl.h) in place of the path opens the store in that
    // database on the server, made there when the database has none.
    static Result<std::unique_ptr<PackStore>> open(const QString& path, StoreOptions options = {});
    ~PackStore();
    PackStore(const PackStore&) = delete;
    PackStore& operator=(const PackStore&) = delete;

    // The file's path, or the server's URL without its password.
    const QString& path() const { return path_; }

    // Fails when its serial is registered already.
    Result<Pack> registerPack(const Pack& pack);
    // The pack of that serial, registered from `pack` when there is none: what the first use
    // of a serial does, and two programs doing it at once get the same pack.
    Result<Pack> findOrRegisterPack(const Pack& pack);
    Result<std::optional<Pack>> findPack(const QString& serial);
    // Every pack, retired ones too, by serial.
    Result<std::vector<Pack>> packs();
    // Writes every field of the pack of `pack.id` but its retirement.
    Result<Pack> editPack(const Pack& pack);
    Result<Pack> retirePack(long long packId, const QDateTime& when);
    // Refused while the pack has tests: those are retired with it instead.
    Result<Done> deletePack(long long packId);

    // The test of a file whose SHA-256 is stored already is that one: it is given back, and
    // nothing is added.
    Result<PackTest> addTest(const PackTest& test);
    // Each as addTest does, all in one transaction: all of them are stored, or none; as
    // stored, in their order.
    Result<std::vector<PackTest>> addTests(const std::vector<PackTest>& tests);
    // Writes every figure of the test of `test.id` anew: a file measured again once it has
    // grown (a capture resumed after it was stored as cut short).
    Result<PackTest> updateTest(const PackTest& test);
    // Newest first.
    Result<std::vector<PackTest>> testsOf(long long packId);
    // The pack a file of that SHA-256 (either case) is a test of, if any: one look-up by the
    // tests' unique SHA-256, so it costs the same at 100 000 tests as at ten.
    Result<std::optional<Pack>> packOfFile(const QString& sha256);
    // Each pack's newest test, for the packs that have one, by serial.
    Result<std::vector<PackTest>> lastTests();

    // Numbers the report (the year it was made in, then the next serial of that year: never
    // one given before, whichever programs ask at once) and stores it, in one transaction.
    // The number and id given are ignored and come back set.
    Result<Report> addReport(const Report& report);
    // The report of that number, inputs included; none when there is none.
    Result<std::optional<Report>> report(const QString& number);
    // A pack's reports, newest first, without their inputs (a history lists them).
    Result<std::vector<Report>> reportsOf(long long packId);
    // The newest report of all, inputs included: what the next report's fields start from.
    Result<std::optional<Report>> lastReport();

private:
    PackStore(QString path, QString shown, QString connection, const storesql::Dialect& dialect,
              StoreOptions options);
    static Result<std::unique_ptr<PackStore>> openServer(const QString& url, StoreOptions options);
    Result<Done> prepare();
    // Opens the connection set up, then makes the store ready for use.
    static Result<std::unique_ptr<PackStore>> opened(std::unique_ptr<PackStore> store);
    Result<Done> session();
    Result<Done> connected();
    Result<Done> writeAheadLog();
    Result<Done> migrate();
    QString message(const QString& reason) const;
    QString reasonOf(const QSqlError& error) const;
    template <typename T> Result<T> failure(const QSqlError& error) const
    {
        return Result<T>::failure(message(reasonOf(error)));
    }
    template <typename T> Result<T> failure(const QSqlQuery& query) const
    {
        return failure<T>(query.lastError());
    }
    Result<std::optional<Pack>> packWhere(const char* condition, const QVariant& value);
    enum class SerialTaken { Refused, ThatPack };
    Result<Pack> addPack(const Pack& pack, SerialTaken taken);

    QString path_;
    QString shown_; // the store as messages name it
    QString connection_;
    const storesql::Dialect* dialect_;
    StoreOptions options_;
    QSqlDatabase db_;
    bool opening_ = true; // the messages say the store cannot be used, not that a call failed
};

} // namespace records
