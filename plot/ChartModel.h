#pragma once

#include <QString>
#include <QVector>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

// A point as a chart keeps it: the X value as key, the value as value.
struct ChartPoint {
    double key = 0;
    double value = 0;
};

// What the graph window programs against, without anything drawn: series selected by
// number, point values and X values written one by one between open data and close data,
// axis, title and legend settings, and what changed since it was last drawn or asked.
//
// `Point` is any type with `double key, value` members: the drawing engine's own point type
// lets a series be handed over shared, not copied, when nothing was written since.
template <class Point> class ChartModel {
public:
    // Kinds of open data and close data.
    static constexpr int kValues = 1;
    static constexpr int kXValues = 6;
    // Legends and names are kept for as many series as the chart has colours.
    static constexpr int kMaxSeries = 10;

    // A series as it is drawn: the points written, in order.
    struct Drawn {
        QVector<Point> points;
        bool sorted = true;
        double xHigh = 0;
        double xLow = 0; // of the points written; 0 without any
    };
    // A series' points whole, with which of them were written and the caller's change mark:
    // what exchangeSeries takes out and puts back.
    struct Summary {
        qsizetype drawnCount = 0; // the points looked at: as many as the opened data has
        bool sorted = true;
        double xLow = 0, xHigh = 0;
    };
    struct Kept {
        QVector<Point> points;
        std::vector<bool> written;
        std::size_t callerFrom = 0;
        // What the last drawing found of them, every point written; none after a write.
        std::optional<Summary> summary;
    };
    // Every point written, none changed for the caller since.
    static Kept keptOf(QVector<Point> points)
    {
        std::vector<bool> written(static_cast<std::size_t>(points.size()), true);
        return {std::move(points), std::move(written), kNone, std::nullopt};
    }
    // The same with what a drawing would find of them, found now: made on a worker, the
    // points then cost the window's thread nothing but their drawing.
    static Kept summarisedOf(QVector<Point> points)
    {
        Summary summary{points.size(), true, 0, 0};
        for (qsizetype i = 0; i < points.size(); ++i) {
            const double key = points[i].key;
            if (i > 0 && key < points[i - 1].key)
                summary.sorted = false;
            summary.xHigh = std::max(summary.xHigh, key); // from 0, as a drawing finds it
            summary.xLow = i == 0 ? key : std::min(summary.xLow, key);
        }
        Kept kept = keptOf(std::move(points));
        kept.summary = summary;
        return kept;
    }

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
    // What it does is the chart's own; nothing here relies on it, so it is not kept.
    void setUnnamedItem(int, int) {}
    int legendWidth() const { return legendWidth_; }
    int lineWidth() const { return lineWidth_; }

    // Reopening with as many or more series and points keeps what was stored; new points
    // read 0.
    void OpenData(int kind, int nSeries, int nValues);
    // True once both kinds are closed: the data is complete and is to be drawn.
    bool CloseData(int kind);

    // Point i of series ThisSerie; outside the opened data they read 0 and writes are lost.
    // Inline: the passes call them once per record.
    double Value(int i) const
    {
        const Point* p = pointAt(valuesSeries_, valuesCount_, i);
        return p ? p->value : 0.0;
    }
    // A point whose value was written is drawn, whatever the value (a record of 0 V too);
    // one never written is left out.
    void setValue(int i, double v)
    {
        if (Point* p = pointFor(valuesSeries_, valuesCount_, i, v, true))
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
        const Point* p = pointAt(xValuesSeries_, xValuesCount_, i);
        return p ? p->key : 0.0;
    }
    void setXValue(int i, double v)
    {
        if (Point* p = pointFor(xValuesSeries_, xValuesCount_, i, v, false))
            p->key = v;
    }

    // Writes the points in order from ThisPoint on, their keys as X values, as setXValue,
    // setValue and the next ThisPoint would for each; an empty series takes them whole.
    void writePoints(QVector<Point> points);
    // Puts `in` in place of the series' points, without a copy, and returns what they were:
    // another view of the same curves, shown and later put back as it was. Nothing outside
    // the opened data: a series opened for fewer points reads `in` only as far as it goes.
    Kept exchangeSeries(int series, Kept in);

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
    // Whether the X axis starts at 0 or at the lowest X value drawn.
    void setXFromZero(bool fromZero) { xFromZero_ = fromZero; }
    bool xFromZero() const { return xFromZero_; }
    double yLow() const { return yLow_; }
    double yHigh() const { return yHigh_; }
    // Title texts: 0 beside the Y axis, 2 above the chart, 3 under the X axis. False, and
    // nothing kept, for any other index.
    bool setTitle(int index, const QString& text);
    QString title(int index) const;
    void setSeriesLegend(int series, const QString& text);
    QString seriesLegend(int series) const;
    // What the pointer readout calls the series; its legend text when empty.
    void setSeriesName(int series, const QString& text);
    QString seriesName(int series) const;

    // For the drawing: the series kept (at least as many as either kind has), whether one
    // changed since it was last drawn, and what is drawn of it.
    std::size_t seriesKept() const { return series_.size(); }
    bool changedSinceDrawn(std::size_t series) const { return series_[series].drawnFrom != kNone; }
    void markDrawn(std::size_t series) { series_[series].drawnFrom = kNone; }
    Drawn drawn(std::size_t series) const;

private:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    struct Series {
        // Empty until a value (or an X value other than 0) is written, then as long as the
        // opened data: ten series opened for a long file take only the memory of those
        // written.
        QVector<Point> points;
        // Which points' values were written, as long as `points`: a bit a point.
        std::vector<bool> written;
        // Lowest point changed since the series was last drawn, and since the caller's last
        // clearChanges.
        std::size_t drawnFrom = 0; // kNone: unchanged
        std::size_t callerFrom = 0;
        // Spares the drawing a pass over a series that did not change since the last one.
        mutable std::optional<Summary> summary;
    };
    // Each kind has its own series and point counts; outside them its field is kept 0.
    const Point* pointAt(std::size_t seriesCount, std::size_t count, int i) const
    {
        if (thisSerie_ < 0 || static_cast<std::size_t>(thisSerie_) >= seriesCount || i < 0 ||
            static_cast<std::size_t>(i) >= count)
            return nullptr;
        const QVector<Point>& points = series_[static_cast<std::size_t>(thisSerie_)].points;
        return i < points.size() ? points.constData() + i : nullptr;
    }
    Point* pointFor(std::size_t seriesCount, std::size_t count, int i, double v, bool value)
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
        s.summary.reset();
        if (value)
            s.written[at] = true;
        s.drawnFrom = std::min(s.drawnFrom, at);
        s.callerFrom = std::min(s.callerFrom, at);
        return s.points.data() + i;
    }
    void grow(Series& s);
    void reshape(std::size_t& seriesCount, std::size_t& count, bool values, int nSeries,
                 int nValues);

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
    bool xFromZero_ = true;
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
};

