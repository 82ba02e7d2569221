/*
 * Measures whole voltage files without a window: chunks are split into lines, and a line that
 * gives a reading goes to both the accumulator and the diagnoser, so one pass serves both. The
 * report repeats this file by file and gives up at the first one that cannot be read.
 */
#include "CurveStatisticsFile.h"

#include "CurveFigures.h"

#include "RegularFile.h"
#include "VoltageFileReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

std::optional<plot::CurveStatistics> curveStatisticsOfFile(const QString& path, QString* error,
                                                           const ReadBytes& onBytes)
{
    QFile file(path);
    plot::StatisticsAccumulator statistics;
    plot::CurveDiagnoser diagnoser(QFileInfo(path).fileName().toStdString());
    const auto onLine = [&](std::string_view line) {
        if (const auto r = plot::readingOf(line)) {
            statistics.add(*r);
            diagnoser.add(*r);
        }
    };
    voltagefile::LineSplitter lines;
    // A refused file is not read at all; its reason joins the read errors in `failure`, so there
    // is one way out for both.
    const QString refused = openRegularFile(file, path);
    const QString failure = refused.isEmpty()
                                ? readFileChunks(file,
                                                 [&](std::string_view chunk) {
                                                     if (onBytes)
                                                         onBytes(chunk);
                                                     lines.feed(chunk, onLine);
                                                 })
                                : QStringLiteral("Cannot read ") + QDir::toNativeSeparators(path) +
                                      QStringLiteral(": ") + refused;
    if (failure.isEmpty()) {
        // The splitter may still hand over a last line here, so this has to come before the sums
        // are taken.
        lines.finish(onLine);
        plot::CurveStatistics result = statistics.result();
        // The diagnoser completes figures that already stand, hence its place after result().
        diagnoser.finish(result);
        return result;
    }
    if (error)
        *error = failure;
    return std::nullopt;
}

std::optional<std::string> statisticsReport(const QStringList& paths, QString* error)
{
    std::vector<plot::NamedStatistics> curves;
    for (const QString& path : paths) {
        const auto s = curveStatisticsOfFile(path, error);
        if (!s)
            return std::nullopt;
        curves.push_back({QFileInfo(path).fileName().toStdString(), *s});
    }
    return plot::statisticsTable(curves);
}
