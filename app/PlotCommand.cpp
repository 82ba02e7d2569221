#include "PlotCommand.h"

#include "CurvePrefetch.h"
#include "Graph.h"
#include "ImageFile.h"
#include "PackReport.h"
#include "PackStore.h"
#include "PngWriter.h"
#include "QtPrompts.h"
#include "QuitSignals.h"
#include "TChartfx.h"
#include "TestReport.h"
#include "VoltFileDialog.h"
#include "WorkingCopies.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>

#include <algorithm>
#include <future>
#include <iostream>
#include <optional>

namespace {

// The window as an image file: PDF when the name ends in ".pdf", PNG whatever else it is
// called. Returns the reason it could not be written, or an empty text; on failure OUT is
// as it was.
QString render(TGraph_Form* window, const QString& out)
{
    if (isPdfName(out)) {
        QBuffer file;
        file.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&file);
        pdf.setResolution(96);
        pdf.setPageSize(QPageSize(QSizeF(window->size()), QPageSize::Point));
        pdf.setPageMargins(QMarginsF());
        QCPPainter painter;
        if (!painter.begin(&pdf))
            return QStringLiteral("cannot draw it");
        painter.scale(pdf.width() / static_cast<double>(window->width()),
                      pdf.height() / static_cast<double>(window->height()));
        window->render(&painter);
        // The chart as lines and text, not as the picture it shows on screen: the axes'
        // titles and figures can be read and searched. What lies over it is drawn again on it.
        const QRect chart = window->Graph1->geometry();
        painter.save();
        painter.translate(chart.topLeft());
        painter.setClipRect(QRect(QPoint(), chart.size()));
        painter.setMode(QCPPainter::pmVectorized);
        window->Graph1->drawTo(painter);
        painter.restore();
        // The window is not shown: what would be shown with it is drawn.
        for (QWidget* over : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (over != window->Graph1->view() && !over->isHidden() &&
                over->geometry().intersects(chart))
                over->render(&painter, over->pos());
        if (!painter.end())
            return QStringLiteral("cannot draw it");
        return replaceFile(out, file.data());
    }
    // At the window's size in the screen's pixels, as a grab of it would be.
    const qreal ratio = window->devicePixelRatioF();
    QImage image(window->size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    window->render(&image);
    return writePng(image, out);
}

// True when `image` names one of `files` (through links): the image would take its place.
bool isOneOf(const QString& image, const QStringList& files)
{
    const QString target = QFileInfo(image).canonicalFilePath();
    if (target.isEmpty())
        return false; // not there yet
    return std::any_of(files.begin(), files.end(), [&](const QString& f) {
        return QFileInfo(f).canonicalFilePath() == target;
    });
}

} // namespace

namespace {

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The store that numbers the report: none, with the reason, when there is none to use.
std::unique_ptr<records::PackStore> reportStore(const PlotReport& r, QString* why)
{
    if (r.storePath.isEmpty()) {
        *why = QStringLiteral("No pack store was named.");
        return nullptr;
    }
    // Only a store named for it is made: a report alone makes none where the files go.
    if (!r.makeStore && !QFileInfo::exists(r.storePath)) {
        *why = QStringLiteral("No pack store at %1: nothing has been recorded there.")
                   .arg(native(r.storePath));
        return nullptr;
    }
    auto opened = records::PackStore::open(r.storePath);
    if (!opened) {
        *why = opened.error();
        return nullptr;
    }
    return std::move(opened.value());
}

// The report takes the statistics kept at plot time: the copies go while it is written. The
// store numbers it first; its number goes to `number`.
QString writeTestReport(TGraph_Form& graph, WorkingCopies& copies, const PlotReport& r,
                        records::PackStore* store, QString* number)
{
    auto deleted = std::async(std::launch::async, [&copies] { copies.deleteAll(); });
    const auto document =
        packs::recordReport(store, graph.testReport({r.ratedMah, r.passPercent}), r.request);
    QString error;
    if (!document) {
        error = document.error();
    } else if (const QString failure = report::writeReport(*document, r.out); !failure.isEmpty()) {
        error = QStringLiteral("Cannot write the report to ") + native(r.out) +
                QStringLiteral(": ") + failure;
        if (const QString& n = document->record.number; !n.isEmpty())
            error += QStringLiteral(" (the report is kept as %1: --reprint %1 OUT.pdf writes it)")
                         .arg(n);
    } else {
        *number = document->record.number;
    }
    deleted.wait();
    return error;
}

// The copies this run could not delete, said where the user sees them.
void sayWhatIsLeft(const QStringList& left)
{
    for (const QString& copy : left)
        std::cerr << "Cannot delete the working copy "
                  << QDir::toNativeSeparators(copy).toStdString() << '\n';
}

} // namespace

int runPlotCommand(const QStringList& names, const QString& image, const PlotReport& report,
                   ChartAxis axis)
{
    const bool shown = image.isEmpty() && report.out.isEmpty();
    // Only the graph window: a report does not wait for the main window to be built.
    WorkingCopies copies;
    // Read ahead on worker threads: the chart takes them one by one, in order, and keeps
    // their points without a copy. The first alone: when it fails nothing else is plotted,
    // and so nothing else is copied. Then the others up to the tenth, all at once: past it
    // there may be no room, and a file the plot refuses must not be copied.
    std::optional<CurvePrefetch> firstFile;
    std::optional<CurvePrefetch> otherFiles;
    // Ended from outside, the program stops its reads, writes nothing and deletes its
    // copies, as a close of a shown window does; the waits for the reads hear it.
    bool ended = false;
    const QuitSignals quitOnSignals([&] {
        ended = true;
        for (auto* reads : {&firstFile, &otherFiles})
            if (*reads)
                (*reads)->cancel();
        QApplication::quit();
    });
    PlotServices services;
    services.copies = &copies;
    services.message = [&ended](const QString& text) {
        if (!ended) // a read stopped by the end is no failure to tell of
            std::cerr << text.toStdString() << '\n';
    };
    services.chooseFile = [] {
        QtPrompts prompts;
        return askVoltFile(prompts, FileOpenDialogSettings{}, QDir::currentPath());
    };
    QStringList files;
    for (const QString& name : names)
        files << QFileInfo(name).absoluteFilePath();
    // Arguments in the wrong order would put the picture in place of the capture.
    if (!image.isEmpty() && isOneOf(image, files)) {
        std::cerr << "Cannot write the image " << QDir::toNativeSeparators(image).toStdString()
                  << ": it is one of the plotted files\n";
        return 1;
    }
    if (!report.out.isEmpty() && isOneOf(report.out, files)) {
        std::cerr << "Cannot write the report to "
                  << QDir::toNativeSeparators(report.out).toStdString()
                  << ": it is one of the plotted files\n";
        return 1;
    }
    if (!report.out.isEmpty() && !report.storePath.isEmpty() &&
        isOneOf(report.out, {report.storePath})) {
        std::cerr << "Cannot write the report to " << native(report.out).toStdString()
                  << ": it is the pack store\n";
        return 1;
    }
    firstFile.emplace(copies, files.mid(0, 1), 1);
    services.scan = [&firstFile, &otherFiles](const QString& file) {
        CurveScan scan = otherFiles ? otherFiles->take(file) : firstFile->take(file);
        if (scan.cancelled)
            scan.failure = QStringLiteral("Cancelled"); // not plotted
        return scan;
    };
    QPointer<TGraph_Form> graph = new TGraph_Form(services);
    if (!shown) {
        // The first drawing loads the fonts: done while the files are read, it is not waited
        // for after them.
        QImage first(graph->size(), QImage::Format_RGB32);
        graph->render(&first);
    }
    // The store too is opened while the first file is read.
    QString noStore;
    std::unique_ptr<records::PackStore> store;
    if (!report.out.isEmpty()) {
        store = reportStore(report, &noStore);
        // A report of a pack needs the store that holds it: without, nothing is written.
        if (!store && !report.request.packSerial.isEmpty()) {
            std::cerr << noStore.toStdString() << '\n';
            firstFile->cancel();
            firstFile->wait();
            delete graph.data();
            sayWhatIsLeft(copies.deleteAll());
            return 1;
        }
    }

    int failed = 0;
    const bool plotted = !files.isEmpty() && graph->plotFile(files.front());
    if (!plotted) {
        ++failed;
    } else if (!ended) {
        otherFiles.emplace(copies, files.mid(1, TGraph_Form::kMaxCurves - 1),
                           TGraph_Form::kMaxCurves - 1);
        for (qsizetype i = 1; i < files.size() && !ended; ++i) {
            // Past the tenth curve the limit message is the answer, not a failure.
            const bool room = graph->Graph1->ThisSerie() < TGraph_Form::kMaxCurves - 1;
            if (!graph->addCurveFile(files[i]) && room)
                ++failed;
        }
    }
    int code = failed == 0 ? 0 : 1;
    QString number; // the report's, once written
    if (otherFiles)
        otherFiles->wait(); // what it still reads is not plotted, but its copies are deleted too
    QCoreApplication::processEvents(); // an end that came meanwhile is heard before the files
    if (ended) {
        // A window to be shown ends as its close would; what was to be written is not.
        code = shown ? 0 : 1;
        if (!shown)
            std::cerr << "Ended from outside: nothing was written\n";
    } else if (plotted) {
        if (!report.out.isEmpty()) {
            const QString error = writeTestReport(*graph, copies, report, store.get(), &number);
            if (!error.isEmpty()) {
                std::cerr << error.toStdString() << '\n';
                code = 1;
            } else if (!store && !noStore.isEmpty()) {
                std::cerr << "The report is not numbered: " << noStore.toStdString() << '\n';
            }
        }
        if (!image.isEmpty()) {
            // The image needs the chart, not the copies: they go while it is drawn.
            auto deleted = std::async(std::launch::async, [&copies] { copies.deleteAll(); });
            graph->showAxisNow(axis);
            const QString error = render(graph, image);
            deleted.wait();
            if (!error.isEmpty()) {
                std::cerr << "Cannot write the image "
                          << QDir::toNativeSeparators(image).toStdString() << ": "
                          << error.toStdString() << '\n';
                code = 1;
            }
        } else if (shown) {
            graph->show();
            QApplication::exec(); // until the graph window, the only one shown, is closed
        }
    }
    delete graph.data(); // closed windows delete themselves
    // Tried again here: one a viewer or a scanner held a moment ago may go now.
    sayWhatIsLeft(copies.deleteAll());
    if (!number.isEmpty())
        std::cout << number.toStdString() << std::endl; // the last line, for a script to read
    return code;
}
