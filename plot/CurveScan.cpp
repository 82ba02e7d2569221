#include "CurveScan.h"

#include "VoltageFileReader.h"
#include "WorkingCopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <new>
#include <numeric>

namespace {

void sortByTime(CurveScan& scan)
{
    std::vector<std::uint32_t> order(scan.currents.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return scan.currents[a].seconds < scan.currents[b].seconds;
    });
    QVector<QCPGraphData> points;
    points.reserve(scan.points.size());
    std::vector<RecordCurrent> currents;
    currents.reserve(order.size());
    for (const std::uint32_t i : order) {
        points.push_back(scan.points[static_cast<qsizetype>(i)]);
        currents.push_back(scan.currents[i]);
    }
    scan.points = std::move(points);
    scan.currents = std::move(currents);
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
    scan.currents.reserve(static_cast<std::size_t>(e.n));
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
            scan.currents.push_back(
                {r.seconds, r.milliamps ? *r.milliamps : RecordCurrent().milliamps});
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
        sortByTime(scan);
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
        scan.currents = {};
        if (!scan.copy.isEmpty())
            copies.deleteCopy(scan.copy);
        return scan;
    }
    if (!scan.copy.isEmpty())
        copies.doneReading(scan.copy);
    return scan;
}

std::vector<plot::Reading> readingsOf(const QCPGraphData* points, const RecordCurrent* currents,
                                      std::size_t n)
{
    std::vector<plot::Reading> readings(n);
    for (std::size_t i = 0; i < n; ++i) {
        plot::Reading& r = readings[i];
        r.seconds = currents[i].seconds;
        r.volts = points[i].value;
        if (!std::isnan(currents[i].milliamps))
            r.milliamps = currents[i].milliamps;
    }
    return readings;
}
