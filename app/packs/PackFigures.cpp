/*
 * Reads a voltage file once for both its curve figures and its SHA-256, and turns them into a pack
 * test. The stage and start come from the file name, the end from the start plus the duration, and
 * judge then fills in the pack, the percent of rated and the verdict that the trend relies on.
 * Weak-cell flags are kept in one map shared by all threads under a mutex, keyed by hash, so the
 * diagnosis functions can answer without reading a file again. The outlook is worked out from the
 * judged discharges alone, without touching any file.
 */
#include "PackFigures.h"

#include "CurveDiagnostics.h"
#include "CurveFigures.h"
#include "CurveStatisticsFile.h"
#include "FileHash.h"
#include "TestReport.h"
#include "VoltageFileName.h"

#include <QDir>
#include <QFileInfo>

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <map>

namespace packs {

using records::PackTest;
using records::Result;

Result<PackTest> measureFile(const QString& path, records::Sha256Engine engine)
{
    Result<PackTest> t = measureFileContent(path, engine);
    // The start can be dereferenced here because measureFileContent fails on a name that
    // captureNameOf rejects, and startOfFile parses the same name.
    if (t)
        setTimes(t.value(), *startOfFile(path));
    return t;
}

namespace {

// The weak-cell flags of the files read, by their SHA-256 (none: not flagged). The history
// windows' workers read files at once, so every look and change holds the lock.
QMutex knownMutex;
std::map<QString, std::optional<double>> knownWeakCells;

// The two levels of optional differ: an empty outer one means the file's flag is not known yet, an
// empty inner one that the file was read and no weak cell was flagged.
std::optional<std::optional<double>> knownWeakCell(const QString& sha256)
{
    const QMutexLocker lock(&knownMutex);
    if (const auto it = knownWeakCells.find(sha256); it != knownWeakCells.end())
        return it->second;
    return std::nullopt;
}

// A discharge with its bytes stored: its file tells its weak cell.
bool flaggable(const PackTest& test)
{
    return test.stage == QLatin1String("Dsch") && !test.sha256.isEmpty();
}

// The weak-cell flag of a stored file; a file that could not be read is not kept, so it is
// looked at again once it is back.
std::optional<std::optional<double>> weakCellOfStoredFile(const PackTest& test)
{
    if (const auto known = knownWeakCell(test.sha256))
        return known;
    QString error;
    records::Sha256 hash(records::fastestSha256Engine());
    // The lock is not held while the file is read, so one long file does not hold up the other
    // threads. Two threads may then read the same file, but both store the flag of the same bytes.
    const auto statistics = curveStatisticsOfFile(test.filePath, &error,
                                                  [&](std::string_view bytes) { hash.add(bytes); });
    // The hash covers the very bytes the statistics came from, so a file changed since it was
    // stored cannot put its flag under the old hash.
    if (!statistics || hash.hex() != test.sha256)
        return std::nullopt;
    const QMutexLocker lock(&knownMutex);
    knownWeakCells[test.sha256] = statistics->weakCellMah;
    return statistics->weakCellMah;
}

} // namespace

std::vector<std::optional<double>> efficienciesOf(const std::vector<PackTest>& tests)
{
    // The entries go in the order of the tests, as callers match each result to its test by index.
    // Only the file name, the duration and the measured capacity are filled in.
    std::vector<plot::NamedStatistics> named;
    for (const PackTest& t : tests) {
        plot::CurveStatistics s;
        s.durationSeconds = t.durationSeconds;
        s.milliampHours = t.measuredMah;
        named.push_back({QFileInfo(t.filePath).fileName().toStdString(), s});
    }
    return plot::chargeEfficiencies(named);
}

std::vector<TestDiagnosis> diagnosesOf(const std::vector<PackTest>& tests,
                                       const std::function<void()>& beforeFile)
{
    std::vector<TestDiagnosis> out(tests.size());
    const std::vector<std::optional<double>> efficiency = efficienciesOf(tests);
    for (std::size_t i = 0; i < tests.size(); ++i) {
        out[i].efficiencyPercent = efficiency[i];
        if (!flaggable(tests[i]))
            continue;
        // knownWeakCell has released the lock by the time beforeFile runs, so a callback that
        // waits does not block other threads' lookups.
        if (beforeFile && !knownWeakCell(tests[i].sha256))
            beforeFile();
        // Takes off the outer optional only, so a file read without a flag and one that could not
        // be read both leave weakCellMah empty.
        if (const auto weak = weakCellOfStoredFile(tests[i]))
            out[i].weakCellMah = *weak;
    }
    return out;
}

std::vector<TestDiagnosis> knownDiagnosesOf(const std::vector<PackTest>& tests,
                                            std::vector<bool>* toRead)
{
    std::vector<TestDiagnosis> out(tests.size());
    const std::vector<std::optional<double>> efficiency = efficienciesOf(tests);
    if (toRead)
        toRead->assign(tests.size(), false);
    for (std::size_t i = 0; i < tests.size(); ++i) {
        out[i].efficiencyPercent = efficiency[i];
        if (!flaggable(tests[i]))
            continue;
        // A known file without a flag also takes this branch, so it is not marked to be read
        // again.
        if (const auto weak = knownWeakCell(tests[i].sha256))
            out[i].weakCellMah = *weak;
        else if (toRead)
            (*toRead)[i] = true;
    }
    return out;
}

std::vector<std::size_t> wholeDischargesOf(const std::vector<PackTest>& tests)
{
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < tests.size(); ++i)
        if (tests[i].stage == QLatin1String("Dsch") && tests[i].whole)
            found.push_back(i);
    // Oldest first; one start keeps the store's order.
    std::stable_sort(found.begin(), found.end(), [&tests](std::size_t a, std::size_t b) {
        return tests[a].start < tests[b].start;
    });
    return found;
}

