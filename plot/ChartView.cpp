/*
 * Turns the series of the chart model into engine graphs and adds what the user does with them:
 * zooming back, reading values under the pointer, saving and copying the image. drawData() is the
 * main path: it fetches the changed series, updates graphs and legend, then sets both axis ranges.
 * shown_ ties a series number to its engine graph, and the readout and the recolouring walk it
 * too. New data, titles, axis settings or colours that arrive while the chart is hidden set
 * stale_, and the next paint event replots first.
 */
#include "ChartView.h"

#include "ImageFile.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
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

const std::array<QColor, ChartView::kPaletteSize> kPalette = {
    QColor(255, 0, 0),   QColor(0, 0, 255),   QColor(0, 150, 0),  QColor(255, 140, 0),
    QColor(160, 0, 200), QColor(0, 170, 170), QColor(120, 80, 0), QColor(255, 0, 160),
    QColor(90, 90, 90),  QColor(130, 170, 0),
};

} // namespace

ChartView::ChartView(ChartData& model, QWidget* parent) : QCustomPlot(parent), model_(model)
{
    // Tick labels read "8.5" whatever the locale, as every other figure of the program does.
    QLocale numbers = QLocale::c();
    numbers.setNumberOptions(QLocale::OmitGroupSeparator);
    setLocale(numbers);
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    axisRect()->setRangeDrag(Qt::Horizontal | Qt::Vertical);
    axisRect()->setRangeZoom(Qt::Horizontal | Qt::Vertical);
    legend->setVisible(true);
    legend->setFont(QFont(QStringLiteral("Arial"), 8));
    // The engine's axis rect sits in cell (0, 0); the new row pushes it down and frees that cell
    // for the title.
    plotLayout()->insertRow(0);
    topTitle_ = new QCPTextElement(this, QString(), QFont(QStringLiteral("Arial"), 9, QFont::Bold));
    // The graph window's button lies over the chart's top left; a long file name stays
    // readable beside it.
    topTitle_->setTextFlags(Qt::AlignRight | Qt::AlignVCenter);
    topTitle_->setLayer(QStringLiteral("axes"));
    plotLayout()->addElement(0, 0, topTitle_);
    connect(this, &QCustomPlot::mouseDoubleClick, this, [this] { resetView(); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &ChartView::showContextMenu);
    askImagePath = [this] { return askImagePathInDialog(); };
    yAxis->setRange(model_.yLow(), model_.yHigh());
    // Without tracking, Qt reports mouse moves only while a button is held, and the readout has to
    // follow a hovering pointer.
    setMouseTracking(true);
    connect(this, &QCustomPlot::mouseMove, this,
            [this](QMouseEvent* e) { showReadout(e->position().toPoint()); });
}

// Sets the range without replotting: on a visible chart it shows with the next replot, on a hidden
// one stale_ brings that about.
void ChartView::showAxisSettings()
{
    yAxis->setRange(model_.yLow(), model_.yHigh());
    stale_ = stale_ || !isVisible();
}

// Index 0 is the Y label, 2 the title above the chart and 3 the X label; another index changes no
// text here.
void ChartView::showTitle(int index)
{
    const QString text = model_.title(index);
    if (index == 0)
        yAxis->setLabel(text);
    else if (index == 2)
        showTopTitle();
    else if (index == 3)
        xAxis->setLabel(text);
    stale_ = stale_ || !isVisible();
}

void ChartView::setTopTitleStart(int x)
{
    topTitleStart_ = std::max(x, 0);
    showTopTitle();
}

QString ChartView::shownTopTitle() const
{
    return topTitle_->text();
}

// The element holds the shortened text, so each call starts again from the model's full title;
// otherwise a widened chart could not get the lost start back. With a width of 600, a start of 100
// and a right margin of 2, the room is 600 - 100 - 4 - 4 = 492 pixels.
void ChartView::showTopTitle()
{
    // A path's end names the file: that is what stays of a long one.
    const int room = width() - topTitleStart_ - 2 * topTitle_->margins().right() - 4;
    topTitle_->setText(QFontMetrics(topTitle_->font())
                           .elidedText(model_.title(2), Qt::ElideLeft, std::max(room, 0)));
}

void ChartView::resizeEvent(QResizeEvent* event)
{
    // By now width() is the new width, which the title's room is worked out from.
    QCustomPlot::resizeEvent(event);
    showTopTitle();
}

QColor ChartView::paletteColour(int series)
{
    // Wraps round after ten: series 12 takes entry 2, the green.
    return kPalette[static_cast<std::size_t>(series) % kPalette.size()];
}

// Repaints the existing graphs' pens without handing their points over again; drawData() reads the
// stored colours for graphs it makes later.
void ChartView::setSeriesColours(std::vector<QColor> colours)
{
    colours_ = std::move(colours);
    for (std::size_t s = 0; s < shown_.size(); ++s)
        if (QCPGraph* g = shown_[s].graph)
            g->setPen(QPen(seriesColour(static_cast<int>(s)), std::max(model_.lineWidth(), 1)));
    if (isVisible())
        replot();
    else
        stale_ = true;
}

QColor ChartView::seriesColour(int series) const
{
    const auto s = static_cast<std::size_t>(series);
    // The palette goes on by series number and does not restart: with three colours set, series 3
    // takes palette entry 3, not the red.
    return s < colours_.size() ? colours_[s] : paletteColour(series);
}

void ChartView::drawData()
{
    // Only the series changed since the last handover are rebuilt; the engine keeps the
    // others. The graphs and legend entries stay in series order: when a change cannot keep
    // that order by appending, everything is handed again.
    const std::size_t kept = model_.seriesKept();
    // Entry s belongs to series s; a new entry has no graph until its series has points.
    if (shown_.size() < kept)
        shown_.resize(kept);
    // No value means unchanged, so the engine's points stay. A value with an empty point list
    // means changed to nothing, and that series loses its graph.
    std::vector<std::optional<ChartData::Drawn>> fresh(kept);
    for (std::size_t s = 0; s < kept; ++s)
        if (model_.changedSinceDrawn(s))
            fresh[s] = model_.drawn(s);
    // These two foretell the state after the handover, so the order can be judged before a graph
    // is touched.
    const auto hasGraphAfter = [&](std::size_t s) {
        return fresh[s] ? !fresh[s]->points.isEmpty() : shown_[s].graph != nullptr;
    };
    const auto inLegendAfter = [&](std::size_t s) {
        return hasGraphAfter(s) && !model_.seriesLegend(static_cast<int>(s)).isEmpty();
    };
    // Example: series 1 has a graph and series 0 now gets its first points. Appended, graph 0
    // would land behind graph 1, so all are rebuilt. A later graph that is about to go does not
    // count.
    bool inOrder = true;
    for (std::size_t s = 0; s < kept && inOrder; ++s) {
        const QCPGraph* g = shown_[s].graph;
        const bool appears = hasGraphAfter(s) && !g;
        const bool joinsLegend = inLegendAfter(s) && !(g && legend->hasItemWithPlottable(g));
        if (!appears && !joinsLegend)
            continue;
        for (std::size_t t = s + 1; t < kept; ++t) {
            const QCPGraph* later = shown_[t].graph;
            if ((appears && later && hasGraphAfter(t)) ||
                (joinsLegend && later && inLegendAfter(t) && legend->hasItemWithPlottable(later)))
                inOrder = false;
        }
    }
    if (!inOrder) {
        // This deletes the graphs together with their points, so every pointer in shown_ must be
        // cleared and the unchanged series fetched as well.
        clearGraphs();
        for (std::size_t s = 0; s < kept; ++s) {
            shown_[s].graph = nullptr;
            if (!fresh[s])
                fresh[s] = model_.drawn(s);
        }
    }

    double xHigh = 0;
    // Empty until a curve is met, which tells "no curve" from a curve that starts at 0.
    std::optional<double> xLow;
    for (std::size_t s = 0; s < kept; ++s) {
        Shown& shown = shown_[s];
        // An unchanged series skips this and keeps the X limits stored at its last handover, so
        // the range below still covers it.
        if (fresh[s]) {
            ChartData::Drawn& p = *fresh[s];
            shown.xHigh = p.xHigh;
            shown.xLow = p.xLow;
            if (p.points.isEmpty()) {
                if (shown.graph)
                    removeGraph(shown.graph);
                shown.graph = nullptr;
            } else {
                if (!shown.graph) {
                    shown.graph = addGraph();
                    shown.graph->setLineStyle(QCPGraph::lsLine);
                    shown.graph->setAdaptiveSampling(true);
                }
                // The flag tells the engine whether it may skip sorting. The keys must end up in
                // order, as nearest() searches them by halving.
                shown.graph->data()->set(p.points, p.sorted);
            }
            model_.markDrawn(s);
        }
        QCPGraph* g = shown.graph;
        if (!g)
            continue;
        xHigh = std::max(xHigh, shown.xHigh);
        xLow = std::min(xLow.value_or(shown.xLow), shown.xLow);
        g->setPen(QPen(seriesColour(static_cast<int>(s)), std::max(model_.lineWidth(), 1)));
        const QString text = model_.seriesLegend(static_cast<int>(s));
        g->setName(text);
        // The engine lists a new graph in the legend by itself, so one without a text has to be
        // taken out again.
        if (text.isEmpty())
            g->removeFromLegend();
        else if (!legend->hasItemWithPlottable(g))
            g->addToLegend();
    }
    // The range must not have zero width: no curve gives 0 to 1, and a single point at 3 gives 3
    // to 4 when X need not start at 0.
    if (model_.xFromZero() || !xLow)
        xAxis->setRange(0, xHigh > 0 ? xHigh : 1);
    else
        xAxis->setRange(*xLow, xHigh > *xLow ? xHigh : *xLow + 1);
    yAxis->setRange(model_.yLow(), model_.yHigh());
    // A hidden chart is drawn when it is shown or rendered, not for every added curve.
    if (isVisible())
        replot();
    else
        stale_ = true;
}

void ChartView::paintEvent(QPaintEvent* event)
{
    // The flag is cleared before the replot, and the refresh is queued because an immediate one
    // would start a repaint inside this paint event.
    if (stale_) {
        stale_ = false;
        replot(rpQueuedRefresh); // draws now; the repaint it asks for is this one
    }
    QCustomPlot::paintEvent(event);
}

// Follows the same rule as the end of drawData(), but from the keys the engine holds. The two must
// agree, or showsFullRange() would be false right after a drawing.
QCPRange ChartView::fullXRange() const
{
    double xHigh = 0;
    std::optional<double> xLow;
    for (int g = 0; g < graphCount(); ++g) {
        bool found = false;
        const QCPRange keys = graph(g)->data()->keyRange(found);
        if (found) {
            xHigh = std::max(xHigh, keys.upper);
            xLow = std::min(xLow.value_or(keys.lower), keys.lower);
        }
    }
    if (model_.xFromZero() || !xLow)
        return QCPRange(0, xHigh > 0 ? xHigh : 1);
    return QCPRange(*xLow, xHigh > *xLow ? xHigh : *xLow + 1);
}

void ChartView::resetView()
{
    xAxis->setRange(fullXRange());
    yAxis->setRange(model_.yLow(), model_.yHigh());
    replot();
}

bool ChartView::showsFullRange() const
{
    // An exact comparison will do, since resetView() sets these same computed values.
    return xAxis->range() == fullXRange() &&
           yAxis->range() == QCPRange(model_.yLow(), model_.yHigh());
}

namespace {

QString clockText(double hours)
{
    // Rounded to whole seconds before splitting, so the carry is right: 1.5125 hours is 5445 s, or
    // 1:30:45, and 0.99999 hours is 1:00:00. A tiny negative time that rounds to 0 gets no minus
    // sign.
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
    // On a tie the earlier point wins: for 2.5 between keys 2 and 3 it is the one at 2.
    if (after != data.constBegin() && key - (after - 1)->key <= after->key - key)
        return &*(after - 1);
    return &*after;
}

} // namespace

QString ChartView::readoutAt(const QPoint& pos) const
{
    if (!axisRect()->rect().contains(pos))
        return {};
    const double key = xAxis->pixelToCoord(pos.x());
    QStringList lines{readout_.key ? readout_.key(key) : clockText(key)};
    int g = 0;
    for (std::size_t s = 0; s < shown_.size(); ++s) {
        const QCPGraph* curve = shown_[s].graph;
        if (!curve)
            continue;
        // Counts drawn curves, not series: if series 0 has no graph, an unnamed series 1 reads
        // "Curve 1".
        ++g;
        if (const QCPGraphData* p = nearest(*curve->data(), key)) {
            const QString given = model_.seriesName(static_cast<int>(s));
            const QString name = given.isEmpty() ? QStringLiteral("Curve %1").arg(g) : given;
            lines << name + QStringLiteral(": ") +
                         QLocale::c().toString(p->value, 'f', readout_.decimals) + readout_.unit;
        }
    }
    return lines.join(QLatin1Char('\n'));
}

void ChartView::showReadout(const QPoint& pos)
{
    // An empty text means the pointer is off the plot area, so the tip goes away.
    const QString text = readoutAt(pos);
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(mapToGlobal(pos), text, this, axisRect()->rect());
}

QString ChartView::saveImage(const QString& path)
{
    const int w = width();
    const int h = height();
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    if (isPdfName(path)) {
        // As the engine's own PDF export draws it, into memory and not over the name.
        QPdfWriter pdf(&file);
        // One point of page for each pixel of chart, without margins. ExactMatch keeps Qt from
        // swapping in a standard paper size that is nearly the same.
        pdf.setPageLayout(
            QPageLayout(QPageSize(QSizeF(w, h), QPageSize::Point, QString(), QPageSize::ExactMatch),
                        QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
        pdf.setResolution(96);
        QCPPainter painter;
        if (!painter.begin(&pdf))
            return QStringLiteral("cannot draw it");
        painter.setMode(QCPPainter::pmVectorized);
        // Stretches the chart's w by h units over the page's device pixels: at 96 dpi a page 720
        // points wide has 960 of them.
        painter.setWindow(QRect(0, 0, w, h));
        toPainter(&painter, w, h);
        // Ending the painter writes the closing part of the PDF; the buffer is complete only after
        // it.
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

QString ChartView::askImagePathInDialog()
{
    // A name typed without an extension takes the chosen type's, before the dialog asks
    // whether to replace a file of that name.
    static const QString kPng = QStringLiteral("PNG image (*.png)");
    static const QString kPdf = QStringLiteral("PDF (*.pdf)");
    // Over the window, in the user's locale rather than the chart's.
    QFileDialog dialog(window(), QStringLiteral("Save Image"));
    dialog.setObjectName(QStringLiteral("SaveImageDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({kPng, kPdf});
    // Matches the filter listed first; the handler below changes it when the user picks the other
    // type.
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

void ChartView::copyImage()
{
    QApplication::clipboard()->setPixmap(toPixmap(width(), height()));
}

// Call it while the menu still exists. The step runs later from the event loop, and not at all if
// `context` is destroyed first.
void afterMenuIsGone(QMenu* menu, QObject* context, std::function<void()> step)
{
    // The menu deletes itself once closed, and an entry's trigger runs inside the menu's own
    // activation: a modal dialog opened there let Windows delete the menu under it.
    QObject::connect(
        menu, &QObject::destroyed, context, [step = std::move(step)] { step(); },
        Qt::QueuedConnection);
}

void ChartView::saveImageAsAsked()
{
    const QString path = askImagePath ? askImagePath() : QString();
    // Empty when the user cancelled, which is no error and is not reported.
    if (path.isEmpty())
        return;
    const QString error = saveImage(path);
    if (!error.isEmpty() && reportError)
        reportError(QStringLiteral("Cannot save the image to ") + QDir::toNativeSeparators(path) +
                    QStringLiteral(": ") + error);
}

void ChartView::showContextMenu(const QPoint& pos)
{
    // popup() returns at once, so the menu has to outlive this call; it is made on the heap and
    // deleted when it closes.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Save Image..."), this,
                    [this, menu] { afterMenuIsGone(menu, this, [this] { saveImageAsAsked(); }); });
    // Copying waits for no user input, so it can run inside the trigger.
    menu->addAction(QStringLiteral("Copy Image"), this, [this] { copyImage(); });
    if (extendContextMenu)
        extendContextMenu(menu);
    menu->popup(mapToGlobal(pos));
}
