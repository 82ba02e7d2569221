#include "PackReport.h"

#include "CurveFigures.h"
#include "CurveStatistics.h"
#include "FileHash.h"
#include "HistoryChart.h"
#include "PackImport.h"
#include "RegularFile.h"
#include "VoltageFileName.h"
#include "VoltageFileReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <future>
#include <map>
#include <system_error>
#include <thread>

namespace packs {

namespace {

using records::PackTest;
using records::Result;
using report::Curve;
using report::Document;

constexpr int kLastTests = 5;

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

// The stage and start the capture put in the file's name, the end its records give, and the
// SHA-256 of what the report was made from.
QString identify(Curve& c)
{
    if (const auto name = voltagefile::captureNameOf(fileName(c.file).toStdString())) {
        c.stage = name->stage == "Dsch"   ? QStringLiteral("Discharge")
                  : name->stage == "Chrg" ? QStringLiteral("Charge")
                                          : QString();
        const voltagefile::LocalDateTime& s = name->started;
        c.start = QDateTime(QDate(s.year, s.month, s.day), QTime(s.hour, s.minute, s.second));
        c.end = c.start.addMSecs(std::llround(c.statistics.durationSeconds * 1000));
    }
    const auto sha = records::sha256OfFile(c.file, c.bytes);
    if (!sha)
        return sha.error();
    c.sha256 = *sha;
    return {};
}

// Elapsed seconds from the first record to the first at or below `volts`, over the bytes the
// report was made from; none when not reached, and then `stageEnd` is to the discharge's last
// own record (the file's last may be the next stage's first values).
Result<std::optional<double>> secondsToVolts(const Curve& c, double volts, double& stageEnd)
{
    QFile file;
    if (const QString refused = openRegularFile(file, c.file); !refused.isEmpty())
        return Result<std::optional<double>>::failure(
            QStringLiteral("Cannot read %1: %2").arg(native(c.file), refused));
    std::optional<double> first;
    std::optional<double> at;
    std::vector<plot::Reading> lastTwo;
    // The voltages are written to a hundredth; the set one is a product of decimals.
    const double below = volts + 1e-9;
    const auto onLine = [&](std::string_view line) {
        const auto r = plot::readingOf(line);
        if (at || !r)
            return;
        if (!first)
            first = r->seconds;
        if (r->volts && *r->volts <= below)
            at = r->seconds;
        if (lastTwo.size() == 2)
            lastTwo.erase(lastTwo.begin());
        lastTwo.push_back(*r);
    };
    qint64 left = c.bytes; // below 0: all of it
    voltagefile::LineSplitter lines;
    const QString error = readFileChunks(
        file,
        [&](std::string_view chunk) {
            if (left >= 0) {
                chunk = chunk.substr(
                    0, static_cast<std::size_t>(std::min<qint64>(left, qint64(chunk.size()))));
                left -= static_cast<qint64>(chunk.size());
            }
            lines.feed(chunk, onLine);
        },
        [&](qint64) { return left != 0 && !at; });
    if (!error.isEmpty())
        return Result<std::optional<double>>::failure(
            QStringLiteral("Cannot read %1: %2").arg(native(c.file), error));
    lines.finish(onLine);
    if (!at) {
        if (first && !lastTwo.empty())
            stageEnd = lastTwo[plot::dischargeRecords(lastTwo) - 1].seconds - *first;
        return std::optional<double>();
    }
    return std::optional<double>(*at - *first);
}

// The end voltage set for a discharge (the run's for its battery, else its stored test's)
// and the time the pack took to reach it.
QString timeToEndVolts(Curve& c, const report::RunContext& run, const PackTest* stored,
                       int packCells)
{
    if (c.stage != QLatin1String("Discharge"))
        return {};
    if (const auto b = report::batteryOfFile(c.file)) {
        const auto i = static_cast<std::size_t>(*b);
        if (run.endVoltsPerCell[i] && run.cells[i] && *run.cells[i] > 0) {
            c.endVoltsPerCell = run.endVoltsPerCell[i];
            c.cells = run.cells[i];
        }
    }
    if (!c.endVoltsPerCell && stored && stored->endVolts > 0 && packCells > 0) {
        c.endVoltsPerCell = stored->endVolts / packCells;
        c.cells = packCells;
    }
    if (!c.endVoltsPerCell)
        return {};
    double stageEnd = c.statistics.durationSeconds;
    const auto seconds = secondsToVolts(c, *c.endVoltsPerCell * *c.cells, stageEnd);
    if (!seconds)
        return seconds.error();
    c.endVoltsReached = seconds->has_value();
    c.secondsToEndVolts = c.endVoltsReached ? **seconds : stageEnd;
    return {};
}

// The pack the report is of, and each curve's pack in the store (none: no pack's test).
struct Packs {
    std::optional<records::Pack> pack;
    std::vector<std::optional<records::Pack>> ofCurve;
};

QString registerFirst(const QString& serial)
{
    return QStringLiteral("register it first (cycler-config --import FILE... --pack %1, or "
                          "\"Add to Pack...\" on the graph window)")
        .arg(serial);
}

Result<Packs> findPacks(records::PackStore& store, const Document& d, const QString& serial)
{
    Packs p;
    for (const Curve& c : d.curves) {
        const auto of = store.packOfFile(c.sha256);
        if (!of)
            return Result<Packs>::failure(of.error());
        p.ofCurve.push_back(*of);
    }
    if (!serial.isEmpty()) {
        const auto found = store.findPack(serial);
        if (!found)
            return Result<Packs>::failure(found.error());
        if (!found->has_value())
            return Result<Packs>::failure(
                QStringLiteral("No pack %1 in %2: %3.")
                    .arg(serial, native(store.path()), registerFirst(serial)));
        p.pack = **found;
        for (std::size_t i = 0; i < d.curves.size(); ++i)
            if (p.ofCurve[i] && p.ofCurve[i]->id != p.pack->id)
                return Result<Packs>::failure(
                    QStringLiteral("%1 is a test of pack %2, not of %3: nothing was stored.")
                        .arg(native(d.curves[i].file), p.ofCurve[i]->serial, serial));
        return p;
    }
    std::map<QString, QStringList> filesOf;
    for (std::size_t i = 0; i < d.curves.size(); ++i)
        if (p.ofCurve[i]) {
            filesOf[p.ofCurve[i]->serial] << fileName(d.curves[i].file);
            p.pack = p.ofCurve[i];
        }
    if (filesOf.size() > 1) {
        QStringList each;
        for (const auto& [s, files] : filesOf)
            each << QStringLiteral("%1 (%2)").arg(s, files.join(QStringLiteral(", ")));
        return Result<Packs>::failure(
            QStringLiteral("The files are tests of more than one pack: %1. Name the pack the "
                           "report is of: nothing was stored.")
                .arg(each.join(QStringLiteral("; "))));
    }
    return p;
}

// The pack's record and history as the report shows them.
report::PackSection sectionOf(const records::Pack& pack, const std::vector<PackTest>& tests,
                              const Document& d)
{
    report::PackSection s;
    s.serial = pack.serial;
    s.description = pack.description;
    s.chemistry = records::chemistryText(pack.chemistry);
    s.cells = pack.cells;
    s.ratedMah = pack.ratedMah;
    s.inServiceSince = pack.inServiceSince;
    s.testsRecorded = static_cast<int>(tests.size());
    // The attempt is the report's newest discharge.
    const Curve* newest = nullptr;
    for (const Curve& c : d.curves)
        if (c.stage == QLatin1String("Discharge") && (!newest || c.start > newest->start))
            newest = &c;
    if (newest) {
        std::vector<const PackTest*> byStart;
        for (const PackTest& t : tests)
            byStart.push_back(&t);
        // The store gives them newest first; one start keeps that order, reversed.
        std::reverse(byStart.begin(), byStart.end());
        std::stable_sort(byStart.begin(), byStart.end(),
                         [](const PackTest* a, const PackTest* b) { return a->start < b->start; });
        for (std::size_t i = 0; i < byStart.size(); ++i)
            if (byStart[i]->sha256.compare(newest->sha256, Qt::CaseInsensitive) == 0)
                s.attempt = static_cast<int>(i) + 1;
    }
    s.lastTests.title = QStringLiteral("Last tests of the pack");
    s.lastTests.header = historyHeaders().mid(StartColumn, WholeColumn + 1);
    for (std::size_t i = 0; i < tests.size() && i < kLastTests; ++i)
        s.lastTests.rows.push_back(historyRow(tests[i]).mid(StartColumn, WholeColumn + 1));
    s.trend = historyChartOf(tests, outlookOf(tests)).outlook;
    return s;
}

// The curves that are no test yet, added to the pack as an import adds them.
Result<int> importNew(records::PackStore& store, const Document& d, const Packs& p)
{
    QStringList fresh;
    for (std::size_t i = 0; i < d.curves.size(); ++i)
        if (!p.ofCurve[i])
            fresh << d.curves[i].file;
    if (fresh.isEmpty())
        return 0;
    ImportRequest request;
    request.pack = *p.pack;
    request.passMarkPercent = d.passPercent;
    const auto imported = importFiles(store, fresh, request);
    if (!imported)
        return Result<int>::failure(imported.error());
    return imported->added();
}

// work(i) for each i below `count`, on worker threads: hashing and reading ten long files one
// after the other was most of a report's time (measured). The first failure, if any.
QString onThreads(std::size_t count, const std::function<QString(std::size_t)>& work)
{
    std::vector<QString> errors(count);
    std::atomic<std::size_t> next{0};
    const auto run = [&] {
        for (std::size_t i; (i = next++) < count;)
            errors[i] = work(i);
    };
    // One a file, up to ten: a file's hash cannot be shared out, so a second round of files
    // would double the time.
    const std::size_t threads =
        std::min<std::size_t>(std::clamp(std::thread::hardware_concurrency(), 1u, 10u), count);
    std::vector<std::future<void>> workers;
    for (std::size_t t = 1; t < threads; ++t) {
        try {
            workers.push_back(std::async(std::launch::async, run));
        } catch (const std::system_error&) {
            break; // fewer threads, or this one alone
        }
    }
    run();
    for (auto& w : workers)
        w.get();
    for (const QString& e : errors)
        if (!e.isEmpty())
            return e;
    return {};
}

QString addedText(int added, const QString& serial)
{
    return added == 1 ? QStringLiteral("1 file was added to pack %1").arg(serial)
                      : QStringLiteral("%1 files were added to pack %2").arg(added).arg(serial);
}

} // namespace

Result<Document> recordReport(records::PackStore* store, Document d, const report::Request& request)
{
    if (const QString error =
            onThreads(d.curves.size(), [&d](std::size_t i) { return identify(d.curves[i]); });
        !error.isEmpty())
        return Result<Document>::failure(error);
    d.record = request.record;
    d.record.number.clear();
    d.pack.reset();
    if (!store) {
        if (!request.packSerial.isEmpty())
            return Result<Document>::failure(
                QStringLiteral("The report is of pack %1, but there is no pack store to find it "
                               "in: nothing was written.")
                    .arg(request.packSerial));
        if (const QString error = onThreads(
                d.curves.size(),
                [&d](std::size_t i) { return timeToEndVolts(d.curves[i], d.run, nullptr, 0); });
            !error.isEmpty())
            return Result<Document>::failure(error);
        return d;
    }
    const auto found = findPacks(*store, d, request.packSerial);
    if (!found)
        return Result<Document>::failure(found.error());
    int added = 0;
    std::vector<PackTest> tests;
    if (found->pack) {
        const auto imported = importNew(*store, d, *found);
        if (!imported)
            return Result<Document>::failure(imported.error());
        added = *imported;
        const auto all = store->testsOf(found->pack->id);
        if (!all)
            return Result<Document>::failure(all.error());
        tests = *all;
    }
    std::map<QString, const PackTest*> bySha;
    for (const PackTest& t : tests)
        bySha[t.sha256.toLower()] = &t;
    const int cells = found->pack ? found->pack->cells : 0;
    if (const QString error =
            onThreads(d.curves.size(),
                      [&](std::size_t i) {
                          const auto t = bySha.find(d.curves[i].sha256);
                          return timeToEndVolts(d.curves[i], d.run,
                                                t == bySha.end() ? nullptr : t->second, cells);
                      });
        !error.isEmpty())
        return Result<Document>::failure(error);
    // A discharge's charge may be among the pack's tests, not the report's curves.
    const std::vector<std::optional<double>> efficiency = efficienciesOf(tests);
    for (std::size_t i = 0; i < tests.size(); ++i)
        if (efficiency[i])
            for (Curve& c : d.curves)
                if (c.sha256 == tests[i].sha256.toLower())
                    c.efficiencyPercent = efficiency[i];
    if (found->pack) {
        d.pack = sectionOf(*found->pack, tests, d);
        // Judged as the pack's tests are, unless a rated capacity was given for the report.
        for (Curve& c : d.curves)
            if (!c.ratedMah && found->pack->ratedMah > 0)
                c.ratedMah = found->pack->ratedMah;
    }
    // Drawn once, so what is kept draws as what is written now.
    if (d.chartPicture.isEmpty() && d.drawChart)
        report::recordChart(d);
    records::Report kept;
    kept.packId = found->pack ? found->pack->id : 0;
    kept.made = d.made;
    kept.inputs = report::documentInputs(d);
    const auto numbered = store->addReport(kept);
    if (!numbered) {
        if (added > 0)
            return Result<Document>::failure(
                QStringLiteral("%1, but the report could not be numbered: %2")
                    .arg(addedText(added, found->pack->serial), numbered.error()));
        return Result<Document>::failure(numbered.error());
    }
    d.record.number = numbered->number;
    return d;
}

Result<Document> storedReport(records::PackStore& store, const QString& number)
{
    const auto found = store.report(number);
    if (!found)
        return Result<Document>::failure(found.error());
    if (!found->has_value())
        return Result<Document>::failure(
            QStringLiteral("No report %1 in %2.").arg(number, native(store.path())));
    auto d = report::documentFromInputs((*found)->inputs);
    if (!d)
        return Result<Document>::failure(
            QStringLiteral("The report %1 in %2 cannot be made again: what was kept of it is "
                           "not a report this program wrote.")
                .arg(number, native(store.path())));
    d->record.number = (*found)->number;
    return std::move(*d);
}

QString reprintReport(records::PackStore& store, const QString& number, const QString& out)
{
    const auto d = storedReport(store, number);
    if (!d)
        return d.error();
    const QString failure = report::writeReport(*d, out);
    if (failure.isEmpty())
        return {};
    return QStringLiteral("Cannot write the report to ") + native(out) + QStringLiteral(": ") +
           failure;
}

} // namespace packs
