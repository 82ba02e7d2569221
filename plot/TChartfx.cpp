#include "TChartfx.h"

#include "ImageFile.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPdfWriter>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace {

const std::array<QColor, TChartfx::kPaletteSize> kPalette = {
    QColor(255, 0, 0),   QColor(0, 0, 255),   QColor(0, 150, 0),  QColor(255, 140, 0),
    QColor(160, 0, 200), QColor(0, 170, 170), QColor(120, 80, 0), QColor(255, 0, 160),
    QColor(90, 90, 90),  QColor(130, 170, 0),
};

} // namespace

TChartfx::TChartfx(QWidget* parent) : QCustomPlot(parent)
{
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    axisRect()->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    axisRect()->setRangeZoom(Qt::Horizontal | Qt::Vertical);
    legend->setVisible(true);
    legend->setFont(QFont(QStringLiteral("Arial"), 8));
    plotLayout()->insertRow(0);
    topTitle_ = new QCPTextElement(this, QString(), QFont(QStringLiteral("Arial"), 9, QFont::Bold));
    // The graph window's button lies over the chart's top left; a long file name stays
    // readable beside it.
    topTitle_->setTextFlags(Qt::AlignRight | Qt::AlignVCenter);
    topTitle_->setLayer(QStringLiteral("axes"));
    plotLayout()->addElement(0, 0, topTitle_);
    connect(this, &QCustomPlot::mouseDoubleClick, this, [this] { resetView(); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &TChartfx::showContextMenu);
    askImagePath = [this] { return askImagePathInDialog(); };
    yAxis->setRange(yLow_, yHigh_);
    setMouseTracking(true);
    connect(this, &QCustomPlot::mouseMove, this,
            [this](QMouseEvent* e) { showReadout(e->position().toPoint()); });
}

void TChartfx::setUnnamedItem(int, int) {}

void TChartfx::OpenData(int kind, int nSeries, int nValues)
{
    if (kind == kValues) {
        reshape(valuesSeries_, valuesCount_, &QCPGraphData::value, nSeries, nValues);
        valuesOpen_ = true;
    } else if (kind == kXValues) {
        reshape(xValuesSeries_, xValuesCount_, &QCPGraphData::key, nSeries, nValues);
        xValuesOpen_ = true;
    } else {
        return;
    }
    nSeries_ = nSeries;
    nValues_ = nValues;
    legends_.resize(static_cast<std::size_t>(std::max(nSeries, 0)));
    names_.resize(legends_.size());
}

void TChartfx::CloseData(int kind)
{
    if (kind == kValues)
        valuesOpen_ = false;
    else if (kind == kXValues)
        xValuesOpen_ = false;
    if (!valuesOpen_ && !xValuesOpen_)
        handToEngine();
}

void TChartfx::grow(Series& s)
{
    // Once, to the opened count: a series is written in order, point by point.
    s.points.resize(static_cast<qsizetype>(std::max(valuesCount_, xValuesCount_)));
    s.written.resize(static_cast<std::size_t>(s.points.size()), false);
}

void TChartfx::reshape(std::size_t& seriesCount, std::size_t& count, double QCPGraphData::*field,
                       int nSeries, int nValues)
{
    const auto newSeries = static_cast<std::size_t>(std::max(nSeries, 0));
    const auto newCount = static_cast<std::size_t>(std::max(nValues, 0));
    const std::size_t oldSeries = seriesCount;
    const std::size_t oldCount = count;
    seriesCount = newSeries;
    count = newCount;
    if (series_.size() < newSeries)
        series_.resize(newSeries);
    // What leaves this kind's bounds reads 0 when they grow again.
    const bool values = field == &QCPGraphData::value;
    const auto clear = [field, values](Series& series, std::size_t from) {
        const auto size = static_cast<std::size_t>(series.points.size());
        if (from >= size)
            return;
        QCPGraphData* p = series.points.data();
        for (std::size_t i = from; i < size; ++i)
            p[i].*field = 0;
        if (values)
            std::fill(series.written.begin() + static_cast<std::ptrdiff_t>(from),
                      series.written.end(), false);
    };
    const std::size_t keep = std::max(valuesCount_, xValuesCount_);
    for (std::size_t s = 0; s < series_.size(); ++s) {
        Series& series = series_[s];
        if (s >= newSeries) {
            if (s < oldSeries)
                clear(series, 0);
            // A series dropped here leaves the engine at the next handover.
            series.engineFrom = 0;
        } else if (oldCount != newCount) {
            if (newCount < oldCount)
                clear(series, newCount);
            // Points that appear or go are changes like writes.
            const std::size_t from = std::min(oldCount, newCount);
            series.engineFrom = std::min(series.engineFrom, from);
            series.callerFrom = std::min(series.callerFrom, from);
        }
        if (s >= valuesSeries_ && s >= xValuesSeries_) {
            series.points = {}; // outside both kinds: nothing of it can be read
            series.written = {};
        } else if (static_cast<std::size_t>(series.points.size()) > keep) {
            series.points.resize(static_cast<qsizetype>(keep));
            series.written.resize(keep);
        }
    }
}

void TChartfx::writePoints(QVector<QCPGraphData> points)
{
    const auto within = [this](std::size_t seriesCount) {
        return thisSerie_ >= 0 && static_cast<std::size_t>(thisSerie_) < seriesCount;
    };
    const std::size_t count = std::min(valuesCount_, xValuesCount_);
    if (thisPoint_ == 0 && within(valuesSeries_) && within(xValuesSeries_) &&
        valuesCount_ == xValuesCount_ && !points.isEmpty() &&
        static_cast<std::size_t>(points.size()) <= count) {
        Series& s = series_[static_cast<std::size_t>(thisSerie_)];
        if (s.points.isEmpty()) {
            // What the writes would leave, without a copy.
            s.points = std::move(points);
            s.written.assign(static_cast<std::size_t>(s.points.size()), true);
            s.engineFrom = 0;
            s.callerFrom = 0;
            thisPoint_ = static_cast<int>(s.points.size());
            return;
        }
    }
    for (const QCPGraphData& p : std::as_const(points)) {
        const int i = ThisPoint();
        setXValue(i, p.key);
        setValue(i, p.value);
        setThisPoint(i + 1);
    }
}

int TChartfx::firstChangedPoint(int series) const
{
    if (series < 0 || static_cast<std::size_t>(series) >= valuesSeries_)
        return 0;
    return static_cast<int>(
        std::min(series_[static_cast<std::size_t>(series)].callerFrom, valuesCount_));
}

void TChartfx::clearChanges(int series)
{
    if (series >= 0 && static_cast<std::size_t>(series) < series_.size())
        series_[static_cast<std::size_t>(series)].callerFrom = kNone;
}

void TChartfx::setAxisSetting(int index, double v)
{
    if (index == 0)
        yLow_ = v;
    else if (index == 1)
        yHigh_ = v;
    yAxis->setRange(yLow_, yHigh_);
    stale_ = stale_ || !isVisible();
}

void TChartfx::setTitle(int index, const QString& text)
{
    if (index < 0 || index > 3)
        return;
    titles_[index] = text;
    if (index == 0)
        yAxis->setLabel(text);
    else if (index == 2)
        showTopTitle();
    else if (index == 3)
        xAxis->setLabel(text);
    stale_ = stale_ || !isVisible();
}

void TChartfx::setTopTitleStart(int x)
{
    topTitleStart_ = std::max(x, 0);
    showTopTitle();
}

QString TChartfx::shownTopTitle() const
{
    return topTitle_->text();
}

void TChartfx::showTopTitle()
{
    // A path's end names the file: that is what stays of a long one.
    const int room = width() - topTitleStart_ - 2 * topTitle_->margins().right() - 4;
    topTitle_->setText(
        QFontMetrics(topTitle_->font()).elidedText(titles_[2], Qt::ElideLeft, std::max(room, 0)));
}

void TChartfx::resizeEvent(QResizeEvent* event)
{
    QCustomPlot::resizeEvent(event);
    showTopTitle();
}

QString TChartfx::title(int index) const
{
    return index >= 0 && index <= 3 ? titles_[index] : QString();
}

void TChartfx::setSeriesLegend(int series, const QString& text)
{
    if (series < 0 || series >= kPaletteSize)
        return;
    if (static_cast<int>(legends_.size()) <= series)
        legends_.resize(static_cast<std::size_t>(series) + 1);
    legends_[static_cast<std::size_t>(series)] = text;
}

QString TChartfx::seriesLegend(int series) const
{
    return series >= 0 && series < static_cast<int>(legends_.size())
               ? legends_[static_cast<std::size_t>(series)]
               : QString();
}

void TChartfx::setSeriesName(int series, const QString& text)
{
    if (series < 0 || series >= kPaletteSize)
        return;
    if (static_cast<int>(names_.size()) <= series)
        names_.resize(static_cast<std::size_t>(series) + 1);
    names_[static_cast<std::size_t>(series)] = text;
}

QString TChartfx::seriesName(int series) const
{
    const QString name = series >= 0 && series < static_cast<int>(names_.size())
                             ? names_[static_cast<std::size_t>(series)]
                             : QString();
    return name.isEmpty() ? seriesLegend(series) : name;
}

QColor TChartfx::paletteColour(int series)
{
    return kPalette[static_cast<std::size_t>(series) % kPalette.size()];
}

namespace {

// A series as the engine gets it: the points written, in order.
struct Points {
    QVector<QCPGraphData> data;
    bool sorted = true;
    double xHigh = 0;
};

Points pointsOf(const QVector<QCPGraphData>& points, const std::vector<bool>& written,
                std::size_t count)
{
    Points p;
    const auto n = static_cast<qsizetype>(std::min(static_cast<std::size_t>(points.size()), count));
    const QCPGraphData* in = points.constData();
    qsizetype withData = 0;
    double previous = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (!written[static_cast<std::size_t>(i)])
            continue; // never written: no data
        if (withData > 0 && in[i].key < previous)
            p.sorted = false;
        previous = in[i].key;
        p.xHigh = std::max(p.xHigh, in[i].key);
        ++withData;
    }
    if (withData == points.size()) {
        p.data = points; // shared until one of them is written
        return p;
    }
    p.data.reserve(withData);
    for (qsizetype i = 0; i < n; ++i)
        if (written[static_cast<std::size_t>(i)])
            p.data.push_back(in[i]);
    return p;
}

} // namespace