QString diagnosisText(const TestDiagnosis& d)
{
    QStringList parts;
    if (d.weakCellMah)
        parts << QString::fromStdString(plot::weakCellText(*d.weakCellMah));
    if (d.efficiencyPercent)
        parts << QStringLiteral("efficiency ") +
                     QString::fromStdString(plot::efficiencyText(*d.efficiencyPercent)) +
                     QStringLiteral(" %");
    return parts.join(QStringLiteral("; "));
}

Result<PackTest> measureFileContent(const QString& path, records::Sha256Engine engine)
{
    QString error;
    // One read for the figures and the hash, not two.
    records::Sha256 hash(engine);
    const auto statistics =
        curveStatisticsOfFile(path, &error, [&](std::string_view bytes) { hash.add(bytes); });
    if (!statistics)
        return Result<PackTest>::failure(error);
    const auto name = voltagefile::captureNameOf(QFileInfo(path).fileName().toStdString());
    if (!name)
        return Result<PackTest>::failure(
            QStringLiteral("Cannot tell when %1 started: its name is not a capture's "
                           "(Bat1_Dsch_DD-MM-YYYY_HHMMSS.txt).")
                .arg(QDir::toNativeSeparators(path)));
    PackTest t;
    t.stage = QString::fromStdString(name->stage);
    t.filePath = QFileInfo(path).absoluteFilePath();
    // Taken only after the read has ended, when the hash has been fed the whole file.
    t.sha256 = hash.hex();
    t.records = statistics->records;
    t.durationSeconds = statistics->durationSeconds;
    t.measuredMah = statistics->milliampHours;
    t.measuredWh = statistics->wattHours;
    t.meanMilliamps = statistics->meanMilliamps.value_or(0);
    t.whole = true;
    return t;
}

std::optional<QDateTime> startOfFile(const QString& path)
{
    const auto name = voltagefile::captureNameOf(QFileInfo(path).fileName().toStdString());
    if (!name)
        return std::nullopt;
    const voltagefile::LocalDateTime& s = name->started;
    return QDateTime(QDate(s.year, s.month, s.day), QTime(s.hour, s.minute, s.second));
}

void setTimes(PackTest& t, const QDateTime& start)
{
    t.start = start;
    // Rounded to the nearest millisecond, not cut off: 2.0006 s becomes 2001 ms.
    t.end = start.addMSecs(std::llround(t.durationSeconds * 1000));
}

