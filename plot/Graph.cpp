/*
 * Fills and runs the plot window. The first file's scan replaces the whole chart in plotScan,
 * further ones are appended by addCurveScan, and both end in closeData. The chart's series hold
 * points over time; another axis is shown by exchanging them for cached points, so code that
 * changes the curves first calls backToTime, and intoView puts the view back. Those cached points
 * are made on a worker thread when an axis is first chosen, and a generation count ties them to
 * their curves. A running read, report or service can put off closing.
 */
#include "Graph.h"

#include "ChartView.h"
#include "CurveDiagnostics.h"
#include "CurveRead.h"
#include "CurveScan.h"
#include "CurveStatisticsWindow.h"
#include "FileFollower.h"
#include "ReadProgress.h"
#include "TChartfx.h"
#include "VoltageRecords.h"
#include "WorkingCopies.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>

#include <cmath>

namespace {

const QString kTooMany = QStringLiteral("Cannot Display More Than 10 Curves !");

QString legendOf(const QString& file)
{
    return QString::fromStdString(plot::legendText(file.toStdString()));
}

// Where the legend's short text cannot tell a charge from a discharge file: the whole name.
QString nameOf(const QString& file)
{
    return QFileInfo(file).fileName();
}

TGraph_Form::CurveFile curveFileOf(const QString& file, const CurveScan& c)
{
    return {file, c.copy, c.statistics, c.sourceSize, c.sourceModified};
}

const QString kVoltageTitle = QStringLiteral("Battery Voltage (V)");

} // namespace

// Takes the exact lower-case names only; none for anything else lets the caller tell a wrong name
// from the time axis.
std::optional<ChartAxis> chartAxisNamed(const QString& name)
{
    if (name == QLatin1String("time"))
        return ChartAxis::Time;
    if (name == QLatin1String("charge"))
        return ChartAxis::Charge;
    if (name == QLatin1String("dqdv"))
        return ChartAxis::IncrementalCapacity;
    return std::nullopt;
}