void TChartfx::handToEngine()
{
    // Only the series changed since the last handover are rebuilt; the engine keeps the
    // others. The graphs and legend entries stay in series order: when a change cannot keep
    // that order by appending, everything is handed again.
    const std::size_t n = std::min(valuesSeries_, xValuesSeries_);
    const std::size_t count = std::min(valuesCount_, xValuesCount_);
    const auto pointsOfSeries = [&](std::size_t s) {
        return s < n ? pointsOf(series_[s].points, series_[s].written, count) : Points{};
    };
    std::vector<std::optional<Points>> fresh(series_.size());
    for (std::size_t s = 0; s < series_.size(); ++s)
        if (series_[s].engineFrom != kNone)
            fresh[s] = pointsOfSeries(s);
    const auto hasGraphAfter = [&](std::size_t s) {
        return fresh[s] ? !fresh[s]->data.isEmpty() : series_[s].graph != nullptr;
    };
    const auto inLegendAfter = [&](std::size_t s) {
        return hasGraphAfter(s) && !seriesLegend(static_cast<int>(s)).isEmpty();
    };
    bool inOrder = true;
    for (std::size_t s = 0; s < series_.size() && inOrder; ++s) {
        const QCPGraph* g = series_[s].graph;
        const bool appears = hasGraphAfter(s) && !g;
        const bool joinsLegend = inLegendAfter(s) && !(g && legend->hasItemWithPlottable(g));
        if (!appears && !joinsLegend)
            continue;
        for (std::size_t t = s + 1; t < series_.size(); ++t) {
            const QCPGraph* later = series_[t].graph;
            if ((appears && later && hasGraphAfter(t)) ||
                (joinsLegend && later && inLegendAfter(t) && legend->hasItemWithPlottable(later)))
                inOrder = false;
        }
    }
    if (!inOrder) {
        clearGraphs();
        for (std::size_t s = 0; s < series_.size(); ++s) {
            series_[s].graph = nullptr;
            if (!fresh[s])
                fresh[s] = pointsOfSeries(s);
        }
    }

    double xHigh = 0;
    for (std::size_t s = 0; s < series_.size(); ++s) {
        Series& series = series_[s];
        if (fresh[s]) {
            Points& p = *fresh[s];
            series.xHigh = p.xHigh;
            if (p.data.isEmpty()) {
                if (series.graph)
                    removeGraph(series.graph);
                series.graph = nullptr;
            } else {
                if (!series.graph) {
                    series.graph = addGraph();
                    series.graph->setLineStyle(QCPGraph::lsLine);
                    series.graph->setAdaptiveSampling(true);
                }
                series.graph->data()->set(p.data, p.sorted);
            }
            series.engineFrom = kNone;
        }
        QCPGraph* g = series.graph;
        if (!g)
            continue;
        xHigh = std::max(xHigh, series.xHigh);
        g->setPen(QPen(paletteColour(static_cast<int>(s)), std::max(lineWidth_, 1)));
        const QString text = seriesLegend(static_cast<int>(s));
        g->setName(text);
        if (text.isEmpty())
            g->removeFromLegend();
        else if (!legend->hasItemWithPlottable(g))
            g->addToLegend();
    }
    xAxis->setRange(0, xHigh > 0 ? xHigh : 1);
    yAxis->setRange(yLow_, yHigh_);
    // A hidden chart is drawn when it is shown or rendered, not for every added curve.
    if (isVisible())
        replot();
    else
        stale_ = true;
}