template <class Point> void ChartModel<Point>::OpenData(int kind, int nSeries, int nValues)
{
    if (kind == kValues) {
        reshape(valuesSeries_, valuesCount_, true, nSeries, nValues);
        valuesOpen_ = true;
    } else if (kind == kXValues) {
        reshape(xValuesSeries_, xValuesCount_, false, nSeries, nValues);
        xValuesOpen_ = true;
    } else {
        return;
    }
    nSeries_ = nSeries;
    nValues_ = nValues;
    legends_.resize(static_cast<std::size_t>(std::max(nSeries, 0)));
    names_.resize(legends_.size());
}

template <class Point> bool ChartModel<Point>::CloseData(int kind)
{
    if (kind == kValues)
        valuesOpen_ = false;
    else if (kind == kXValues)
        xValuesOpen_ = false;
    return !valuesOpen_ && !xValuesOpen_;
}

template <class Point> void ChartModel<Point>::grow(Series& s)
{
    // Once, to the opened count: a series is written in order, point by point.
    s.points.resize(static_cast<qsizetype>(std::max(valuesCount_, xValuesCount_)));
    s.written.resize(static_cast<std::size_t>(s.points.size()), false);
}

template <class Point>
void ChartModel<Point>::reshape(std::size_t& seriesCount, std::size_t& count, bool values,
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
    const auto clear = [values](Series& series, std::size_t from) {
        const auto size = static_cast<std::size_t>(series.points.size());
        if (from >= size)
            return;
        series.summary.reset();
        Point* p = series.points.data();
        for (std::size_t i = from; i < size; ++i)
            (values ? p[i].value : p[i].key) = 0;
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
            // A series dropped here leaves the drawing when it is next drawn.
            series.drawnFrom = 0;
        } else if (oldCount != newCount) {
            if (newCount < oldCount)
                clear(series, newCount);
            // Points that appear or go are changes like writes.
            const std::size_t from = std::min(oldCount, newCount);
            series.drawnFrom = std::min(series.drawnFrom, from);
            series.callerFrom = std::min(series.callerFrom, from);
        }
        if (s >= valuesSeries_ && s >= xValuesSeries_) {
            series.points = {}; // outside both kinds: nothing of it can be read
            series.written = {};
            series.summary.reset();
        } else if (static_cast<std::size_t>(series.points.size()) > keep) {
            series.points.resize(static_cast<qsizetype>(keep));
            series.written.resize(keep);
            series.summary.reset();
        }
    }
}

