#pragma once

#include <qcustomplot.h>

#include <QString>

#include <algorithm>
#include <functional>
#include <vector>

// The chart the plot programs against: series selected by number, point values and X
// values written one by one between open data and close data, axis, title and legend
// settings. The values live here; the engine gets them once, at close data.
class TChartfx : public QCustomPlot {
    Q_OBJECT
public:
    // Kinds of open data and close data.
    static constexpr int kValues = 1;
    static constexpr int kXValues = 6;
    static constexpr int kPaletteSize = 10;

    explicit TChartfx(QWidget* parent = nullptr);

    int ThisSerie() const { return thisSerie_; }
    void setThisSerie(int s) { thisSerie_ = s; }
    // The program's point counter: it reads back what was written.
    int ThisPoint() const { return thisPoint_; }
    void setThisPoint(int p) { thisPoint_ = p; }
    int NSeries() const { return nSeries_; }
    int NValues() const { return nValues_; }

    void setDecimals(int d) { decimals_ = d; }
    void setPointType(int t) { pointType_ = t; }
    void setLineWidth(int w) { lineWidth_ = w; }
    // A Windows colour reference: red in the low byte.
    void setLineColor(int colorRef) { lineColor_ = colorRef; }
    void setChartType(int t) { chartType_ = t; }
    void setLegendWidth(int w) { legendWidth_ = w; }
    // Stored only; what it does is the chart's own and nothing here relies on it.
    void setUnnamedItem(int index, int value);
    int legendWidth() const { return legendWidth_; }
    int lineWidth() const { return lineWidth_; }

    // Reopening with as many or more series and points keeps what was stored; new points
    // read 0.
    void OpenData(int kind, int nSeries, int nValues);
    void CloseData(int kind);

    // Point i of series ThisSerie; outside the opened data they read 0 and writes are lost.
    // Inline: the passes call them once per record.
    double Value(int i) const
    {
        const QCPGraphData* p = pointAt(valuesSeries_, valuesCount_, i);
        return p ? p->value : 0.0;
    }
    // A point whose value was written is drawn, whatever the value (a record of 0 V too);
    // one never written is left out.
    void setValue(int i, double v)
    {
        if (QCPGraphData* p = pointFor(valuesSeries_, valuesCount_, i, v, true))
            p->value = v;
    }
    // True when the value of point i of series ThisSerie was written since it was opened.
    bool isWritten(int i) const
    {
        if (!pointAt(valuesSeries_, valuesCount_, i))
            return false;
        return series_[static_cast<std::size_t>(thisSerie_)].written[static_cast<std::size_t>(i)];
    }
    double XValue(int i) const
    {
        const QCPGraphData* p = pointAt(xValuesSeries_, xValuesCount_, i);
        return p ? p->key : 0.0;
    }
    void setXValue(int i, double v)
    {
        if (QCPGraphData* p = pointFor(xValuesSeries_, xValuesCount_, i, v, false))
            p->key = v;
    }

    // Writes the points in order from ThisPoint on, their keys as X values, as setXValue,
    // setValue and the next ThisPoint would for each; an empty series takes them whole.
    void writePoints(QVector<QCPGraphData> points);

    // The lowest point of the series written, or added by a reopen, since the last
    // clearChanges of it; the point count when none was. Lets a caller redo only what changed.
    int firstChangedPoint(int series) const;
    void clearChanges(int series);
    // False while no point of the series was ever written, so that every one reads 0.
    bool holdsPoints(int series) const
    {
        return series >= 0 && static_cast<std::size_t>(series) < series_.size() &&
               !series_[static_cast<std::size_t>(series)].points.isEmpty();
    }

    // Axis settings: 0 the lowest and 1 the highest value of the Y axis.
    void setAxisSetting(int index, double v);
    // Title texts: 0 beside the Y axis, 2 above the chart, 3 under the X axis.
    void setTitle(int index, const QString& text);
    QString title(int index) const;
    // The title above the chart is shown right of this x (what lies over the chart's top
    // left), its start elided when it is longer.
    void setTopTitleStart(int x);
    QString shownTopTitle() const;
    void setSeriesLegend(int series, const QString& text);
    QString seriesLegend(int series) const;
    // What the pointer readout calls the series; its legend text when empty.
    void setSeriesName(int series, const QString& text);
    QString seriesName(int series) const;

