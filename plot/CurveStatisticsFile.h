#pragma once

#include "CurveStatistics.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string_view>

// Each chunk of a file's bytes as it is read, in order, all of them.
using ReadBytes = std::function<void(std::string_view)>;

// The statistics of the voltage file at `path`, with its diagnoses (which hold its records
// until the end, a few tens of bytes each). None,
// with the reason in `error`, when the file cannot be read. `onBytes` gets every byte read on
// the way: the import hashes the file in the same read.
std::optional<plot::CurveStatistics> curveStatisticsOfFile(const QString& path, QString* error,
                                                           const ReadBytes& onBytes = {});

// `--plot FILE... --stats`: the table of the files' statistics, each named by its whole file
// name. None, with the reason, when a file cannot be read.
std::optional<std::string> statisticsReport(const QStringList& paths, QString* error);
