/*
 * Joins a chart's model and its view behind one set of calls. CloseData, setAxisSetting and
 * setTitle change the model and then have the view show the change; the other methods here go to
 * the view alone. The view draws from the model, so the model has to outlive it.
 */
#include "TChartfx.h"

// model_ is declared before view_, so it is already built when the view is given it.
TChartfx::TChartfx(QWidget* parent) : view_(new ChartView(model_, parent)) {}

TChartfx::~TChartfx()
{
    // The view draws from the model: it goes first, also from a window that still holds it.
    delete view_.data();
}

void TChartfx::CloseData(int kind)
{
    // The model answers whether there is something to draw, so closing one kind of two does not
    // draw half the data.
    if (model_.CloseData(kind))
        view_->drawData();
}

void TChartfx::setAxisSetting(int index, double v)
{
    model_.setAxisSetting(index, v);
    view_->showAxisSettings();
}

void TChartfx::setTitle(int index, const QString& text)
{
    if (model_.setTitle(index, text))
        view_->showTitle(index);
}

void TChartfx::setObjectName(const QString& name)
{
    view_->setObjectName(name);
}

void TChartfx::setGeometry(int x, int y, int w, int h)
{
    view_->setGeometry(x, y, w, h);
}

QRect TChartfx::geometry() const
{
    return view_->geometry();
}

void TChartfx::setTopTitleStart(int x)
{
    view_->setTopTitleStart(x);
}

void TChartfx::setReportError(std::function<void(const QString&)> report)
{
    view_->reportError = std::move(report);
}

void TChartfx::setExtendContextMenu(std::function<void(QMenu*)> extend)
{
    view_->extendContextMenu = std::move(extend);
}

bool TChartfx::showsFullRange() const
{
    return view_->showsFullRange();
}

ChartZoom TChartfx::zoom() const
{
    const QCPRange x = view_->xAxis->range();
    const QCPRange y = view_->yAxis->range();
    return {x.lower, x.upper, y.lower, y.upper};
}

void TChartfx::setZoom(const ChartZoom& zoom)
{
    view_->xAxis->setRange(QCPRange(zoom.xLower, zoom.xUpper));
    view_->yAxis->setRange(QCPRange(zoom.yLower, zoom.yUpper));
    // Setting a range does not repaint by itself, so one replot serves both axes.
    view_->replot();
}

void TChartfx::drawTo(QCPPainter& painter) const
{
    view_->toPainter(&painter, view_->width(), view_->height());
}

void TChartfx::drawData()
{
    view_->drawData();
}

void TChartfx::setReadout(ChartView::Readout readout)
{
    view_->setReadout(std::move(readout));
}
