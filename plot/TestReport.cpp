/*
 * Turns a report's Document into a PDF. writeReport runs layOut twice through Pages, first without
 * a painter to count the pages, then with one to draw them, and both passes share one Measures so
 * that text is measured and wrapped only once. The functions that return a Table pick the rows and
 * columns from the document; Pages breaks them over the pages with a single cursor, y_. The
 * finished bytes go to replaceFile, and a failure comes back as text.
 */
#include "TestReport.h"

#include "CurveDiagnostics.h"
#include "CurveFigures.h"
#include "ImageFile.h"

#include <qcustomplot.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPdfWriter>
#include <QPicture>
#include <QRegularExpression>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <deque>

namespace report {

// The paper for a document that names none: Letter in the listed territories, A4 elsewhere.
// documentInputs stores the size chosen, so a report made again under another locale keeps its
// paper.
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

// Up to six significant digits with no trailing zeros, and a point whatever the user's locale: 80
// gives "80 %" and 82.5 gives "82.5 %".
QString percentText(double percent)
{
    return QLocale::c().toString(percent, 'g', 6) + QStringLiteral(" %");
}

// Gives the percentage of the rated capacity and the verdict on it. Without a usable rated
// capacity both stay empty, and the callers test percent or text to see whether there is anything
// to judge.
Verdict verdictOf(double measuredMah, std::optional<double> ratedMah, double passPercent)
{
    // Written as "not greater than zero" so that a NaN is refused along with zero and negative
    // values.
    if (!ratedMah || !(*ratedMah > 0))
        return {};
    // Judged on the figure the report shows, so a shown 80.0 % never reads "Below 80 %".
    const double shown = std::round(measuredMah / *ratedMah * 1000) / 10;
    // Of 2000 mAh rated, 1599.2 measured is 799.6 tenths of a percent, rounded to 800, so 80.0 %
    // and a pass at 80. 1598 measured gives 79.9 % and reads "Below 80 %".
    return {shown, shown >= passPercent ? QStringLiteral("Pass")
                                        : QStringLiteral("Below ") + percentText(passPercent)};
}

namespace {

// The groups are the battery (1), the stage (2), three numbers joined by dashes with the
// four-digit one last (3 to 5), and six more digits (6). Only the start of the name is anchored,
// so anything may follow. proposedReportPath relies on this numbering.
const QRegularExpression
    kCaptureName(QStringLiteral("^Bat([12])_(Dsch|Chrg)_(\\d\\d)-(\\d\\d)-(\\d{4})_(\\d{6})"));

} // namespace

// Returns an index from zero, 0 for Bat1 and 1 for Bat2, judged by the file's name without its
// folder. A name of another form gives nothing.
std::optional<int> batteryOfFile(const QString& path)
{
    const auto m = kCaptureName.match(QFileInfo(path).fileName());
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toInt() - 1;
}

// The report is proposed in the first file's own folder. With letters for the digits,
// Bat2_Chrg_AA-BB-CCCC_DDDDDD becomes Test_Report_Bat2_Charge_CCCC-BB-AA_DDDDDD.pdf. Any other
// name loses only its last suffix, so run.a.csv gives Test_Report_run.a.pdf.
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
// sized in points, so they keep their size whatever the resolution. Without a painter it only
// counts the pages, for the footers of the pass that draws.
// What the text measures on the page, kept for the pass that draws: it lays out the same
// text at the same widths as the pass that counts, so it need not measure again.
class Measures {
public:
    explicit Measures(QPaintDevice& device) : device_(device) {}

    const QFontMetricsF& metrics(const QFont& f)
    {
        return fonts_[static_cast<std::size_t>(fontIndex(f))].second;
    }

    // The width is measured on first use and kept under the font's index and the text, so the
    // drawing pass finds what the counting pass measured.
    qreal advance(const QFont& f, const QString& s)
    {
        const std::pair<int, QString> key{fontIndex(f), s};
        const auto known = advances_.constFind(key);
        if (known != advances_.constEnd())
            return *known;
        const qreal w = fonts_[static_cast<std::size_t>(key.first)].second.horizontalAdvance(s);
        advances_.insert(key, w);
        return w;
    }

    // `compute` when this line of text has not been wrapped at this width yet.
    template <typename Compute>
    const QStringList& wrapped(const QFont& f, const QString& line, qreal width, Compute compute)
    {
        // The width is compared exactly, which works because both passes derive it from the same
        // figures. The reference returned holds only until the next insert, as QHash may move its
        // entries, so the caller has to copy the lines at once.
        const WrapKey key{fontIndex(f), line, width};
        auto known = wraps_.find(key);
        if (known == wraps_.end())
            known = wraps_.insert(key, compute());
        return *known;
    }

private:
    struct WrapKey {
        int font;
        QString text;
        qreal width;
        bool operator==(const WrapKey&) const = default;
    };
    // QHash finds this through the key's type. It has to cover the same fields as operator==, or
    // equal keys could hash differently and be wrapped again.
    friend size_t qHash(const WrapKey& k, size_t seed)
    {
        return qHashMulti(seed, k.font, k.text, k.width);
    }

    // The report has a handful of fonts: a search beats hashing them.
    int fontIndex(const QFont& f)
    {
        for (std::size_t i = 0; i < fonts_.size(); ++i)
            if (fonts_[i].first == f)
                return static_cast<int>(i);
        // The metrics are made for the PDF and not for the screen, so that widths come out in the
        // page's dots: 9 points at 96 dots an inch are 12 dots.
        fonts_.emplace_back(f, QFontMetricsF(f, &device_));
        return static_cast<int>(fonts_.size() - 1);
    }

