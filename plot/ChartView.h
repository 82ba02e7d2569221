#pragma once

#include "ChartModel.h"

#include <qcustomplot.h>

#include <QString>

#include <functional>
#include <vector>

// The model as the view draws it: its points in the engine's own layout.
using ChartData = ChartModel<QCPGraphData>;

class QMenu;

// Runs `step` on `context` once `menu`, a context menu deleted on close, is gone: what an
// entry opens that waits for the user (a modal dialog) starts there, not inside the entry's
// trigger.
void afterMenuIsGone(QMenu* menu, QObject* context, std::function<void()> step);

// The chart on screen: draws what the model holds when told, lets the user zoom and pan,
// saves and copies its image, shows the pointer readout and its context menu.
class ChartView : public QCustomPlot {
    Q_OBJECT
public:
    static constexpr int kPaletteSize = 10;

    // `model` outlives the view.
    explicit ChartView(ChartData& model, QWidget* parent = nullptr);

    // Hands the series changed since the last drawing to the engine and draws them.
    void drawData();
    // The model's Y axis settings and titles, shown.
    void showAxisSettings();
    void showTitle(int index);

    // The title above the chart is shown right of this x (what lies over the chart's top
    // left), its start elided when it is longer.
    void setTopTitleStart(int x);
    QString shownTopTitle() const;

    // The ten curves' colours, red first.
    static QColor paletteColour(int series);
    // The series' own colours, first series first (a scale that tells the curves' order);
    // the palette's for the series beyond them, and for all of them when empty. Kept for
    // every later drawing: another view of the curves, an image, a report.
    void setSeriesColours(std::vector<QColor> colours);
    QColor seriesColour(int series) const;
    // Back to the axis ranges the program set, after the user zoomed or panned.
    void resetView();
    // True while the view is the one resetView() gives.
    bool showsFullRange() const;
    // At the chart's size: PDF when the name ends in ".pdf", else PNG. Written to a new file
    // renamed over `path` once complete; returns why it failed (`path` then as it was), or
    // an empty text.
    QString saveImage(const QString& path);
    void copyImage();
    // Asks where "Save Image..." writes; askImagePathInDialog unless replaced.
    std::function<QString()> askImagePath;
    // Tells of a failed save.
    std::function<void(const QString&)> reportError;
    // Lets the window that holds the chart add its own entries to the context menu.
    std::function<void(QMenu*)> extendContextMenu;

    // What the cursor readout says at a widget position: the time and each curve's voltage
    // nearest to it; empty outside the plot area.
    QString readoutAt(const QPoint& pos) const;
    // What the readout says of the X value and after each curve's value; the time and " V"
    // unless set.
    struct Readout {
        std::function<QString(double)> key;
        QString unit = QStringLiteral(" V");
        int decimals = 2;
    };
    void setReadout(Readout readout) { readout_ = std::move(readout); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // What the engine has of a series.
    struct Shown {
        QCPGraph* graph = nullptr;
        double xHigh = 0;
        double xLow = 0;
    };
    void showContextMenu(const QPoint& pos);
    void saveImageAsAsked();
    QCPRange fullXRange() const;
    void showReadout(const QPoint& pos);
    // The desktop's save dialog: a name without an extension takes the chosen type's.
    QString askImagePathInDialog();
    void showTopTitle();

    ChartData& model_;
    std::vector<Shown> shown_;
    QCPTextElement* topTitle_ = nullptr;
    int topTitleStart_ = 0;
    // Changed while hidden: drawn afresh when next painted or rendered.
    bool stale_ = false;
    Readout readout_;
    std::vector<QColor> colours_;
};
