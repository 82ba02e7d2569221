/*
 * Shows one pack's record, its tests with a trend chart, and its reports, and lets the user edit,
 * retire, plot and reprint. load() fetches everything from the store, then fills the widgets from
 * the members, so the tables' row numbers are indexes into tests_ and reports_. Two jobs go on
 * after that without blocking: a pool worker finds the missing diagnoses and posts them back
 * through a shared mailbox, and the discharges for a common plot are read one after another, each
 * finished read starting the next. Members are changed on the window's own thread; a generation
 * number tells stale worker results from current ones.
 */
#include "PackHistoryWindow.h"

#include "Bat_Charge_Config_Main.h"
#include "CurveRead.h"
#include "Graph.h"
#include "PackEditDialog.h"
#include "PackReport.h"
#include "PackStore.h"
#include "ReadProgress.h"

#include <qcustomplot.h>

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QTableWidget>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace {

// Turns the chart's day numbers into the seconds that QCustomPlot's date ticker expects.
constexpr double kSecondsPerDay = 86400.0;

// The tooltip of both the chart and the outlook line. It describes the calculation in words, so a
// change to that calculation needs a change here. It is converted with fromLatin1, so the text
// must stay within Latin-1.
const char* const kMethod =
    "Percent of rated of each whole discharge against its test date, with the pass mark.\n"
    "The trend is the least-squares line of percent of rated on the test date, over the whole\n"
    "discharges only (cut-short ones, hollow, are shown but never fitted). The predicted\n"
    "crossing is the date where that line meets the pass mark; its 90 % interval holds every\n"
    "date at which the pass mark lies inside the 90 % prediction band of one new test (the\n"
    "inverse prediction). From three whole discharges on.";

// The text can be selected with the mouse, so a serial or a note can be copied from the window.
// The object name lets the label be found by findChild.
QLabel* valueLabel(const char* name)
{
    auto* l = new QLabel;
    l->setObjectName(QString::fromLatin1(name));
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

// An invalid QDate formats as an empty string, so a missing date comes out as "not known".
QString orNotKnown(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("not known") : text;
}

// Makes a graph of separate markers: without lsNone, QCustomPlot would join the points with a
// line. The chart owns the graph, and clearPlottables() in drawChart deletes it.
QCPGraph* pointsGraph(QCustomPlot* chart, const QString& name, QCPScatterStyle style)
{
    QCPGraph* g = chart->addGraph();
    g->setName(name);
    g->setLineStyle(QCPGraph::lsNone);
    g->setScatterStyle(style);
    return g;
}

// The ends of the discharges' colour scale: light blue, readable on white, to dark violet.
const QColor kOldestDischarge(120, 180, 230);
const QColor kNewestDischarge(45, 0, 110);

// Marks a diagnosis that still waits for its file.
const QChar kEllipsis(0x2026);

} // namespace

// The link between the window and its diagnosis workers. Each side holds it by shared_ptr, so a
// worker that outlives the window still finds a valid mutex and a null window. `window` is read
// and cleared under the mutex.
struct PackHistoryWindow::Mailbox {
    QMutex mutex;
    PackHistoryWindow* window = nullptr; // none once the window is going
};

// Gives one colour per curve, in the order of the curves, from the oldest end of the scale to the
// newest. A count of 0 gives an empty list.
std::vector<QColor> PackHistoryWindow::dischargeColours(int count)
{
    // Straight across in RGB: the lightness falls evenly from one end to the other.
    std::vector<QColor> colours;
    for (int i = 0; i < count; ++i) {
        // The share of the way along the scale. For three curves it is 0, 0.5 and 1, and the
        // middle colour is (83, 90, 170): red, for instance, is 120 - 75 * 0.5 = 82.5, rounded to
        // 83. A single curve takes 1, the dark end, which also avoids a division by zero.
        const double t = count > 1 ? double(i) / (count - 1) : 1.0;
        const auto mix = [t](int from, int to) {
            return static_cast<int>(std::lround(from + (to - from) * t));
        };
        colours.emplace_back(mix(kOldestDischarge.red(), kNewestDischarge.red()),
                             mix(kOldestDischarge.green(), kNewestDischarge.green()),
                             mix(kOldestDischarge.blue(), kNewestDischarge.blue()));
    }
    return colours;
}

// Builds the empty window; load() must follow to fill it. Closing deletes the object, so it has to
// be created with new. `form` is kept by reference and must outlive the window.
PackHistoryWindow::PackHistoryWindow(TMain_Form& form, records::Pack pack)
    : QWidget(nullptr), form_(form), pack_(std::move(pack))
{
    setObjectName(QStringLiteral("Pack_History_Form"));
    // Uses pack_, since the parameter `pack` has been moved from by now.
    setWindowTitle(QStringLiteral("Pack History - %1").arg(pack_.serial));
    setFont(QFont(QStringLiteral("Arial"), 8));
    setAttribute(Qt::WA_DeleteOnClose);
    // The program ends with its main window, whatever histories are open.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(980, 660);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buildRecord());
    // Creates both Chart and Outlook_Label, so it must run before the two are added to the layout.
    // The same holds for buildTable() and the progress bar, button and tables added after it.
    buildChart();
    layout->addWidget(Chart, 2);
    layout->addWidget(Outlook_Label);
    buildTable();
    auto* testsBar = new QHBoxLayout;
    testsBar->addWidget(new QLabel(QStringLiteral("Tests:")));
    testsBar->addStretch();
    testsBar->addWidget(dischargesProgress_);
    testsBar->addWidget(Plot_All_Discharges_Button);
    layout->addLayout(testsBar);
    layout->addWidget(Tests_Table, 3);
    layout->addWidget(new QLabel(QStringLiteral("Reports:")));
    layout->addWidget(Reports_Table, 1);

    connect(Edit_Button, &QPushButton::clicked, this, &PackHistoryWindow::editClick);
    connect(Retire_Button, &QPushButton::clicked, this, &PackHistoryWindow::retireClick);
    connect(Plot_All_Discharges_Button, &QPushButton::clicked, this,
            &PackHistoryWindow::allDischargesClick);
    // The mailbox is filled in here, before load() can start the first worker.
    mailbox_ = std::make_shared<Mailbox>();
    mailbox_->window = this;
}

PackHistoryWindow::~PackHistoryWindow()
{
    {
        // A diagnosis worker that ends from now on posts nothing to this window.
        const QMutexLocker lock(&mailbox_->mutex);
        // Once the lock is held, no worker is in the middle of posting. A result already posted
        // but not yet delivered is discarded by Qt together with its receiver.
        mailbox_->window = nullptr;
    }
    // A read still running is cancelled with its object, a child; what was read is dropped.
    if (overlay_)
        form_.dropScans(overlay_->scans);
}

// Creates the value labels, which showRecord() fills later, and the two buttons. The returned
// layout has no parent yet; the constructor's addLayout takes it over.
QHBoxLayout* PackHistoryWindow::buildRecord()
{
    Serial_Value = valueLabel("Serial_Value");
    Description_Value = valueLabel("Description_Value");
    Chemistry_Value = valueLabel("Chemistry_Value");
    Cells_Value = valueLabel("Cells_Value");
    Rated_Value = valueLabel("Rated_Value");
    Owner_Value = valueLabel("Owner_Value");
    InService_Value = valueLabel("InService_Value");
    Notes_Value = valueLabel("Notes_Value");
    Notes_Value->setWordWrap(true);
    Status_Value = valueLabel("Status_Value");
    auto* record = new QGroupBox(QStringLiteral("Pack"));
    auto* fields = new QGridLayout(record);
    // Two columns of fields: the chart and the table get the height.
    const std::pair<const char*, QLabel*> left[] = {{"Serial:", Serial_Value},
                                                    {"Description:", Description_Value},
                                                    {"Chemistry:", Chemistry_Value},
                                                    {"Cells:", Cells_Value},
                                                    {"Rated:", Rated_Value}};
    const std::pair<const char*, QLabel*> right[] = {
        {"Owner:", Owner_Value}, {"In service since:", InService_Value}, {"Status:", Status_Value}};
    // Counts the rows of one side at a time. The left side fills rows 0 to 4 and the right side 0
    // to 2, which leaves `row` at 3 for the notes.
    int row = 0;
    for (const auto& [name, value] : left) {
        fields->addWidget(new QLabel(QString::fromLatin1(name)), row, 0);
        fields->addWidget(value, row++, 1);
    }
    row = 0;
    for (const auto& [name, value] : right) {
        fields->addWidget(new QLabel(QString::fromLatin1(name)), row, 2, Qt::AlignTop);
        fields->addWidget(value, row++, 3);
    }
    // The notes take what is left of the column.
    fields->addWidget(new QLabel(QStringLiteral("Notes:")), row, 2, Qt::AlignTop);
    // Spans two rows, 3 and 4, to end level with the five fields on the left. A field added to
    // either side changes this sum.
    fields->addWidget(Notes_Value, row, 3, 2, 1);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);
    Notes_Value->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Edit_Button = new QPushButton(QStringLiteral("Edit..."));
    Edit_Button->setObjectName(QStringLiteral("Edit_Button"));
    Edit_Button->setToolTip(QStringLiteral("Edit the pack's record"));
    Retire_Button = new QPushButton(QStringLiteral("Retire"));
    Retire_Button->setObjectName(QStringLiteral("Retire_Button"));
    Retire_Button->setToolTip(
        QStringLiteral("Take the pack out of service; its record and tests stay"));
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(Edit_Button);
    buttons->addWidget(Retire_Button);
    buttons->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(record, 1);
    top->addLayout(buttons);
    return top;
}

