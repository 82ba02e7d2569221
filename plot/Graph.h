#pragma once

#include "ChartView.h"
#include "CurveScan.h"
#include "CurveStatistics.h"
#include "TChartfx.h"
#include "TestReport.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <future>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

class CurveRead;
class CurveStatisticsWindow;
class FileFollower;
class QLabel;
class QMenu;
class QPushButton;
class ReadProgress;
class TChartfx;
class WorkingCopies;

// What a graph window needs of the program: the file dialog, messages, the run's working
// copies, and a word when it goes.
struct PlotServices {
    // Shows the file dialog in the working directory; the chosen file's folder becomes it.
    std::function<std::optional<QString>()> chooseFile;
    std::function<void(const QString&)> message;
    WorkingCopies* copies = nullptr;
    // True while a close request must wait (an exchange runs).
    std::function<bool(QWidget*)> holdClose;
    std::function<void(QWidget*)> closed;
    // True while an exchange runs: a followed file's re-plot then waits for the next look.
    std::function<bool()> exchangeRunning;
    // Reads a file for a curve; scanCurve over `copies` unless set (a report reads ahead).
    std::function<CurveScan(const QString&)> scan;
    // What the main window has of this run for a test report; nothing unless set.
    std::function<report::RunContext()> runContext;
    // Starts the read of an added curve's file on a worker, owned by `owner`; a plain read
    // of `copies` unless set.
    std::function<CurveRead*(const QString& file, QObject* owner)> startRead;
    // "Add to Pack...": the program asks for the pack and records the window's curves'
    // files in it; `ratedMah` is the capacity the window shows, if it shows one. No entry
    // unless set.
    std::function<void(QWidget* graph, const QStringList& files, std::optional<int> ratedMah)>
        addToPack;
    // The serial of the pack that file is a test of; none when it is no pack's or there is no
    // store. Asked as the menu opens. No "Pack History..." entry unless set.
    std::function<std::optional<QString>(const QString& file)> packOfFile;
    // "Test Report...": the "Test Record" asked before the save dialog, of the window's files;
    // none: cancelled. Unless set, the report is asked with nothing typed.
    std::function<std::optional<report::Request>(QWidget* graph, const QStringList& files)>
        askTestRecord;
    // Completes the window's report for the shop (the figures from its files, the pack from
    // the store), numbers it and stores it before it is written: the reason it could not, or
    // an empty text. Unless set, the report is written as the window makes it.
    std::function<QString(report::Document& document, const report::Request& request)> recordReport;
    // Why recordReport left the report unnumbered (the store cannot be used): said once the
    // report is written.
    std::function<QString()> unnumberedReason;
};

// What the graph window's chart shows of its curves: the voltage against the log duration or
// against the charge delivered, or the incremental capacity (dQ/dV) against the voltage.
enum class ChartAxis { Time, Charge, IncrementalCapacity };
// "time", "charge" or "dqdv", as the command line names them.
std::optional<ChartAxis> chartAxisNamed(const QString& name);

// The desktop's save dialog for a PDF, offering `proposed`: the chosen path, or empty.
QString askPdfPathInDialog(QWidget* parent, const QString& title, const QString& proposed);

// The graph window: the chart of one plotted voltage file and the curves added to it.
class TGraph_Form : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxCurves = 10;

    explicit TGraph_Form(PlotServices services);
    ~TGraph_Form() override;

    TChartfx* Graph1;
    QLabel* Battery_Capacity_StaticText;
    QPushButton* Add_Voltage_Curve_BitBtn;

    // The plot's steps after the dialog: false, with a message, when nothing was plotted.
    bool plotFile(const QString& file);
    // An added curve's steps after the dialog; false, with a message, when none was added.
    bool addCurveFile(const QString& file);
    // The same steps from a file read already.
    bool plotScan(const QString& file, CurveScan c);
    bool addCurveScan(const QString& file, CurveScan c);
    // Several files read already, in order: the first plotted and each further one added, as
    // plotScan and addCurveScan do. False, said, when one of them could not be.
    bool plotScans(const QStringList& files, std::vector<CurveScan> scans);
    // The curves' own colours, first curve first: see ChartView::setSeriesColours.
    void setCurveColours(std::vector<QColor> colours);

    // The added curve's file read on a worker, until its curve is added or it is cancelled;
    // the button and the window's close wait for it.
    CurveRead* read() const { return read_; }
    ReadProgress* readProgress() const { return readProgress_; }

    void Add_Voltage_Curve_BitBtnClick();
    void Graph_Form_OnClose();

    // The chart menu's "X Axis: ..." and "dQ/dV": every curve at once. Back to the time,
    // the chart is as it was left, zoom included. The first switch of curves to another view
    // makes its points on a worker, the window answering meanwhile: the view is shown when
    // they are made (the last one chosen, if the user chose again).
    void showAxis(ChartAxis axis);
    // The same on this thread, shown when it returns: for a window nobody waits on.
    void showAxisNow(ChartAxis axis);
    ChartAxis axis() const { return axis_; }
    // A switch waits for its points to be made.
    bool makingView() const { return conversion_.valid(); }
    // Called on the worker before it makes the points (tests hold it there).
    std::function<void()> beforeConversion;

    // The files shown, series by series, the working copies their curves were read from, and
    // what the read at plot time took of them.
    struct CurveFile {
        QString file;
        QString copy;
        plot::CurveStatistics statistics;
        qint64 size = -1; // the file's, before it was copied
        QDateTime modified;
    };
    const std::vector<CurveFile>& curveFiles() const { return curveFiles_; }
    // "Curve Statistics...": the statistics of the records plotted, each named by its file.
    CurveStatisticsWindow* showStatistics();
    // "Follow File", offered while the window shows a single curve.
    FileFollower* follower() const { return follower_; }
    void setFollowing(bool on);

    // The statistics of every curve as it was plotted, named as "Curve Statistics..." names
    // them.
    std::vector<plot::NamedStatistics> curveStatistics() const;
    // "Test Report...": the report of the window as it is, judged by `options`.
    report::Document testReport(const report::Options& options) const;
    // Writes the report of the window to `out`: the reason it could not, or an empty text.
    QString saveTestReport(const QString& out, const report::Options& options = {});
    void Test_ReportClick();
    // "Add to Pack...": every file shown, the plotted one first.
    void Add_To_PackClick();
    QStringList shownFiles() const;
    // The capacity estimate the window shows, if it shows one.
    std::optional<long long> shownCapacityMah() const { return shownCapacityMah_; }
    // Asks where "Test Report..." writes, offering `proposed`; the desktop's dialog unless
    // replaced.
    std::function<QString(const QString& proposed)> askReportPath;

