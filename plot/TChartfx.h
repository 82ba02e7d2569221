#pragma once

#include "ChartModel.h"
#include "ChartView.h"

#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QCPPainter;
class QMenu;
class QWidget;

// The user's zoom: what the axes show.
struct ChartZoom {
    double xLower = 0;
    double xUpper = 0;
    double yLower = 0;
    double yUpper = 0;
};

// The chart the graph window programs against: the model's series and settings, and the
// view that shows them. The values live in the model; the view gets them at close data.
class TChartfx {
public:
    // Kinds of open data and close data.
    static constexpr int kValues = ChartData::kValues;
    static constexpr int kXValues = ChartData::kXValues;

    // The view is a child of `parent`; with none, this chart owns it.
    explicit TChartfx(QWidget* parent = nullptr);
    ~TChartfx();
    TChartfx(const TChartfx&) = delete;
    TChartfx& operator=(const TChartfx&) = delete;

    const ChartData& model() const { return model_; }
    ChartView* view() const { return view_; }

    int ThisSerie() const { return model_.ThisSerie(); }
    void setThisSerie(int s) { model_.setThisSerie(s); }
    int ThisPoint() const { return model_.ThisPoint(); }
    void setThisPoint(int p) { model_.setThisPoint(p); }
    int NSeries() const { return model_.NSeries(); }
    int NValues() const { return model_.NValues(); }

    void setDecimals(int d) { model_.setDecimals(d); }
    void setPointType(int t) { model_.setPointType(t); }
    void setLineWidth(int w) { model_.setLineWidth(w); }
    void setLineColor(int colorRef) { model_.setLineColor(colorRef); }
    void setChartType(int t) { model_.setChartType(t); }
    void setLegendWidth(int w) { model_.setLegendWidth(w); }
    void setUnnamedItem(int index, int value) { model_.setUnnamedItem(index, value); }

    void OpenData(int kind, int nSeries, int nValues) { model_.OpenData(kind, nSeries, nValues); }
    // Once both kinds are closed the view shows the data.
    void CloseData(int kind);

    // Inline: the passes call them once per record.
    double Value(int i) const { return model_.Value(i); }
    void setValue(int i, double v) { model_.setValue(i, v); }
    bool isWritten(int i) const { return model_.isWritten(i); }
    double XValue(int i) const { return model_.XValue(i); }
    void setXValue(int i, double v) { model_.setXValue(i, v); }
    void writePoints(QVector<QCPGraphData> points) { model_.writePoints(std::move(points)); }
    int firstChangedPoint(int series) const { return model_.firstChangedPoint(series); }
    void clearChanges(int series) { model_.clearChanges(series); }
    bool holdsPoints(int series) const { return model_.holdsPoints(series); }

    void setAxisSetting(int index, double v);
    void setXFromZero(bool fromZero) { model_.setXFromZero(fromZero); }
    // Another view of the curves: see ChartModel::exchangeSeries. Drawn by drawData.
    ChartData::Kept exchangeSeries(int series, ChartData::Kept in)
    {
        return model_.exchangeSeries(series, std::move(in));
    }
    // What the model holds, drawn now (data closed).
    void drawData();
    void setReadout(ChartView::Readout readout);
    // See ChartView::setSeriesColours.
    void setSeriesColours(std::vector<QColor> colours)
    {
        view_->setSeriesColours(std::move(colours));
    }
    void setTitle(int index, const QString& text);
    void setSeriesLegend(int series, const QString& text) { model_.setSeriesLegend(series, text); }
    void setSeriesName(int series, const QString& text) { model_.setSeriesName(series, text); }

    // Where the view lies in the window that holds it.
    void setObjectName(const QString& name);
    void setGeometry(int x, int y, int w, int h);
    QRect geometry() const;
    void setTopTitleStart(int x);
    void setReportError(std::function<void(const QString&)> report);
    void setExtendContextMenu(std::function<void(QMenu*)> extend);

    // True while the view shows all the data at the axis settings.
    bool showsFullRange() const;
    ChartZoom zoom() const;
    void setZoom(const ChartZoom& zoom);
    // The view as the user has it, zoom included, as lines and text.
    void drawTo(QCPPainter& painter) const;

private:
    ChartData model_;
    QPointer<ChartView> view_;
};
