#pragma once

#include "CurveStatistics.h"

#include <QDateTime>
#include <QLocale>
#include <QPageSize>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

class QCPPainter;

// The battery test report: a PDF of the chart, what was measured over each curve against the
// rated capacity, what the main window knows of the run, and the files it came from. Built
// from plain data, so the graph window and the command line make the same document.
namespace report {

// A table: a header line, then rows of texts, as many cells each as the header.
struct Table {
    QString title;
    QStringList header;
    std::vector<QStringList> rows;
};

// What the main window has in this run. Anything empty is left out of the report.
struct RunContext {
    std::vector<Table> settings; // as the settings tabs show them
    QString firmware;
    QString lastTransfer; // what the last read or write was, and when
    QString log;          // the log window's text
    // The rated capacity each battery's tab shows; none where the tab shows none.
    std::array<std::optional<int>, 2> capacityMah;
};

struct Curve {
    QString name; // as the legend and the statistics name it
    QString file; // the full path
    qint64 bytes = -1;
    plot::CurveStatistics statistics;
    std::optional<double> ratedMah;
};

struct Document {
    QDateTime made;
    QString version;
    std::vector<Curve> curves;
    // The statistics as "Curve Statistics..." shows them, tab-separated with a header line.
    QString statisticsTable;
    double passPercent = 80;
    RunContext run;
    // Whether the chart shows the capacity estimate, which the report then tells apart from
    // the measured charge.
    bool chartShowsEstimate = false;
    // The chart at its own size in pixels; drawn into a painter scaled to the page.
    QSizeF chartSize;
    std::function<void(QCPPainter&)> drawChart;
};

// What a report judges by: the rated capacity when given (else each curve's battery's as
// the main window shows it), and the share of it that passes.
struct Options {
    std::optional<double> ratedMah;
    double passPercent = 80;
};

inline const QString kTitle = QStringLiteral("Battery Test Report");

// Letter where it is the usual paper, A4 elsewhere.
QPageSize::PageSizeId pageSizeFor(const QLocale& locale);

// Under the capacity table when the chart shows the estimate: how its figure differs from the
// measured charge.
inline const QString kEstimateNote =
    QStringLiteral("Estimate on the chart: the current half-way through times the duration "
                   "(30 s a record). Measured charge: the current integrated over the records.");

// The measured charge against the rated capacity.
struct Verdict {
    std::optional<double> percent;
    QString text; // "Pass", "Below N %", or empty when the rated capacity is not known
};
Verdict verdictOf(double measuredMah, std::optional<double> ratedMah, double passPercent);
// "N %", with only the decimals N has.
QString percentText(double percent);

// The battery (0 or 1) a voltage file's name gives, as the capture names its files.
std::optional<int> batteryOfFile(const QString& path);
// A report's name from the first file's battery, stage, date and time, in its folder.
QString proposedReportPath(const QString& firstFile);

// Writes the document to `out` through a new file renamed over it once complete. Returns
// the reason it could not be written (and `out` is then as it was), or an empty text.
QString writeReport(const Document& document, const QString& out);

} // namespace report
