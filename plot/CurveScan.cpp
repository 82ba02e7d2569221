#include "CurveScan.h"

#include "CurveFigures.h"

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

// By time, the file's order kept among equal times, the currents alongside.
void sortByTime(QVector<QCPGraphData>& points, std::vector<float>& milliamps)
{
    std::vector<std::uint32_t> order(milliamps.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return points[static_cast<qsizetype>(a)].key < points[static_cast<qsizetype>(b)].key;
    });
    QVector<QCPGraphData> sortedPoints;
    sortedPoints.reserve(points.size());
    std::vector<float> sortedMilliamps;
    sortedMilliamps.reserve(order.size());
    for (const std::uint32_t i : order) {
        sortedPoints.push_back(points[static_cast<qsizetype>(i)]);
        sortedMilliamps.push_back(milliamps[i]);
    }
    points = std::move(sortedPoints);
    milliamps = std::move(sortedMilliamps);
}

// Each record's current replaced by the charge delivered by then, in the points' order.
void chargeInPlace(const QVector<QCPGraphData>& points, std::vector<float>& milliamps)
{
    plot::ChargeCounter counter;
    const std::size_t n = std::min(milliamps.size(), static_cast<std::size_t>(points.size()));
    for (std::size_t i = 0; i < n; ++i) {
        const QCPGraphData& p = points[static_cast<qsizetype>(i)];
        plot::Reading r;
        r.seconds = p.key * 3600;
        r.volts = p.value;
        if (!std::isnan(milliamps[i]))
            r.milliamps = milliamps[i];
        milliamps[i] = static_cast<float>(counter.add(r));
    }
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
    // The currents first, the charge in their place once the points are in time order.
    std::vector<float>& milliamps = scan.charge;
    milliamps.reserve(static_cast<std::size_t>(e.n));
    plot::StatisticsAccumulator statistics;
    plot::CurveDiagnoser diagnoser(QFileInfo(file).fileName().toStdString());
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
            milliamps.push_back(r.milliamps ? static_cast<float>(*r.milliamps)
                                            : std::numeric_limits<float>::quiet_NaN());
            statistics.add(r);
            diagnoser.add(r);
        },
        keep);
    if (stopped()) {
        scan.cancelled = true;
        return;
    }
    copy.close();
    // Captures joined into one file start again at 0: the chart draws by time, and it gets
    // them in time order from here, sorted off the UI thread. The currents go along: the
    // charge is integrated in the order the points are drawn in.
    if (!sorted)
        sortByTime(scan.points, milliamps);
    chargeInPlace(scan.points, milliamps);
    scan.statistics = statistics.result();
    scan.incremental = diagnoser.finish(scan.statistics);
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
