// The graph window's test report: its chart, its curves' statistics, what the main window
// has of the run.
#include "Graph.h"

#include "TChartfx.h"
#include "TestReport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>

#include <utility>

// Builds the report as a snapshot of the window: the statistics are taken once and used both for
// the printed table and for the curve entries, so the two agree. The chart's state and drawing go
// in last.
report::Document TGraph_Form::testReport(const report::Options& options) const
{
    const auto statistics = curveStatistics();
    report::Document d;
    d.made = QDateTime::currentDateTime();
    d.version = QCoreApplication::applicationVersion();
    d.passPercent = options.passPercent;
    // Filled before the loop, which looks up battery capacities in d.run. Without a runContext,
    // d.run keeps its default contents.
    if (services_.runContext)
        d.run = services_.runContext();
    d.statisticsTable = QString::fromStdString(plot::statisticsTable(statistics));
    // A curve's file and its statistics are paired by index, so the loop stops at the shorter of
    // the two lists.
    for (std::size_t i = 0; i < curveFiles_.size() && i < statistics.size(); ++i) {
        report::Curve c;
        c.file = QFileInfo(curveFiles_[i].file).absoluteFilePath();
        c.name = QString::fromStdString(statistics[i].name);
        c.statistics = statistics[i].statistics;
        // As read for the plot: a capture may have appended since, past what the report shows.
        c.bytes = curveFiles_[i].size;
        c.ratedMah = options.ratedMah;
        // A rating in the options wins for every curve: with 2000 there, the run's capacities are
        // not consulted. Otherwise the file must be matched to a battery and the run must hold a
        // capacity for it; if either fails, the curve stays without a rating.
        if (!c.ratedMah)
            if (const auto b = report::batteryOfFile(c.file))
                if (const auto shown = d.run.capacityMah[static_cast<std::size_t>(*b)])
                    c.ratedMah = *shown;
        d.curves.push_back(std::move(c));
    }
    // isHidden() tells whether the label itself was hidden, while isVisible() would also be false
    // for a window not on screen and drop the estimate from its report.
    d.chartShowsEstimate = !Battery_Capacity_StaticText->isHidden();
    d.chartSize = Graph1->geometry().size();
    // The lambda draws from the live window through `this`, so it may run only while the window
    // exists.
    d.drawChart = [this](QCPPainter& p) { drawChartForReport(p); };
    // Every report draws the chart from this one drawing, as its reprints will.
    report::recordChart(d);
    return d;
}

// The estimate label is a widget of its own, so it is painted by hand after the chart and lies
// over it, as on screen.
void TGraph_Form::drawChartForReport(QCPPainter& painter) const
{
    // The view the user has, zoom included, drawn as lines and text rather than pixels.
    Graph1->drawTo(painter);
    const QLabel* label = Battery_Capacity_StaticText;
    if (label->isHidden())
        return;
    // Moves the label from the window's coordinates to the chart's, whose top left is the
    // painter's origin: a label at (60, 40) over a chart at (10, 30) is drawn at (50, 10).
    const QRectF box(label->geometry().translated(-Graph1->geometry().topLeft()));
    painter.fillRect(box, label->palette().color(label->backgroundRole()));
    painter.setPen(QPen(label->palette().color(QPalette::WindowText), 1));
    // A pen of width 1 is centred on its path, so half a unit inward keeps the border inside the
    // filled box: for a box 100 wide the path runs from 0.5 to 99.5.
    painter.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.setFont(label->font());
    painter.drawText(box, static_cast<int>(label->alignment()), label->text());
}

// Writes directly, with no dialog and no recordReport step, so the report gets no number here.
QString TGraph_Form::saveTestReport(const QString& out, const report::Options& options)
{
    const QString failure = report::writeReport(testReport(options), out);
    if (failure.isEmpty())
        return {};
    return QStringLiteral("Cannot write the report to ") + QDir::toNativeSeparators(out) +
           QStringLiteral(": ") + failure;
}

QString askPdfPathInDialog(QWidget* parent, const QString& title, const QString& proposed)
{
    // A name typed without ".pdf" takes it before the dialog asks whether to replace a file
    // of that name; added afterwards, it would replace one unasked.
    QFileDialog dialog(parent, title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("PDF (*.pdf)"));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(proposed);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void TGraph_Form::Test_ReportClick()
{
    // reportSteps needs a first curve to propose a path. Its dialogs run their own event loops, so
    // a second click can arrive while the first is still being handled.
    if (curveFiles_.empty() || reporting_)
        return;
    reporting_ = true;
    reportSteps();
    reporting_ = false;
    // reporting_ is cleared first, so this close is not put off again, and the exchange uses up
    // the request so that it acts once.
    if (std::exchange(closeAfterReport_, false))
        close();
}

// Both questions come before the report is made, so cancelling either leaves nothing recorded or
// written.
void TGraph_Form::reportSteps()
{
    report::Request request;
    if (services_.askTestRecord) {
        std::optional<report::Request> asked = services_.askTestRecord(this, shownFiles());
        if (!asked)
            return;
        request = std::move(*asked);
    }
    const QString proposed = report::proposedReportPath(curveFiles_.front().file);
    QString out = askReportPath ? askReportPath(proposed)
                                : askPdfPathInDialog(this, QStringLiteral("Test Report"), proposed);
    if (out.isEmpty())
        return;
    // A desktop's own dialog may hand the name back as typed.
    if (QFileInfo(out).suffix().isEmpty())
        out += QStringLiteral(".pdf");
    const auto say = [this](const QString& text) {
        if (services_.message)
            services_.message(text);
    };
    report::Document document = testReport({});
    if (services_.recordReport) {
        // Recording comes before writing because it completes the document that is written. A
        // failure here ends the steps with no file made.
        const QString failure = services_.recordReport(document, request);
        if (!failure.isEmpty()) {
            say(QStringLiteral("The report was not made: ") + failure);
            return;
        }
    }
    const QString failure = report::writeReport(document, out);
    // Read only now, since recordReport may have set it in the document.
    const QString number = document.record.number;
    if (!failure.isEmpty()) {
        QString text = QStringLiteral("Cannot write the report to ") +
                       QDir::toNativeSeparators(out) + QStringLiteral(": ") + failure;
        // The number outlives a failed write, so the message says how to get the report from its
        // record.
        if (!number.isEmpty())
            text += document.pack ? QStringLiteral("\n\nIts number %1 is recorded: it can be "
                                                   "reprinted from the pack's history.")
                                        .arg(number)
                                  : QStringLiteral("\n\nIts number %1 is recorded: it can be "
                                                   "reprinted with --reprint %1.")
                                        .arg(number);
        say(text);
        return;
    }
    if (services_.recordReport && number.isEmpty() && services_.unnumberedReason)
        say(QStringLiteral("The report was written to %1 without a number: the pack store "
                           "cannot be used, and the report is not kept there.\n\n%2")
                .arg(QDir::toNativeSeparators(out), services_.unnumberedReason()));
}
