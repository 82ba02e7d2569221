#include "TestReport.h"

#include "ImageFile.h"

#include <qcustomplot.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace report {

QPageSize::PageSizeId pageSizeFor(const QLocale& locale)
{
    switch (locale.territory()) {
    case QLocale::UnitedStates:
    case QLocale::Canada:
    case QLocale::Mexico:
    case QLocale::Chile:
    case QLocale::Colombia:
    case QLocale::Venezuela:
    case QLocale::Philippines:
    case QLocale::PuertoRico:
        return QPageSize::Letter;
    default:
        return QPageSize::A4;
    }
}

QString percentText(double percent)
{
    return QLocale::c().toString(percent, 'g', 6) + QStringLiteral(" %");
}

Verdict verdictOf(double measuredMah, std::optional<double> ratedMah, double passPercent)
{
    if (!ratedMah || !(*ratedMah > 0))
        return {};
    // Judged on the figure the report shows, so a shown 80.0 % never reads "Below 80 %".
    const double shown = std::round(measuredMah / *ratedMah * 1000) / 10;
    return {shown, shown >= passPercent ? QStringLiteral("Pass")
                                        : QStringLiteral("Below ") + percentText(passPercent)};
}

namespace {

const QRegularExpression
    kCaptureName(QStringLiteral("^Bat([12])_(Dsch|Chrg)_(\\d\\d)-(\\d\\d)-(\\d{4})_(\\d{6})"));

} // namespace

std::optional<int> batteryOfFile(const QString& path)
{
    const auto m = kCaptureName.match(QFileInfo(path).fileName());
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toInt() - 1;
}

QString proposedReportPath(const QString& firstFile)
{
    const QFileInfo info(firstFile);
    const auto m = kCaptureName.match(info.fileName());
    QString name;
    if (m.hasMatch())
        name = QStringLiteral("Test_Report_Bat%1_%2_%3-%4-%5_%6.pdf")
                   .arg(m.captured(1),
                        m.captured(2) == QLatin1String("Dsch") ? QStringLiteral("Discharge")
                                                               : QStringLiteral("Charge"),
                        m.captured(5), m.captured(4), m.captured(3), m.captured(6));
    else
        name = QStringLiteral("Test_Report_") + info.completeBaseName() + QStringLiteral(".pdf");
    return info.dir().filePath(name);
}

namespace {

// As the statistics show a charge, so one curve never reads two.
QString mah(double v)
{
    return QString::fromStdString(plot::chargeText(v));
}

// Lays the report out page by page at 96 dots an inch, the chart's own pixels; fonts are
// sized in points, so they keep their size whatever the resolution.
class Pages {
public:
    Pages(QPdfWriter& pdf, QCPPainter& painter) : pdf_(pdf), p_(painter)
    {
        body_ = QFont(QStringLiteral("Arial"), 9);
        bold_ = body_;
        bold_.setBold(true);
        small_ = QFont(QStringLiteral("Arial"), 8);
        smallBold_ = small_;
        smallBold_.setBold(true);
        mono_ = QFont(QStringLiteral("Courier New"), 8);
        mono_.setStyleHint(QFont::Monospace);
        footerHeight_ = lineHeight(small_) * 2;
    }

    qreal width() const { return pdf_.width(); }
    qreal bottom() const { return pdf_.height() - footerHeight_; }

    qreal lineHeight(const QFont& f) const { return QFontMetricsF(f, &pdf_).lineSpacing(); }
    qreal textWidth(const QFont& f, const QString& s) const
    {
        return QFontMetricsF(f, &pdf_).horizontalAdvance(s);
    }

    // The text's lines as they fit `width`: at spaces, or anywhere in a longer word.
    QStringList wrapped(const QString& text, const QFont& font, qreal width) const
    {
        QStringList out;
        for (const QString& para : text.split(QLatin1Char('\n'))) {
            QString line = para;
            line.replace(QLatin1Char('\t'), QStringLiteral("    "));
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            if (line.isEmpty()) {
                out << QString();
                continue;
            }
            QTextLayout layout(line, font, &pdf_);
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
                l.setLineWidth(std::max(width, 1.0));
                out << line.mid(l.textStart(), l.textLength());
            }
            layout.endLayout();
        }
        return out;
    }