// Sets up what stays the same between loads: axes, legend and tooltips. The graphs themselves are
// made anew by drawChart().
void PackHistoryWindow::buildChart()
{
    Chart = new QCustomPlot;
    Chart->setObjectName(QStringLiteral("History_Chart"));
    Chart->setMinimumHeight(200);
    Chart->setToolTip(QString::fromLatin1(kMethod));
    // Ticks read "80" and "2026-05-01" whatever the locale, as the program's figures do.
    QLocale numbers = QLocale::c();
    // Without this option the C locale would write 1000 as "1,000".
    numbers.setNumberOptions(QLocale::OmitGroupSeparator);
    Chart->setLocale(numbers);
    auto dates = QSharedPointer<QCPAxisTickerDateTime>::create();
    dates->setDateTimeFormat(QStringLiteral("yyyy-MM-dd"));
    Chart->xAxis->setTicker(dates);
    Chart->xAxis->setLabel(QStringLiteral("test date"));
    Chart->yAxis->setLabel(QStringLiteral("% of rated"));
    Chart->legend->setVisible(true);
    Chart->legend->setFont(QFont(QStringLiteral("Arial"), 8));
    // Inset 0 of the axis rectangle is the legend, moved here to the top right corner.
    Chart->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);

    Outlook_Label = valueLabel("Outlook_Label");
    Outlook_Label->setToolTip(QString::fromLatin1(kMethod));
    QFont bold = Outlook_Label->font();
    bold.setBold(true);
    Outlook_Label->setFont(bold);
}