signals:
    // "Pack History..." was chosen for the pack the plotted file is a test of.
    void packHistoryChosen(const QString& serial);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Closes both kinds of data; false, with the message shown, when `error` tells one.
    bool closeData(const QString& error);
    // The working copy of `file` and its passes, read ahead or now.
    CurveScan scan(const QString& file);
    void setUpSeries();
    void fillGapsAndWiden(double& highest, double& lowest);
    void addMenuEntries(QMenu* menu);
    void addPackEntries(QMenu* menu);
    bool replotFollowed();
    void readEnded(CurveScan scan);
    void drawChartForReport(QCPPainter& painter) const;
    void addAxisEntries(QMenu* menu);
    // The time points of series `s` in the model, the other views' points cached from them.
    void convert(std::size_t s, const QVector<QCPGraphData>& time);
    void startConversion();
    void conversionEnded();
    // The model back to the time points, or over to the chosen view's; neither draws.
    void backToTime();
    void intoView();
    // "Test Report..." after its checks: the dialogs, the store, the file.
    void reportSteps();

    PlotServices services_;
    bool centred_ = false;
    std::vector<CurveFile> curveFiles_;
    std::optional<long long> shownCapacityMah_;
    FileFollower* follower_;
    CurveRead* read_ = nullptr;
    ReadProgress* readProgress_;
    bool closeAfterRead_ = false;
    // While "Test Report..." asks, a close answers its dialog as Cancel and waits for it: the
    // window is not destroyed under the dialog's own event loop.
    bool reporting_ = false;
    bool closeAfterReport_ = false;
    // What the last gap filling left, series by series: the points it covered and the
    // extremes of those written.
    struct FilledSeries {
        int points = -1;
        double highest = -std::numeric_limits<double>::infinity();
        double lowest = std::numeric_limits<double>::infinity();
    };
    std::vector<FilledSeries> filled_;
    std::unique_ptr<TChartfx> chart_;

    // Series by series: what the other views need, read with the curve, and their points
    // once computed. A curve's records do not change once read; a re-plot reads them anew.
    struct CurveAxes {
        // As read, until converted: each record's charge, the stage's dQ/dV bins.
        std::vector<float> charge;
        plot::IncrementalCapacity bins;
        bool converted = false;
        // Out of the model while another view is shown.
        ChartData::Kept chargePoints; // the charge delivered in mAh, the volts
        ChartData::Kept incremental;  // the bins' volts, their mAh per V
        double highestIncremental = 0;
    };
    std::vector<CurveAxes> axes_;
    ChartAxis axis_ = ChartAxis::Time;
    // While the model holds another view's points: the time view's, as they were.
    bool viewIn_ = false;
    std::vector<ChartData::Kept> timeSeries_;
    QString timeTitles_[2]; // beside the Y axis, under the X axis
    double timeYLow_ = 0;
    double timeYHigh_ = 0;
    // The user's zoom of the time view when it was left; none: it showed everything.
    std::optional<ChartZoom> timeZoom_;
    // The curves' other views made on a worker, series by series; the view to show once they
    // are. A re-plot makes the ones under way stale.
    struct Converted {
        std::size_t series = 0;
        ChartData::Kept chargePoints, incremental;
        double highestIncremental = 0;
    };
    std::future<std::vector<Converted>> conversion_;
    std::optional<ChartAxis> wantedAxis_;
    int plotGeneration_ = 0;
    int conversionGeneration_ = 0;
};