    QPaintDevice& device_;
    // A deque does not move its elements when one is added at the end, so a reference from metrics
    // stays valid while more fonts come in. A vector would break that.
    std::deque<std::pair<QFont, QFontMetricsF>> fonts_; // kept where they are: lent out
    QHash<std::pair<int, QString>, qreal> advances_;
    QHash<WrapKey, QStringList> wraps_;
};

// A cursor that moves down the page: y_ is where the free room starts, and what is laid out adds
// its height to it. p_ is null in the counting pass, so code that draws must be skipped then while
// y_ still moves by the same amount; otherwise the two passes break pages at different places.
class Pages {
public:
    // The last argument is the total that the footers print. The counting pass prints no footer
    // and can pass 0.
    Pages(QPdfWriter& pdf, Measures& measures, QCPPainter* painter, QString footer, int pages)
        : pdf_(pdf), m_(measures), p_(painter), footerText_(std::move(footer)), pages_(pages)
    {
        body_ = QFont(QStringLiteral("Arial"), 9);
        bold_ = body_;
        bold_.setBold(true);
        small_ = QFont(QStringLiteral("Arial"), 8);
        smallBold_ = small_;
        smallBold_.setBold(true);
        mono_ = QFont(QStringLiteral("Courier New"), 8);
        mono_.setStyleHint(QFont::Monospace);
        // Two lines of small type are kept free at the foot: the footer stands in the lower one
        // and the upper one is the gap above it.
        footerHeight_ = lineHeight(small_) * 2;
    }

    qreal width() const { return pdf_.width(); }
    qreal bottom() const { return pdf_.height() - footerHeight_; }

    qreal lineHeight(const QFont& f) const { return m_.metrics(f).lineSpacing(); }
    qreal textWidth(const QFont& f, const QString& s) const { return m_.advance(f, s); }

    // The text's lines as they fit `width`: at spaces, or anywhere in a longer word.
    QStringList wrapped(const QString& text, const QFont& font, qreal width) const
    {
        QStringList out;
        for (const QString& para : text.split(QLatin1Char('\n'))) {
            QString line = para;
            line.replace(QLatin1Char('\t'), QStringLiteral("    "));
            // Splitting at line feeds leaves the carriage return of a CRLF ending on the line.
            if (line.endsWith(QLatin1Char('\r')))
                line.chop(1);
            // An empty line is kept as a line of its own, so blank lines in a log still take their
            // height.
            if (line.isEmpty()) {
                out << QString();
                continue;
            }
            // The lambda runs only for a line that is new to the cache. It lays the text out on
            // the PDF device, so that the breaks fit the page's own widths.
            out << m_.wrapped(font, line, width, [&] {
                QStringList lines;
                QTextLayout layout(line, font, &pdf_);
                QTextOption option;
                option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
                layout.setTextOption(option);
                layout.beginLayout();
                for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
                    // A column cut very narrow can be left with no width once its padding is taken
                    // off, so the layout gets at least 1.
                    l.setLineWidth(std::max(width, 1.0));
                    lines << line.mid(l.textStart(), l.textLength());
                }
                layout.endLayout();
                return lines;
            });
        }
        return out;
    }

    // A new page when `height` does not fit below; nothing on an empty page.
    void room(qreal height)
    {
        // Without the test on y_, something taller than a page would leave an empty page in front
        // of it.
        if (y_ + height > bottom() && y_ > 0)
            newPage();
    }
    // The footer has to be drawn before the PDF moves on, since the page cannot be drawn on
    // afterwards. The counting pass starts no page in the PDF and only counts in page_.
    void newPage()
    {
        footer();
        if (p_)
            pdf_.newPage();
        ++page_;
        y_ = 0;
    }
    // Draws the footer of the last page, which newPage never reaches. It has to be called once,
    // after all else is laid out.
    void finish() { footer(); }
    int pages() const { return page_; }

    // A gap never starts a page itself. It stops at the bottom, and the next line or row that
    // needs room makes the break.
    void space(qreal h) { y_ = std::min(y_ + h, bottom()); }

    void line(const QString& text, const QFont& font, const QColor& colour = Qt::black,
              qreal indent = 0)
    {
        const qreal h = lineHeight(font);
        room(h);
        if (p_) {
            p_->setFont(font);
            p_->setPen(colour);
            // drawText places the baseline, so the font's ascent is added to the top of the line.
            p_->drawText(QPointF(indent, y_ + m_.metrics(font).ascent()), text);
        }
        y_ += h;
    }

    // Each line whole on one page; a line wider than the page goes on over the next.
    void paragraph(const QString& text, const QFont& font, qreal indent = 0)
    {
        for (const QString& l : wrapped(text, font, width() - indent))
            line(l, font, Qt::black, indent);
    }

    // keepWith is the height of what has to follow on the same page, so that a heading does not
    // end up alone at the foot. The 1.6 lines asked for are the gap of 0.6 and the heading's own
    // line.
    void heading(const QString& text, qreal keepWith)
    {
        QFont f = bold_;
        f.setPointSizeF(11);
        room(lineHeight(f) * 1.6 + keepWith);
        space(lineHeight(f) * 0.6);
        line(text, f, QColor(0, 0, 128));
    }

    // How a column of a table too wide for the page gives way: `Cut`, where its widest cell
    // wraps anywhere; `Words`, wrapped at its spaces before any column is cut; `Whole`, never
    // (a hash reads whole).
    enum class Fit { Cut, Words, Whole };
    // Both vectors may be shorter or longer than the table is wide: a column beyond rightAligned
    // reads from the left, one beyond fits is Cut, and entries with no column are ignored.
    void table(const Table& t, const std::vector<bool>& rightAligned,
               const std::vector<Fit>& fits = {});
    std::vector<qreal> columnWidths(const Table& t, std::size_t columns, qreal pad,
                                    const std::vector<Fit>& fits) const;
    void chart(const Document& d);

