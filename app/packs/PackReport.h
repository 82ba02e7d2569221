#pragma once
// The shop's test report of a pack: what the graph window's report lacks, read from its files
// and the store, numbered and kept there so that it can be made again. For the command line
// and the windows alike.

#include "PackStore.h"
#include "TestReport.h"

#include <QString>

namespace packs {

// Completes `document` (a graph window's report): each curve's stage, start and end, the
// SHA-256 of what it was made from, the end voltage set (the run's, else its stored test's)
// and the time to reach it; the record as asked; the pack (the request's, else the one the
// files are tests of) with its history. Then the store numbers it and keeps its inputs.
// A pack's files not yet in the store are added to it first, as an import adds them; a file
// that is another pack's test is refused. Without a store (none, or it cannot be used) the
// report is completed but not numbered, and a request naming a pack fails. On failure
// nothing is stored.
records::Result<report::Document> recordReport(records::PackStore* store, report::Document document,
                                               const report::Request& request);

// The stored report of that number, as it was made.
records::Result<report::Document> storedReport(records::PackStore& store, const QString& number);
// That report written again to `out`: the reason it could not be, or an empty text.
QString reprintReport(records::PackStore& store, const QString& number, const QString& out);

} // namespace packs
