/*
 * Reads a voltage file in two passes over one working copy. The first gathers the extremes and
 * record count, which size the point list and pick the middle record for the second, where points
 * and statistics are filled together. A failure up to the end of the first pass goes to `failure`
 * and ends the scan; one in the second goes to `readError` and keeps the points read so far.
 */
#include "CurveScan.h"

#include "VoltageFileReader.h"
#include "WorkingCopies.h"

#include <QFile>
#include <QFileInfo>

CurveScan scanCurve(WorkingCopies& copies, const QString& file, ScanControl* control)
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
    qint64 passesBefore = 0; // what the earlier pass read, for the progress of both
    // Dereferences `control`, so it is passed to the reader only when there is one.
    const KeepReading keepReading = [&](qint64 done) {
        if (control->beforeChunk)
            control->beforeChunk();
        control->done = passesBefore + done;
        return !control->cancel.load();
    };
    const KeepReading keep = control ? keepReading : KeepReading();
    // Also asked after each pass, so a cancel that comes after the last chunk still counts. The
    // copy is closed before it is deleted because some systems refuse to delete an open file.
    const auto stopped = [&] {
        if (!control || !control->cancel)
            return false;
        scan.cancelled = true;
        copy.close();
        copies.deleteCopy(made.path);
        return true;
    };
    // Both passes count: for a copy of 3 MB the total is 6 MB, and the second pass starts at half.
    if (control)
        control->total = 2 * copy.size();
    if (stopped())
        return scan;
    plot::Extremes& e = scan.extremes;
    scan.failure = readVoltagePoints(
        copy,
        [&](const voltagefile::Point& p, std::string_view) {
            plot::addToFirstPass(e, p.extremesVolts);
        },
        keep);
    if (stopped() || !scan.failure.isEmpty())
        return scan;
    passesBefore = copy.size();

    const long long middle = plot::middleRecord(e.n);
    scan.points.reserve(e.n);
    plot::StatisticsAccumulator statistics;
    scan.readError = readVoltagePoints(
        copy,
        [&](const voltagefile::Point& p, std::string_view line) {
            // Before the push the size is this record's index from zero, so one record at most
            // matches.
            if (scan.points.size() == middle)
                scan.middleCurrent = voltagefile::recordCurrent(line);
            // The key is in hours: 1800 s becomes 0.5.
            scan.points.push_back(QCPGraphData(p.elapsedSeconds * (1.0 / 3600), p.curveVolts));
            statistics.add(plot::readingOf(p, line));
        },
        keep);
    if (stopped()) {
        scan.points = {};
        return scan;
    }
    scan.statistics = statistics.result();
    return scan;
}
