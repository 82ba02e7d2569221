#pragma once
// What a pack's history window shows, as plain values: the chart's points, trend, mark and
// crossing, the texts beside it, and the table's rows. The window only draws them.

#include "PackFigures.h"
#include "Records.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace packs {

struct ChartPoint {
    double day = 0; // as dayOf gives it
    double percent = 0;
    friend bool operator==(const ChartPoint&, const ChartPoint&) = default;
};

struct HistoryChart {
    std::vector<ChartPoint> whole;    // the fitted discharges, oldest first
    std::vector<ChartPoint> cutShort; // shown apart, never fitted
    double passMark = kDefaultPassMark;
    // The fitted line's ends: over the tests and on to the crossing, when there is one.
    std::optional<ChartPoint> lineFrom, lineTo;
    // Where the line meets the mark, and the bounds of its 90 % interval when finite.
    std::optional<double> crossing, low, high;
    QString outlook; // the sentence under the chart
};

// The chart of `tests` (any order) and of their outlook, packs::outlookOf(tests).
HistoryChart historyChartOf(const std::vector<records::PackTest>& tests, const Outlook& outlook);

// The table's columns, and each test's texts in them.
enum HistoryColumn {
    StartColumn,
    StageColumn,
    MahColumn,
    PercentColumn,
    VerdictColumn,
    WholeColumn,
    DurationColumn,
    FileColumn,
    DiagnosisColumn,
    HistoryColumns
};
QStringList historyHeaders();
QStringList historyRow(const records::PackTest& test, const TestDiagnosis& diagnosis = {});

// A date as the window and the command line write it (ISO 8601).
QString dayText(double day);

} // namespace packs
