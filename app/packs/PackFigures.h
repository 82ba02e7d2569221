#pragma once
// What a voltage file's test of a pack is, and what a pack's tests say of its future: the
// one place the command line and the windows measure, judge and forecast, by the code of
// "Curve Statistics..." and the trend.

#include "FileHash.h"
#include "Records.h"
#include "StoreResult.h"
#include "Trend.h"

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace packs {

// The pass mark a test is judged by when nobody has said otherwise.
constexpr double kDefaultPassMark = 80.0;

// The file's test, not yet of any pack: stage and start from its name (as the capture names
// its files), the figures of its records, its SHA-256. Counted as whole: a file alone does
// not tell a stage cut short. Fails, with the reason, when the file cannot be read or its
// name is not a capture's. `engine` computes the SHA-256 (tests force Qt's).
records::Result<records::PackTest>
measureFile(const QString& path, records::Sha256Engine engine = records::fastestSha256Engine());

// measureFile in two: all but the start and end, and then those. Every local time takes the
// C library's time-zone lock (and a look at the zone's file), so an import of many files sets
// the times on one thread while others read the files.
records::Result<records::PackTest>
measureFileContent(const QString& path,
                   records::Sha256Engine engine = records::fastestSha256Engine());
// The start a capture's file name gives; none when the name is not a capture's.
std::optional<QDateTime> startOfFile(const QString& path);
// The test's start, and its end from its duration.
void setTimes(records::PackTest& test, const QDateTime& start);

// Makes `test` a test of `pack` judged against `ratedMah` (0: not known) and the pass mark:
// percent of rated, and the verdict of a discharge (a pass mark judges what a pack gives
// back, not what a charge put in).
void judge(records::PackTest& test, const records::Pack& pack, int ratedMah,
           double passMarkPercent);

// A discharge judged against a rated capacity: the tests a trend is made of (cut-short ones
// are shown in it, never fitted).
bool inTrend(const records::PackTest& test);

// "1 cell", "6 cells"; "1 test", "12 tests": as the windows count them.
QString cellsText(int cells);
QString testsText(int tests);

// The trend's date of a test: its start.
double dayOf(const records::PackTest& test);
QDate dateOfDay(double day); // the local date of a day number

// What a test's records say beyond its figures; each none where not known.
struct TestDiagnosis {
    std::optional<double> weakCellMah;       // a discharge's weak cell, from its file
    std::optional<double> efficiencyPercent; // a discharge's, its charge among the tests
    friend bool operator==(const TestDiagnosis&, const TestDiagnosis&) = default;
};
// For each of `tests`: the efficiency from the stored figures, the weak-cell flag from the
// test's file when it can still be read and holds the bytes stored (by SHA-256; a file gone or
// changed: not known). A file's diagnosis is kept by its SHA-256, so a window loaded again
// reads no file twice. Any thread; `beforeFile` is called before each file is read (tests
// hold the read there).
std::vector<TestDiagnosis> diagnosesOf(const std::vector<records::PackTest>& tests,
                                       const std::function<void()>& beforeFile = {});
// What diagnosesOf gives without reading a file: every efficiency, and the flags of the files
// read before. `toRead`, when given, says for each test whether its file is still to be read.
std::vector<TestDiagnosis> knownDiagnosesOf(const std::vector<records::PackTest>& tests,
                                            std::vector<bool>* toRead = nullptr);
// The indexes in `tests` of the whole discharges, oldest first.
std::vector<std::size_t> wholeDischargesOf(const std::vector<records::PackTest>& tests);
// For each of `tests`, by their stored figures, the efficiency of a discharge whose charge is
// among them.
std::vector<std::optional<double>> efficienciesOf(const std::vector<records::PackTest>& tests);
// "possible weak cell at N mAh; efficiency N %", of what is known; empty when nothing is.
QString diagnosisText(const TestDiagnosis& diagnosis);

struct Outlook {
    analysis::Forecast forecast;
    double passMark = kDefaultPassMark; // that of the newest whole discharge
    // The newest whole discharge, if any.
    std::optional<records::PackTest> lastWhole;
    // Where the trend meets the mark, with its bounds when they are finite: ahead, or, for a
    // pack below the mark, when its tests say it went below.
    std::optional<double> crossing, low, high;
};

// The outlook of a pack from its tests (any order).
Outlook outlookOf(const std::vector<records::PackTest>& tests);

} // namespace packs