// Creates both tables, the button for plotting all discharges and its progress display. The rows
// come later, from showTests() and showReports().
void PackHistoryWindow::buildTable()
{
    // One column more than the history has, with an empty header, for the Plot buttons.
    Tests_Table = new QTableWidget(0, packs::HistoryColumns + 1);
    Tests_Table->setObjectName(QStringLiteral("Tests_Table"));
    QStringList headers = packs::historyHeaders();
    headers << QString();
    Tests_Table->setHorizontalHeaderLabels(headers);
    Tests_Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Tests_Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Tests_Table->verticalHeader()->setVisible(false);
    Tests_Table->verticalHeader()->setDefaultSectionSize(24);
    Tests_Table->horizontalHeader()->setStretchLastSection(false);
    // The diagnosis takes the room the other columns leave, so that each row's Plot stays in
    // sight; its whole text is the cell's tooltip.
    Tests_Table->horizontalHeader()->setSectionResizeMode(packs::DiagnosisColumn,
                                                          QHeaderView::Stretch);

    Plot_All_Discharges_Button = new QPushButton(QStringLiteral("Plot All Discharges"));
    Plot_All_Discharges_Button->setObjectName(QStringLiteral("Plot_All_Discharges_Button"));
    // Stays disabled until showTests() knows whether there is a whole discharge to plot.
    Plot_All_Discharges_Button->setEnabled(false);
    dischargesProgress_ = new ReadProgress(this);
    dischargesProgress_->setFixedSize(320, 26);
    // Only asks the read to stop. The clearing up is done when the read reports back to
    // dischargeRead() with `cancelled` set. There may be no read at this moment, hence the test.
    dischargesProgress_->cancelled = [this] {
        if (dischargesRead_)
            dischargesRead_->cancel();
    };

    Reports_Table = new QTableWidget(0, kReprintColumn + 1);
    Reports_Table->setObjectName(QStringLiteral("Reports_Table"));
    Reports_Table->setHorizontalHeaderLabels(
        {QStringLiteral("Number"), QStringLiteral("Made"), QString()});
    Reports_Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Reports_Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Reports_Table->verticalHeader()->setVisible(false);
    Reports_Table->verticalHeader()->setDefaultSectionSize(24);
    // Room for three rows of 24 pixels, 72 in all, below the header.
    Reports_Table->setMinimumHeight(24 * 3 +
                                    Reports_Table->horizontalHeader()->sizeHint().height());
    // The tests are what the window is opened for: a few of them are always in sight.
    Tests_Table->setMinimumHeight(Tests_Table->verticalHeader()->defaultSectionSize() * 5 +
                                  Tests_Table->horizontalHeader()->sizeHint().height());
}

// Shows a message through the platform's prompts. It belongs to the window's thread, so the
// diagnosis worker must not call it.
void PackHistoryWindow::tell(const QString& text)
{
    form_.platform().prompts->message(text.toStdString());
}