    // The ten curves' colours, red first.
    static QColor paletteColour(int series);
    // Back to the axis ranges the program set, after the user zoomed or panned.
    void resetView();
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

    // True while the view is the one resetView() gives.
    bool showsFullRange() const;
    // What the cursor readout says at a widget position: the time and each curve's voltage
    // nearest to it; empty outside the plot area.
    QString readoutAt(const QPoint& pos) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    struct Series {
        // X values as keys, values as values: the layout the engine takes, so an unchanged
        // series is handed over shared, not copied. Empty until a value (or an X value other
        // than 0) is written, then as long as the opened data: ten series opened for a long
        // file take only the memory of those written.
        QVector<QCPGraphData> points;
        // Which points' values were written, as long as `points`: a bit a point.
        std::vector<bool> written;
        // Lowest point changed since the engine last got the series, and since the
        // caller's last clearChanges.
        std::size_t engineFrom = 0; // kNone: unchanged
        std::size_t callerFrom = 0;
        QCPGraph* graph = nullptr;
        double xHigh = 0;
    };
    // Each kind has its own series and point counts; outside them its field is kept 0.
    const QCPGraphData* pointAt(std::size_t seriesCount, std::size_t count, int i) const
    {
        if (thisSerie_ < 0 || static_cast<std::size_t>(thisSerie_) >= seriesCount || i < 0 ||
            static_cast<std::size_t>(i) >= count)
            return nullptr;
        const QVector<QCPGraphData>& points = series_[static_cast<std::size_t>(thisSerie_)].points;
        return i < points.size() ? points.constData() + i : nullptr;
    }
    QCPGraphData* pointFor(std::size_t seriesCount, std::size_t count, int i, double v, bool value)
    {
        if (thisSerie_ < 0 || static_cast<std::size_t>(thisSerie_) >= seriesCount || i < 0 ||
            static_cast<std::size_t>(i) >= count)
            return nullptr;
        Series& s = series_[static_cast<std::size_t>(thisSerie_)];
        if (i >= s.points.size()) {
            if (v == 0 && !value)
                return nullptr; // an X value that reads 0 already: nothing changes
            grow(s);
        }
        const auto at = static_cast<std::size_t>(i);
        if (value)
            s.written[at] = true;
        s.engineFrom = std::min(s.engineFrom, at);
        s.callerFrom = std::min(s.callerFrom, at);
        return s.points.data() + i;
    }
    void grow(Series& s);
    void reshape(std::size_t& seriesCount, std::size_t& count, double QCPGraphData::*field,
                 int nSeries, int nValues);
    void handToEngine();
    void showContextMenu(const QPoint& pos);
    QCPRange fullXRange() const;
    void showReadout(const QPoint& pos);
    // The desktop's save dialog: a name without an extension takes the chosen type's.
    QString askImagePathInDialog();

    int thisSerie_ = 0;
    int thisPoint_ = 0;
    int nSeries_ = 0;
    int nValues_ = 0;
    int decimals_ = 0;
    int pointType_ = 0;
    int lineWidth_ = 1;
    int lineColor_ = 0;
    int chartType_ = 0;
    int legendWidth_ = 0;
    bool valuesOpen_ = false;
    bool xValuesOpen_ = false;
    double yLow_ = 0;
    double yHigh_ = 10;
    std::size_t valuesSeries_ = 0; // series opened, written or not
    std::size_t xValuesSeries_ = 0;
    std::size_t valuesCount_ = 0; // points per series, written or not
    std::size_t xValuesCount_ = 0;
    std::vector<QString> legends_;
    std::vector<QString> names_;
    // At least as many as either kind has.
    std::vector<Series> series_;
    QString titles_[4];
    QCPTextElement* topTitle_ = nullptr;
    int topTitleStart_ = 0;
    void showTopTitle();
    // Changed while hidden: drawn afresh when next painted or rendered.
    bool stale_ = false;
};
