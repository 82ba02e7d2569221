/*
 * Turns a pack's tests and their outlook into the points, line ends and texts of the history
 * window. It computes no trend of its own: fit, crossing and interval come ready in the Outlook,
 * which must belong to the same tests. No state is kept between calls.
 */
#include "HistoryChart.h"

#include "CurveStatistics.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace packs {

using records::PackTest;

QString dayText(double day)
{
    return dateOfDay(day).toString(Qt::ISODate);
}

namespace {

QString outlookSentence(const Outlook& o)
{
    const QString mark = QString::number(o.passMark) + QStringLiteral(" %");
    const analysis::Forecast& f = o.forecast;
    switch (f.outlook) {
    case analysis::Outlook::NoTrendYet:
        return QStringLiteral("no trend yet");
    case analysis::Outlook::BelowMark:
        // belowSince is read unchecked, so a BelowMark forecast must carry it.
        return QStringLiteral("below the mark since %1").arg(dayText(*f.belowSince));
    case analysis::Outlook::NotFalling:
        return QStringLiteral("not falling: no date below %1 ahead").arg(mark);
    case analysis::Outlook::Crossing:
    case analysis::Outlook::CrossingUnbounded:
        break;
    }
    // A falling trend may still come without a date, so the crossing is tested before it is read.
    if (!o.crossing)
        return QStringLiteral("falls, but too slowly for a date below %1").arg(mark);
    const QString about = QStringLiteral("falls below %1 about %2").arg(mark, dayText(*o.crossing));
    // Both bounds are needed; with only one, the sentence says there is no interval.
    if (o.low && o.high)
        return about + QStringLiteral(" (90 %: %1 to %2)").arg(dayText(*o.low), dayText(*o.high));
    return about + QStringLiteral(" (no 90 % interval: the fall is within the tests' scatter)");
}

// Hours, minutes and seconds: a discharge lasts hours.
QString durationOf(double seconds)
{
    // Rounded before it is split, so 3599.6 gives 1:00:00 and not 0:59:60. A negative duration
    // counts as 0.
    const long long s = std::llround(std::max(seconds, 0.0));
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

HistoryChart historyChartOf(const std::vector<PackTest>& tests, const Outlook& o)
{
    HistoryChart c;
    c.passMark = o.passMark;
    for (const PackTest& t : tests) {
        // A test outside the trend appears in neither series, though historyRow can still list it.
        if (!inTrend(t))
            continue;
        (t.whole ? c.whole : c.cutShort).push_back({dayOf(t), t.percentOfRated});
    }
    const auto byDay = [](const ChartPoint& a, const ChartPoint& b) { return a.day < b.day; };
    // The line's ends below are read from front and back, so the sort must come first. Being
    // stable, it keeps tests of the same day in their given order.
    std::stable_sort(c.whole.begin(), c.whole.end(), byDay);
    std::stable_sort(c.cutShort.begin(), c.cutShort.end(), byDay);
    c.crossing = o.crossing;
    c.low = o.low;
    c.high = o.high;
    if (const auto& fit = o.forecast.fit; fit && !c.whole.empty()) {
        double from = c.whole.front().day;
        double to = c.whole.back().day;
        // The crossing may lie on either side of the tests: with tests on days 100 to 160, a
        // crossing at 200 gives a line from 100 to 200, one at 90 a line from 90 to 160.
        if (c.crossing) {
            from = std::min(from, *c.crossing);
            to = std::max(to, *c.crossing);
        }
        c.lineFrom = ChartPoint{from, fit->at(from)};
        c.lineTo = ChartPoint{to, fit->at(to)};
    }
    c.outlook = outlookSentence(o);
    return c;
}

QStringList historyHeaders()
{
    // In the order of HistoryColumn, which historyRow follows too; a change to one needs the same
    // in the others.
    return {QStringLiteral("Start"),      QStringLiteral("Stage"),   QStringLiteral("mAh"),
            QStringLiteral("% of rated"), QStringLiteral("Verdict"), QStringLiteral("Whole"),
            QStringLiteral("Duration"),   QStringLiteral("File"),    QStringLiteral("Diagnosis")};
}

QStringList historyRow(const PackTest& t, const TestDiagnosis& diagnosis)
{
    QStringList row;
    // The percentage has one decimal, 87.46 showing as 87.5, and is empty for a test with no rated
    // capacity.
    row << t.start.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << t.stage
        << QString::fromStdString(plot::chargeText(t.measuredMah))
        << (t.ratedMah > 0 ? QString::number(t.percentOfRated, 'f', 1) : QString()) << t.verdict
        << (t.whole ? QStringLiteral("whole") : QStringLiteral("cut short"))
        << durationOf(t.durationSeconds) << QFileInfo(t.filePath).fileName()
        << diagnosisText(diagnosis);
    return row;
}

} // namespace packs