// Fetches tests and reports before changing a member, so a store failure is told to the user and
// leaves the window showing what it showed before. Returns true once the new data is on screen.
bool PackHistoryWindow::load(const records::Pack& pack)
{
    records::PackStore* store = form_.packStore();
    if (!store) {
        tell(form_.packStoreFailure());
        return false;
    }
    auto tests = store->testsOf(pack.id);
    if (!tests) {
        tell(tests.error());
        return false;
    }
    auto reports = store->reportsOf(pack.id);
    if (!reports) {
        tell(reports.error());
        return false;
    }
    pack_ = pack;
    tests_ = std::move(tests.value());
    // The flags of files not read yet come from a worker; a result of an earlier load is
    // dropped.
    ++generation_;
    // Must come before showTests(), which reads diagnoses_ by row. It also fills toDiagnose_,
    // which marks the tests whose file has yet to be read.
    diagnoses_ = packs::knownDiagnosesOf(tests_, &toDiagnose_);
    reports_ = std::move(reports.value());
    chart_ = packs::historyChartOf(tests_, packs::outlookOf(tests_));
    showRecord();
    showTests();
    showReports();
    drawChart();
    // Comes last: the table already shows its waiting marks when the worker starts.
    diagnose();
    return true;
}

// Starts one worker for the whole list if at least one test is still marked, and otherwise does
// nothing. A worker from an earlier load is not stopped; diagnosed() drops its result.
void PackHistoryWindow::diagnose()
{
    diagnosing_ = std::find(toDiagnose_.begin(), toDiagnose_.end(), true) != toDiagnose_.end();
    if (!diagnosing_)
        return;
    // The worker has copies of what it needs and never touches the window: it posts its
    // result to the window while the window lives, under the mailbox's lock.
    QThreadPool::globalInstance()->start([mailbox = mailbox_, generation = generation_,
                                          tests = tests_, hold = form_.beforeReadChunk] {
        // The files are read before the lock is taken. Holding the mutex during the reading would
        // make the window's destructor wait for all of it.
        std::vector<packs::TestDiagnosis> found = packs::diagnosesOf(tests, hold);
        const QMutexLocker lock(&mailbox->mutex);
        if (PackHistoryWindow* w = mailbox->window)
            QMetaObject::invokeMethod(
                w,
                [w, generation, found = std::move(found)]() mutable {
                    // Runs on the window's thread, so diagnosed() may change members and table
                    // cells without a lock.
                    w->diagnosed(generation, std::move(found));
                },
                Qt::QueuedConnection);
    });
}

// Receives a worker's result. Its rows match tests_ only if no load has happened since: a worker
// started in generation 3 is ignored once generation_ is 4, and the newer worker delivers instead.
void PackHistoryWindow::diagnosed(unsigned long long generation,
                                  std::vector<packs::TestDiagnosis> found)
{
    if (generation != generation_)
        return;
    diagnosing_ = false;
    diagnoses_ = std::move(found);
    // Clears the marks before the cells are redrawn, or showDiagnosis() would go on showing the
    // ellipsis.
    toDiagnose_.assign(tests_.size(), false);
    for (int row = 0; row < Tests_Table->rowCount(); ++row)
        showDiagnosis(row);
}

// Writes one diagnosis cell, in its waiting or its final form. It is used when the table is filled
// and again when the worker's result arrives. A row without a cell or a diagnosis is skipped.
void PackHistoryWindow::showDiagnosis(int row)
{
    const auto r = static_cast<std::size_t>(row);
    QTableWidgetItem* item = Tests_Table->item(row, packs::DiagnosisColumn);
    if (!item || r >= diagnoses_.size())
        return;
    QString text = packs::diagnosisText(diagnoses_[r]);
    if (r < toDiagnose_.size() && toDiagnose_[r]) {
        // The efficiency is known at once; the flag once its file is read.
        text = text.isEmpty() ? QString(kEllipsis) : text + QLatin1Char(' ') + kEllipsis;
        item->setText(text);
        item->setToolTip(QStringLiteral("Reading the test's file for the weak-cell flag"));
        return;
    }
    item->setText(text);
    item->setToolTip(text);
}

// Reads the pack afresh and loads it again. The id decides which pack it is, since a serial can
// change; looking up the serial first is just the quick way.
bool PackHistoryWindow::reload()
{
    records::PackStore* store = form_.packStore();
    if (!store) {
        tell(form_.packStoreFailure());
        return false;
    }
    const auto found = store->findPack(pack_.serial);
    // Two results are kept apart: a failed search ends here with its message, while a successful
    // search that found no pack goes on to the look by id.
    if (!found) {
        tell(found.error());
        return false;
    }
    if (found.value() && found.value()->id == pack_.id)
        return load(*found.value());
    // Renamed meanwhile by another program, its serial perhaps given to another pack: the
    // rare case is worth a look through every pack.
    const auto all = store->packs();
    if (!all) {
        tell(all.error());
        return false;
    }
    const auto it = std::find_if(all->begin(), all->end(),
                                 [this](const records::Pack& p) { return p.id == pack_.id; });
    // If no pack has the id, the record already held is used, and its tests and reports are still
    // asked for by id.
    return load(it != all->end() ? *it : pack_);
}