template <class Point> void ChartModel<Point>::writePoints(QVector<Point> points)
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
            s.summary.reset();
            s.drawnFrom = 0;
            s.callerFrom = 0;
            thisPoint_ = static_cast<int>(s.points.size());
            return;
        }
    }
    for (const Point& p : std::as_const(points)) {
        const int i = ThisPoint();
        setXValue(i, p.key);
        setValue(i, p.value);
        setThisPoint(i + 1);
    }
}

template <class Point>
typename ChartModel<Point>::Kept ChartModel<Point>::exchangeSeries(int series, Kept in)
{
    if (series < 0)
        return in;
    if (series_.size() <= static_cast<std::size_t>(series))
        series_.resize(static_cast<std::size_t>(series) + 1);
    Series& s = series_[static_cast<std::size_t>(series)];
    in.written.resize(static_cast<std::size_t>(in.points.size()), false);
    Kept out{std::move(s.points), std::move(s.written), s.callerFrom, std::move(s.summary)};
    s.points = std::move(in.points);
    s.written = std::move(in.written);
    s.callerFrom = in.callerFrom;
    s.summary = std::move(in.summary);
    s.drawnFrom = 0;
    return out;
}

template <class Point> int ChartModel<Point>::firstChangedPoint(int series) const
{
    if (series < 0 || static_cast<std::size_t>(series) >= valuesSeries_)
        return 0;
    return static_cast<int>(
        std::min(series_[static_cast<std::size_t>(series)].callerFrom, valuesCount_));
}

template <class Point> void ChartModel<Point>::clearChanges(int series)
{
    if (series >= 0 && static_cast<std::size_t>(series) < series_.size())
        series_[static_cast<std::size_t>(series)].callerFrom = kNone;
}

template <class Point> void ChartModel<Point>::setAxisSetting(int index, double v)
{
    if (index == 0)
        yLow_ = v;
    else if (index == 1)
        yHigh_ = v;
}

template <class Point> bool ChartModel<Point>::setTitle(int index, const QString& text)
{
    if (index < 0 || index > 3)
        return false;
    titles_[index] = text;
    return true;
}

template <class Point> QString ChartModel<Point>::title(int index) const
{
    return index >= 0 && index <= 3 ? titles_[index] : QString();
}

template <class Point> void ChartModel<Point>::setSeriesLegend(int series, const QString& text)
{
    if (series < 0 || series >= kMaxSeries)
        return;
    if (static_cast<int>(legends_.size()) <= series)
        legends_.resize(static_cast<std::size_t>(series) + 1);
    legends_[static_cast<std::size_t>(series)] = text;
}

template <class Point> QString ChartModel<Point>::seriesLegend(int series) const
{
    return series >= 0 && series < static_cast<int>(legends_.size())
               ? legends_[static_cast<std::size_t>(series)]
               : QString();
}

template <class Point> void ChartModel<Point>::setSeriesName(int series, const QString& text)
{
    if (series < 0 || series >= kMaxSeries)
        return;
    if (static_cast<int>(names_.size()) <= series)
        names_.resize(static_cast<std::size_t>(series) + 1);
    names_[static_cast<std::size_t>(series)] = text;
}

template <class Point> QString ChartModel<Point>::seriesName(int series) const
{
    const QString name = series >= 0 && series < static_cast<int>(names_.size())
                             ? names_[static_cast<std::size_t>(series)]
                             : QString();
    return name.isEmpty() ? seriesLegend(series) : name;
}

template <class Point>
typename ChartModel<Point>::Drawn ChartModel<Point>::drawn(std::size_t series) const
{
    Drawn d;
    if (series >= std::min(valuesSeries_, xValuesSeries_))
        return d; // outside either kind: nothing to draw
    const Series& s = series_[series];
    const std::size_t count = std::min(valuesCount_, xValuesCount_);
    const auto n =
        static_cast<qsizetype>(std::min(static_cast<std::size_t>(s.points.size()), count));
    if (s.summary && s.summary->drawnCount == n && n == s.points.size()) {
        d.sorted = s.summary->sorted;
        d.xLow = s.summary->xLow;
        d.xHigh = s.summary->xHigh;
        d.points = s.points;
        return d;
    }
    const Point* in = s.points.constData();
    qsizetype withData = 0;
    double previous = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (!s.written[static_cast<std::size_t>(i)])
            continue; // never written: no data
        if (withData > 0 && in[i].key < previous)
            d.sorted = false;
        previous = in[i].key;
        d.xHigh = std::max(d.xHigh, in[i].key);
        d.xLow = withData == 0 ? in[i].key : std::min(d.xLow, in[i].key);
        ++withData;
    }
    if (withData == s.points.size()) {
        d.points = s.points; // shared until one of them is written
        s.summary = Summary{n, d.sorted, d.xLow, d.xHigh};
        return d;
    }
    d.points.reserve(withData);
    for (qsizetype i = 0; i < n; ++i)
        if (s.written[static_cast<std::size_t>(i)])
            d.points.push_back(in[i]);
    return d;
}