TGraph_Form::TGraph_Form(PlotServices services) : QWidget(nullptr), services_(std::move(services))
{
    setObjectName(QStringLiteral("Graph_Form"));
    setWindowTitle(QStringLiteral("Battery Voltage Plot"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    // The children are placed by absolute coordinates, without a layout, so the window must not
    // change its size.
    setFixedSize(766, 513);
    // Laid out for MS Sans Serif 8 pt; Arial (Liberation Sans) keeps those metrics here.
    setFont(QFont(QStringLiteral("Arial"), 8));
    setAttribute(Qt::WA_DeleteOnClose);

    // Created back to front: the label and the button lie over the chart.
    chart_ = std::make_unique<TChartfx>(this);
    Graph1 = chart_.get();
    Graph1->setObjectName(QStringLiteral("Graph1"));
    Graph1->setGeometry(9, 9, 750, 500);
    Graph1->setReportError([this](const QString& text) {
        if (services_.message)
            services_.message(text);
    });

    Battery_Capacity_StaticText = new QLabel(QStringLiteral("  Estimated Battery Capacity:"), this);
    Battery_Capacity_StaticText->setObjectName(QStringLiteral("Battery_Capacity_StaticText"));
    Battery_Capacity_StaticText->setGeometry(397, 81, 202, 17);
    Battery_Capacity_StaticText->setAlignment(Qt::AlignCenter);
    Battery_Capacity_StaticText->setFrameStyle(QFrame::Box | QFrame::Plain);
    Battery_Capacity_StaticText->setAutoFillBackground(true);

    Add_Voltage_Curve_BitBtn = new QPushButton(QStringLiteral("Add Voltage File Curve"), this);
    Add_Voltage_Curve_BitBtn->setObjectName(QStringLiteral("Add_Voltage_Curve_BitBtn"));
    Add_Voltage_Curve_BitBtn->setGeometry(262, 13, 144, 21);
    connect(Add_Voltage_Curve_BitBtn, &QPushButton::clicked, this,
            &TGraph_Form::Add_Voltage_Curve_BitBtnClick);

    Graph1->setExtendContextMenu([this](QMenu* menu) { addMenuEntries(menu); });
    // The button's place is in the window's coordinates and the title's start in the chart's,
    // hence the subtraction. QRect::right() is the last column inside: 262 + 144 - 1 = 405, so the
    // title starts at 406 - 9 = 397.
    Graph1->setTopTitleStart(Add_Voltage_Curve_BitBtn->geometry().right() + 1 -
                             Graph1->geometry().x());
    follower_ = new FileFollower(this);
    follower_->onChanged = [this] { return replotFollowed(); };
    // Over the title beside the button while an added curve's file is read.
    readProgress_ = new ReadProgress(this);
    readProgress_->setGeometry(412, 10, 348, 26);
    // The check is needed because read_ is null whenever no added file is being read.
    readProgress_->cancelled = [this] {
        if (read_)
            read_->cancel();
    };
}

TGraph_Form::~TGraph_Form()
{
    // Its end is posted to this window: it must have ended before the window goes.
    if (conversion_.valid())
        conversion_.wait();
}

// Reads on the calling thread and returns when done. A scan service takes the place of the
// reading; without one, `copies` must be set.
CurveScan TGraph_Form::scan(const QString& file)
{
    return services_.scan ? services_.scan(file) : scanCurve(*services_.copies, file);
}

void TGraph_Form::setUpSeries()
{
    Graph1->setDecimals(1);
    Graph1->setLineColor(255);
    Graph1->setPointType(0);
    Graph1->setLineWidth(2);
    Graph1->setChartType(8);
}

bool TGraph_Form::plotFile(const QString& file)
{
    return plotScan(file, scan(file));
}

bool TGraph_Form::plotScan(const QString& file, CurveScan c)
{
    // Checked before anything is touched, so a file that cannot be read leaves the earlier chart
    // as it was.
    if (!c.failure.isEmpty()) {
        services_.message(c.failure);
        return false;
    }
    // Plotted as a time chart; the view chosen is shown again at close data.
    backToTime();
    // Only after backToTime, which pairs the old series with axes_ by index to return their
    // points.
    curveFiles_ = {curveFileOf(file, c)};
    axes_.clear();
    // A conversion still running was started for the curves replaced here; the new count makes
    // conversionEnded drop its points. Adding a curve leaves the count alone, as the earlier
    // series keep their places.
    ++plotGeneration_;
    // The charge and the bins wait here unconverted; points are made of them when another axis is
    // first shown.
    axes_.push_back(CurveAxes{std::move(c.charge), std::move(c.incremental), false, {}, {}, 0});
    const plot::Extremes& e = c.extremes;

    Battery_Capacity_StaticText->hide();
    shownCapacityMah_.reset();
    Graph1->setDecimals(1);
    const plot::YRange y = plot::yAxisRange(e.highest, e.lowest);
    Graph1->setAxisSetting(0, y.lowest);
    Graph1->setAxisSetting(1, y.highest);
    Graph1->setLineColor(255);
    Graph1->setPointType(0);
    Graph1->setLineWidth(2);
    Graph1->setChartType(8);
    // The current series doubles as the index of the last curve: the limit checks and addCurveScan
    // count from it, so a new plot must set it back to 0.
    Graph1->setThisSerie(0);
    Graph1->setLegendWidth(0);
    Graph1->setSeriesLegend(Graph1->ThisSerie(), legendOf(file));
    Graph1->setSeriesName(Graph1->ThisSerie(), nameOf(file));
    // Clears the labels left by an earlier plot that had more curves.
    for (int s = 1; s < kMaxCurves; ++s) {
        Graph1->setSeriesLegend(s, QString());
        Graph1->setSeriesName(s, QString());
    }
    Graph1->setTitle(0, kVoltageTitle);
    Graph1->setUnnamedItem(2, 30);
    Graph1->setTitle(2, QDir::toNativeSeparators(file));
    Graph1->setTitle(3, QStringLiteral("Log Duration (Hours)"));
    // Values and X values are opened as a pair with the same number of points; closeData closes
    // both.
    Graph1->OpenData(TChartfx::kValues, kMaxCurves, e.n);
    Graph1->OpenData(TChartfx::kXValues, kMaxCurves, e.n);
    Graph1->setThisPoint(0);

    // The second pass's records; the estimate is shown when the middle one gave a current
    // that the arithmetic holds.
    Graph1->writePoints(std::move(c.points));
    const std::optional<long long> current10 =
        c.middleCurrent ? plot::currentToTen(*c.middleCurrent) : std::nullopt;
    if (const auto mah = current10 ? plot::capacityEstimate(*current10, e.n) : std::nullopt) {
        Battery_Capacity_StaticText->show();
        Battery_Capacity_StaticText->setText(QString::fromStdString(plot::capacityCaption(*mah)));
        // Kept apart from the label: backToTime decides by it whether the label shows again, and
        // Add_To_PackClick passes it on.
        shownCapacityMah_ = *mah;
    }
    return closeData(c.readError);
}

void TGraph_Form::Add_Voltage_Curve_BitBtnClick()
{
    // The current series is the last curve's index from 0, so kMaxCurves - 1 means that all places
    // are taken. Asked before the file is chosen, to spare the user a choice that cannot be used.
    if (Graph1->ThisSerie() >= kMaxCurves - 1) {
        services_.message(kTooMany);
        return;
    }
    if (read_)
        return; // the button is disabled meanwhile
    const std::optional<QString> file = services_.chooseFile();
    if (!file)
        return;
    read_ = services_.startRead ? services_.startRead(*file, this)
                                : new CurveRead(*services_.copies, *file, {}, this);
    read_->progress = [this] { readProgress_->showRead(*read_); };
    // Until readEnded clears it, read_ blocks a second added file and a followed file's re-plot,
    // and puts off closing.
    read_->finished = [this](CurveScan c) { readEnded(std::move(c)); };
    Add_Voltage_Curve_BitBtn->setEnabled(false);
}

void TGraph_Form::readEnded(CurveScan c)
{
    const QString file = read_->file();
    // This runs inside the read's own callback, so the object may only go once control is back in
    // the event loop.
    read_->deleteLater();
    read_ = nullptr;
    readProgress_->hide();
    Add_Voltage_Curve_BitBtn->setEnabled(true);
    // read_ is already null here; were it still set, closeEvent would put the close off again.
    if (closeAfterRead_) {
        close();
        return;
    }
    if (!c.cancelled && addCurveScan(file, std::move(c)))
        show();
}

bool TGraph_Form::addCurveFile(const QString& file)
{
    // Refused before time is spent on reading; addCurveScan checks again for scans that come from
    // elsewhere.
    if (Graph1->ThisSerie() >= kMaxCurves - 1) {
        services_.message(kTooMany);
        return false;
    }
    return addCurveScan(file, scan(file));
}

bool TGraph_Form::addCurveScan(const QString& file, CurveScan c)
{
    if (Graph1->ThisSerie() >= kMaxCurves - 1) {
        services_.message(kTooMany);
        return false;
    }
    if (!c.failure.isEmpty()) {
        services_.message(c.failure);
        return false;
    }
    // The gap filling and the Y range below work on the series in the chart, so these must hold
    // the points over time again, not those of another view.
    backToTime();
    curveFiles_.push_back(curveFileOf(file, c));
    axes_.push_back(CurveAxes{std::move(c.charge), std::move(c.incremental), false, {}, {}, 0});
    const plot::Extremes& e = c.extremes;

    // The estimate belongs to a single plotted curve. Resetting the value as well keeps backToTime
    // from showing the label again.
    Battery_Capacity_StaticText->hide();
    shownCapacityMah_.reset();
    setUpSeries();
    Graph1->setThisSerie(Graph1->ThisSerie() + 1);
    Graph1->setUnnamedItem(2, 30);
    Graph1->setLegendWidth(100);
    Graph1->setSeriesLegend(Graph1->ThisSerie(), legendOf(file));
    Graph1->setSeriesName(Graph1->ThisSerie(), nameOf(file));
    Graph1->setTitle(2, QString());
    // The chart is as long as its longest curve: 500 records added to a chart of 300 give 500, and
    // the older series then have 200 points to fill; 300 added to 500 leave 200 to fill in the new
    // one.
    const int n = Graph1->NValues() >= e.n ? Graph1->NValues() : e.n;
    Graph1->OpenData(TChartfx::kValues, kMaxCurves, n);
    Graph1->OpenData(TChartfx::kXValues, kMaxCurves, n);
    Graph1->setThisPoint(0);
    Graph1->writePoints(std::move(c.points));

    // Starts from the new curve's extremes and is widened by those of the other series, so that
    // all curves fit the Y axis.
    double highest = e.highest;
    double lowest = e.lowest;
    fillGapsAndWiden(highest, lowest);
    const plot::YRange y = plot::yAxisRange(highest, lowest);
    Graph1->setAxisSetting(0, y.lowest);
    Graph1->setAxisSetting(1, y.highest);
    return closeData(c.readError);
}

// A partial read returns false although its curve is shown; that ends plotScans and the following
// of a file.
bool TGraph_Form::closeData(const QString& error)
{
    // The chart gets its data only now; a read that failed part way still shows what it got.
    intoView();
    // intoView has run by now, so a chosen axis is drawn at once and the time chart does not
    // appear in between.
    Graph1->CloseData(TChartfx::kValues);
    Graph1->CloseData(TChartfx::kXValues);
    if (!error.isEmpty()) {
        services_.message(error);
        return false;
    }
    return true;
}

// Brings every series to the chart's full length and widens the caller's range by their values.
// What each series gave is remembered in filled_, so adding a curve need not go through the older
// ones from the start.
void TGraph_Form::fillGapsAndWiden(double& highest, double& lowest)
{
    const int added = Graph1->ThisSerie();
    const int nValues = Graph1->NValues();
    filled_.resize(static_cast<std::size_t>(std::max(Graph1->NSeries(), 0)));
    for (int s = 0; s < Graph1->NSeries(); ++s) {
        // The point functions work on the current series, so the loop moves it; it is put back at
        // the end because it also counts the curves.
        Graph1->setThisSerie(s);
        // A series without data gets no legend entry; a record of 0 V is data.
        if (!Graph1->isWritten(0))
            Graph1->setSeriesLegend(s, QString());
        // The points before the first change are as an earlier filling left them, and filling
        // them again changes nothing; their extremes are known when that filling covered
        // exactly them.
        FilledSeries& known = filled_[static_cast<std::size_t>(s)];
        const int from = Graph1->firstChangedPoint(s);
        // With 300 points known and the first change at 300, only the points from 300 on are
        // visited. A change anywhere else, as after a new plot, makes the remembered extremes
        // useless.
        if (known.points != from)
            known = FilledSeries{};
        double high = known.highest;
        double low = known.lowest;
        const int start = known.points > 0 ? known.points : 0;
        if (!Graph1->holdsPoints(s)) {
            // No point was written: each reads 0, and filling copies nothing; 0 is only a
            // highest.
            if (start < nValues)
                high = std::max(high, 0.0);
        } else {
            for (int i = start; i < nValues; ++i) {
                // A point never written takes its predecessor's values, which cascades to
                // the series' end.
                if (i > 0 && !Graph1->isWritten(i) && Graph1->isWritten(i - 1)) {
                    Graph1->setXValue(i, Graph1->XValue(i - 1));
                    Graph1->setValue(i, Graph1->Value(i - 1));
                }
                // Only points before the first written one get here, having no predecessor to
                // copy; they must not count as 0 V.
                if (!Graph1->isWritten(i))
                    continue;
                const double v = Graph1->Value(i);
                if (v > high)
                    high = v;
                if (v < low)
                    low = v;
            }
        }
        // The next call trusts this entry only if the first change then lies exactly at nValues,
        // so the marks left by the filling's own writes have to be cleared along with it.
        known = FilledSeries{nValues, high, low};
        Graph1->clearChanges(s);
        if (high > highest)
            highest = high;
        if (low < lowest)
            lowest = low;
    }
    // Left at the loop's last series, the limit checks would take the chart for full or put the
    // next curve in the wrong place.
    Graph1->setThisSerie(added);
}

void TGraph_Form::addMenuEntries(QMenu* menu)
{
    menu->addSeparator();
    QAction* statistics =
        menu->addAction(QStringLiteral("Curve Statistics..."), this, [this] { showStatistics(); });
    statistics->setEnabled(!curveFiles_.empty());
    addPackEntries(menu);
    addAxisEntries(menu);
    menu->addAction(QStringLiteral("Test Report..."), this,
                    [this, menu] { afterMenuIsGone(menu, this, [this] { Test_ReportClick(); }); })
        ->setEnabled(!curveFiles_.empty());
    // A re-plot is the plot of one file: an added curve would be lost by it.
    if (curveFiles_.size() == 1) {
        QAction* follow = menu->addAction(QStringLiteral("Follow File"));
        follow->setCheckable(true);
        // Set before the signal is connected, so that showing the present state does not start or
        // stop the following.
        follow->setChecked(follower_->following());
        connect(follow, &QAction::toggled, this, &TGraph_Form::setFollowing);
    }
}

void TGraph_Form::addAxisEntries(QMenu* menu)
{
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    const std::pair<const char*, ChartAxis> entries[] = {
        {"X Axis: Log Duration", ChartAxis::Time},
        {"X Axis: Charge Delivered", ChartAxis::Charge},
        {"dQ/dV", ChartAxis::IncrementalCapacity},
    };
    for (const auto& [text, axis] : entries) {
        QAction* a = menu->addAction(QString::fromLatin1(text));
        a->setCheckable(true);
        // While points are still being made, the axis asked for is ticked, although the chart
        // shows the old one.
        a->setChecked(wantedAxis_.value_or(axis_) == axis);
        a->setEnabled(!curveFiles_.empty());
        group->addAction(a);
        // Unlike toggled, triggered does not come from setChecked above or from the group
        // unticking another entry.
        connect(a, &QAction::triggered, this, [this, axis = axis] { showAxis(axis); });
    }
}

void TGraph_Form::showAxis(ChartAxis axis)
{
    // The future stays valid from startConversion until conversionEnded takes its result, so a
    // second worker is not started; of several choices made meanwhile, the last one counts.
    if (conversion_.valid()) {
        wantedAxis_ = axis; // shown once the points are made
        return;
    }
    wantedAxis_.reset();
    const bool unconverted =
        std::any_of(axes_.begin(), axes_.end(), [](const CurveAxes& a) { return !a.converted; });
    // The time axis needs no made points. A curve added since the last conversion counts as
    // unconverted, and startConversion then makes the points of that one alone.
    if (axis != ChartAxis::Time && axis != axis_ && unconverted) {
        wantedAxis_ = axis;
        startConversion();
        return;
    }
    showAxisNow(axis);
}

void TGraph_Form::showAxisNow(ChartAxis axis)
{
    if (axis == axis_)
        return;
    // Saved only on leaving the time axis, so going from charge to dQ/dV and back to time still
    // finds it; the other axes have other units, for which it would mean nothing.
    if (axis_ == ChartAxis::Time)
        timeZoom_ = Graph1->showsFullRange() ? std::nullopt : std::optional(Graph1->zoom());
    // Must come before axis_ changes: backToTime tells by the old value which cache the shown
    // points belong to.
    backToTime();
    axis_ = axis;
    intoView();
    Graph1->drawData();
    if (axis_ == ChartAxis::Time && timeZoom_)
        Graph1->setZoom(*timeZoom_);
}

namespace {

struct CurveViews {
    QVector<QCPGraphData> chargePoints, incremental;
    double highestIncremental = 0;
};

// Those a gap filling added after the records are not records.
CurveViews viewsOf(const QVector<QCPGraphData>& time, const std::vector<float>& charge,
                   const plot::IncrementalCapacity& ic)
{
    CurveViews v;
    // With 300 charges and a series filled up to 500 points, 300 points are made; the 200 copies
    // at the end have no charge of their own.
    const std::size_t n = std::min(charge.size(), static_cast<std::size_t>(time.size()));
    v.chargePoints.resize(static_cast<qsizetype>(n));
    for (std::size_t i = 0; i < n; ++i)
        v.chargePoints[static_cast<qsizetype>(i)] =
            QCPGraphData(charge[i], time[static_cast<qsizetype>(i)].value);
    v.incremental.reserve(static_cast<qsizetype>(ic.milliampHoursPerVolt.size()));
    for (std::size_t i = 0; i < ic.milliampHoursPerVolt.size(); ++i) {
        v.incremental.push_back(QCPGraphData(ic.binVolts(i), ic.milliampHoursPerVolt[i]));
        // Starts at 0 and only rises, so a curve without bins gives 0, for which intoView has a
        // fixed Y range.
        v.highestIncremental = std::max(v.highestIncremental, ic.milliampHoursPerVolt[i]);
    }
    return v;
}

} // namespace

void TGraph_Form::startConversion()
{
    struct Job {
        std::size_t series;
        QVector<QCPGraphData> time; // shared with the model, which detaches if it writes
        std::vector<float> charge;
        plot::IncrementalCapacity bins;
    };
    std::vector<Job> jobs;
    for (std::size_t s = 0; s < axes_.size(); ++s) {
        CurveAxes& a = axes_[s];
        if (a.converted)
            continue;
        // Taking a series out leaves the chart's empty for a moment, so it is put back at once.
        // The vector kept in between only shares the points, without copying them.
        ChartData::Kept time = Graph1->exchangeSeries(static_cast<int>(s), {});
        QVector<QCPGraphData> points = time.points;
        Graph1->exchangeSeries(static_cast<int>(s), std::move(time));
        // The charge and the bins leave the curve here; it stays marked unconverted until
        // conversionEnded brings the finished points.
        jobs.push_back({s, std::move(points), std::move(a.charge), std::move(a.bins)});
    }
    conversionGeneration_ = plotGeneration_;
    setCursor(Qt::BusyCursor);
    // The worker owns its jobs and a copy of the hook, and uses the window only to post its end.
    // The destructor waits on this future for that reason.
    conversion_ = std::async(
        std::launch::async, [this, jobs = std::move(jobs), hold = beforeConversion]() mutable {
            if (hold)
                hold();
            std::vector<Converted> out;
            for (Job& j : jobs) {
                CurveViews v = viewsOf(j.time, j.charge, j.bins);
                const std::size_t series = j.series;
                j = Job{}; // its share of the time points and its charge go now
                out.push_back({series, ChartData::summarisedOf(std::move(v.chargePoints)),
                               ChartData::summarisedOf(std::move(v.incremental)),
                               v.highestIncremental});
            }
            // Posted before the result is returned, so conversionEnded may run first; its get()
            // then waits for the little that is left.
            QMetaObject::invokeMethod(this, &TGraph_Form::conversionEnded, Qt::QueuedConnection);
            return out;
        });
}

void TGraph_Form::conversionEnded()
{
    // get() also empties the future; without that, showAxis at the end would only note the axis
    // again.
    std::vector<Converted> made = conversion_.get();
    unsetCursor();
    // A re-plot meanwhile has curves of its own: the points made are of the ones it replaced.
    if (conversionGeneration_ == plotGeneration_)
        for (Converted& c : made) {
            if (c.series >= axes_.size() || axes_[c.series].converted)
                continue;
            CurveAxes& a = axes_[c.series];
            a.chargePoints = std::move(c.chargePoints);
            a.incremental = std::move(c.incremental);
            a.highestIncremental = c.highestIncremental;
            a.charge = {};
            a.bins = {};
            a.converted = true;
        }
    // The wish is cleared before it is carried out. If curves were replaced or added meanwhile,
    // showAxis finds them unconverted and starts another round.
    if (const std::optional<ChartAxis> wanted = std::exchange(wantedAxis_, std::nullopt))
        showAxis(*wanted);
}

// Makes the points in place, for a curve plotted while another axis is shown; for curves the
// worker has already converted it does nothing.
void TGraph_Form::convert(std::size_t s, const QVector<QCPGraphData>& time)
{
    CurveAxes& a = axes_[s];
    if (a.converted)
        return;
    // Worked out as the curve was read: only the points are made here.
    CurveViews v = viewsOf(time, a.charge, a.bins);
    a.chargePoints = ChartData::keptOf(std::move(v.chargePoints));
    a.incremental = ChartData::keptOf(std::move(v.incremental));
    a.highestIncremental = v.highestIncremental;
    a.charge = {};
    a.bins = {};
    a.converted = true;
}

void TGraph_Form::intoView()
{
    // A second exchange would store the view's points as those over time, and these would be lost.
    if (viewIn_ || axis_ == ChartAxis::Time)
        return;
    const bool charge = axis_ == ChartAxis::Charge;
    // Titles and Y range of the time chart are saved for backToTime; a plot sets its own before it
    // gets here, so they are up to date.
    timeTitles_[0] = Graph1->model().title(0);
    timeTitles_[1] = Graph1->model().title(3);
    timeYLow_ = Graph1->model().yLow();
    timeYHigh_ = Graph1->model().yHigh();
    timeSeries_.clear();
    double top = 0;
    for (std::size_t s = 0; s < axes_.size(); ++s) {
        // The order matters: the time points are taken out, read by convert, then kept, and only
        // then do the cached points go in. Until backToTime returns them, the curve's cache is
        // empty.
        ChartData::Kept time = Graph1->exchangeSeries(static_cast<int>(s), {});
        convert(s, time.points);
        timeSeries_.push_back(std::move(time));
        CurveAxes& a = axes_[s];
        top = std::max(top, a.highestIncremental);
        Graph1->exchangeSeries(static_cast<int>(s),
                               std::move(charge ? a.chargePoints : a.incremental));
    }
    viewIn_ = true;
    // The values are still volts on this axis, so the Y range of the time chart stays as it is.
    if (charge) {
        Graph1->setTitle(0, kVoltageTitle);
        Graph1->setTitle(3, QStringLiteral("Charge Delivered (mAh)"));
        Graph1->setReadout(
            {[](double mah) { return QLocale::c().toString(mah, 'f', 0) + QStringLiteral(" mAh"); },
             QStringLiteral(" V"), 2});
        return;
    }
    // The estimate is of the discharge over time: over the bins it would hide the peak.
    Battery_Capacity_StaticText->hide();
    Graph1->setTitle(0, QStringLiteral("dQ/dV (mAh/V)"));
    Graph1->setTitle(3, kVoltageTitle);
    Graph1->setAxisSetting(0, 0);
    // Leaves a tenth above the highest peak: 2000 mAh/V gives an axis up to 2200. Without a
    // positive value the axis ends at 1, as a range from 0 to 0 would be empty.
    Graph1->setAxisSetting(1, top > 0 ? top * 1.1 : 1);
    Graph1->setXFromZero(false);
    Graph1->setReadout(
        {[](double volts) { return QLocale::c().toString(volts, 'f', 2) + QStringLiteral(" V"); },
         QStringLiteral(" mAh/V"), 0});
}

void TGraph_Form::backToTime()
{
    if (!viewIn_)
        return;
    // The view's points go back to their curve's cache, with what their drawing found.
    for (std::size_t s = 0; s < timeSeries_.size(); ++s) {
        // One exchange does both: the time points go in and the view's points come out.
        ChartData::Kept view =
            Graph1->exchangeSeries(static_cast<int>(s), std::move(timeSeries_[s]));
        if (s < axes_.size())
            (axis_ == ChartAxis::Charge ? axes_[s].chargePoints : axes_[s].incremental) =
                std::move(view);
    }
    timeSeries_.clear();
    viewIn_ = false;
    Graph1->setTitle(0, timeTitles_[0]);
    Graph1->setTitle(3, timeTitles_[1]);
    Graph1->setAxisSetting(0, timeYLow_);
    Graph1->setAxisSetting(1, timeYHigh_);
    Graph1->setXFromZero(true);
    Graph1->setReadout({});
    Battery_Capacity_StaticText->setVisible(shownCapacityMah_.has_value());
}

// Shown, not hidden, when they cannot be used: the user learns they exist.
void TGraph_Form::addPackEntries(QMenu* menu)
{
    if (services_.addToPack)
        menu->addAction(
                QStringLiteral("Add to Pack..."), this,
                [this, menu] { afterMenuIsGone(menu, this, [this] { Add_To_PackClick(); }); })
            ->setEnabled(!curveFiles_.empty());
    if (!services_.packOfFile)
        return;
    // Only the first curve's file is looked up; with several curves the entry still leads to that
    // one's pack.
    const std::optional<QString> serial =
        curveFiles_.empty() ? std::nullopt : services_.packOfFile(curveFiles_.front().file);
    QAction* history = menu->addAction(QStringLiteral("Pack History..."));
    history->setEnabled(serial.has_value());
    if (serial)
        connect(history, &QAction::triggered, this, [this, menu, serial = *serial] {
            afterMenuIsGone(menu, this, [this, serial] { emit packHistoryChosen(serial); });
        });
}

QStringList TGraph_Form::shownFiles() const
{
    QStringList files;
    for (const CurveFile& c : curveFiles_)
        files << c.file;
    // The same file may have been plotted more than once, but is handed on once.
    files.removeDuplicates();
    return files;
}

void TGraph_Form::Add_To_PackClick()
{
    if (curveFiles_.empty() || !services_.addToPack)
        return;
    // None when no estimate stands, as with several curves.
    const std::optional<int> rated =
        shownCapacityMah_ ? std::optional<int>(static_cast<int>(*shownCapacityMah_)) : std::nullopt;
    services_.addToPack(this, shownFiles(), rated);
}

std::vector<plot::NamedStatistics> TGraph_Form::curveStatistics() const
{
    // Measured as each curve was read: the records this window plotted, whatever has
    // become of the file or its copy since.
    std::vector<plot::NamedStatistics> curves;
    for (const CurveFile& c : curveFiles_)
        curves.push_back({nameOf(c.file).toStdString(), c.statistics});
    return curves;
}

CurveStatisticsWindow* TGraph_Form::showStatistics()
{
    auto* window = new CurveStatisticsWindow(curveStatistics(), this);
    // Over the graph window it measures, not wherever the desktop puts a new window.
    window->adjustSize();
    window->move(frameGeometry().center() - window->rect().center());
    window->show();
    return window;
}

void TGraph_Form::setFollowing(bool on)
{
    if (!on)
        follower_->stop();
    else if (curveFiles_.size() == 1 && !follower_->following()) {
        // From the file as plotted: what a capture wrote since then is news.
        const CurveFile& c = curveFiles_.front();
        follower_->start(c.file, c.size, c.modified);
    }
}

bool TGraph_Form::replotFollowed()
{
    // A curve was added since the following began, and a re-plot would drop it. Returning true
    // marks the change as taken, so it is not offered again.
    if (curveFiles_.size() != 1) {
        follower_->stop();
        return true;
    }
    // False keeps the change pending: the follower offers it again at its next check, when the
    // exchange or the read may be over.
    if ((services_.exchangeRunning && services_.exchangeRunning()) || read_)
        return false;
    // Read before plotFile, which opens new data and sets new axes.
    const bool full = Graph1->showsFullRange();
    const ChartZoom zoom = Graph1->zoom();
    // The message has been shown by then; stopping keeps it from coming back at each later change.
    if (!plotFile(curveFiles_.front().file)) {
        follower_->stop();
        return true;
    }
    // The user's zoom stays; a view of everything grows with the file.
    if (!full)
        Graph1->setZoom(zoom);
    return true;
}

void TGraph_Form::Graph_Form_OnClose()
{
    if (services_.closed)
        services_.closed(this);
}

// Each reason to stay open ignores this event; for a report or a read the wish is remembered. Only
// when none applies is the follower stopped and the closing reported, before the window is
// destroyed.
void TGraph_Form::closeEvent(QCloseEvent* event)
{
    if (services_.holdClose && services_.holdClose(this)) {
        event->ignore();
        return;
    }
    // Rejecting the open dialogs ends their waiting for the user, so that the report can come to
    // its end.
    if (reporting_) {
        closeAfterReport_ = true;
        for (QDialog* dialog : findChildren<QDialog*>())
            if (dialog->isVisible())
                dialog->reject();
        event->ignore();
        return;
    }
    // readEnded calls close() again once read_ is cleared.
    if (read_) {
        // Once the read has ended, without its curve.
        closeAfterRead_ = true;
        event->ignore();
        return;
    }
    follower_->stop();
    Graph_Form_OnClose();
    QWidget::closeEvent(event); // destroyed once closed (WA_DeleteOnClose)
}

void TGraph_Form::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Centred at the first showing only, as the frame is known by then; a later show(), such as
    // after an added curve, leaves the window where the user put it.
    if (!centred_) {
        centred_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
}

bool TGraph_Form::plotScans(const QStringList& files, std::vector<CurveScan> scans)
{
    // Files and scans belong together by index, so lists of different lengths are refused before
    // anything is plotted.
    if (files.isEmpty() || static_cast<std::size_t>(files.size()) != scans.size())
        return false;
    bool all = plotScan(files[0], std::move(scans[0]));
    std::size_t i = 1;
    // The increment still runs after a scan that failed, so i ends at the first one not tried: if
    // the second of four fails, i is 2, and the copies of the last two are deleted below.
    for (; all && i < scans.size(); ++i)
        all = addCurveScan(files[static_cast<qsizetype>(i)], std::move(scans[i]));
    // What was read and is not plotted leaves no working copy behind.
    for (; i < scans.size(); ++i)
        if (!scans[i].copy.isEmpty() && services_.copies)
            services_.copies->deleteCopy(scans[i].copy);
    return all;
}

void TGraph_Form::setCurveColours(std::vector<QColor> colours)
{
    Graph1->setSeriesColours(std::move(colours));
}