// Fills the labels from pack_. Called after a load, an edit and a retirement, so each state must
// also undo what another one set.
void PackHistoryWindow::showRecord()
{
    setWindowTitle(QStringLiteral("Pack History - %1").arg(pack_.serial));
    Serial_Value->setText(pack_.serial);
    Description_Value->setText(pack_.description);
    Chemistry_Value->setText(records::chemistryText(pack_.chemistry));
    Cells_Value->setText(QString::number(pack_.cells));
    // A rated capacity of 0 stands for not known, as in the edit dialog.
    Rated_Value->setText(pack_.ratedMah > 0 ? QStringLiteral("%1 mAh").arg(pack_.ratedMah)
                                            : QStringLiteral("not known"));
    Owner_Value->setText(pack_.owner);
    InService_Value->setText(orNotKnown(pack_.inServiceSince.toString(Qt::ISODate)));
    Notes_Value->setText(pack_.notes);
    if (pack_.retired()) {
        Status_Value->setText(
            QStringLiteral("retired since %1").arg(pack_.retiredAt.date().toString(Qt::ISODate)));
        Status_Value->setStyleSheet(QStringLiteral("color: red"));
    } else {
        Status_Value->setText(QStringLiteral("in service"));
        // Removes the red that an earlier retired record may have left on the label.
        Status_Value->setStyleSheet(QString());
    }
    Retire_Button->setEnabled(!pack_.retired());
}

// Rebuilds the rows from tests_ and diagnoses_, which must hold an entry for each test. On a
// reload the table deletes the old cells and buttons as the new ones take their place.
void PackHistoryWindow::showTests()
{
    Tests_Table->setRowCount(static_cast<int>(tests_.size()));
    for (int row = 0; row < Tests_Table->rowCount(); ++row) {
        const records::PackTest& t = tests_[static_cast<size_t>(row)];
        const QStringList texts = packs::historyRow(t, diagnoses_[static_cast<size_t>(row)]);
        for (int column = 0; column < packs::HistoryColumns; ++column) {
            auto* item = new QTableWidgetItem(texts[column]);
            if (column == packs::FileColumn)
                item->setToolTip(QDir::toNativeSeparators(t.filePath));
            if (column == packs::DiagnosisColumn)
                item->setToolTip(texts[column]);
            Tests_Table->setItem(row, column, item);
        }
        auto* plot = new QPushButton(QStringLiteral("Plot"));
        plot->setObjectName(QStringLiteral("Plot_Button"));
        plot->setToolTip(QStringLiteral("Plot this test's voltage file"));
        // The button carries its row number, which is valid because the buttons are made anew
        // whenever tests_ is replaced by a load.
        connect(plot, &QPushButton::clicked, this, [this, row] { plotRow(row); });
        Tests_Table->setCellWidget(row, kPlotColumn, plot);
        // Writes the diagnosis cell again, now with the ellipsis and the waiting tooltip if the
        // file is still to be read.
        showDiagnosis(row);
    }
    Tests_Table->resizeColumnsToContents();
    showAllDischargesButton();
}

// Enables the button if there is a whole discharge and no plot is being prepared; an existing
// overlay_ means that one is. It must be called again whenever tests_ or overlay_ changes.
void PackHistoryWindow::showAllDischargesButton()
{
    const bool any = !packs::wholeDischargesOf(tests_).empty();
    Plot_All_Discharges_Button->setEnabled(any && !overlay_);
    Plot_All_Discharges_Button->setToolTip(
        overlay_ ? QStringLiteral("Reading the discharges' voltage files")
        : any    ? QStringLiteral("Plot the pack's whole discharges (the %1 newest) in one graph "
                                     "window against the charge delivered, oldest light blue to "
                                     "newest dark violet")
                    .arg(kMostDischarges)
              : QStringLiteral("No whole discharge of this pack is stored: nothing to plot"));
}

// Plans the plot of all discharges and starts the first read. Files already missing are put in
// leftOut, to be named at the end. If no file is left, readNextDischarge() ends the job at once
// and the user gets the message that nothing can be plotted.
void PackHistoryWindow::allDischargesClick()
{
    if (overlay_)
        return; // the button is disabled meanwhile
    auto o = std::make_unique<Overlay>();
    QStringList there;
    for (const std::size_t i : packs::wholeDischargesOf(tests_)) {
        const QString& file = tests_[i].filePath;
        (QFileInfo(file).isFile() ? there : o->leftOut) << file;
    }
    const auto all = static_cast<int>(there.size());
    // Drops files from the front, the oldest, when there are too many. With fewer than the limit
    // the difference is negative, and the bound of 0 keeps the whole list. Missing files were
    // sorted out before, so they take no place among the newest.
    o->files = there.mid(std::max(0, all - kMostDischarges));
    o->title = all > kMostDischarges
                   ? QStringLiteral("%1: the %2 newest of %3 discharges, oldest lightest")
                         .arg(pack_.serial)
                         .arg(kMostDischarges)
                         .arg(all)
                   : QStringLiteral("%1: %2 discharge%3, oldest lightest")
                         .arg(pack_.serial)
                         .arg(all)
                         .arg(all == 1 ? QString() : QStringLiteral("s"));
    // From here on overlay_ marks the job as running, so it is set before the button is refreshed.
    overlay_ = std::move(o);
    showAllDischargesButton();
    readNextDischarge();
}

