#pragma once
// Voltage files made earlier or elsewhere, added to a pack: what --import and the graph
// window's "Add to Pack..." both do.

#include "PackFigures.h"
#include "PackStore.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace packs {

struct ImportRequest {
    records::Pack pack;          // its serial, and what a new pack is registered with
    std::optional<int> ratedMah; // the tests are judged against it; the pack's own if none
    double passMarkPercent = kDefaultPassMark;
};

struct ImportedFile {
    QString path;           // as given
    records::PackTest test; // as the store holds it
    bool added = false;     // false: it was there already, as a test of `packSerial`
    QString packSerial;
};

struct Imported {
    records::Pack pack;
    std::vector<ImportedFile> files; // in the order given
    int added() const;
};

// Every file is read and measured (on worker threads) before anything is stored: a file that
// cannot be read, or whose name is not a capture's, stores nothing and registers no pack.
// Then the pack is registered when new, and the tests are stored in one transaction, all of
// them or none. A file stored already (the same SHA-256) stays the one test it is.
records::Result<Imported> importFiles(records::PackStore& store, const QStringList& paths,
                                      const ImportRequest& request);

} // namespace packs
