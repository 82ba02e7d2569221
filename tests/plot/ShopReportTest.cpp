// The shop's test report: the pack, the method, the conditions, the stages, the history and
// the sign-off laid out from the document alone, read back with pdftotext; its inputs
// written down and read back into the same report.
#include "Graph.h"
#include "GraphWindowRig.h"
#include "PdfRead.h"
#include "Pixels.h"
#include "TestPlatform.h"
#include "TestReport.h"
#include "WorkingCopies.h"

#include <qcustomplot.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using pdfread::pageCount;
using pdfread::pdfPage;
using pdfread::pdfText;

// Figures and labels put into the patterns hold characters that a regular expression would read as
// signs. Unescaped, the point of "23.5" would match any character, so "2305" would pass as well.
QString esc(const QString& s)
{
    return QRegularExpression::escape(s);
}

// The figure as printf writes it: the test's own formatting, not the report's.
QString printed(const char* format, double v)
{
    // snprintf cuts off what does not fit in the 64 bytes and still ends the text, so a long
    // figure cannot run past the buffer. The formats used here give plain decimals such as "0.20".
    char out[64];
    std::snprintf(out, sizeof out, format, v);
    return QString::fromLatin1(out);
}

// "1 h 05 min" as a person reads a duration off a clock, to the nearest minute.
QString hoursAndMinutes(double seconds)
{
    // Rounding to whole minutes comes before the split into hours, so a carry reaches the hours:
    // 10770 s is 179.5 minutes, rounds to 180 and gives "3 h 00 min", not "2 h 60 min". The hours
    // are written even when they are 0, so this suits durations of an hour or more; the report's
    // own "45 min" is spelled out in the case table of the stages test instead.
    const long long minutes = std::llround(seconds / 60);
    char out[32];
    std::snprintf(out, sizeof out, "%lld h %02lld min", minutes / 60, minutes % 60);
    return QString::fromLatin1(out);
}

// A file that cannot be opened gives an empty array and no failure. sha256Of would then return the
// digest of no bytes, so the files must still be there when a test works out a hash to compare.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// `n` records `seconds` apart, the voltage going by `step` from `from`, at `milliamps`.
QString writeStage(const QString& path, int n, int seconds, double from, double step, int milliamps)
{
    // A failed open is reported with EXPECT because ASSERT returns without a value and compiles
    // only in functions returning void; this one returns the path.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 0; i < n; ++i) {
        char line[48];
        // The first record stands at `seconds`, not at 0: 600 records 30 s apart run from 000030
        // to 018000. With a three-digit current a line is 18 bytes: 6 + 1 + 5 + 1 + 3, and the two
        // line end characters. A step below 0.01 V, such as -0.004, shows as repeated voltages,
        // since two decimals are written.
        std::snprintf(line, sizeof line, "%06d,%5.2f,%d\r\n", seconds * (i + 1), from + step * i,
                      milliamps);
        f.write(line);
    }
    return path;
}

// Works out the digest from the file itself, in lower-case hex. The tests put it in the document
// and later look for the same text in the PDF.
QString sha256Of(const QString& path)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(contents(path), QCryptographicHash::Sha256).toHex());
}

// The page texts, one by one, as pdfinfo counts the pages.
std::vector<QString> pageTexts(const QString& pdf)
{
    // Pages count from 1 for the PDF tools but the vector from 0, so page n is at n - 1. A count
    // of 0 gives an empty vector, which is why callers assert the size before they index.
    std::vector<QString> pages;
    const int n = pageCount(pdf);
    for (int p = 1; p <= n; ++p)
        pages.push_back(pdfText(pdf, p, p));
    return pages;
}