// Starts the read of the next file or, after the last, ends the job. Files are read one at a time,
// in list order, which keeps the curves in the order of their colours.
void PackHistoryWindow::readNextDischarge()
{
    Overlay& o = *overlay_;
    // Each file read so far was either plotted or skipped, so the sum is the index of the next
    // one: after two plotted and one skipped it is 3. The leftOut list cannot be counted instead,
    // as it also holds files that never entered `files`.
    const qsizetype next = o.plotted.size() + static_cast<qsizetype>(o.skipped);
    if (next >= o.files.size()) {
        dischargesEnded(false);
        return;
    }
    dischargesRead_ = form_.readCurve(o.files[next], this);
    // The callbacks are set after readCurve() has returned, so this relies on the read reporting
    // later and not from within that call.
    dischargesRead_->progress = [this] { dischargesProgress_->showRead(*dischargesRead_); };
    dischargesRead_->finished = [this](CurveScan scan) { dischargeRead(std::move(scan)); };
}

// Takes the result of one read: a cancelled one ends the whole job, a failed one is noted, and a
// good one is kept. In the last two cases the next file follows.
void PackHistoryWindow::dischargeRead(CurveScan scan)
{
    const QString file = dischargesRead_->file();
    // Deleted later, not now, because this function runs inside the read's own `finished`
    // callback. The file name is taken first, and the pointer is cleared before
    // readNextDischarge() sets a new one.
    dischargesRead_->deleteLater();
    dischargesRead_ = nullptr;
    if (scan.cancelled) {
        dischargesEnded(true);
        return;
    }
    if (!scan.failure.isEmpty()) {
        // Gone or changed since the click: left out, and said with the others.
        ++overlay_->skipped;
        overlay_->leftOut << file;
    } else {
        overlay_->plotted << file;
        // `plotted` and `scans` grow together, so the same index names a file and its curve.
        overlay_->scans.push_back(std::move(scan));
    }
    readNextDischarge();
}

// Finishes the job in one of three ways: cancelled, nothing to plot, or a graph window, with a
// note about the files left out.
void PackHistoryWindow::dischargesEnded(bool cancelled)
{
    // Taking the job out of the member first marks it as over, so the button is enabled again
    // before a message is shown. The data lives on in `o` until this function returns.
    const std::unique_ptr<Overlay> o = std::move(overlay_);
    dischargesProgress_->hide();
    showAllDischargesButton();
    if (cancelled) {
        // Nothing half-made: no window of some of the curves.
        form_.dropScans(o->scans);
        return;
    }
    QStringList gone;
    for (const QString& file : o->leftOut)
        gone << QDir::toNativeSeparators(file);
    if (o->scans.empty()) {
        tell(QStringLiteral("None of the pack's discharges can be plotted: the voltage files "
                            "are gone or cannot be read:\n%1")
                 .arg(gone.join(QLatin1Char('\n'))));
        return;
    }
    // Counts the curves really read, not the files planned, so the colours span the full scale
    // even when some files were skipped.
    const auto count = static_cast<int>(o->plotted.size());
    form_.plotScans(o->plotted, std::move(o->scans), dischargeColours(count), ChartAxis::Charge,
                    o->title);
    // The note comes after the plot has been handed over, so missing files do not hold back the
    // curves that could be read.
    if (!gone.isEmpty())
        tell(QStringLiteral("These discharges are left out of the plot: their voltage files are "
                            "gone or cannot be read:\n%1")
                 .arg(gone.join(QLatin1Char('\n'))));
}

// Rebuilds the report rows. As in the tests table, each button keeps its row number until the next
// load replaces reports_.
void PackHistoryWindow::showReports()
{
    Reports_Table->setRowCount(static_cast<int>(reports_.size()));
    for (int row = 0; row < Reports_Table->rowCount(); ++row) {
        const records::Report& r = reports_[static_cast<size_t>(row)];
        Reports_Table->setItem(row, 0, new QTableWidgetItem(r.number));
        Reports_Table->setItem(
            row, 1, new QTableWidgetItem(r.made.toString(QStringLiteral("yyyy-MM-dd HH:mm"))));
        auto* reprint = new QPushButton(QStringLiteral("Reprint"));
        reprint->setObjectName(QStringLiteral("Reprint_Button"));
        reprint->setToolTip(QStringLiteral("Make this report again, as it was made"));
        connect(reprint, &QPushButton::clicked, this, [this, row] { reprintRow(row); });
        Reports_Table->setCellWidget(row, kReprintColumn, reprint);
    }
    Reports_Table->resizeColumnsToContents();
}

