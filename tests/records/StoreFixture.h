#pragma once
// What the store's tests share: packs and tests to store, a file's bytes and time to compare.

#include "PackStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace recordstest {

records::Pack samplePack(const QString& serial);
// The test of the n-th file of a pack: every field differs from the (n+1)-th's.
records::PackTest sampleTest(long long packId, int n, const QString& shaSeed = QStringLiteral("a"));
QString shaOf(const QString& seed);
// A report of the pack (0: of no pack) made then, its inputs a document telling it apart;
// its number and id set as a caller might, to be ignored.
records::Report sampleReport(long long packId, const QDateTime& made, const QString& tag);

// A file as found: its bytes and its modification time.
struct FileState {
    bool exists = false;
    QByteArray bytes;
    QDateTime modified;
    friend bool operator==(const FileState&, const FileState&) = default;
};
FileState stateOf(const QString& path);

// The query plan SQLite chooses for `sql` in the store at `path`, one line per step.
QString queryPlan(const QString& path, const QString& sql);

void writeFile(const QString& path, const QByteArray& bytes);

// Opens the store or fails the test with the store's message.
std::unique_ptr<records::PackStore> openStore(const QString& path,
                                              records::StoreOptions options = {});

} // namespace recordstest