    // A new page when `height` does not fit below; nothing on an empty page.
    void room(qreal height)
    {
        if (y_ + height > bottom() && y_ > 0)
            newPage();
    }
    void newPage()
    {
        footer();
        pdf_.newPage();
        ++page_;
        y_ = 0;
    }
    void finish() { footer(); }

    void space(qreal h) { y_ = std::min(y_ + h, bottom()); }

    void line(const QString& text, const QFont& font, const QColor& colour = Qt::black,
              qreal indent = 0)
    {
        const qreal h = lineHeight(font);
        room(h);
        p_.setFont(font);
        p_.setPen(colour);
        p_.drawText(QPointF(indent, y_ + QFontMetricsF(font, &pdf_).ascent()), text);
        y_ += h;
    }

    // Each line whole on one page; a line wider than the page goes on over the next.
    void paragraph(const QString& text, const QFont& font, qreal indent = 0)
    {
        for (const QString& l : wrapped(text, font, width() - indent))
            line(l, font, Qt::black, indent);
    }

    void heading(const QString& text, qreal keepWith)
    {
        QFont f = bold_;
        f.setPointSizeF(11);
        room(lineHeight(f) * 1.6 + keepWith);
        space(lineHeight(f) * 0.6);
        line(text, f, QColor(0, 0, 128));
    }

    void table(const Table& t, const std::vector<bool>& rightAligned);
    std::vector<qreal> columnWidths(const Table& t, std::size_t columns, qreal pad) const;
    void chart(const Document& d);

    const QFont& body() const { return body_; }
    const QFont& bold() const { return bold_; }
    const QFont& mono() const { return mono_; }
    const QFont& small() const { return small_; }

private:
    void footer()
    {
        const QString text = kTitle + QStringLiteral(" \u2013 page ") + QString::number(page_);
        p_.setFont(small_);
        p_.setPen(QColor(90, 90, 90));
        p_.drawText(QRectF(0, pdf_.height() - lineHeight(small_), width(), lineHeight(small_)),
                    Qt::AlignCenter, text);
    }

    QPdfWriter& pdf_;
    QCPPainter& p_;
    QFont body_, bold_, small_, smallBold_, mono_;
    qreal footerHeight_ = 0;
    qreal y_ = 0;
    int page_ = 1;
};

namespace {

QString cellOf(const QStringList& row, std::size_t c)
{
    return c < static_cast<std::size_t>(row.size()) ? row[static_cast<qsizetype>(c)] : QString();
}

} // namespace

std::vector<qreal> Pages::columnWidths(const Table& t, std::size_t columns, qreal pad) const
{
    // Each column as wide as its widest cell and its header's longest word; a header longer
    // than that wraps, and the widest column gives up room when the table is too wide.
    std::vector<qreal> widths(columns, 0), wanted(columns, 0);
    for (std::size_t c = 0; c < columns; ++c) {
        for (const QStringList& row : t.rows)
            widths[c] = std::max(widths[c], textWidth(small_, cellOf(row, c)) + 2 * pad);
        for (const QString& word : cellOf(t.header, c).split(QLatin1Char(' ')))
            widths[c] = std::max(widths[c], textWidth(smallBold_, word) + 2 * pad);
        wanted[c] = std::max(widths[c], textWidth(smallBold_, cellOf(t.header, c)) + 2 * pad);
    }
    qreal total = 0;
    for (qreal w : widths)
        total += w;
    while (total > width() + 0.01) {
        const auto widest = static_cast<std::size_t>(
            std::max_element(widths.begin(), widths.end()) - widths.begin());
        const qreal cut = std::min(total - width(), widths[widest] / 2);
        widths[widest] -= cut;
        total -= cut;
    }
    for (std::size_t c = 0; c < columns && total < width(); ++c) {
        const qreal more = std::min(wanted[c] - widths[c], width() - total);
        if (more > 0) {
            widths[c] += more;
            total += more;
        }
    }
    return widths;
}