// Makes a stored report again as a PDF. The number is copied out before the path is asked for, so
// nothing refers into reports_ while a dialog is open.
void PackHistoryWindow::reprintRow(int row)
{
    if (row < 0 || row >= static_cast<int>(reports_.size()))
        return;
    const QString number = reports_[static_cast<size_t>(row)].number;
    const QString proposed =
        QDir(form_.platform().workingDir).filePath(QStringLiteral("Report_%1.pdf").arg(number));
    // The askReprintPath callback, if set, takes the place of the file dialog. An empty answer
    // from either means that the user gave up, and nothing is written.
    QString out = askReprintPath
                      ? askReprintPath(proposed)
                      : askPdfPathInDialog(this, QStringLiteral("Reprint Report"), proposed);
    if (out.isEmpty())
        return;
    // "Report_7" becomes "Report_7.pdf"; a name that already has a suffix is kept as typed.
    if (QFileInfo(out).suffix().isEmpty())
        out += QStringLiteral(".pdf");
    records::PackStore* store = form_.packStore();
    if (!store) {
        tell(form_.packStoreFailure());
        return;
    }
    // An empty string means success; otherwise it is the reason to show.
    const QString failure = packs::reprintReport(*store, number, out);
    if (!failure.isEmpty())
        tell(QStringLiteral("Cannot reprint the report %1 to %2: %3")
                 .arg(number, QDir::toNativeSeparators(out), failure));
}

// Draws chart_ from scratch: it first collects all days and percentages to find the ranges, then
// adds the graphs, and sets the axes last. With no tests it still shows the pass mark over a span
// of dates.
void PackHistoryWindow::drawChart()
{
    const packs::HistoryChart& c = chart_;
    Chart->clearPlottables();
    // The range holds every point, the mark, the line's ends and the crossing's interval.
    std::vector<double> days, percents{c.passMark};
    for (const auto* points : {&c.whole, &c.cutShort})
        for (const packs::ChartPoint& p : *points) {
            days.push_back(p.day);
            percents.push_back(p.percent);
        }
    for (const auto& end : {c.lineFrom, c.lineTo})
        if (end) {
            days.push_back(end->day);
            percents.push_back(end->percent);
        }
    for (const auto& day : {c.crossing, c.low, c.high})
        if (day)
            days.push_back(*day);
    if (days.empty()) {
        records::PackTest now;
        now.start = form_.platform().now();
        // With nothing to show, 30 days either side of today; the margin of 7 widens that to 37.
        days = {packs::dayOf(now) - 30, packs::dayOf(now) + 30};
    }
    const auto [firstDay, lastDay] = std::minmax_element(days.begin(), days.end());
    // Five percent of the span, but at least 7 days. A span of 400 days gets 20 on each side and
    // one of 100 days gets 7, and a single test still gets an axis 14 days wide.
    const double margin = std::max((*lastDay - *firstDay) * 0.05, 7.0);
    const double from = *firstDay - margin, to = *lastDay + margin;
    const auto [lowest, highest] = std::minmax_element(percents.begin(), percents.end());

    // Day 20000 becomes 1728000000 seconds. As it is a plain product, it converts lengths of time
    // as well as dates, which the error bars below depend on.
    const auto key = [](double day) { return day * kSecondsPerDay; };
    const QColor blue(0, 60, 200);
    QCPGraph* whole = pointsGraph(Chart, QStringLiteral("whole discharges"),
                                  QCPScatterStyle(QCPScatterStyle::ssDisc, blue, blue, 7));
    for (const packs::ChartPoint& p : c.whole)
        whole->addData(key(p.day), p.percent);
    QCPGraph* cut = pointsGraph(Chart, QStringLiteral("cut short (not fitted)"),
                                QCPScatterStyle(QCPScatterStyle::ssCircle, blue, Qt::white, 7));
    for (const packs::ChartPoint& p : c.cutShort)
        cut->addData(key(p.day), p.percent);

    QCPGraph* mark = Chart->addGraph();
    mark->setName(QStringLiteral("pass mark %1 %").arg(c.passMark));
    mark->setPen(QPen(Qt::red, 1, Qt::DashLine));
    // Two points at the edges of the range draw the mark across the whole width.
    mark->addData(key(from), c.passMark);
    mark->addData(key(to), c.passMark);

    // The line is drawn only when both ends are known.
    if (c.lineFrom && c.lineTo) {
        QCPGraph* trend = Chart->addGraph();
        trend->setName(QStringLiteral("trend"));
        trend->setPen(QPen(QColor(0, 140, 0), 1.5));
        trend->addData(key(c.lineFrom->day), c.lineFrom->percent);
        trend->addData(key(c.lineTo->day), c.lineTo->percent);
    }
    if (c.crossing) {
        QCPGraph* crossing =
            pointsGraph(Chart, QStringLiteral("predicted crossing"),
                        QCPScatterStyle(QCPScatterStyle::ssDiamond, Qt::red, Qt::red, 11));
        crossing->addData(key(*c.crossing), c.passMark);
        // The interval needs both of its ends; without them the crossing stands alone under its
        // shorter name.
        if (c.low && c.high) {
            crossing->setName(QStringLiteral("predicted crossing, 90 % interval"));
            auto* interval = new QCPErrorBars(Chart->xAxis, Chart->yAxis);
            interval->removeFromLegend();
            interval->setErrorType(QCPErrorBars::etKeyError);
            interval->setPen(QPen(Qt::red, 2));
            interval->setWhiskerWidth(14);
            // Ties the bars to the crossing's single point, which gives them their position; this
            // is why one value in each list below is enough.
            interval->setDataPlottable(crossing);
            // Error bars take distances from the point, not dates. For a crossing at day 100 with
            // an interval from 90 to 120 these are 10 and 20 days, turned into seconds.
            interval->setData(QVector<double>{key(*c.crossing - *c.low)},
                              QVector<double>{key(*c.high - *c.crossing)});
        }
    }
    Chart->xAxis->setRange(key(from), key(to));
    // Five points of room above and below, so that markers at the extremes are not cut off. With a
    // pass mark of 80 and no tests the axis runs from 75 to 85.
    Chart->yAxis->setRange(*lowest - 5, *highest + 5);
    Chart->replot();
    Outlook_Label->setText(c.outlook);
}

