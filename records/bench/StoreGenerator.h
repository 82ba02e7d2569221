#pragma once
// Stores and voltage files of a shop's size, made for measuring: a fleet of packs with years
// of tests, written through the store's own schema, and voltage files as a capture names
// and writes them. The same seed gives the same store.

#include "StoreResult.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace records::bench {

struct GeneratedStore {
    QStringList serials;           // by pack, in the order they were registered
    std::vector<int> testsPerPack; // beside each serial
    long long tests = 0;
};

// The serial of the `index`th generated pack.
QString serialOf(int index);

// A new store at `path` (refused where a file is) made by PackStore::open, then `packs`
// packs and `tests` tests spread evenly over them, in one transaction, the write-ahead log
// checkpointed into the file at the end.
Result<GeneratedStore> generateStore(const QString& path, int packs, long long tests);

// `files` discharge files of `records` records each in `folder`, a day apart and each of
// other bytes (so that each is a test of its own); their paths, oldest first.
Result<QStringList> writeVoltageFiles(const QString& folder, int files, int records);

} // namespace records::bench