void Pages::table(const Table& t, const std::vector<bool>& rightAligned)
{
    const qreal pad = 4;
    const auto columns = static_cast<std::size_t>(
        std::max<qsizetype>(t.header.size(), t.rows.empty() ? 0 : t.rows.front().size()));
    if (columns == 0)
        return;
    const std::vector<qreal> widths = columnWidths(t, columns, pad);
    qreal total = 0;
    for (qreal w : widths)
        total += w;

    const auto rowLines = [&](const QStringList& row, const QFont& f) {
        std::vector<QStringList> lines(columns);
        for (std::size_t c = 0; c < columns; ++c)
            lines[c] = wrapped(cellOf(row, c), f, widths[c] - 2 * pad);
        return lines;
    };
    const auto rowHeight = [&](const std::vector<QStringList>& lines, const QFont& f) {
        qsizetype most = 1;
        for (const QStringList& l : lines)
            most = std::max(most, l.size());
        return static_cast<qreal>(most) * lineHeight(f) + pad;
    };
    const auto drawRow = [&](const std::vector<QStringList>& lines, const QFont& f, qreal h,
                             bool header) {
        if (header)
            p_.fillRect(QRectF(0, y_, total, h), QColor(225, 230, 240));
        p_.setFont(f);
        p_.setPen(Qt::black);
        const QFontMetricsF m(f, &pdf_);
        qreal x = 0;
        for (std::size_t c = 0; c < columns; ++c) {
            qreal ly = y_ + pad / 2 + m.ascent();
            for (const QString& l : lines[c]) {
                const bool right = c < rightAligned.size() && rightAligned[c];
                const qreal lx = right ? x + widths[c] - pad - m.horizontalAdvance(l) : x + pad;
                p_.drawText(QPointF(lx, ly), l);
                ly += lineHeight(f);
            }
            x += widths[c];
        }
        p_.setPen(QPen(QColor(160, 160, 160), 0.5));
        p_.drawLine(QLineF(0, y_ + h, total, y_ + h));
        y_ += h;
    };

    const std::vector<QStringList> headerLines = rowLines(t.header, smallBold_);
    const qreal headerHeight = t.header.isEmpty() ? 0 : rowHeight(headerLines, smallBold_);
    const qreal firstRow = t.rows.empty() ? 0 : rowHeight(rowLines(t.rows.front(), small_), small_);
    if (!t.title.isEmpty())
        heading(t.title, headerHeight + firstRow);
    else
        room(headerHeight + firstRow);
    if (!t.header.isEmpty())
        drawRow(headerLines, smallBold_, headerHeight, true);
    for (const QStringList& row : t.rows) {
        const std::vector<QStringList> lines = rowLines(row, small_);
        const qreal h = rowHeight(lines, small_);
        if (y_ + h > bottom() && y_ > 0) {
            // The header again on the page the table goes on to.
            newPage();
            if (!t.header.isEmpty())
                drawRow(headerLines, smallBold_, headerHeight, true);
        }
        drawRow(lines, small_, h, false);
    }
}

void Pages::chart(const Document& d)
{
    if (!d.drawChart || d.chartSize.isEmpty())
        return;
    const qreal scale = width() / d.chartSize.width();
    const qreal height = d.chartSize.height() * scale;
    room(height);
    p_.save();
    p_.translate(0, y_);
    p_.scale(scale, scale);
    p_.setClipRect(QRectF(QPointF(), d.chartSize));
    d.drawChart(p_);
    p_.restore();
    y_ += height;
}

Table statisticsTableOf(const Document& d)
{
    Table t{QStringLiteral("Curve statistics"), {}, {}};
    QStringList lines = d.statisticsTable.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        t.header = lines.takeFirst().split(QLatin1Char('\t'));
    for (const QString& l : lines)
        t.rows.push_back(l.split(QLatin1Char('\t')));
    return t;
}

Table capacityTableOf(const Document& d, QStringList* unknown)
{
    // Without any rated capacity there is nothing to judge by: no percentage column, no
    // threshold, no verdict.
    const bool anyRated = std::any_of(d.curves.begin(), d.curves.end(), [&](const Curve& c) {
        return verdictOf(c.statistics.milliampHours, c.ratedMah, d.passPercent).percent;
    });
    Table capacity{QStringLiteral("Capacity"),
                   {QStringLiteral("Curve"), QStringLiteral("Measured charge (mAh)"),
                    QStringLiteral("Rated capacity (mAh)")},
                   {}};
    if (anyRated)
        capacity.header << QStringLiteral("Of rated")
                        << QStringLiteral("Verdict (pass from ") + percentText(d.passPercent) +
                               QStringLiteral(")");
    for (const Curve& c : d.curves) {
        const double measured = c.statistics.milliampHours;
        const Verdict v = verdictOf(measured, c.ratedMah, d.passPercent);
        if (!v.percent)
            *unknown << c.name;
        QStringList row{c.name, mah(measured),
                        v.percent ? mah(*c.ratedMah) : QStringLiteral("not known")};
        if (anyRated)
            row << (v.percent ? QLocale::c().toString(*v.percent, 'f', 1) + QStringLiteral(" %")
                              : QStringLiteral("-"))
                << (v.percent ? v.text : QStringLiteral("-"));
        capacity.rows.push_back(row);
    }
    return capacity;
}

