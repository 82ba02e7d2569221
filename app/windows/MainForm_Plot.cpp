// The main window's side of plotting: the file dialog, the graph windows, the working copies.
#include "Bat_Charge_Config_Main.h"

#include "AddToPackDialog.h"
#include "CurveRead.h"
#include "FileHash.h"
#include "Graph.h"
#include "PackStore.h"
#include "QtPrompts.h"
#include "ReadProgress.h"
#include "TChartfx.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QPointer>

#include <cstdio>
#include <utility>

TMain_Form::ParentlessWindows::~ParentlessWindows()
{
    for (const auto& window : list)
        delete window.data();
}

std::optional<QString> TMain_Form::chooseVoltFile()
{
    const auto file =
        askVoltFile(*platform_.prompts, Plot_Volt_File_OpenDialog, platform_.workingDir);
    if (file && QFileInfo(QFileInfo(*file).absolutePath()).isDir())
        platform_.workingDir = QFileInfo(*file).absolutePath();
    return file;
}

namespace {

// The SHA-256 of each file a graph window's menu asked about, while the file stays as it was:
// a 10 MB capture is read once, not at every opening of the menu.
struct KnownHash {
    qint64 size = -1;
    QDateTime modified;
    QString sha256;
};
QHash<QString, KnownHash> knownHashes;

std::optional<QString> hashOf(const QString& file)
{
    const QFileInfo info(file);
    const QString key = info.absoluteFilePath();
    const qint64 size = info.size();
    const QDateTime modified = info.lastModified();
    if (const auto it = knownHashes.constFind(key);
        it != knownHashes.constEnd() && it->size == size && it->modified == modified)
        return it->sha256;
    const auto sha = records::sha256OfFile(file);
    if (!sha)
        return std::nullopt;
    if (knownHashes.size() >= 64) // the files of a few graph windows, not of a whole session
        knownHashes.clear();
    knownHashes.insert(key, {size, modified, *sha});
    return *sha;
}

// "Add to Pack..." of a graph window: the dialog, then the store's work and what came of it.
void askPackOfFiles(TMain_Form& form, QWidget* graph, const QStringList& files,
                    std::optional<int> ratedMah)
{
    const auto say = [&form](const QString& text) {
        form.platform().prompts->message(text.toStdString());
    };
    records::PackStore* store = form.packStoreOrSay();
    if (!store)
        return;
    const auto known = store->packs();
    if (!known) {
        say(known.error());
        return;
    }
    auto* dialog = new AddToPackDialog(graph, files, *known, ratedMah);
    // The store lives as long as the main window, which the dialog's work needs.
    const QPointer<TMain_Form> main = &form;
    dialog->accepted = [main, files](const AddToPackAnswer& answer) {
        if (!main)
            return;
        records::PackStore* s = main->packStore();
        if (!s)
            return;
        const AddToPackOutcome outcome = addFilesToPack(*s, files, answer);
        main->platform().prompts->message(outcome.message.toStdString());
        if (outcome.added > 0)
            main->packTestsChanged(outcome.packId);
    };
    // Not left behind by its graph window.
    QObject::connect(graph, &QObject::destroyed, dialog, &QWidget::close);
    dialog->show();
}

} // namespace

PlotServices TMain_Form::plotServices()
{
    PlotServices s;
    s.chooseFile = [this] { return chooseVoltFile(); };
    s.message = [this](const QString& text) { platform_.prompts->message(text.toStdString()); };
    s.copies = &workingCopies_;
    s.holdClose = [this](QWidget* w) { return gate_.holdClose(w); };
    // A followed file is not re-plotted inside an exchange; the next look does it.
    s.exchangeRunning = [this] { return gate_.busy(); };
    s.runContext = [this] { return reportRunContext(); };
    s.startRead = [this](const QString& file, QObject* owner) {
        return startCurveRead(file, owner);
    };
    s.closed = [this](QWidget* w) {
        if (app_.Graph == w)
            app_.Graph = nullptr;
    };
    s.addToPack = [this](QWidget* graph, const QStringList& files, std::optional<int> ratedMah) {
        askPackOfFiles(*this, graph, files, ratedMah);
    };
    s.packOfFile = [this](const QString& file) { return packOfFile(file); };
    s.askTestRecord = [this](QWidget* graph, const QStringList& files) {
        return askTestRecord(graph, files);
    };
    s.recordReport = [this](report::Document& document, const report::Request& request) {
        return recordReport(document, request);
    };
    s.unnumberedReason = [this] { return packStoreFailure_; };
    return s;
}

std::optional<QString> TMain_Form::packOfFile(const QString& file)
{
    // A menu opened makes no store: where there is none yet, no file is recorded.
    if (!packStoreTried_ && !QFileInfo::exists(packStorePath()))
        return std::nullopt;
    records::PackStore* store = packStore();
    if (!store)
        return std::nullopt;
    const std::optional<QString> sha = hashOf(file);
    if (!sha)
        return std::nullopt;
    const auto pack = store->packOfFile(*sha);
    if (!pack || !pack->has_value())
        return std::nullopt;
    return (*pack)->serial;
}

TGraph_Form* TMain_Form::newGraphWindow()
{
    auto* graph = new TGraph_Form(plotServices());
    connect(graph, &TGraph_Form::packHistoryChosen, this, &TMain_Form::showPackHistory);
    std::erase_if(graphs_.list, [](const auto& g) { return g.isNull(); });
    graphs_.list.emplace_back(graph);
    app_.Graph = graph;
    return graph;
}