    const QFont& body() const { return body_; }
    const QFont& bold() const { return bold_; }
    const QFont& mono() const { return mono_; }
    const QFont& small() const { return small_; }

private:
    void footer()
    {
        if (!p_)
            return;
        const QString text = footerText_ + QStringLiteral(" \u2013 page ") +
                             QString::number(page_) + QStringLiteral(" of ") +
                             QString::number(pages_);
        p_->setFont(small_);
        p_->setPen(QColor(90, 90, 90));
        p_->drawText(QRectF(0, pdf_.height() - lineHeight(small_), width(), lineHeight(small_)),
                     Qt::AlignCenter, text);
    }

    QPdfWriter& pdf_;
    Measures& m_;
    QCPPainter* p_;
    QString footerText_;
    int pages_;
    QFont body_, bold_, small_, smallBold_, mono_;
    qreal footerHeight_ = 0;
    qreal y_ = 0;
    int page_ = 1;
};

namespace {

// A row may be shorter than the table is wide; the cells it lacks read as empty.
QString cellOf(const QStringList& row, std::size_t c)
{
    return c < static_cast<std::size_t>(row.size()) ? row[static_cast<qsizetype>(c)] : QString();
}

} // namespace

// Works in four steps: the natural widths, then cuts to the Words columns down to their longest
// word, then cuts to whichever column is widest, and last the room left over is given back to
// columns whose header would wrap. Columns marked Whole are never cut.
std::vector<qreal> Pages::columnWidths(const Table& t, std::size_t columns, qreal pad,
                                       const std::vector<Fit>& fits) const
{
    // Each column as wide as its widest cell and its header's longest word; a header longer
    // than that wraps, and the widest column gives up room when the table is too wide.
    std::vector<qreal> widths(columns, 0), wanted(columns, 0);
    for (std::size_t c = 0; c < columns; ++c) {
        for (const QStringList& row : t.rows)
            widths[c] = std::max(widths[c], textWidth(small_, cellOf(row, c)) + 2 * pad);
        for (const QString& word : cellOf(t.header, c).split(QLatin1Char(' ')))
            widths[c] = std::max(widths[c], textWidth(smallBold_, word) + 2 * pad);
        // widths is the least a column needs without breaking a word or a cell, wanted is what its
        // header takes on one line. The last loop closes the gap between them where there is room.
        wanted[c] = std::max(widths[c], textWidth(smallBold_, cellOf(t.header, c)) + 2 * pad);
    }
    const auto fit = [&](std::size_t c) { return c < fits.size() ? fits[c] : Fit::Cut; };
    // The layout's advance of a long text can exceed the metrics' by a fraction.
    for (std::size_t c = 0; c < columns; ++c)
        if (fit(c) == Fit::Whole) {
            widths[c] += 1;
            wanted[c] = std::max(wanted[c], widths[c]);
        }
    qreal total = 0;
    for (qreal w : widths)
        total += w;
    // With 40 too much, a column 130 wide whose longest word takes 70 gives up min(40, 60) = 40.
    // The 0.01 keeps rounding errors in the sums from asking for one more cut.
    for (std::size_t c = 0; c < columns && total > width() + 0.01; ++c) {
        if (fit(c) != Fit::Words)
            continue;
        qreal longestWord = 0;
        for (const QStringList& row : t.rows)
            for (const QString& word : cellOf(row, c).split(QLatin1Char(' ')))
                longestWord = std::max(longestWord, textWidth(small_, word) + 2 * pad);
        for (const QString& word : cellOf(t.header, c).split(QLatin1Char(' ')))
            longestWord = std::max(longestWord, textWidth(smallBold_, word) + 2 * pad);
        const qreal cut = std::min(total - width(), widths[c] - longestWord);
        if (cut > 0) {
            widths[c] -= cut;
            total -= cut;
        }
    }
    while (total > width() + 0.01) {
        std::optional<std::size_t> widest;
        for (std::size_t c = 0; c < columns; ++c)
            if (fit(c) != Fit::Whole && (!widest || widths[c] > widths[*widest]))
                widest = c;
        if (!widest)
            break;
        // At most half is taken at a time, so that the loss is shared. On a page 600 wide, columns
        // of 700 and 400 are 500 too much: the first gives 350 and is left with 350, then the
        // second, now the widest, gives the remaining 150 and is left with 250.
        const qreal cut = std::min(total - width(), widths[*widest] / 2);
        widths[*widest] -= cut;
        total -= cut;
    }
    // Columns are served from the left, each up to the width of its header on one line, until the
    // page is full.
    for (std::size_t c = 0; c < columns && total < width(); ++c) {
        const qreal more = std::min(wanted[c] - widths[c], width() - total);
        if (more > 0) {
            widths[c] += more;
            total += more;
        }
    }
    return widths;
}