QString unknownRatedText(const QStringList& unknown, std::size_t curves)
{
    const QString none = QStringLiteral(" was not known: no percentage of it and no verdict.");
    if (unknown.size() == static_cast<qsizetype>(curves))
        return QStringLiteral("The rated capacity") + none;
    return QStringLiteral("The rated capacity of ") + unknown.join(QStringLiteral(", ")) + none;
}

Table filesTableOf(const Document& d)
{
    Table files{QStringLiteral("Files"),
                {QStringLiteral("Curve"), QStringLiteral("File"), QStringLiteral("Size (bytes)")},
                {}};
    for (const Curve& c : d.curves)
        files.rows.push_back({c.name, QDir::toNativeSeparators(c.file),
                              c.bytes < 0 ? QStringLiteral("-") : QString::number(c.bytes)});
    return files;
}

void layOut(Pages& pages, const Document& d)
{
    QFont title = pages.bold();
    title.setPointSizeF(16);
    pages.line(kTitle, title, QColor(0, 0, 128));
    QString made = QStringLiteral("Made ") + d.made.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!d.version.isEmpty())
        made += QStringLiteral(" by cycler-config ") + d.version;
    pages.line(made, pages.body());
    pages.space(pages.lineHeight(pages.body()) * 0.5);
    pages.chart(d);

    std::vector<bool> figures(16, true);
    figures[0] = false; // the curve's name reads from the left
    pages.table(statisticsTableOf(d), figures);
    QStringList unknown;
    pages.table(capacityTableOf(d, &unknown), {false, true, true, true, false});
    if (d.chartShowsEstimate) {
        pages.space(pages.lineHeight(pages.body()) * 0.3);
        pages.paragraph(kEstimateNote, pages.small());
    }
    if (!unknown.isEmpty()) {
        pages.space(pages.lineHeight(pages.body()) * 0.3);
        pages.paragraph(unknownRatedText(unknown, d.curves.size()), pages.body());
    }

    for (const Table& t : d.run.settings)
        pages.table(t, {});
    Table cycler{QStringLiteral("Cycler"), {}, {}};
    if (!d.run.firmware.isEmpty())
        cycler.rows.push_back({QStringLiteral("Firmware version"), d.run.firmware});
    if (!d.run.lastTransfer.isEmpty())
        cycler.rows.push_back({QStringLiteral("Last settings transfer"), d.run.lastTransfer});
    if (!cycler.rows.empty())
        pages.table(cycler, {});
    if (!d.run.log.trimmed().isEmpty()) {
        pages.heading(QStringLiteral("Log"), pages.lineHeight(pages.mono()));
        pages.paragraph(d.run.log, pages.mono());
    }
    pages.table(filesTableOf(d), {false, false, true});
}

} // namespace

QString writeReport(const Document& d, const QString& out)
{
    // Made in memory, then written whole over `out` as images are.
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    {
        QPdfWriter pdf(&file);
        pdf.setResolution(96);
        pdf.setPageSize(QPageSize(pageSizeFor(QLocale())));
        pdf.setPageMargins(QMarginsF(15, 15, 15, 12), QPageLayout::Millimeter);
        pdf.setTitle(kTitle);
        pdf.setCreator(QStringLiteral("cycler-config ") + d.version);
        QCPPainter painter;
        if (!painter.begin(&pdf))
            return QStringLiteral("cannot make a PDF");
        painter.setMode(QCPPainter::pmVectorized);
        painter.setRenderHint(QPainter::Antialiasing);
        Pages pages(pdf, painter);

        layOut(pages, d);
        pages.finish();
        if (!painter.end())
            return QStringLiteral("cannot finish the PDF");
    }
    return replaceFile(out, file.data());
}

} // namespace report
