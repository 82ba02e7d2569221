#pragma once

#include "CurveStatistics.h"

#include <QString>
#include <QStringList>

#include <optional>

// The statistics of the voltage file at `path`, read line by line in bounded memory. None,
// with the reason in `error`, when the file cannot be read.
std::optional<plot::CurveStatistics> curveStatisticsOfFile(const QString& path, QString* error);

// `--plot FILE... --stats`: the table of the files' statistics, each named by its whole file
// name. None, with the reason, when a file cannot be read.
std::optional<std::string> statisticsReport(const QStringList& paths, QString* error);