// The column widths are fixed once for the whole table; each row is then wrapped to them, measured
// and drawn by the three lambdas. A row that does not fit below moves whole to the next page,
// under a repeated header.
void Pages::table(const Table& t, const std::vector<bool>& rightAligned,
                  const std::vector<Fit>& fits)
{
    const qreal pad = 4;
    // Taking the larger of the header and the first row lets a table go without either one. Cells
    // that a later row has beyond this count are not drawn.
    const auto columns = static_cast<std::size_t>(
        std::max<qsizetype>(t.header.size(), t.rows.empty() ? 0 : t.rows.front().size()));
    if (columns == 0)
        return;
    const std::vector<qreal> widths = columnWidths(t, columns, pad, fits);
    qreal total = 0;
    for (qreal w : widths)
        total += w;

    const auto rowLines = [&](const QStringList& row, const QFont& f) {
        std::vector<QStringList> lines(columns);
        // The padding comes off on both sides here because drawRow sets the text in by pad from
        // the column's edges.
        for (std::size_t c = 0; c < columns; ++c)
            lines[c] = wrapped(cellOf(row, c), f, widths[c] - 2 * pad);
        return lines;
    };
    const auto rowHeight = [&](const std::vector<QStringList>& lines, const QFont& f) {
        qsizetype most = 1;
        for (const QStringList& l : lines)
            most = std::max(most, l.size());
        // Three lines of 12 make a row of 3 * 12 + 4 = 40: drawRow puts half of the padding above
        // the text, which leaves the other half below.
        return static_cast<qreal>(most) * lineHeight(f) + pad;
    };
    const auto drawRow = [&](const std::vector<QStringList>& lines, const QFont& f, qreal h,
                             bool header) {
        // The counting pass moves down by the same height as the drawing pass, and does no more.
        if (!p_) {
            y_ += h;
            return;
        }
        if (header)
            p_->fillRect(QRectF(0, y_, total, h), QColor(225, 230, 240));
        p_->setFont(f);
        p_->setPen(Qt::black);
        const QFontMetricsF& m = m_.metrics(f);
        qreal x = 0;
        for (std::size_t c = 0; c < columns; ++c) {
            qreal ly = y_ + pad / 2 + m.ascent();
            for (const QString& l : lines[c]) {
                const bool right = c < rightAligned.size() && rightAligned[c];
                // Each wrapped line is placed by its own width, so that all of them end at the
                // same right edge.
                const qreal lx = right ? x + widths[c] - pad - textWidth(f, l) : x + pad;
                p_->drawText(QPointF(lx, ly), l);
                ly += lineHeight(f);
            }
            x += widths[c];
        }
        p_->setPen(QPen(QColor(160, 160, 160), 0.5));
        p_->drawLine(QLineF(0, y_ + h, total, y_ + h));
        y_ += h;
    };

    const std::vector<QStringList> headerLines = rowLines(t.header, smallBold_);
    const qreal headerHeight = t.header.isEmpty() ? 0 : rowHeight(headerLines, smallBold_);
    // The first row is measured ahead so that title, header and first row are asked for together,
    // and a title is not left at the foot with no row under it.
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
        // Tested here and not through room, because the header has to be drawn again right after
        // the break.
        if (y_ + h > bottom() && y_ > 0) {
            // The header again on the page the table goes on to.
            newPage();
            if (!t.header.isEmpty())
                drawRow(headerLines, smallBold_, headerHeight, true);
        }
        drawRow(lines, small_, h, false);
    }
}

// Takes no room when there is neither a picture nor a draw function, or when the size is empty;
// the size test also keeps the division below from dividing by zero.
void Pages::chart(const Document& d)
{
    if ((!d.drawChart && d.chartPicture.isEmpty()) || d.chartSize.isEmpty())
        return;
    // The chart fills the page's width and keeps its proportions: 800 by 400 on a page 680 wide is
    // scaled by 0.85 and stands 340 high.
    const qreal scale = width() / d.chartSize.width();
    const qreal height = d.chartSize.height() * scale;
    room(height);
    // Counting pages, the chart only takes its room: drawing it is most of a report's time.
    if (p_) {
        p_->save();
        p_->translate(0, y_);
        p_->scale(scale, scale);
        // Set after the scaling, so the clip is in the chart's own units. It keeps the chart from
        // drawing over the text around it.
        p_->setClipRect(QRectF(QPointF(), d.chartSize));
        // A recorded picture comes before the draw function, so a document that has both prints
        // what was recorded.
        if (!d.chartPicture.isEmpty()) {
            QPicture picture;
            picture.setData(d.chartPicture.constData(), static_cast<uint>(d.chartPicture.size()));
            p_->drawPicture(QPointF(), picture);
        } else {
            d.drawChart(*p_);
        }
        p_->restore();
    }
    y_ += height;
}

// The measured figures, then in a table of its own (one would not fit the page's width)
// what the records say of the pack, from its first column on; of those, the columns no curve
// has a figure in are left out. Inputs written before them have only the first table.
const QString kFirstDiagnosis = QStringLiteral("Peak dQ/dV (V)");
// Reads the document's tab-separated text, whose first line is the header, and cuts it in two at
// the first diagnosis. The second table starts with the curve's name again, as its rows would
// otherwise say nothing of whose they are.
std::pair<Table, Table> statisticsTablesOf(const Document& d)
{
    Table t{QStringLiteral("Curve statistics"), {}, {}};
    Table diagnoses{QStringLiteral("Curve diagnoses"), {}, {}};
    QStringList lines = d.statisticsTable.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList header =
        lines.isEmpty() ? QStringList() : lines.takeFirst().split(QLatin1Char('\t'));
    std::vector<QStringList> rows;
    for (const QString& l : lines)
        rows.push_back(l.split(QLatin1Char('\t')));
    // An index of 0 counts as not found, since the first column has to stay in the first table.
    // Without the heading the split lies at the end and the second table stays empty.
    const qsizetype split =
        header.indexOf(kFirstDiagnosis) > 0 ? header.indexOf(kFirstDiagnosis) : header.size();
    t.header = header.mid(0, split);
    for (const QStringList& r : rows)
        t.rows.push_back(r.mid(0, split));
    std::vector<qsizetype> shown;
    // One row with something other than nothing or a dash is enough to keep the column for all of
    // them.
    for (qsizetype c = split; c < header.size(); ++c)
        if (std::any_of(rows.begin(), rows.end(), [c](const QStringList& r) {
                return c < r.size() && !r[c].isEmpty() && r[c] != QLatin1String("-");
            }))
            shown.push_back(c);
    if (shown.empty())
        return {t, diagnoses};
    diagnoses.header << header.value(0);
    for (qsizetype c : shown)
        diagnoses.header << header[c];
    // value gives an empty string beyond a row's end, so short rows are filled up with dashes.
    for (const QStringList& r : rows) {
        QStringList row{r.value(0)};
        for (qsizetype c : shown)
            row << (r.value(c).isEmpty() ? QStringLiteral("-") : r.value(c));
        diagnoses.rows.push_back(row);
    }
    return {t, diagnoses};
}

