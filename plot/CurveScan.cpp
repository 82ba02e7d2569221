#include "CurveScan.h"

#include "CurveDiagnostics.h"
#include "VoltageFileReader.h"
#include "WorkingCopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <new>
#include <numeric>

namespace {

// What the charge needs of a record beside its point: its exact time and its current (NaN
// without one).
struct RecordCurrent {
    double seconds = 0;
    double milliamps = std::numeric_limits<double>::quiet_NaN();
};

void sortByTime(QVector<QCPGraphData>& points, std::vector<RecordCurrent>& records)
{
    std::vector<std::uint32_t> order(records.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return records[a].seconds < records[b].seconds;
    });
    QVector<QCPGraphData> sortedPoints;
    sortedPoints.reserve(points.size());
    std::vector<RecordCurrent> sortedRecords;
    sortedRecords.reserve(order.size());
    for (const std::uint32_t i : order) {
        sortedPoints.push_back(points[static_cast<qsizetype>(i)]);
        sortedRecords.push_back(records[i]);
    }
    points = std::move(sortedPoints);
    records = std::move(sortedRecords);
}

// The copy and both passes over it into `scan`; `scan.copy` names the copy from when it is
// made, so that a throw deletes it. Returns with the copy closed.
void scanInto(CurveScan& scan, WorkingCopies& copies, const QString& file, ScanControl* control)
{
    const QFileInfo source(file);
    if (!source.isFile()) {
        scan.failure = QStringLiteral("File Not Found !");
        return;
    }
    // Taken before the copy: a record appended meanwhile is then news to a follower.
    scan.sourceSize = source.size();
    scan.sourceModified = source.lastModified();
    // The copy is one third of the work, the two passes over it the rest: on a slow share or
    // stick the copy takes most of the time, and its progress and Cancel count as the
    // passes' do.
    std::exception_ptr thrown; // by the hook, kept from the copy's own code
    WorkingCopies::KeepCopying keepCopying;
    if (control) {
        control->total = 3 * std::max<qint64>(scan.sourceSize, 0);
        keepCopying = [&](qint64 copied) {
            try {
                if (control->beforeChunk)
                    control->beforeChunk();
            } catch (...) {
                thrown = std::current_exception();
                return false;
            }
            control->done = copied;
            return !control->cancel.load();
        };
    }
    const WorkingCopies::Made made = copies.make(file, keepCopying);
    if (thrown)
        std::rethrow_exception(thrown);
    if (made.stopped) {
        scan.cancelled = true;
        return;
    }
    if (made.path.isEmpty()) {
        scan.failure = made.error;
        return;
    }
    scan.copy = made.path;
    QFile copy(made.path);
    if (!copy.open(QIODevice::ReadOnly)) {
        scan.failure = QStringLiteral("Cannot read ") + QDir::toNativeSeparators(made.path) +
                       QStringLiteral(": ") + copy.errorString();
        return;
    }
    const qint64 size = copy.size();
    qint64 before = size; // what the copy and the earlier pass did, for the progress of all
    if (control)
        control->total = 3 * size;
    const KeepReading keepReading = [&](qint64 done) {
        if (control->beforeChunk)
            control->beforeChunk();
        control->done = before + done;
        return !control->cancel.load();
    };
    const KeepReading keep = control ? keepReading : KeepReading();
    const auto stopped = [&] { return control && control->cancel; };
    if (stopped()) {
        scan.cancelled = true;
        return;
    }
    plot::Extremes& e = scan.extremes;
    scan.failure = readVoltagePoints(
        copy,
        [&](const voltagefile::Point& p, std::string_view) {
            plot::addToFirstPass(e, p.extremesVolts);
        },
        keep);
    if (stopped()) {
        scan.cancelled = true;
        return;
    }
    if (!scan.failure.isEmpty())
        return;
    before = 2 * size;

    const long long middle = plot::middleRecord(e.n);
    scan.points.reserve(e.n);
    std::vector<RecordCurrent> currents; // until the charge is counted
    currents.reserve(static_cast<std::size_t>(e.n));
    plot::StatisticsAccumulator statistics;
    bool sorted = true;
    scan.readError = readVoltagePoints(
        copy,
        [&](const voltagefile::Point& p, std::string_view line) {
            if (scan.points.size() == middle)
                scan.middleCurrent = voltagefile::recordCurrent(line);
            const double hours = p.elapsedSeconds * (1.0 / 3600);
            sorted = sorted && (scan.points.isEmpty() || hours >= scan.points.back().key);
            scan.points.push_back(QCPGraphData(hours, p.curveVolts));
            const plot::Reading r = plot::readingOf(p, line);
            currents.push_back({r.seconds, r.milliamps ? *r.milliamps : RecordCurrent().milliamps});
            statistics.add(r);
        },
        keep);
    if (stopped()) {
        scan.cancelled = true;
        return;
    }
    copy.close();
    // Captures joined into one file start again at 0: the chart draws by time, and it gets
    // them in time order from here, sorted off the UI thread. Stable, by the exact seconds,
    // so that the charge integrated along the points follows the order they are drawn in.
    if (!sorted)
        sortByTime(scan.points, currents);
    scan.charge.reserve(currents.size());
    plot::ChargeCounter counter;
    for (std::size_t i = 0; i < currents.size(); ++i) {
        const RecordCurrent& c = currents[i];
        plot::Reading r{c.seconds, scan.points[static_cast<qsizetype>(i)].value, std::nullopt};
        if (!std::isnan(c.milliamps))
            r.milliamps = c.milliamps;
        scan.charge.push_back(counter.add(r));
    }
    scan.statistics = statistics.result();
}

} // namespace

CurveScan scanCurve(WorkingCopies& copies, const QString& file, ScanControl* control)
{
    CurveScan scan;
    QString thrown;
    try {
        scanInto(scan, copies, file, control);
    } catch (const std::bad_alloc&) {
        thrown = QStringLiteral("Out of memory reading ") + QDir::toNativeSeparators(file);
    } catch (const std::exception& e) {
        thrown = QStringLiteral("Cannot read ") + QDir::toNativeSeparators(file) +
                 QStringLiteral(": ") + QString::fromLocal8Bit(e.what());
    } catch (...) {
        thrown = QStringLiteral("Cannot read ") + QDir::toNativeSeparators(file);
    }
    if (!thrown.isEmpty()) {
        // Nothing of it is plotted: its points, if any, go, and with them the memory.
        const QString copy = scan.copy;
        scan = CurveScan();
        scan.failure = thrown;
        if (!copy.isEmpty())
            copies.deleteCopy(copy);
        return scan;
    }
    if (scan.cancelled) {
        scan.points = {};
        scan.charge = {};
        if (!scan.copy.isEmpty())
            copies.deleteCopy(scan.copy);
        return scan;
    }
    if (!scan.copy.isEmpty())
        copies.doneReading(scan.copy);
    return scan;
}
