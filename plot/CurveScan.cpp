#include "CurveScan.h"

#include "VoltageFileReader.h"
#include "WorkingCopies.h"

#include <QFile>
#include <QFileInfo>

CurveScan scanCurve(WorkingCopies& copies, const QString& file)
{
    CurveScan scan;
    const QFileInfo source(file);
    if (!source.isFile()) {
        scan.failure = QStringLiteral("File Not Found !");
        return scan;
    }
    // Taken before the copy: a record appended meanwhile is then news to a follower.
    scan.sourceSize = source.size();
    scan.sourceModified = source.lastModified();
    const WorkingCopies::Made made = copies.make(file);
    if (made.path.isEmpty()) {
        scan.failure = made.error;
        return scan;
    }
    QFile copy(made.path);
    if (!copy.open(QIODevice::ReadOnly)) {
        scan.failure =
            QStringLiteral("Cannot read ") + made.path + QStringLiteral(": ") + copy.errorString();
        return scan;
    }
    scan.copy = made.path;
    plot::Extremes& e = scan.extremes;
    scan.failure = readVoltagePoints(copy, [&](const plot::Point& p, std::string_view) {
        plot::addToFirstPass(e, p.extremesVolts);
    });
    if (!scan.failure.isEmpty())
        return scan;

    const long long middle = plot::middleRecord(e.n);
    scan.points.reserve(e.n);
    plot::StatisticsAccumulator statistics;
    scan.readError = readVoltagePoints(copy, [&](const plot::Point& p, std::string_view line) {
        if (scan.points.size() == middle)
            scan.middleCurrent = plot::recordCurrent(line);
        scan.points.push_back(QCPGraphData(p.elapsedSeconds * (1.0 / 3600), p.curveVolts));
        statistics.add(plot::readingOf(p, line));
    });
    scan.statistics = statistics.result();
    return scan;
}