// Besides the table, adds to unknown the name of each curve that cannot be judged, for the note
// layOut prints below it. The list is added to without being cleared, and the pointer must not be
// null.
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
        // percent is set only when verdictOf had a rated capacity, so ratedMah can be dereferenced
        // where percent is tested.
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

// When the list is as long as the number of curves it covers them all, so the sentence names none
// of them.
QString unknownRatedText(const QStringList& unknown, std::size_t curves)
{
    const QString none = QStringLiteral(" was not known: no percentage of it and no verdict.");
    if (unknown.size() == static_cast<qsizetype>(curves))
        return QStringLiteral("The rated capacity") + none;
    return QStringLiteral("The rated capacity of ") + unknown.join(QStringLiteral(", ")) + none;
}

// The hash column is there only if some curve has a hash. fits has four entries either way;
// without hashes the fourth belongs to no column and is ignored.
Table filesTableOf(const Document& d, std::vector<Pages::Fit>* fits)
{
    const bool hashes = std::any_of(d.curves.begin(), d.curves.end(),
                                    [](const Curve& c) { return !c.sha256.isEmpty(); });
    Table files{QStringLiteral("Files"),
                {QStringLiteral("Curve"), QStringLiteral("File"), QStringLiteral("Size (bytes)")},
                {}};
    if (hashes)
        files.header << QStringLiteral("SHA-256");
    for (const Curve& c : d.curves) {
        QStringList row{c.name, QDir::toNativeSeparators(c.file),
                        c.bytes < 0 ? QStringLiteral("-") : QString::number(c.bytes)};
        if (hashes)
            row << (c.sha256.isEmpty() ? QStringLiteral("-") : c.sha256);
        files.rows.push_back(row);
    }
    *fits = {Pages::Fit::Cut, Pages::Fit::Cut, Pages::Fit::Cut,
             hashes ? Pages::Fit::Whole : Pages::Fit::Cut};
    return files;
}

