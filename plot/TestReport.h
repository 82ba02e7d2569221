#pragma once

#include "CurveStatistics.h"

#include <QByteArray>
#include <QDate>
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
    // Each battery's end-of-discharge voltage set per cell, and its cells, as its tab shows
    // them; none where the tab shows none.
    std::array<std::optional<double>, 2> endVoltsPerCell;
    std::array<std::optional<int>, 2> cells;
};

struct Curve {
    QString name; // as the legend and the statistics name it
    QString file; // the full path
    qint64 bytes = -1;
    plot::CurveStatistics statistics;
    std::optional<double> ratedMah;

    // For the shop's report; each left out where not known.
    QString stage;        // "Discharge" or "Charge", from the file's name; empty: not known
    QDateTime start, end; // absolute: the file's name, then its records' elapsed time
    QString sha256;       // of the bytes the report was made from, lower-case hexadecimal
    std::optional<double> endVoltsPerCell; // the end-of-discharge voltage set
    std::optional<int> cells;
    // From the first record to the first at or below the end voltage of the pack (per cell
    // times cells); `endVoltsReached` false: to the stage's end, the voltage not reached.
    std::optional<double> secondsToEndVolts;
    bool endVoltsReached = false;
    // A discharge's charge out over the charge in of the charge that followed it, when that
    // is known beyond the report's curves (the pack's stored tests); else the report pairs
    // its own curves.
    std::optional<double> efficiencyPercent;
};

enum class Disposition { None, Serviceable, Recondition, Replace };
// "serviceable", "recondition", "replace": as the command line and the store spell them.
QString dispositionKey(Disposition disposition);
bool dispositionFromKey(const QString& key, Disposition& disposition);
// "Serviceable", "Recondition", "Replace" (empty for None): as the report and dialog show it.
QString dispositionText(Disposition disposition);

// What the shop's report says beyond the measurement: typed in the "Test Record" dialog or
// given on the command line. Empty: not given, and left out of the report (the method and
// the operator, which a shop always fills, say "not given").
struct TestRecord {
    QString number; // given by the store; empty: not numbered
    QString lab;    // the laboratory or shop
    QString labAddress;
    QString customer;  // the customer or the pack's owner
    QString condition; // on arrival
    QString reason;    // for the test
    QString method;    // its reference, e.g. "IEC 61951-2 7.3.2" or a manual's section
    QString deviation; // from the method
    std::optional<double> ambientCelsius;
    Disposition disposition = Disposition::None;
    QString operatorName;
    QString reviewer;

    friend bool operator==(const TestRecord&, const TestRecord&) = default;
};

// What a report is asked with, from the "Test Record" dialog or the command line.
struct Request {
    TestRecord record;  // its number is ignored: the store gives it
    QString packSerial; // empty: the pack the files are tests of, if they are one's
};

// The pack tested, from its record, and its history from the store.
struct PackSection {
    QString serial;
    QString description;
    QString chemistry;
    int cells = 0;
    int ratedMah = 0;
    QDate inServiceSince; // null: not known
    // This test's place among the pack's tests by their start (1 = its first); 0 when the
    // report's test is not among them.
    int attempt = 0;
    int testsRecorded = 0;
    // The pack's last five tests, newest first, as the report shows them (a header and rows).
    Table lastTests;
    QString trend; // the trend of its whole discharges and the predicted crossing, in words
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
    // The chart as drawn once, played back in its place when set: what a reprint draws,
    // without the files or a window.
    QByteArray chartPicture;

    TestRecord record;
    std::optional<PackSection> pack; // none: the report names no pack

    // The paper; none: the locale's. A reprint takes the paper the report was made on.
    std::optional<QPageSize::PageSizeId> pageSize;
};

// The document written down whole but for its number and drawChart (the chart goes as its
// picture): what the store keeps to make the report again.
QString documentInputs(const Document& document);
// The document back from its inputs; none when they are not a report's this program wrote.
std::optional<Document> documentFromInputs(const QString& inputs);
// Draws the chart once into `chartPicture`, so the report and its reprints draw the same.
void recordChart(Document& document);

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