void judge(PackTest& t, const records::Pack& pack, int ratedMah, double passMarkPercent)
{
    t.packId = pack.id;
    t.ratedMah = ratedMah;
    t.passMarkPercent = passMarkPercent;
    // A rated capacity of 0 is passed on as none, so it is not taken for a real capacity to divide
    // by.
    const auto verdict = report::verdictOf(
        t.measuredMah, t.ratedMah > 0 ? std::optional<double>(t.ratedMah) : std::nullopt,
        t.passMarkPercent);
    t.percentOfRated = verdict.percent.value_or(0);
    // A charge keeps its percentage but gets an empty verdict.
    t.verdict = t.stage == QLatin1String("Dsch") ? verdict.text : QString();
}

bool inTrend(const PackTest& t)
{
    // Without a rated capacity percentOfRated is no measurement, and a 0 there would pull the
    // fitted line down.
    return t.stage == QLatin1String("Dsch") && t.ratedMah > 0;
}

QString cellsText(int cells)
{
    return cells == 1 ? QStringLiteral("1 cell") : QStringLiteral("%1 cells").arg(cells);
}

QString testsText(int tests)
{
    return tests == 1 ? QStringLiteral("1 test") : QStringLiteral("%1 tests").arg(tests);
}

double dayOf(const PackTest& t)
{
    return analysis::dayNumber(
        std::chrono::sys_seconds{std::chrono::seconds{t.start.toSecsSinceEpoch()}});
}

QDate dateOfDay(double day)
{
    const auto seconds = analysis::fromDayNumber(day).time_since_epoch().count();
    return QDateTime::fromSecsSinceEpoch(seconds).date();
}

Outlook outlookOf(const std::vector<PackTest>& tests)
{
    std::vector<const PackTest*> trend;
    for (const PackTest& t : tests)
        if (inTrend(t))
            trend.push_back(&t);
    // Newest first, as the store gives them; a stable sort keeps one start's order.
    std::stable_sort(trend.begin(), trend.end(),
                     [](const PackTest* a, const PackTest* b) { return a->start > b->start; });
    Outlook o;
    std::vector<analysis::PackTest> points;
    for (const PackTest* t : trend) {
        // Cut-short tests go in too, marked by their whole flag. As the list runs newest first,
        // the first whole test met is the newest.
        points.push_back({dayOf(*t), t->percentOfRated, t->whole});
        if (!o.lastWhole && t->whole)
            o.lastWhole = *t;
    }
    std::reverse(points.begin(), points.end()); // oldest first: one date keeps its order
    // With no whole discharge the mark stays at kDefaultPassMark.
    if (o.lastWhole)
        o.passMark = o.lastWhole->passMarkPercent;
    o.forecast = analysis::forecast(points, o.passMark);
    const analysis::Forecast& f = o.forecast;
    if (f.outlook == analysis::Outlook::Crossing ||
        f.outlook == analysis::Outlook::CrossingUnbounded) {
        o.crossing = f.crossing;
        o.low = f.low;
        o.high = f.high;
    } else if (f.outlook == analysis::Outlook::BelowMark && f.fit && f.fit->slope < 0.0) {
        // The fitted line solved for the day it stood at the mark. With a mean day of 100, a mean
        // of 70 %, a slope of -0.5 % a day and a mark of 80 %, that is 100 + 10 / -0.5 = day 80.
        // The slope test above rules out dividing by zero.
        o.crossing = f.fit->meanDay + (o.passMark - f.fit->meanPercent) / f.fit->slope;
        const auto dates = analysis::inversePrediction(*f.fit, o.passMark, 0.90);
        if (dates.shape == analysis::LevelDates::Shape::Interval) {
            // Widened where needed so that the crossing lies within its own bounds. For other
            // shapes both bounds stay empty.
            o.low = std::min(dates.low, *o.crossing);
            o.high = std::max(dates.high, *o.crossing);
        }
    }
    // Infinite or NaN days are dropped, so a value that is present can be turned into a date.
    const auto finite = [](std::optional<double>& d) {
        if (d && !std::isfinite(*d))
            d.reset();
    };
    finite(o.crossing);
    finite(o.low);
    finite(o.high);
    return o;
}

} // namespace packs