// "45 s", "12 min", "4 h 57 min": to the nearest minute from a minute on.
QString durationWords(double seconds)
{
    // From 59.5 on the seconds would round to "60 s", so minutes take over. 17820 seconds are 297
    // minutes, "4 h 57 min"; 3570 seconds round to 60 minutes and read "1 h 00 min".
    if (seconds < 59.5)
        return QString::number(std::llround(seconds)) + QStringLiteral(" s");
    const long long minutes = std::llround(seconds / 60);
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral(" min");
    return QStringLiteral("%1 h %2 min")
        .arg(minutes / 60)
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString dateTimeText(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The fewest digits that read back as the same double, so an entered 21.5 prints as 21.5.
QString shortest(double v)
{
    return QLocale::c().toString(v, 'g', QLocale::FloatingPointShortest);
}

QString testsWords(int n)
{
    return QString::number(n) +
           (n == 1 ? QStringLiteral(" recorded test") : QStringLiteral(" recorded tests"));
}

// The stage has to match to the letter. A curve with an empty or other stage is neither a charge
// nor a discharge, and resultTableOf still judges it.
bool isCharge(const Curve& c)
{
    return c.stage == QLatin1String("Charge");
}
bool isDischarge(const Curve& c)
{
    return c.stage == QLatin1String("Discharge");
}

// Label and value, for the sections of the shop's fields.
Table fieldsTable(const QString& title)
{
    // With no header, Pages::table takes its two columns from the first row.
    return {title, {}, {}};
}
// Blank values are dropped, so callers can pass fields that were left empty. A table may end up
// without rows, which layOut tests where that can happen.
void addField(Table& t, const QString& label, const QString& value)
{
    if (!value.trimmed().isEmpty())
        t.rows.push_back({label, value});
}

// The condition and the reason come from the record, so this table can have rows for a document
// without a pack.
Table packTableOf(const Document& d)
{
    Table t = fieldsTable(QStringLiteral("Pack tested"));
    if (const auto& p = d.pack) {
        addField(t, QStringLiteral("Serial"), p->serial);
        addField(t, QStringLiteral("Description"), p->description);
        addField(t, QStringLiteral("Chemistry"), p->chemistry);
        if (p->cells > 0)
            addField(t, QStringLiteral("Cells"), QString::number(p->cells));
        if (p->ratedMah > 0)
            addField(t, QStringLiteral("Rated capacity"),
                     QString::number(p->ratedMah) + QStringLiteral(" mAh"));
        if (p->inServiceSince.isValid())
            addField(t, QStringLiteral("In service since"),
                     p->inServiceSince.toString(QStringLiteral("yyyy-MM-dd")));
    }
    addField(t, QStringLiteral("Condition on arrival"), d.record.condition);
    addField(t, QStringLiteral("Reason for the test"), d.record.reason);
    return t;
}

// The reference row is added directly, with "not given" for a blank one, so this table always has
// a row and layOut prints it untested.
Table methodTableOf(const Document& d)
{
    Table t = fieldsTable(QStringLiteral("Method"));
    t.rows.push_back({QStringLiteral("Reference"), d.record.method.trimmed().isEmpty()
                                                       ? QStringLiteral("not given")
                                                       : d.record.method});
    addField(t, QStringLiteral("Deviation"), d.record.deviation);
    return t;
}

// From each charge's end to the start of the first discharge that starts after it.
struct Rest {
    // Both pointers lead into the document's curves and hold only while that vector is unchanged.
    const Curve* charge;
    const Curve* discharge;
    double seconds;
};
std::vector<Rest> restsOf(const Document& d)
{
    std::vector<Rest> rests;
    for (const Curve& c : d.curves) {
        if (!isCharge(c) || !c.end.isValid())
            continue;
        const Curve* next = nullptr;
        // The earliest start at or after the charge's end wins, whatever the order of the curves.
        // A charge that ends at 10:00, with discharges at 09:00, 14:00 and 11:30, has rested until
        // 11:30, 5400 seconds.
        for (const Curve& n : d.curves)
            if (isDischarge(n) && n.start.isValid() && n.start >= c.end &&
                (!next || n.start < next->start))
                next = &n;
        if (next)
            rests.push_back({&c, next, static_cast<double>(c.end.msecsTo(next->start)) / 1000});
    }
    return rests;
}

Table conditionsTableOf(const Document& d)
{
    Table t = fieldsTable(QStringLiteral("Conditions"));
    if (d.record.ambientCelsius)
        addField(t, QStringLiteral("Ambient temperature"),
                 shortest(*d.record.ambientCelsius) + QStringLiteral(" \u00b0C"));
    const std::vector<Rest> rests = restsOf(d);
    for (const Rest& r : rests) {
        QString value = durationWords(r.seconds);
        // The curves are named only when there are several rests to tell apart.
        if (rests.size() > 1)
            value += QStringLiteral(" (") + r.charge->name + QStringLiteral(" to ") +
                     r.discharge->name + QStringLiteral(")");
        addField(t, QStringLiteral("Rest between charge and discharge"), value);
    }
    return t;
}

// One row a curve with the shop's figures; the columns none has a figure for left out.
Table stagesTableOf(const Document& d, std::vector<bool>* rightAligned,
                    std::vector<Pages::Fit>* fits)
{
    const QStringList header{QStringLiteral("Curve"),
                             QStringLiteral("Stage"),
                             QStringLiteral("Start"),
                             QStringLiteral("End"),
                             QStringLiteral("Mean current (mA)"),
                             QStringLiteral("C-rate"),
                             QStringLiteral("End voltage per cell (V)"),
                             QStringLiteral("End voltage of the pack (V)"),
                             QStringLiteral("Time to end voltage"),
                             QStringLiteral("Capacity, integrated (mAh)"),
                             QStringLiteral("Capacity, time method (mAh)")};
    // right and words are indexed as header is. A column added in the middle needs an entry at the
    // same place in all three, and moves the numbers passed to set below.
    const std::vector<bool> right{false, false, false, false, true, true,
                                  true,  true,  false, true,  true};
    // A date and its time wrap at the space between them before a name is cut.
    const std::vector<bool> words{false, false, true,  true,  false, false,
                                  false, false, false, false, false};
    // A cell without a value is kept apart from one with text, so that a column no row has filled
    // can be dropped.
    std::vector<std::vector<std::optional<QString>>> rows;
    for (const Curve& c : d.curves) {
        // A curve needs a stage, a time or an end voltage figure to get a row; a mean current or a
        // charge alone does not earn one.
        if (c.stage.isEmpty() && !c.start.isValid() && !c.end.isValid() && !c.endVoltsPerCell &&
            !c.secondsToEndVolts)
            continue;
        std::vector<std::optional<QString>> row(static_cast<std::size_t>(header.size()));
        // Empty text leaves the cell unset, so that it does not keep its column in the table.
        const auto set = [&row](std::size_t column, const QString& text) {
            if (!text.isEmpty())
                row[column] = text;
        };
        set(0, c.name);
        set(1, c.stage);
        if (c.start.isValid())
            set(2, dateTimeText(c.start));
        if (c.end.isValid())
            set(3, dateTimeText(c.end));
        const auto& mean = c.statistics.meanMilliamps;
        if (mean) {
            set(4, QString::fromStdString(plot::milliampsText(mean)));
            // 1500 mA on a rated 3000 mAh is "0.50 C". The test keeps a rated capacity of zero out
            // of the division.
            if (c.ratedMah && *c.ratedMah > 0)
                set(5, QLocale::c().toString(*mean / *c.ratedMah, 'f', 2) + QStringLiteral(" C"));
        }
        if (c.endVoltsPerCell) {
            set(6, QLocale::c().toString(*c.endVoltsPerCell, 'f', 2));
            // 1.05 V per cell on 20 cells gives 21.00 V for the pack; without a count of cells
            // this one stays unset.
            if (c.cells && *c.cells > 0)
                set(7, QLocale::c().toString(*c.endVoltsPerCell * *c.cells, 'f', 2));
        }
        if (c.secondsToEndVolts) {
            set(8, c.endVoltsReached ? durationWords(*c.secondsToEndVolts)
                                     : QStringLiteral("not reached: stage end ") +
                                           durationWords(*c.secondsToEndVolts));
            // 4500 seconds at 2000 mA give 4500 / 3600 * 2000 = 2500 mAh.
            if (mean) {
                // As maintenance manuals compute it: the time to the end voltage times the
                // current; a stage that ended first gave at least that.
                const QString figure = mah(*c.secondsToEndVolts / 3600 * *mean);
                set(10, c.endVoltsReached ? figure : QStringLiteral("at least ") + figure);
            }
        }
        set(9, mah(c.statistics.milliampHours));
        rows.push_back(std::move(row));
    }
    Table t{QStringLiteral("Stages"), {}, {}};
    if (rows.empty())
        return t;
    // The columns to keep, as indexes into header. Alignments and fits are rebuilt in the same
    // order, so they go with the narrower table; with no rows at all they are left as the caller
    // had them.
    std::vector<std::size_t> columns;
    for (std::size_t col = 0; col < static_cast<std::size_t>(header.size()); ++col)
        if (std::any_of(rows.begin(), rows.end(), [col](const auto& r) { return r[col]; }))
            columns.push_back(col);
    rightAligned->clear();
    fits->clear();
    for (std::size_t col : columns) {
        t.header << header[static_cast<qsizetype>(col)];
        rightAligned->push_back(right[col]);
        fits->push_back(words[col] ? Pages::Fit::Words : Pages::Fit::Cut);
    }
    for (const auto& r : rows) {
        QStringList cells;
        for (std::size_t col : columns)
            cells << r[col].value_or(QStringLiteral("-"));
        t.rows.push_back(cells);
    }
    return t;
}

// The verdicts come first, then what the records show beyond the capacity, then the shop's own
// entries. The operator row is always added, so the table is never empty.
Table resultTableOf(const Document& d)
{
    Table t = fieldsTable(QStringLiteral("Result"));
    // The discharges, as the capacity table judges them; a curve of no known stage may be one.
    std::vector<const Curve*> judged;
    for (const Curve& c : d.curves)
        if (!isCharge(c) &&
            !verdictOf(c.statistics.milliampHours, c.ratedMah, d.passPercent).text.isEmpty())
            judged.push_back(&c);
    for (const Curve* c : judged) {
        // A verdict with text also has its percentage, so the dereference below holds for every
        // judged curve.
        const Verdict v = verdictOf(c->statistics.milliampHours, c->ratedMah, d.passPercent);
        addField(t,
                 judged.size() > 1 ? QStringLiteral("Verdict, ") + c->name
                                   : QStringLiteral("Verdict"),
                 v.text + QStringLiteral(" (") + QLocale::c().toString(*v.percent, 'f', 1) +
                     QStringLiteral(" % of rated)"));
    }
    // What the discharges' records say beyond their capacity, only where they say it.
    std::vector<plot::NamedStatistics> named;
    // All the curves go in, charges too, in the document's order, because paired is read below
    // with the index of d.curves.
    for (const Curve& c : d.curves)
        named.push_back({QFileInfo(c.file).fileName().toStdString(), c.statistics});
    const std::vector<std::optional<double>> paired = plot::chargeEfficiencies(named);
    std::vector<std::size_t> discharges;
    for (std::size_t i = 0; i < d.curves.size(); ++i)
        if (!isCharge(d.curves[i]))
            discharges.push_back(i);
    for (std::size_t i : discharges) {
        const Curve& c = d.curves[i];
        const QString of = discharges.size() > 1 ? QStringLiteral(", ") + c.name : QString();
        if (c.statistics.weakCellMah)
            addField(t, QStringLiteral("Weak cell") + of,
                     QString::fromStdString(plot::weakCellText(*c.statistics.weakCellMah)));
        // The curve's own figure comes first; the one worked out from the curves at hand fills in
        // only where it has none.
        if (const auto e = c.efficiencyPercent ? c.efficiencyPercent : paired[i])
            addField(t, QStringLiteral("Charge efficiency") + of,
                     QString::fromStdString(plot::efficiencyText(*e)) + QStringLiteral(" %"));
    }
    addField(t, QStringLiteral("Disposition"), dispositionText(d.record.disposition));
    t.rows.push_back({QStringLiteral("Operator"), d.record.operatorName.trimmed().isEmpty()
                                                      ? QStringLiteral("not given")
                                                      : d.record.operatorName});
    addField(t, QStringLiteral("Reviewer"), d.record.reviewer);
    return t;
}

// Label and value both read from the left.
const std::vector<bool> kFields{false, false};

// Sets the order of the report's sections. It works from the document alone, so both passes make
// the same calls. Anything that could change between them, such as the time of day, might break a
// line or a page differently and make the total in the footers wrong.
void layOut(Pages& pages, const Document& d)
{
    QFont title = pages.bold();
    title.setPointSizeF(16);
    pages.line(kTitle, title, QColor(0, 0, 128));
    if (!d.record.number.isEmpty())
        pages.line(QStringLiteral("Report number ") + d.record.number, pages.bold());
    QString made = QStringLiteral("Made ") + dateTimeText(d.made);
    if (!d.version.isEmpty())
        made += QStringLiteral(" by cycler-config ") + d.version;
    pages.line(made, pages.body());
    // The gap belongs to the block of lab, address and customer, and is left out when all three
    // are blank.
    if (!d.record.lab.trimmed().isEmpty() || !d.record.labAddress.trimmed().isEmpty() ||
        !d.record.customer.trimmed().isEmpty())
        pages.space(pages.lineHeight(pages.body()) * 0.3);
    if (!d.record.lab.trimmed().isEmpty())
        pages.paragraph(d.record.lab, pages.bold());
    if (!d.record.labAddress.trimmed().isEmpty())
        pages.paragraph(d.record.labAddress.trimmed(), pages.body());
    if (!d.record.customer.trimmed().isEmpty())
        pages.paragraph(QStringLiteral("Customer: ") + d.record.customer, pages.body());

    if (const Table pack = packTableOf(d); !pack.rows.empty())
        pages.table(pack, kFields);
    pages.table(methodTableOf(d), kFields);
    if (const Table conditions = conditionsTableOf(d); !conditions.rows.empty())
        pages.table(conditions, kFields);
    pages.space(pages.lineHeight(pages.body()) * 0.5);
    pages.chart(d);

    // One vector serves both statistics tables, as entries beyond a table's columns are ignored.
    // It covers 16 columns; any after those would read from the left.
    std::vector<bool> figures(16, true);
    figures[0] = false; // the curve's name reads from the left
    const auto [statistics, diagnoses] = statisticsTablesOf(d);
    pages.table(statistics, figures);
    if (!diagnoses.rows.empty())
        pages.table(diagnoses, figures);
    QStringList unknown;
    // This call fills unknown, so the note about it has to come later.
    pages.table(capacityTableOf(d, &unknown), {false, true, true, true, false});
    if (d.chartShowsEstimate) {
        pages.space(pages.lineHeight(pages.body()) * 0.3);
        pages.paragraph(kEstimateNote, pages.small());
    }
    if (!unknown.isEmpty()) {
        pages.space(pages.lineHeight(pages.body()) * 0.3);
        pages.paragraph(unknownRatedText(unknown, d.curves.size()), pages.body());
    }
    std::vector<bool> stageFigures;
    std::vector<Pages::Fit> stageFits;
    if (const Table stages = stagesTableOf(d, &stageFigures, &stageFits); !stages.rows.empty())
        pages.table(stages, stageFigures, stageFits);

    if (const auto& p = d.pack) {
        // Room for one more line is asked for, so that the heading stays with the attempt's line.
        pages.heading(QStringLiteral("Pack history"), pages.lineHeight(pages.body()));
        // Attempt 2 with 5 tests recorded reads "Attempt 2 of 5 recorded tests". An attempt of 0
        // or less stands for a test that is not among the pack's.
        pages.paragraph(p->attempt > 0 ? QStringLiteral("Attempt %1 of %2")
                                             .arg(p->attempt)
                                             .arg(testsWords(p->testsRecorded))
                                       : QStringLiteral("This test is not among the pack's ") +
                                             testsWords(p->testsRecorded),
                        pages.body());
        if (!p->lastTests.rows.empty()) {
            // Copied because the document is const and the title may have to be filled in.
            Table last = p->lastTests;
            if (last.title.isEmpty())
                last.title = QStringLiteral("Last tests");
            pages.space(pages.lineHeight(pages.body()) * 0.3);
            pages.table(last, {});
        }
        if (!p->trend.trimmed().isEmpty()) {
            pages.space(pages.lineHeight(pages.body()) * 0.3);
            pages.paragraph(QStringLiteral("Trend: ") + p->trend, pages.body());
        }
    }

    pages.table(resultTableOf(d), kFields);
    if (d.pack) {
        pages.space(pages.lineHeight(pages.body()) * 0.3);
        pages.paragraph(QStringLiteral("The results apply only to the pack tested."), pages.body());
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
    std::vector<Pages::Fit> fileFits;
    // Made before the call and not inside it: C++ does not fix the order in which arguments are
    // evaluated, so the table might otherwise be given fileFits still empty.
    const Table files = filesTableOf(d, &fileFits);
    pages.table(files, {false, false, true, false}, fileFits);

    // Nothing can be added after it unseen.
    pages.space(pages.lineHeight(pages.body()) * 0.6);
    pages.line(d.record.number.isEmpty() ? QStringLiteral("End of report")
                                         : QStringLiteral("End of report ") + d.record.number,
               pages.bold());
}

} // namespace

// Returns an empty string, or the reason for a failure. Only the replaceFile at the end touches
// out, so a failure while the PDF is made leaves a file already there as it was.
QString writeReport(const Document& d, const QString& out)
{
    // Made in memory, then written whole over `out` as images are.
    QBuffer file;
    file.open(QIODevice::WriteOnly);
    {
        // The inner scope ends the painter and the writer before the buffer's bytes are read, so
        // the PDF is complete by then.
        QPdfWriter pdf(&file);
        // Must be set before Measures and Pages are made, since they measure in these dots.
        pdf.setResolution(96);
        pdf.setPageSize(QPageSize(d.pageSize.value_or(pageSizeFor(QLocale()))));
        // The writer's width and height, which Pages works with, are those of the area inside the
        // margins.
        pdf.setPageMargins(QMarginsF(15, 15, 15, 12), QPageLayout::Millimeter);
        const QString name =
            d.record.number.isEmpty() ? kTitle : kTitle + QLatin1Char(' ') + d.record.number;
        pdf.setTitle(name);
        pdf.setCreator(QStringLiteral("cycler-config ") + d.version);
        // Laid out once to count the pages every footer names, then again to draw.
        Measures measures(pdf);
        Pages counting(pdf, measures, nullptr, name, 0);
        layOut(counting, d);
        QCPPainter painter;
        if (!painter.begin(&pdf))
            return QStringLiteral("cannot make a PDF");
        painter.setMode(QCPPainter::pmVectorized);
        painter.setRenderHint(QPainter::Antialiasing);
        // Takes the page count from the first pass, which has to be complete by now, and the
        // measures that pass left behind.
        Pages pages(pdf, measures, &painter, name, counting.pages());

        layOut(pages, d);
        pages.finish();
        if (!painter.end())
            return QStringLiteral("cannot finish the PDF");
    }
    return replaceFile(out, file.data());
}

} // namespace report