// The paper, as pdfinfo names it.
QString paperOf(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(60000);
    // From a line such as "Page size:      612 x 792 pts (letter)" the group keeps "612 x 792 pts
    // (letter)". If pdfinfo did not run or printed no such line, nothing matches and the result is
    // an empty string, which fails the comparison in the caller.
    const auto m = QRegularExpression(QStringLiteral("Page size:\\s+(.*)\\n"))
                       .match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

// A table's row: its first line, starting with `prefix`, and those its wrapped cells go on
// to, up to the next row or the table's end; blanks squeezed.
QStringList rowOf(const QString& table, const QString& prefix)
{
    // The empty list doubles as the state of the search: until the first line of the row is found
    // lines are skipped, and from then on they are collected. No match leaves the list empty, so
    // callers assert that before they take front().
    QStringList row;
    for (const QString& l : table.split(QLatin1Char('\n'))) {
        const QString line = l.simplified();
        if (row.isEmpty()) {
            if (line.startsWith(prefix))
                row << line;
        } else if (line.isEmpty() || line.startsWith(QStringLiteral("Bat"))) {
            // The file names in these tables start with "Bat", so such a line is the next row.
            // This also means that a prefix must be the start of one row only, as "Bat1_Chrg_" and
            // "Bat1_Dsch_" are.
            break;
        } else {
            row << line;
        }
    }
    return row;
}

// The lines of a page that have text, trimmed.
QStringList linesOf(const QString& page)
{
    // With blank lines dropped and inner blanks squeezed, back() is the last printed line of the
    // page, and a footer can be compared as an exact string whatever the column spacing of the
    // extracted text.
    QStringList out;
    for (const QString& l : page.split(QLatin1Char('\n')))
        if (!l.trimmed().isEmpty())
            out << l.simplified();
    return out;
}

// Holds a graph window together with what it is given by pointer or callback: the working copies,
// the run's context and the list of messages. A test either fills everything through everyField or
// plots a single file and leaves the rest at its defaults, to see what the report then leaves out.
class ShopReportTest : public ::testing::Test {
protected:
    ShopReportTest()
    {
        PlotServices s;
        s.message = [this](const QString& text) { messages << text; };
        s.copies = &copies;
        // Each call returns `run` as it stands at that moment, not as it was when the window was
        // made. everyField can therefore fill in the settings, firmware and log after
        // construction, as long as it does so before it asks for the report.
        s.runContext = [this] { return run; };
        window = new TGraph_Form(std::move(s));
        window->resize(900, 600);
    }
    ~ShopReportTest() override
    {
        // The window goes first because it holds a pointer to `copies` and callbacks into this
        // fixture. A test may have deleted it already; the QPointer is then null, and deleting
        // null does nothing.
        delete window.data();
        copies.deleteAll();
    }

    // A charge and, after a rest, a discharge of a six-cell pack, as the graph window
    // reports them, with every field the shop's report has given.
    report::Document everyField()
    {
        // The charge rises from 7.20 V to 8.39 V over 120 records, and the discharge below falls
        // from 8.30 V to about 5.90 V over 600. Both currents are constant, 400 and 410 mA, so the
        // mean currents and capacities are easy to check by hand.
        charge = writeStage(dir.filePath(QStringLiteral("Bat1_Chrg_02-01-2027_081500.txt")), 120,
                            30, 7.2, 0.01, 400);
        discharge = writeStage(dir.filePath(QStringLiteral("Bat1_Dsch_02-01-2027_104507.txt")), 600,
                               30, 8.3, -0.004, 410);
        // The order matters: plotFile puts the charge first and addCurveFile adds the discharge
        // after it, and the code below takes curves[0] as the charge and curves[1] as the
        // discharge.
        EXPECT_TRUE(window->plotFile(charge));
        EXPECT_TRUE(window->addCurveFile(discharge));
        run.settings.push_back(
            {QStringLiteral("Job settings"),
             {QStringLiteral("Setting"), QStringLiteral("Battery 1")},
             {{QStringLiteral("Battery Capacity"), QStringLiteral("2000 mAH")}}});
        run.firmware = QStringLiteral("V2.07");
        run.lastTransfer = QStringLiteral("Read from the cycler at 2027-01-02 08:10:00");
        QStringList log;
        // Forty log entries give the document some bulk. The tests that use it ask for at least
        // two pages, so that page numbers and the end mark are tried on more than one.
        for (int i = 0; i < 40; ++i)
            log << QStringLiteral("EVT: entry %1 - Battery #1 stage ended").arg(i);
        run.log = log.join(QLatin1Char('\n'));
        report::Options options;
        // The rated capacity is the base of the derived figures: the rate of the charge is 400 /
        // 2000 = 0.20 C, and the verdict is the discharge's capacity as a share of 2000 mAh.
        options.ratedMah = 2000;
        report::Document d = window->testReport(options);
        EXPECT_EQ(d.curves.size(), 2u);
        EXPECT_FALSE(d.chartPicture.isEmpty()) << "the window's report draws from its picture";

        // The charge gets a stage, times and a hash, but no end voltage, cell count or time to the
        // end voltage. The discharge has them, so the columns exist, and the charge's row must
        // show a dash in each.
        report::Curve& c = d.curves[0];
        c.stage = QStringLiteral("Charge");
        c.start = QDateTime(QDate(2027, 1, 2), QTime(8, 15, 0));
        // The end follows from the curve's own duration, rounded to the millisecond, so the start,
        // the end and the statistics cannot contradict each other. The rest between the stages is
        // later worked out from this end.
        c.end = c.start.addMSecs(std::llround(c.statistics.durationSeconds * 1000));
        c.sha256 = sha256Of(charge);
        report::Curve& e = d.curves[1];
        e.stage = QStringLiteral("Discharge");
        e.start = QDateTime(QDate(2027, 1, 2), QTime(10, 45, 7));
        e.end = e.start.addMSecs(std::llround(e.statistics.durationSeconds * 1000));
        e.sha256 = sha256Of(discharge);
        e.endVoltsPerCell = 1.0;
        e.cells = 6;
        // 17830 s, which reads as "4 h 57 min": 297.17 minutes round down. At 410 mA the time
        // method gives 17830 / 3600 * 410, about 2031 mAh, a figure apart from the measured
        // capacity, so the two columns can be told from each other.
        e.secondsToEndVolts = 4 * 3600 + 57 * 60 + 10;
        e.endVoltsReached = true;

        d.record.number = QStringLiteral("CC-2027-000123");
        d.record.lab = QStringLiteral("Northside Battery Shop");
        d.record.labAddress = QStringLiteral("12 Hangar Road\nAirfield 4410");
        d.record.customer = QStringLiteral("Eastern Air Charter");
        d.record.condition = QStringLiteral("Case cracked at one corner");
        d.record.reason = QStringLiteral("Scheduled capacity check");
        d.record.method = QStringLiteral("Maintenance manual 24-31-05");
        d.record.deviation = QStringLiteral("Rest shortened to 90 minutes");
        d.record.ambientCelsius = 23.5;
        d.record.disposition = report::Disposition::Recondition;
        d.record.operatorName = QStringLiteral("J. Operator");
        d.record.reviewer = QStringLiteral("R. Reviewer");

        report::PackSection p;
        p.serial = QStringLiteral("PK-0042");
        p.description = QStringLiteral("Main ship battery");
        p.chemistry = QStringLiteral("NiCd");
        p.cells = 6;
        p.ratedMah = 2000;
        p.inServiceSince = QDate(2024, 5, 1);
        // The attempt and the number of recorded tests differ on purpose of the check: "Attempt 3
        // of 7 recorded tests" would come out wrong if the two were swapped.
        p.attempt = 3;
        p.testsRecorded = 7;
        p.lastTests = {
            QStringLiteral("Last tests"),
            {QStringLiteral("Date"), QStringLiteral("Stage"), QStringLiteral("Of rated")},
            {{QStringLiteral("2026-12-01"), QStringLiteral("Discharge"), QStringLiteral("97.0 %")},
             {QStringLiteral("2026-06-01"), QStringLiteral("Discharge"),
              QStringLiteral("99.5 %")}}};
        p.trend = QStringLiteral("falls below 80 % about 2031-04-02");
        d.pack = p;
        return d;
    }

    // Declared first and so destroyed last: the directory and the files in it outlast the other
    // members.
    QTemporaryDir dir;
    WorkingCopies copies;
    report::RunContext run;
    QStringList messages;
    // A guarded pointer, because a test may delete the window halfway to show that a report needs
    // nothing from it. The pointer then turns null by itself and the destructor can still run.
    QPointer<TGraph_Form> window;
    QString charge, discharge;
};

// Writes the full document to a PDF and reads its text back. The expected figures are formatted
// here from the numbers in the document, so an error in the report's own formatting cannot hide by
// appearing on both sides.
TEST_F(ShopReportTest, EveryFieldGivenIsShownWithItsFiguresAndEveryPageIsNumbered)
{
    // The function returns the reason the PDF tools cannot be used, and an empty string when they
    // can. Without them the text cannot be read back, so the test is skipped rather than failed.
    if (const std::string why = testplatform::pdfToolsUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    const report::Document d = everyField();
    const QString pdf = dir.filePath(QStringLiteral("shop.pdf"));
    // writeReport returns an error text, and an empty one means success; comparing with QString()
    // makes the failure message show the reason.
    ASSERT_EQ(report::writeReport(d, pdf), QString());
    const QString text = pdfText(pdf);
    const std::vector<QString> pages = pageTexts(pdf);
    ASSERT_GE(pages.size(), 2u);

    // The heading.
    EXPECT_TRUE(text.contains("Report number CC-2027-000123"));
    EXPECT_TRUE(text.contains("Made 2027-"));
    for (const char* line :
         {"Northside Battery Shop", "12 Hangar Road", "Airfield 4410", "Eastern Air Charter"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << line;
    // Each field after its label.
    const struct {
        const char* label;
        QString value;
    } fields[] = {
        {"Serial", "PK-0042"},
        {"Description", "Main ship battery"},
        {"Chemistry", "NiCd"},
        {"Cells", "6"},
        {"Rated capacity", "2000 mAh"},
        {"In service since", "2024-05-01"},
        {"Condition on arrival", "Case cracked at one corner"},
        {"Reason for the test", "Scheduled capacity check"},
        {"Reference", "Maintenance manual 24-31-05"},
        {"Deviation", "Rest shortened to 90 minutes"},
        {"Ambient temperature", QStringLiteral("23.5 \u00b0C")},
        {"Rest between charge and discharge",
         hoursAndMinutes(static_cast<double>(d.curves[0].end.secsTo(d.curves[1].start)))},
        {"Disposition", "Recondition"},
        {"Operator", "J. Operator"},
        {"Reviewer", "R. Reviewer"},
    };
    // The label must open a line and the value must close it. "Cells" with "6" would thus not be
    // satisfied by "Cells 60", nor by the same words inside a sentence. The blanks between may be
    // of any width, as the layout sets them.
    for (const auto& f : fields)
        EXPECT_TRUE(text.contains(
            QRegularExpression(QStringLiteral("(^|\\n)\\s*") + esc(QString::fromUtf8(f.label)) +
                               QStringLiteral("\\s+") + esc(f.value) + QStringLiteral("\\s*\\n"))))
            << f.label << " " << f.value.toStdString() << " in\n"
            << text.toStdString();

    // The stages, each figure from the document's own numbers.
    const report::Curve& c = d.curves[0];
    const report::Curve& e = d.curves[1];
    // The means are optional values, and reading an empty one is undefined, so the test stops here
    // if either is missing.
    ASSERT_TRUE(c.statistics.meanMilliamps && e.statistics.meanMilliamps);
    const double cMean = *c.statistics.meanMilliamps, eMean = *e.statistics.meanMilliamps;
    // A row's figures on its first line; a date and its time may go on two.
    const QString stages = text.mid(text.indexOf("\nStages"));
    const QString date = QStringLiteral("yyyy-MM-dd");
    // The search starts at the "Stages" heading, so a file name printed further up the report is
    // not taken for the table's row.
    const QStringList chargeRow = rowOf(stages, "Bat1_Chrg_");
    ASSERT_FALSE(chargeRow.isEmpty()) << stages.toStdString();
    // The columns in order: file, stage, start, end, mean current, rate, end voltage per cell, end
    // voltage of the pack, time to it, measured capacity and the time method's capacity. Only the
    // dates are asked for here, because the times of day may have wrapped to the next line.
    const QRegularExpression chargeFigures(
        "^Bat1_Chrg_\\S*\\s+Charge\\s+" + esc(c.start.toString(date)) + "\\s+" +
        esc(c.end.toString(date)) + "\\s+" + printed("%.0f", cMean) + "\\s+" +
        printed("%.2f", cMean / 2000) + " C\\s+-\\s+-\\s+-\\s+" +
        printed("%.0f", c.statistics.milliampHours) + "\\s+-$");
    EXPECT_TRUE(chargeRow.front().contains(chargeFigures))
        << chargeFigures.pattern().toStdString() << " in\n"
        << stages.toStdString();
    const QStringList dischargeRow = rowOf(stages, "Bat1_Dsch_");
    ASSERT_FALSE(dischargeRow.isEmpty()) << stages.toStdString();
    // Here the voltage, time and last capacity columns are filled: 1.00 V per cell times 6 cells
    // is 6.00 V, and the last figure is the hours to the end voltage times the mean current.
    const QRegularExpression dischargeFigures(
        "^Bat1_Dsch_\\S*\\s+Discharge\\s+" + esc(e.start.toString(date)) + "\\s+" +
        esc(e.end.toString(date)) + "\\s+" + printed("%.0f", eMean) + "\\s+" +
        printed("%.2f", eMean / 2000) + " C\\s+" + printed("%.2f", *e.endVoltsPerCell) + "\\s+" +
        printed("%.2f", *e.endVoltsPerCell * *e.cells) + "\\s+" +
        esc(hoursAndMinutes(*e.secondsToEndVolts)) + "\\s+" +
        printed("%.0f", e.statistics.milliampHours) + "\\s+" +
        printed("%.0f", *e.secondsToEndVolts / 3600 * eMean) + "$");
    EXPECT_TRUE(dischargeRow.front().contains(dischargeFigures))
        << dischargeFigures.pattern().toStdString() << " in\n"
        << stages.toStdString();
    // Looks for the date and the time as separate words anywhere in the joined row, so it holds
    // whether the cell was wrapped between them or not.
    const auto holds = [](const QStringList& row, const QDateTime& t) {
        const QStringList words = row.join(' ').split(' ', Qt::SkipEmptyParts);
        return words.contains(t.toString("yyyy-MM-dd")) && words.contains(t.toString("HH:mm:ss"));
    };
    for (const QDateTime& t : {c.start, c.end})
        EXPECT_TRUE(holds(chargeRow, t)) << t.toString().toStdString();
    for (const QDateTime& t : {e.start, e.end})
        EXPECT_TRUE(holds(dischargeRow, t)) << t.toString().toStdString();

    // The pack's history, the result, the hashes.
    EXPECT_TRUE(text.contains("Attempt 3 of 7 recorded tests"));
    EXPECT_TRUE(text.contains(QRegularExpression("2026-12-01\\s+Discharge\\s+97.0 %")));
    EXPECT_TRUE(text.contains(QRegularExpression("2026-06-01\\s+Discharge\\s+99.5 %")));
    EXPECT_TRUE(text.contains("falls below 80 % about 2031-04-02"));
    // Rounded to one decimal before it is compared with 80, so the word and the printed figure
    // agree: 1599.2 mAh of 2000 is 79.96 %, becomes 80.0 and counts as a pass. The discharge here,
    // 410 mA for close to 5 hours, gives a little over 100 %.
    const double percent = std::round(e.statistics.milliampHours / 2000 * 1000) / 10;
    EXPECT_TRUE(text.contains(
        QRegularExpression("Verdict\\s+" + QString(percent >= 80 ? "Pass" : "Below 80 %") + " \\(" +
                           esc(printed("%.1f", percent)) + " % of rated\\)")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QRegularExpression("Verdict,")))
        << "the charge is not judged: one verdict, unnamed";
    EXPECT_TRUE(text.contains("The results apply only to the pack tested."));
    EXPECT_TRUE(text.contains("SHA-256"));
    for (const QString& file : {charge, discharge})
        EXPECT_TRUE(text.contains(sha256Of(file))) << file.toStdString();

    // "page N of M" on each page, and the end mark last on the last page only.
    const int m = static_cast<int>(pages.size());
    for (int n = 1; n <= m; ++n) {
        const QStringList lines = linesOf(pages[static_cast<std::size_t>(n - 1)]);
        ASSERT_FALSE(lines.isEmpty()) << "page " << n;
        // The page total has to be known when the first footer is drawn. The expected text takes
        // it from the finished PDF, so a wrong count in the report shows on each page.
        EXPECT_EQ(lines.back(), QStringLiteral("Battery Test Report CC-2027-000123 \u2013 page "
                                               "%1 of %2")
                                    .arg(n)
                                    .arg(m))
            << "page " << n;
        const bool marked = pages[static_cast<std::size_t>(n - 1)].contains("End of report");
        EXPECT_EQ(marked, n == m) << "page " << n;
        // The footer is the last line of the page, so the end mark must be the line just before
        // it.
        if (n == m) {
            ASSERT_GE(lines.size(), 2);
            EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("End of report CC-2027-000123"));
        }
    }
}

// The opposite of the full report: one plotted file, a rated capacity and nothing else. A field
// nobody filled in must vanish together with its label, except the reference and the operator,
// which are named as not given.
TEST_F(ShopReportTest, NothingTypedShowsNoEmptyLabelAndOnlyWhatAShopAlwaysFillsAsNotGiven)
{
    if (const std::string why = testplatform::pdfToolsUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    const QString file = writeStage(dir.filePath(QStringLiteral("Bat1_Dsch_02-01-2027_104507.txt")),
                                    200, 30, 8.3, -0.004, 410);
    ASSERT_TRUE(window->plotFile(file));
    report::Options options;
    options.ratedMah = 2000;
    const QString pdf = dir.filePath(QStringLiteral("bare.pdf"));
    ASSERT_EQ(report::writeReport(window->testReport(options), pdf), QString());
    const QString text = pdfText(pdf);

    EXPECT_TRUE(text.contains(QRegularExpression("Reference\\s+not given\\s*\\n")));
    EXPECT_TRUE(text.contains(QRegularExpression("Operator\\s+not given\\s*\\n")));
    // The exact count catches a third field that would start to say "not given" instead of being
    // left out.
    EXPECT_EQ(text.count("not given"), 2) << text.toStdString();
    for (const char* absent :
         {"Report number", "Customer",     "Pack tested", "Serial",  "Condition",
          "Reason",        "Deviation",    "Conditions",  "Ambient", "Rest between",
          "Stages",        "Pack history", "Attempt",     "Trend",   "Disposition",
          "Reviewer",      "apply only",   "SHA-256",     "n/a",     "Cycler",
          "Firmware",      "EVT"})
        EXPECT_FALSE(text.contains(QString::fromUtf8(absent))) << absent << " in\n"
                                                               << text.toStdString();
    EXPECT_FALSE(text.contains(QRegularExpression("(^|\\s)-(\\s|$)")))
        << "no dash for a figure not known:\n"
        << text.toStdString();
    // The one verdict, and the numberless footer and end mark.
    EXPECT_TRUE(text.contains(QRegularExpression("Verdict\\s+(Pass|Below 80 %) \\(")));
    // The lines of the whole text can be used because this report has one page: its last two lines
    // are then the end mark and the footer, here without a number behind them.
    const QStringList lines = linesOf(text);
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines.back(), QStringLiteral("Battery Test Report \u2013 page 1 of 1"));
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("End of report"));
}

// The time to the end voltage, the time method's capacity and the columns no curve has a
// figure for, curve by curve.
TEST(ShopReport, StagesShowTheTimeToTheEndVoltageOrThatItWasNotReached)
{
    if (const std::string why = testplatform::pdfToolsUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    struct Case {
        const char* name;
        // An empty value means that the time is not known, which is different from `reached` being
        // false with a time given: then the stage ended at that time with the voltage still above
        // the end value.
        std::optional<double> seconds;
        bool reached;
        std::optional<int> cells;
        const char* time;     // the cell's text, none: no such column
        const char* capacity; // the time method's
        const char* packVolts;
    } const cases[] = {
        {"reached", 4 * 3600 + 57 * 60 + 29, true, 6, "4 h 57 min", "1986", "6.00"},
        {"reached on the minute", 2 * 3600 + 59 * 60 + 30, true, 10, "3 h 00 min", "1200", "10.00"},
        {"under an hour", 45 * 60, true, 6, "45 min", "300", "6.00"},
        {"the stage ended first", 5 * 3600, false, 6, "not reached: stage end 5 h 00 min",
         "at least 2000", "6.00"},
        {"no cells known", 3600, true, std::nullopt, "1 h 00 min", "400", nullptr},
        {"no time known", std::nullopt, false, 6, nullptr, nullptr, "6.00"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QTemporaryDir dir;
        // Built by hand, without a window or a chart, so each figure in the row is known. The
        // files named need not exist.
        report::Document d;
        d.made = QDateTime(QDate(2027, 1, 2), QTime(12, 0));
        report::Curve c;
        c.name = QStringLiteral("Bat1_Dsch_02-01-2027_104507.txt");
        c.file = dir.filePath(c.name);
        // 600 records of 18 bytes each, in keeping with the record count below.
        c.bytes = 10800;
        c.statistics.records = 600;
        c.statistics.durationSeconds = 18000;
        c.statistics.meanMilliamps = 400;
        c.statistics.milliampHours = 1990.4;
        c.ratedMah = 2000;
        c.stage = QStringLiteral("Discharge");
        c.endVoltsPerCell = 1.0;
        c.cells = k.cells;
        c.secondsToEndVolts = k.seconds;
        c.endVoltsReached = k.reached;
        d.curves.push_back(c);
        const QString pdf = dir.filePath(QStringLiteral("stages.pdf"));
        ASSERT_EQ(report::writeReport(d, pdf), QString());
        const QString text = pdfText(pdf);
        // With no start or end set, the mean current follows the stage directly: 400 mA, then 400
        // / 2000 = 0.20 C, then 1.00 V per cell. The optional columns are appended below only for
        // the cases that have a figure for them.
        QString row = "\\n\\s*Bat1_Dsch_\\S*\\s+Discharge\\s+400\\s+0.20 C\\s+1.00\\s+";
        if (k.packVolts)
            row += esc(QString::fromUtf8(k.packVolts)) + "\\s+";
        if (k.time)
            row += esc(QString::fromUtf8(k.time)) + "\\s+";
        // The measured capacity of 1990.4 mAh, the same in each case. The time method's figure
        // follows it where a time is known: 17849 s at 400 mA gives 1983, and a stage that ended
        // after 5 hours without reaching the voltage gives "at least 2000".
        row += "1990";
        // The time method: the hours to the end voltage times the mean current, a floor
        // where the stage ended first.
        if (k.seconds)
            row += QString(k.reached ? "\\s+" : "\\s+at least ") +
                   printed("%.0f", *k.seconds / 3600 * 400);
        // Nothing after: the columns without a figure are not there.
        row += "\\s*\\n";
        EXPECT_TRUE(text.contains(QRegularExpression(row))) << row.toStdString() << " in\n"
                                                            << text.toStdString();
        EXPECT_FALSE(text.contains("Start")) << "no start known, no column for it";
        EXPECT_FALSE(text.contains(QRegularExpression("(^|\\s)-(\\s|$)"))) << text.toStdString();
    }
}

// What a reprint is made from gives the report it was made from, page by page.
TEST_F(ShopReportTest, TheInputsWrittenDownMakeTheSameReportPageByPage)
{
    if (const std::string why = testplatform::pdfToolsUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    report::Document d = everyField();
    // Figures that a rounding write would change.
    d.curves[1].statistics.wattHours = 0.1 + 0.2;
    // Two thirds of a thousand has no short decimal form, so only a write with full precision
    // brings back the same double. The comparisons further down are exact, with no tolerance.
    d.curves[1].ratedMah = 2000.0 / 3;
    d.record.ambientCelsius = 23.456789012345678;
    d.made = QDateTime(QDate(2027, 1, 2), QTime(10, 15, 30, 123));
    // Made where the paper is Letter, made again where it is A4.
    const QLocale before;
    // The default locale belongs to the whole process. Putting it back in a destructor also covers
    // the early return of a failed ASSERT, so later tests do not inherit this one's paper size.
    struct Restore {
        QLocale locale;
        ~Restore() { QLocale::setDefault(locale); }
    } restore{before};
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString first = dir.filePath(QStringLiteral("first.pdf"));
    ASSERT_EQ(report::writeReport(d, first), QString());
    const QString inputs = report::documentInputs(d);
    // The inputs were taken while the locale was still American. If the paper were chosen again
    // when the report is remade, the second PDF would come out as A4 and the comparison with 612 x
    // 792 points would fail.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_FALSE(inputs.contains("CC-2027-000123")) << "the number is the store's, not an input";

    std::optional<report::Document> back = report::documentFromInputs(inputs);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->drawChart) << "only the picture goes with the inputs";
    EXPECT_EQ(back->chartPicture, d.chartPicture);
    EXPECT_EQ(back->made, d.made);
    EXPECT_EQ(back->made.time().msec(), 123);
    EXPECT_EQ(back->curves[1].statistics.wattHours, 0.1 + 0.2);
    EXPECT_EQ(back->curves[1].ratedMah, 2000.0 / 3);
    EXPECT_EQ(back->record.ambientCelsius, 23.456789012345678);
    EXPECT_EQ(back->record.number, QString());
    // The inputs leave the number out, so it is put back by hand before the records are compared
    // as a whole. The same step gives the remade report the heading and footers of the first.
    back->record.number = d.record.number;
    EXPECT_EQ(back->record, d.record);
    // Writing down what was read must give the same text again, number or no number. This also
    // covers fields that are not compared one by one above.
    EXPECT_EQ(report::documentInputs(*back), inputs);

    const QString again = dir.filePath(QStringLiteral("again.pdf"));
    // The window and its files gone: the inputs alone.
    delete window.data();
    // Removing the files proves that the second report reads neither of them; the hashes it prints
    // must come from the inputs.
    ASSERT_TRUE(QFile::remove(charge));
    ASSERT_TRUE(QFile::remove(discharge));
    ASSERT_EQ(report::writeReport(*back, again), QString());
    const std::vector<QString> a = pageTexts(first), b = pageTexts(again);
    ASSERT_GE(a.size(), 2u);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t p = 0; p < a.size(); ++p)
        EXPECT_EQ(a[p], b[p]) << "page " << p + 1;
    EXPECT_EQ(paperOf(first), QStringLiteral("612 x 792 pts (letter)"));
    EXPECT_EQ(paperOf(again), paperOf(first));
    // The chart is there in both, in its colours.
    const QImage chart = pdfPage(again, 1, 96);
    ASSERT_FALSE(chart.isNull());
    // Equal page texts say nothing about the curve itself, so the rendered page must also hold
    // more than 200 pixels close to red.
    EXPECT_GT(simtest::pixelsNear(chart, QColor(255, 0, 0), 60), 200);
}

// The chart played from its picture reads and looks as the chart drawn directly.
TEST_F(ShopReportTest, TheChartFromItsPictureIsTheChartDrawnDirectly)
{
    if (const std::string why = testplatform::pdfToolsUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    report::Document pictured = everyField();
    report::Document direct = pictured;
    // An empty picture makes the writer fall back on drawChart, which must therefore be set. The
    // window must still be alive for this, as the drawing comes from it.
    direct.chartPicture.clear();
    ASSERT_TRUE(direct.drawChart);
    const QString a = dir.filePath(QStringLiteral("pictured.pdf"));
    const QString b = dir.filePath(QStringLiteral("direct.pdf"));
    ASSERT_EQ(report::writeReport(pictured, a), QString());
    ASSERT_EQ(report::writeReport(direct, b), QString());
    EXPECT_EQ(pdfText(a, 1, 1), pdfText(b, 1, 1));
    const QImage pa = pdfPage(a, 1, 150), pb = pdfPage(b, 1, 150);
    // The sizes must agree before the loop, which reads both images at the same coordinates.
    ASSERT_EQ(pa.size(), pb.size());
    long long differing = 0, inked = 0;
    for (int y = 0; y < pa.height(); ++y)
        for (int x = 0; x < pa.width(); ++x) {
            const QColor ca = pa.pixelColor(x, y), cb = pb.pixelColor(x, y);
            if (ca != Qt::white)
                ++inked;
            // The differences of red, green and blue are added up, and a pixel counts as different
            // above 96 in total, which lets small shifts in edge smoothing pass.
            if (std::abs(ca.red() - cb.red()) + std::abs(ca.green() - cb.green()) +
                    std::abs(ca.blue() - cb.blue()) >
                96)
                ++differing;
        }
    EXPECT_GT(simtest::pixelsNear(pa, QColor(255, 0, 0), 60), 200) << "the chart is drawn";
    // At most half a percent of the inked pixels may differ: with 40000 inked, fewer than 200. The
    // comparison is strict, so a blank page fails too, as 0 is not less than 0.
    EXPECT_LT(differing, inked / 200) << differing << " of " << inked << " inked pixels differ";
}

// Inputs this program did not write, or write no more, are none.
TEST_F(ShopReportTest, MalformedInputsAreNone)
{
    report::Document d = everyField();
    const QString good = report::documentInputs(d);
    // The unchanged inputs must be accepted first; otherwise the refusals below would prove
    // nothing about the single change made in each.
    ASSERT_TRUE(report::documentFromInputs(good));
    const QJsonObject valid = QJsonDocument::fromJson(good.toUtf8()).object();
    ASSERT_FALSE(valid.isEmpty());

    // A change to the valid inputs' object, at a path of keys and indexes.
    using Change = std::function<void(QJsonObject&)>;
    // Changes one key of the second curve, the discharge, which has the optional fields filled in.
    // An undefined value removes the key.
    const auto inCurve = [](const char* key, QJsonValue v) -> Change {
        return [key, v](QJsonObject& o) {
            // toArray and toObject return copies, so a change to the inner object has no effect
            // until it is stored back in the array and the array in the outer object.
            QJsonArray curves = o["curves"].toArray();
            QJsonObject c = curves[1].toObject();
            if (v.isUndefined())
                c.remove(QLatin1String(key));
            else
                c[QLatin1String(key)] = v;
            curves[1] = c;
            o["curves"] = curves;
        };
    };
    const auto inObject = [](const char* object, const char* key, QJsonValue v) -> Change {
        return [object, key, v](QJsonObject& o) {
            QJsonObject inner = o[QLatin1String(object)].toObject();
            if (v.isUndefined())
                inner.remove(QLatin1String(key));
            else
                inner[QLatin1String(key)] = v;
            o[QLatin1String(object)] = inner;
        };
    };
    const auto top = [](const char* key, QJsonValue v) -> Change {
        return [key, v](QJsonObject& o) {
            if (v.isUndefined())
                o.remove(QLatin1String(key));
            else
                o[QLatin1String(key)] = v;
        };
    };
    const QJsonValue gone(QJsonValue::Undefined);
    QByteArray picture = d.chartPicture;
    // Flipping bits with a value other than 0 is sure to change the byte in the middle. The result
    // is still valid base 64, so the refusal has to come from checking the picture itself and not
    // its encoding.
    picture[picture.size() / 2] = static_cast<char>(picture[picture.size() / 2] ^ 0x5a);
    // Each case breaks one thing: a missing key, a wrong type, a value out of range such as 1e12
    // cells, or a date that does not exist such as 30 February. An input wrong in one place must
    // be refused as a whole, not read with a default in that place.
    const struct {
        const char* name;
        Change change;
    } cases[] = {
        {"another format", top("format", "cycler-config settings")},
        {"a later format version", top("formatVersion", 2)},
        {"no format", top("format", gone)},
        {"no curves", top("curves", gone)},
        {"curves not a list", top("curves", QJsonObject{})},
        {"a curve not an object", top("curves", QJsonArray{1, 2})},
        {"a stage as a number", inCurve("stage", 3)},
        {"a start that is no time", inCurve("start", "yesterday")},
        {"bytes with a fraction", inCurve("bytes", 1.5)},
        {"cells as text", inCurve("cells", "6")},
        {"cells past any count", inCurve("cells", 1e12)},
        {"a curve without its hash", inCurve("sha256", gone)},
        {"reached as text", inCurve("endVoltsReached", "yes")},
        {"statistics not an object", inCurve("statistics", QJsonArray{})},
        {"a pass percent as text", top("passPercent", "80")},
        {"a made time that is none", top("made", "2027-13-45T99:00:00.000")},
        {"a picture that is no base 64", top("chartPicture", "***")},
        {"a picture that is no picture",
         top("chartPicture", QString::fromLatin1(QByteArray("not a picture").toBase64()))},
        {"a picture damaged", top("chartPicture", QString::fromLatin1(picture.toBase64()))},
        {"no record", top("record", gone)},
        {"a disposition of no kind", inObject("record", "disposition", "scrap")},
        {"an ambient temperature as text", inObject("record", "ambientCelsius", "23.5")},
        {"a pack of text", top("pack", "PK-0042")},
        {"a pack's service date that is none", inObject("pack", "inServiceSince", "2024-02-30")},
        {"a pack's tests without rows", inObject("pack", "lastTests", QJsonObject{})},
        {"three batteries' capacities",
         inObject("run", "capacityMah", QJsonArray{2000, QJsonValue(), 1000})},
        {"a log as a list", inObject("run", "log", QJsonArray{})},
        {"a chart size as text", top("chartSize", "900x600")},
        {"a paper of no name", top("pageSize", "Huge")},
        {"no paper", top("pageSize", gone)},
    };
    for (const auto& c : cases) {
        // A fresh copy for each case, so the changes do not add up and a refusal can be traced to
        // its own change.
        QJsonObject o = valid;
        c.change(o);
        const QString changed = QString::fromUtf8(QJsonDocument(o).toJson());
        EXPECT_FALSE(report::documentFromInputs(changed)) << c.name;
    }
    for (const char* text : {"", "not json", "[]", "{}", "null", "{\"format\": 1"})
        EXPECT_FALSE(report::documentFromInputs(QString::fromUtf8(text))) << text;
    // Half of a valid text is no longer complete JSON, as a write broken off midway would leave
    // it.
    EXPECT_FALSE(report::documentFromInputs(good.left(good.size() / 2))) << "cut short";
}

// A long pack history and many stages go on over pages with their header on each.
TEST(ShopReport, LongTablesSplitWithTheirHeaderRepeated)
{
    if (const std::string why = testplatform::pdfToolsUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    // Enough rows that the table cannot fit on one page; the test asks below for at least three
    // pages in all and rows on two or more.
    constexpr int kRows = 120;
    for (const bool history : {true, false}) {
        SCOPED_TRACE(history ? "the pack's tests" : "the stages");
        QTemporaryDir dir;
        report::Document d;
        d.made = QDateTime(QDate(2027, 1, 2), QTime(12, 0));
        QRegularExpression header, row;
        if (history) {
            report::PackSection p;
            p.serial = QStringLiteral("PK-0042");
            p.attempt = kRows;
            p.testsRecorded = kRows;
            p.lastTests.header = {QStringLiteral("Test date"), QStringLiteral("Capacity (mAh)")};
            // One row a day from 2020-01-01 to 2020-04-29, so the dates all fit the pattern's "20"
            // and the second column is a plain number. The pattern spans the whole line, so other
            // text with a date in it is not counted as a row.
            for (int i = 0; i < kRows; ++i)
                p.lastTests.rows.push_back(
                    {QDate(2020, 1, 1).addDays(i).toString(Qt::ISODate), QString::number(i)});
            d.pack = p;
            header.setPattern(QStringLiteral("Test date\\s+Capacity \\(mAh\\)"));
            row.setPattern(QStringLiteral("^\\s*20\\d\\d-\\d\\d-\\d\\d\\s+\\d+\\s*$"));
        } else {
            for (int i = 0; i < kRows; ++i) {
                report::Curve c;
                c.name = QStringLiteral("stage%1.txt").arg(i, 3, 10, QLatin1Char('0'));
                c.stage = i % 2 ? QStringLiteral("Discharge") : QStringLiteral("Charge");
                // Ten minutes apart, the last of the 120 starts at 19:50 on the same day. The
                // seconds are 00 throughout, and the row pattern relies on that.
                c.start = QDateTime(QDate(2027, 1, 2), QTime(0, 0)).addSecs(600 * i);
                d.curves.push_back(c);
            }
            header.setPattern(QStringLiteral("Curve\\s+Stage\\s+Start"));
            row.setPattern(QStringLiteral("^\\s*stage\\d{3}\\.txt\\s+(Charge|Discharge)\\s+2027-"
                                          "\\d\\d-\\d\\d \\d\\d:\\d\\d:00"
                                          "\\s+\\d+\\s*$"));
        }
        const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
        ASSERT_EQ(report::writeReport(d, pdf), QString());
        const std::vector<QString> pages = pageTexts(pdf);
        ASSERT_GE(pages.size(), 3u);
        int rows = 0, pagesWithRows = 0;
        for (std::size_t p = 0; p < pages.size(); ++p) {
            // Line by line: each row is one.
            int onPage = 0;
            for (const QString& l : pages[p].split('\n'))
                onPage += row.match(l).hasMatch();
            rows += onPage;
            // The header is asked for just on pages that have rows, since the table need not start
            // on the first page or reach the last.
            if (onPage > 0) {
                ++pagesWithRows;
                EXPECT_TRUE(pages[p].contains(header)) << "page " << p + 1;
            }
        }
        // The sum over the pages shows that no row was lost at a page break and none was printed
        // on both sides of it.
        EXPECT_EQ(rows, kRows);
        EXPECT_GE(pagesWithRows, 2);
    }
}

// Counting the pages lays the report out once more but leaves the chart out, and a chart
// drawn once is played from its picture: drawing it is most of a report's time.
TEST(ShopReport, TheChartIsDrawnOnceForAReportAndNotAtAllFromItsPicture)
{
    QTemporaryDir dir;
    // Counted by the lambda through a reference, so this variable must outlive the document's use
    // of drawChart.
    int draws = 0;
    report::Document d;
    d.made = QDateTime(QDate(2027, 1, 2), QTime(12, 0));
    d.chartSize = QSizeF(766, 513);
    d.drawChart = [&draws](QCPPainter& p) {
        ++draws;
        p.setPen(QPen(Qt::red, 3));
        p.drawLine(QLineF(0, 0, 766, 513));
    };
    const QString pdf = dir.filePath(QStringLiteral("drawn.pdf"));
    ASSERT_EQ(report::writeReport(d, pdf), QString());
    // One drawing, although the report is laid out twice to learn the page total.
    EXPECT_EQ(draws, 1);
    // Recording runs drawChart once more, which brings the count to 2, and leaves the result in
    // chartPicture. The next report must leave the count there.
    report::recordChart(d);
    EXPECT_EQ(draws, 2);
    ASSERT_FALSE(d.chartPicture.isEmpty());
    ASSERT_EQ(report::writeReport(d, pdf), QString());
    EXPECT_EQ(draws, 2) << "played from the picture";
    // Only the look at the pixels needs the PDF tools, so the test is not skipped without them:
    // the counts above are checked in either case.
    if (const std::string why = testplatform::pdfToolsUnavailable(); why.empty()) {
        EXPECT_GT(simtest::pixelsNear(pdfPage(pdf, 1, 96), QColor(255, 0, 0), 60), 200);
    }
}

TEST(ShopReport, DispositionsHaveOneKeyAndOneTextEach)
{
    using report::Disposition;
    const struct {
        Disposition disposition;
        const char* key;
        const char* text;
    } cases[] = {
        {Disposition::Serviceable, "serviceable", "Serviceable"},
        {Disposition::Recondition, "recondition", "Recondition"},
        {Disposition::Replace, "replace", "Replace"},
        {Disposition::None, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(report::dispositionKey(c.disposition), QString::fromUtf8(c.key));
        EXPECT_EQ(report::dispositionText(c.disposition), QString::fromUtf8(c.text));
        Disposition read = Disposition::None;
        // None has the empty key, and reading an empty key back is refused, as the second loop
        // checks. The way back is therefore tried for the other three alone.
        if (c.disposition != Disposition::None) {
            ASSERT_TRUE(report::dispositionFromKey(QString::fromUtf8(c.key), read)) << c.key;
            EXPECT_EQ(read, c.disposition);
        }
    }
    // Keys must match exactly: the display text, a leading blank and capitals are all refused, as
    // is an unknown word.
    for (const char* key : {"", "Serviceable", "scrap", " replace", "REPLACE"}) {
        // Starts at a value other than None, so a refused key that reset the result to None would
        // be noticed.
        Disposition read = Disposition::Recondition;
        EXPECT_FALSE(report::dispositionFromKey(QString::fromUtf8(key), read)) << key;
        EXPECT_EQ(read, Disposition::Recondition) << "left as it was";
    }
}

} // namespace