void TChartfx::paintEvent(QPaintEvent* event)
{
    if (stale_) {
        stale_ = false;
        replot(rpQueuedRefresh); // draws now; the repaint it asks for is this one
    }
    QCustomPlot::paintEvent(event);
}

QCPRange TChartfx::fullXRange() const
{
    double xHigh = 0;
    for (int g = 0; g < graphCount(); ++g) {
        bool found = false;
        const QCPRange keys = graph(g)->data()->keyRange(found);
        if (found)
            xHigh = std::max(xHigh, keys.upper);
    }
    return QCPRange(0, xHigh > 0 ? xHigh : 1);
}

void TChartfx::resetView()
{
    xAxis->setRange(fullXRange());
    yAxis->setRange(yLow_, yHigh_);
    replot();
}

bool TChartfx::showsFullRange() const
{
    return xAxis->range() == fullXRange() && yAxis->range() == QCPRange(yLow_, yHigh_);
}

namespace {

QString clockText(double hours)
{
    const long long seconds = std::llround(std::abs(hours) * 3600);
    return QStringLiteral("%1%2:%3:%4")
        .arg(hours < 0 && seconds > 0 ? QStringLiteral("-") : QString())
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// The point whose key is nearest to `key`, by binary search on the sorted keys.
const QCPGraphData* nearest(const QCPGraphDataContainer& data, double key)
{
    if (data.isEmpty())
        return nullptr;
    auto after = std::lower_bound(data.constBegin(), data.constEnd(), key,
                                  [](const QCPGraphData& p, double k) { return p.key < k; });
    if (after == data.constEnd())
        return &*(after - 1);
    if (after != data.constBegin() && key - (after - 1)->key <= after->key - key)
        return &*(after - 1);
    return &*after;
}

} // namespace

QString TChartfx::readoutAt(const QPoint& pos) const
{
    if (!axisRect()->rect().contains(pos))
        return {};
    const double key = xAxis->pixelToCoord(pos.x());
    QStringList lines{clockText(key)};
    int g = 0;
    for (std::size_t s = 0; s < series_.size(); ++s) {
        const QCPGraph* curve = series_[s].graph;
        if (!curve)
            continue;
        ++g;
        if (const QCPGraphData* p = nearest(*curve->data(), key)) {
            const QString given = seriesName(static_cast<int>(s));
            const QString name = given.isEmpty() ? QStringLiteral("Curve %1").arg(g) : given;
            lines << name + QStringLiteral(": ") + QLocale::c().toString(p->value, 'f', 2) +
                         QStringLiteral(" V");
        }
    }
    return lines.join(QLatin1Char('\n'));
}

void TChartfx::showReadout(const QPoint& pos)
{
    const QString text = readoutAt(pos);
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(mapToGlobal(pos), text, this, axisRect()->rect());
}

QString TChartfx::saveImage(const QString& path)
{
    const int w = width();
    const int h = height();
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    if (isPdfName(path)) {
        // As the engine's own PDF export draws it, into memory and not over the name.
        QPdfWriter pdf(&file);
        pdf.setPageLayout(
            QPageLayout(QPageSize(QSizeF(w, h), QPageSize::Point, QString(), QPageSize::ExactMatch),
                        QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
        pdf.setResolution(96);
        QCPPainter painter;
        if (!painter.begin(&pdf))
            return QStringLiteral("cannot draw it");
        painter.setMode(QCPPainter::pmVectorized);
        painter.setWindow(QRect(0, 0, w, h));
        toPainter(&painter, w, h);
        if (!painter.end())
            return QStringLiteral("cannot draw it");
    } else {
        QImage image = toPixmap(w, h).toImage();
        image.setDotsPerMeterX(3780); // 96 dots an inch, as the engine's PNG says
        image.setDotsPerMeterY(3780);
        if (!image.save(&file, "PNG"))
            return QStringLiteral("cannot draw it");
    }
    return replaceFile(path, file.data());
}

QString TChartfx::askImagePathInDialog()
{
    // A name typed without an extension takes the chosen type's, before the dialog asks
    // whether to replace a file of that name.
    static const QString kPng = QStringLiteral("PNG image (*.png)");
    static const QString kPdf = QStringLiteral("PDF (*.pdf)");
    QFileDialog dialog(this, QStringLiteral("Save Image"));
    dialog.setObjectName(QStringLiteral("SaveImageDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({kPng, kPdf});
    dialog.setDefaultSuffix(QStringLiteral("png"));
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        dialog.setDefaultSuffix(filter == kPdf ? QStringLiteral("pdf") : QStringLiteral("png"));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    QString path = dialog.selectedFiles().constFirst();
    // A desktop's own dialog may hand the name back as typed.
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + dialog.defaultSuffix();
    return path;
}

void TChartfx::copyImage()
{
    QApplication::clipboard()->setPixmap(toPixmap(width(), height()));
}

void TChartfx::showContextMenu(const QPoint& pos)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Save Image..."), this, [this] {
        const QString path = askImagePath ? askImagePath() : QString();
        if (path.isEmpty())
            return;
        const QString error = saveImage(path);
        if (!error.isEmpty() && reportError)
            reportError(QStringLiteral("Cannot save the image to ") + path + QStringLiteral(": ") +
                        error);
    });
    menu->addAction(QStringLiteral("Copy Image"), this, [this] { copyImage(); });
    if (extendContextMenu)
        extendContextMenu(menu);
    menu->popup(mapToGlobal(pos));
}
