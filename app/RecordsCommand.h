#pragma once

#include "CommandLine.h"

#include <QString>

// `--import`, `--history` and `--packs`: the pack store from the command line, with no
// window. `defaultFolder` is where the store is when --database names none. Writes the rows
// to standard output, the reason of a failure to standard error; gives the exit status.
// Needs a QCoreApplication (Qt SQL's driver is a plug-in).
int runRecordsCommand(const CommandLine& command, const QString& defaultFolder);

// The store's file: --database, else packs.sqlite in `defaultFolder`.
QString storePathOf(const CommandLine& command, const QString& defaultFolder);

// `--reprint NUMBER OUT.pdf`: the stored report written again, its number printed. Needs a
// QGuiApplication: the report is drawn.
int runReprintCommand(const CommandLine& command, const QString& defaultFolder);