// Plots the voltage file of one test through the main form. Whether the file is still there is
// checked at the click, since it can disappear after the load.
void PackHistoryWindow::plotRow(int row)
{
    if (row < 0 || row >= static_cast<int>(tests_.size()))
        return;
    const QString file = tests_[static_cast<size_t>(row)].filePath;
    if (!QFileInfo(file).isFile()) {
        tell(QStringLiteral("The voltage file of this test is gone:\n%1\nIt was moved or deleted "
                            "since the test was stored, and cannot be plotted.")
                 .arg(QDir::toNativeSeparators(file)));
        return;
    }
    form_.plotVoltFile(file);
}

// Opens the edit dialog or, if one is already open, brings it to the front, so there is at most
// one for this window.
void PackHistoryWindow::editClick()
{
    if (editDialog_) {
        editDialog_->raise();
        return;
    }
    editDialog_ = new PackEditDialog(pack_, this);
    // The dialog closes only if saveEdit() returns true.
    editDialog_->save = [this](const records::Pack& edited) { return saveEdit(edited); };
    editDialog_->tell = [this](const QString& text) { tell(text); };
    // The dialog deletes itself on closing. Clearing the pointer here lets the next click open a
    // new one and not touch a deleted object.
    connect(editDialog_, &QObject::destroyed, this, [this] { editDialog_ = nullptr; });
    // open() returns at once, unlike exec(), so the code after it does not wait for the user's
    // answer.
    editDialog_->open();
}

// Stores the edited record and returns whether that worked. On each failure the reason is told and
// false is returned, with pack_ unchanged.
bool PackHistoryWindow::saveEdit(const records::Pack& edited)
{
    records::PackStore* store = form_.packStore();
    if (!store) {
        tell(form_.packStoreFailure());
        return false;
    }
    // The search for another holder is needed only if the serial was changed. Finding this same
    // pack, by its id, is no conflict.
    if (edited.serial != pack_.serial) {
        const auto holder = store->findPack(edited.serial);
        if (!holder) {
            tell(holder.error());
            return false;
        }
        if (holder.value() && holder.value()->id != pack_.id) {
            tell(QStringLiteral("Another pack has the serial %1: a serial names one pack. "
                                "Nothing was changed.")
                     .arg(edited.serial));
            return false;
        }
    }
    const auto stored = store->editPack(edited);
    if (!stored) {
        tell(stored.error());
        return false;
    }
    // Takes over the record as the store returned it, not as the dialog sent it.
    pack_ = stored.value();
    showRecord();
    return true;
}

// Retires the pack after the user has agreed. Answering no, or a failure in the store, leaves the
// record as it was.
void PackHistoryWindow::retireClick()
{
    if (pack_.retired())
        return;
    const QString question =
        QStringLiteral("Retire the pack %1?\n\nIt is taken out of service; its record and its "
                       "tests stay in the store.")
            .arg(pack_.serial);
    if (!form_.platform().prompts->question(question.toStdString()))
        return;
    // The store is fetched after the question has been answered, so no pointer to it is held while
    // the prompt is open.
    records::PackStore* store = form_.packStore();
    if (!store) {
        tell(form_.packStoreFailure());
        return;
    }
    const auto retired = store->retirePack(pack_.id, form_.platform().now());
    if (!retired) {
        tell(retired.error());
        return;
    }
    // The returned record carries the retirement, so showRecord() now shows the red status and
    // disables the Retire button.
    pack_ = retired.value();
    showRecord();
}