void TMain_Form::discardGraphWindow(TGraph_Form* graph, TGraph_Form* previous)
{
    // A window that was never shown is not kept: the one created before stays current.
    std::erase_if(graphs_.list, [graph](const auto& g) { return g.isNull() || g == graph; });
    const bool previousAlive = std::any_of(graphs_.list.begin(), graphs_.list.end(),
                                           [previous](const auto& g) { return g == previous; });
    app_.Graph = previousAlive ? previous : nullptr;
    delete graph;
}

CurveRead* TMain_Form::startCurveRead(const QString& file, QObject* owner)
{
    auto* read = new CurveRead(workingCopies_, file, beforeReadChunk, owner);
    // The chart is not touched inside an exchange: the end waits for it, as a tick does.
    read->handOn = [this](const void* key, std::function<void()> apply) {
        gate_.tick(key, std::move(apply));
    };
    std::erase_if(reads_, [](const auto& r) { return r.isNull(); });
    reads_.emplace_back(read);
    connect(read, &QObject::destroyed, this, &TMain_Form::readGone);
    return read;
}

std::vector<CurveRead*> TMain_Form::curveReads() const
{
    std::vector<CurveRead*> running;
    for (const auto& r : reads_)
        if (r && r->running())
            running.push_back(r);
    return running;
}

void TMain_Form::Plot_Volt_BitBtnClick()
{
    if (plotRead_ || ending_)
        return; // the button is disabled meanwhile
    if (const std::optional<QString> file = chooseVoltFile())
        plotVoltFile(*file);
}

void TMain_Form::plotVoltFile(const QString& file)
{
    if (plotRead_ || ending_)
        return;
    if (!plotReadProgress_) {
        // Over the status line of the readings, which goes on beneath it.
        plotReadProgress_ = new ReadProgress(Status_Result_StaticText->parentWidget());
        plotReadProgress_->setGeometry(Status_StaticText->x() - 2, Status_StaticText->y() - 5,
                                       Status_Result_StaticText->geometry().right() -
                                           Status_StaticText->x() + 6,
                                       Status_StaticText->height() + 10);
        plotReadProgress_->cancelled = [this] {
            if (plotRead_)
                plotRead_->cancel();
        };
    }
    plotRead_ = startCurveRead(file, this);
    plotRead_->progress = [this] { plotReadProgress_->showRead(*plotRead_); };
    plotRead_->finished = [this, file](CurveScan scan) { plotReadEnded(file, std::move(scan)); };
    Plot_Volt_BitBtn->setEnabled(false);
}

void TMain_Form::plotReadEnded(const QString& file, CurveScan scan)
{
    plotRead_->deleteLater();
    plotRead_ = nullptr;
    plotReadProgress_->hide();
    Plot_Volt_BitBtn->setEnabled(true);
    if (scan.cancelled)
        return;
    TGraph_Form* previous = app_.Graph;
    TGraph_Form* graph = newGraphWindow();
    if (!graph->plotScan(file, std::move(scan))) {
        discardGraphWindow(graph, previous);
        return;
    }
    graph->show();
}

TGraph_Form* TMain_Form::plotScans(const QStringList& files, std::vector<CurveScan> scans,
                                   std::vector<QColor> colours, ChartAxis axis,
                                   const QString& title)
{
    TGraph_Form* previous = app_.Graph;
    TGraph_Form* graph = newGraphWindow();
    if (!graph->plotScans(files, std::move(scans))) {
        discardGraphWindow(graph, previous);
        return nullptr;
    }
    graph->setCurveColours(std::move(colours));
    graph->showAxis(axis);
    graph->Graph1->setTitle(2, title);
    graph->show();
    return graph;
}

void TMain_Form::dropScans(std::vector<CurveScan>& scans)
{
    for (const CurveScan& scan : scans)
        if (!scan.copy.isEmpty())
            workingCopies_.deleteCopy(scan.copy);
    scans.clear();
}

void TMain_Form::afterReads(std::function<void()> then)
{
    for (CurveRead* read : curveReads())
        read->cancel();
    if (curveReads().empty()) {
        then();
        return;
    }
    afterReads_ = std::move(then);
}

void TMain_Form::readGone()
{
    if (afterReads_ && curveReads().empty())
        std::exchange(afterReads_, nullptr)();
}

void TMain_Form::endFromOutside(std::function<void()> quit)
{
    if (ending_)
        return; // the end is under way: one however many signals come
    ending_ = true;
    // Nobody is left to answer a box: one an exchange waits on is answered as its Abort,
    // so the exchange ends in its own failure outcome, and no later one is shown.
    if (auto* desktop = dynamic_cast<QtPrompts*>(platform_.prompts.get()))
        desktop->endAll();
    // No capture tick starts another exchange before the end.
    Volt_Read_Timer->stop();
    gate_.dropHeldTick(Volt_Read_Timer);
    static const char kEnd = 0;
    gate_.tick(&kEnd, [this, quit = std::move(quit)] {
        // The reads are cancelled, and the copies deleted once none can make another.
        afterReads([this, quit] {
            Application_CloseQuery();
            if (quit)
                quit();
        });
    });
}

void TMain_Form::endFromOutside()
{
    endFromOutside([] { QCoreApplication::exit(0); });
}

void TMain_Form::Application_CloseQuery()
{
    // Only the copies this run made, wherever they are: a user's own "$tmp" files stay.
    // What cannot be deleted even now is said, for the user to delete.
    for (const QString& left : workingCopies_.deleteAll())
        std::fprintf(stderr, "Cannot delete the working copy %s\n",
                     qPrintable(QDir::toNativeSeparators(left)));
    for (const ParentlessWindows* windows : {&graphs_, &histories_})
        for (const auto& window : windows->list)
            if (window)
                window->close();
}
