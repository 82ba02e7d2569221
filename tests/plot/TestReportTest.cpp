// The battery test report, read back as a PDF viewer's user would: its text through
// pdftotext, its pages as pixels through pdftoppm.
#include "WindowFixture.h"

#include "ChartMenu.h"
#include "Graph.h"
#include "GraphWindowRig.h"
#include "PdfRead.h"
#include "Pixels.h"
#include "TChartfx.h"
#include "TestPlatform.h"
#include "TestReport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using simtest::field;
using simtest::SimWindowTest;

// The fixture's clock and tickAt count in milliseconds, so a step of 30 * kSecond is 30000.
constexpr std::int64_t kSecond = 1000;

using pdfread::pageCount;
using pdfread::pdfPage;
using pdfread::pdfText;

// A file that cannot be opened reads as empty, the same as a file of no bytes. A caller to whom
// the difference matters asserts first that the file is there, as the report test does with
// isFile().
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The test's own reading of a voltage file: seconds, volts, milliamps of every whole record.
struct Sample {
    double seconds, volts, milliamps;
};
// Lines without exactly three fields are passed over uncounted, among them the empty piece after
// the last line break. Only a line of three fields of which one is no number raises *partial. The
// count is added to what the caller passes in, so it has to start from 0. The trim takes off the
// "\r", and "000030, 7.41,500\r\n" becomes {30, 7.41, 500}.
std::vector<Sample> samplesOf(const QString& path, int* partial = nullptr)
{
    std::vector<Sample> out;
    for (const QByteArray& line : contents(path).split('\n')) {
        const QList<QByteArray> f = line.trimmed().split(',');
        if (f.size() != 3)
            continue;
        bool a = false, b = false, c = false;
        const Sample s{f[0].toDouble(&a), f[1].trimmed().toDouble(&b), f[2].trimmed().toDouble(&c)};
        if (a && b && c)
            out.push_back(s);
        else if (partial)
            ++*partial;
    }
    return out;
}
// Trapezoids between neighbouring records: the mean of the two currents times the seconds between
// them, over 3600. Two records 30 s apart at 400 mA give 400 * 30 / 3600 = 3.33 mAh. Nothing is
// counted before the first record, and fewer than two records give 0.
double milliampHours(const std::vector<Sample>& s)
{
    double mah = 0;
    for (std::size_t i = 1; i < s.size(); ++i)
        mah += (s[i - 1].milliamps + s[i].milliamps) / 2 * (s[i].seconds - s[i - 1].seconds) / 3600;
    return mah;
}

// The decimal sign is a point whatever the locale, and trailing zeros stay: fixed(80, 1) is
// "80.0". The expected table cells are built with it.
QString fixed(double v, int decimals)
{
    return QString::number(v, 'f', decimals);
}

// The line under the capacity table that tells the estimate from the measured charge, as
// pdftotext may space it.
QString noteOfTheEstimate()
{
    QStringList words;
    for (const QString& w : report::kEstimateNote.split(QLatin1Char(' ')))
        words << QRegularExpression::escape(w);
    // The pattern \s+ matches a line break as well as spaces, so the note is found even when it is
    // wrapped over two lines. Each word is escaped beforehand, which keeps its punctuation
    // literal.
    return words.join(QStringLiteral("\\s+"));
}

// The menu entry clicked as the user clicks it.
void clickMenuEntry(TGraph_Form* graph, const QString& text)
{
    // A failed ASSERT returns from this function only, not from the test that called it. Callers
    // therefore wrap the call in ASSERT_NO_FATAL_FAILURE, or they would go on to look for a report
    // that was never asked for.
    QMenu* menu = graphrig::openChartMenu(graph);
    ASSERT_NE(menu, nullptr);
    QAction* entry = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == text)
            entry = a;
    ASSERT_NE(entry, nullptr) << text.toStdString();
    ASSERT_TRUE(entry->isEnabled());
    ASSERT_NO_FATAL_FAILURE(chartmenu::click(menu, text));
}

// --- A captured discharge, reported from the graph window ------------------------------

class CaptureReportTest : public SimWindowTest {
protected:
    // Moves the simulated clock to an absolute time and then fires the reading timer by hand, so
    // hours of discharge pass without waiting. The clock goes first, so that whatever the tick
    // sets off sees the new time. It cannot go back: ms must be no earlier than now.
    void tickAt(std::int64_t ms)
    {
        ASSERT_GE(ms, rig.clock.now());
        rig.clock.advance(ms - rig.clock.now());
        ASSERT_TRUE(QMetaObject::invokeMethod(form->Volt_Read_Timer, "timeout"));
    }
    // Bit 0x40 is masked out before the comparison, so the codes 0x02 and 0x42 both count as
    // discharging.
    bool discharging() { return (device().stageCode() & ~0x40) == 0x02; }
};

TEST_F(CaptureReportTest, TheReportOfACapturedDischargeJudgesTheChargeAgainstTheRatedCapacity)
{
    // Without the PDF tools nothing could be read back, so the test skips here, before it spends
    // time on the simulated discharge.
    if (const std::string why = testplatform::pdfToolsUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    sim::DeviceOptions options;
    // The options are filled in before startWindows takes them. The rated capacity the test later
    // expects is not worked out from this code but read from the main window's combo box.
    field(options.settings, sim::kFieldCapacity1) = 0x05;
    field(options.settings, sim::kFieldChrgDuration1) = 0x03;
    ASSERT_NO_FATAL_FAILURE(startWindows(options));
    // What the main window then shows: the cycler's settings, its firmware, its log.
    ASSERT_NO_FATAL_FAILURE(readFromCycler());
    ASSERT_NO_FATAL_FAILURE(closeSuccessPopup());
    ASSERT_NO_FATAL_FAILURE(clickButton(form->RdLog_SpeedButton));
    ASSERT_NO_FATAL_FAILURE(clickCheckBox(form->Capture_Voltage_File_CheckBox));
    std::int64_t at = rig.clock.now();
    // The second half of the loop's condition covers the time before the discharge begins:
    // discharging() is false then too, but there is no file yet. The loop ends once a file exists
    // and the stage is over. The bound, 43,200,000 ms on the clock, turns a discharge that never
    // ends into a failure instead of a hang.
    do {
        at += 30 * kSecond;
        ASSERT_NO_FATAL_FAILURE(tickAt(at));
        ASSERT_LT(at, 12 * 3600 * kSecond) << "the discharge never ended";
    } while (discharging() || QDir(dir.path()).entryList({"Bat1_Dsch_*.txt"}).isEmpty());
    const QStringList files = QDir(dir.path()).entryList({"Bat1_Dsch_*.txt"});
    ASSERT_EQ(files.size(), 1);
    const QString file = dir.filePath(files.front());
    // A second download: the log window holds both.
    ASSERT_NO_FATAL_FAILURE(clickButton(form->RdLog_SpeedButton));
    // Taken after the second download and before the report is made, so these are the lines the
    // report has to hold. The size check keeps the loop over them further down from passing with
    // next to nothing to look for.
    const std::vector<std::string> logLines = memoLines();
    ASSERT_GT(logLines.size(), 6u);

    // The answer to the file prompt is queued before the click that raises it. The reads then have
    // to finish before the graph is examined or its menu opened, hence the wait.
    rig.prompts->fileAnswers.push_back(file.toStdString());
    ASSERT_NO_FATAL_FAILURE(clickButton(form->Plot_Volt_BitBtn));
    ASSERT_NO_FATAL_FAILURE(waitForCurveReads());
    TGraph_Form* graph = windows().Graph;
    ASSERT_NE(graph, nullptr);
    ASSERT_TRUE(graph->Battery_Capacity_StaticText->isVisible());
    QString proposed;
    const QString chosen = dir.filePath(QStringLiteral("report")); // the dialog's name, bare
    // Takes the place of the save dialog: it keeps the name the window proposes and answers with
    // another one that has no extension. The report is then looked for under that answer with
    // ".pdf" added, so the test also covers the completion of a bare name.
    graph->askReportPath = [&](const QString& p) {
        proposed = p;
        return chosen;
    };
    ASSERT_NO_FATAL_FAILURE(clickMenuEntry(graph, QStringLiteral("Test Report...")));
    EXPECT_EQ(rig.prompts->messages, std::vector<std::string>());

    // Named from the file's battery, stage, date and time, beside it.
    const auto name =
        QRegularExpression(QStringLiteral("^Bat1_Dsch_(\\d\\d)-(\\d\\d)-(\\d{4})_(\\d{6})"))
            .match(files.front());
    ASSERT_TRUE(name.hasMatch());
    // The three parts of the date are put in reverse order, year first:
    // Bat1_Dsch_05-03-2026_143005 gives Test_Report_Bat1_Discharge_2026-03-05_143005.pdf.
    EXPECT_EQ(proposed, dir.filePath(QStringLiteral("Test_Report_Bat1_Discharge_%1-%2-%3_%4.pdf")
                                         .arg(name.captured(3), name.captured(2), name.captured(1),
                                              name.captured(4))));
    const QString pdf = chosen + QStringLiteral(".pdf");
    ASSERT_TRUE(QFileInfo(pdf).isFile());
    EXPECT_TRUE(contents(pdf).startsWith("%PDF"));

    int partial = 0;
    const std::vector<Sample> records = samplesOf(file, &partial);
    ASSERT_EQ(partial, 0) << "every record has both readings";
    // More than 100 records also make the step of the sampling loop below, a tenth of the count,
    // at least 10. With fewer than 10 records that step would be 0 and the loop would not advance.
    ASSERT_GT(records.size(), 100u);
    const double measured = milliampHours(records);
    const double rated = form->Capacity1_ComboBox->currentText().toDouble();
    ASSERT_GT(rated, 0);
    const double percent = measured / rated * 100;
    // The percentage is rounded to one decimal before it is compared, so the verdict agrees with
    // the figure printed beside it: 79.96 becomes 80.0 and passes, 79.94 becomes 79.9 and does
    // not.
    const QString verdict = std::round(percent * 10) / 10 >= 80 ? "Pass" : "Below 80 %";

    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains("Battery Test Report"));
    const QString legend = QFileInfo(files.front()).fileName(); // the whole name, as statistics
    // The whole row is matched in one pattern, name, measured, rated, percentage and verdict, so
    // that a right figure standing in another curve's row does not count. The gaps are \s+ because
    // the spacing between columns in the extracted text is not fixed.
    const QRegularExpression row(QRegularExpression::escape(legend) + "\\s+" + fixed(measured, 0) +
                                 "\\s+" + fixed(rated, 0) + "\\s+" + fixed(percent, 1) + " %\\s+" +
                                 QRegularExpression::escape(verdict));
    EXPECT_TRUE(row.match(text).hasMatch()) << "no row " << row.pattern().toStdString() << " in\n"
                                            << text.toStdString();
    // The statistics row, the settings, the cycler, the log and the file.
    EXPECT_TRUE(text.contains(QRegularExpression(QRegularExpression::escape(legend) + "\\s+" +
                                                 QString::number(records.size()) + "\\s")));
    EXPECT_TRUE(
        text.contains(QRegularExpression("Battery Capacity\\s+" + fixed(rated, 0) + " mAH")));
    EXPECT_TRUE(text.contains(QRegularExpression(
        "Firmware version\\s+" + QRegularExpression::escape(form->Label29->text().trimmed()))));
    EXPECT_TRUE(text.contains("Read from the cycler at"));
    for (const std::string& l : logLines)
        EXPECT_TRUE(text.contains(QString::fromStdString(l).trimmed())) << l;
    EXPECT_TRUE(text.contains(
        QRegularExpression(QRegularExpression::escape(QDir::toNativeSeparators(file)) + "\\s+" +
                           QString::number(QFileInfo(file).size()))));
    // The estimate label as the window shows it, and what sets it apart from the measured
    // charge under the table.
    EXPECT_TRUE(text.contains(graph->Battery_Capacity_StaticText->text().trimmed()));
    EXPECT_TRUE(text.contains(QRegularExpression(noteOfTheEstimate()))) << text.toStdString();

    // The curve is drawn in its colour where the chart puts it: the page's red pixels in a
    // record's column lie at the record's voltage, one offset (the chart's top) for all.
    constexpr int dpi = 96; // the chart's own pixels, scaled to the page's width
    const QImage page = pdfPage(pdf, 1, dpi);
    ASSERT_FALSE(page.isNull());
    // The page margin of 15 mm in pixels: 15 / 25.4 * 96 is about 56.7. The chart fills the width
    // between two such margins, which gives the scale from its own pixels to those of the page.
    const double margin = 15 / 25.4 * dpi;
    const double scale = (page.width() - 2 * margin) / graph->Graph1->view()->width();
    std::vector<double> offsets;
    // Samples at every tenth of the records from the first tenth up to, but not including, six
    // tenths: with 1000 records these are 100, 200, 300, 400 and 500.
    for (std::size_t i = records.size() / 10; i < records.size() * 6 / 10;
         i += records.size() / 10) {
        const double hours = records[i].seconds / 3600;
        const double cx = graph->Graph1->view()->xAxis->coordToPixel(hours);
        const double cy = graph->Graph1->view()->yAxis->coordToPixel(records[i].volts);
        const int x = static_cast<int>(std::lround(margin + cx * scale));
        std::vector<int> reds;
        for (int y = 0; y < page.height(); ++y) {
            const QColor c = page.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80)
                reds.push_back(y);
        }
        ASSERT_FALSE(reds.empty()) << "no red in the column of record " << i;
        // The middle red pixel of the column stands for the centre of the line, whatever its
        // thickness. Taking off the scaled height at which the chart puts the voltage leaves the
        // chart's top on the page, which must be the same for each sample. A curve that was
        // shifted in time or stretched would spread these offsets, and the check below allows less
        // than 4 pixels.
        offsets.push_back(reds[reds.size() / 2] - cy * scale);
    }
    const auto [low, high] = std::minmax_element(offsets.begin(), offsets.end());
    EXPECT_LT(*high - *low, 4.0) << "the red is not where the curve is";
    EXPECT_GT(simtest::pixelsNear(page, QColor(255, 0, 0), 60), 200);
}

// --- Ten curves and a long log -----------------------------------------------------------

QString writeRamp(const QString& path, int n, int seconds, double from, int milliamps)
{
    // Writes n records at a constant current, the first at `seconds` and not at 0, each 4 mV below
    // the one before. With n = 50, 30 s and 8.0 V they run from "000030, 8.00,400" to "001500,
    // 7.80,400", a span of 49 * 30 = 1470 s. The file is closed when the function returns, so
    // callers can take its size at once.
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 0; i < n; ++i) {
        char line[48];
        std::snprintf(line, sizeof line, "%06d,%5.2f,%d\r\n", seconds * (i + 1), from - 0.004 * i,
                      milliamps);
        f.write(line);
    }
    return path;
}

// A graph window on its own, without the main window or a simulated cycler. Its services lead back
// into the fixture: messages are collected in a list, and the run context is handed out as it
// stands when asked for, so a test may fill `run` after it has plotted.
class ReportWindowTest : public ::testing::Test {
protected:
    ReportWindowTest()
    {
        PlotServices s;
        s.message = [this](const QString& text) { messages << text; };
        s.copies = &copies;
        s.runContext = [this] { return run; };
        window = new TGraph_Form(std::move(s));
    }
    ~ReportWindowTest() override
    {
        // The window goes first because it was given a pointer to `copies`. The copies are deleted
        // next, while their folder still exists: `dir` is declared first and so destroyed last.
        // The QPointer is null if the window is already gone, and deleting null does nothing.
        delete window.data();
        copies.deleteAll();
    }
    QTemporaryDir dir;
    WorkingCopies copies;
    report::RunContext run;
    QStringList messages;
    QPointer<TGraph_Form> window;
};

TEST_F(ReportWindowTest, TenCurvesAndALongLogAreAllThereAndNoLineIsCutAtAPageEdge)
{
    if (const std::string why = testplatform::pdfToolsUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    QStringList files;
    // The batteries alternate, and length, voltage and current differ from file to file, so no
    // curve's figures can pass for another's. For f = 3 the file is
    // Bat2_Dsch_03-03-2026_143003.txt with 160 records from 7.7 V at 330 mA.
    for (int f = 0; f < 10; ++f)
        files << writeRamp(dir.filePath(QStringLiteral("Bat%1_Dsch_0%2-03-2026_1430%3.txt")
                                            .arg(f % 2 + 1)
                                            .arg(f)
                                            .arg(f, 2, 10, QLatin1Char('0'))),
                           100 + 20 * f, 30, 8.0 - 0.1 * f, 300 + 10 * f);
    ASSERT_TRUE(window->plotFile(files.front()));
    for (int f = 1; f < 10; ++f)
        ASSERT_TRUE(window->addCurveFile(files[f]));
    // Several downloads: far more lines than a page holds.
    QStringList log;
    // 360 lines, each made unique by its download and entry numbers. Without that, the later check
    // that a line is on exactly one page would mean nothing.
    for (int download = 1; download <= 6; ++download)
        for (int i = 0; i < 60; ++i)
            log << QStringLiteral(
                       "EVT: download %1 entry %2 - Battery #1 discharge ended at 5.%3 V")
                       .arg(download)
                       .arg(i, 2, 10, QLatin1Char('0'))
                       .arg(i % 10);
    run.log = log.join('\n');
    // Battery 1 is rated at 1000 mAh and battery 2 is unknown. Even values of f are battery 1,
    // which is why the expected capacity row below depends on f % 2.
    run.capacityMah = {1000, std::nullopt};

    const QString pdf = dir.filePath(QStringLiteral("ten.pdf"));
    // An empty string means that the report was written; otherwise the result is the reason it was
    // not.
    ASSERT_EQ(window->saveTestReport(pdf), QString());
    EXPECT_EQ(messages, QStringList());

    const int pages = pageCount(pdf);
    ASSERT_GE(pages, 3);
    std::vector<QString> pageTexts;
    for (int p = 1; p <= pages; ++p)
        pageTexts.push_back(pdfText(pdf, p, p));
    const QString all = pdfText(pdf);
    for (int f = 0; f < 10; ++f) {
        const std::vector<Sample> s = samplesOf(files[f]);
        const QString legend = QFileInfo(files[f]).fileName();
        const QString esc = QRegularExpression::escape(legend);
        // Its statistics row, its capacity row (Bat2's capacity unknown), its file row.
        EXPECT_TRUE(
            all.contains(QRegularExpression(esc + "\\s+" + QString::number(s.size()) + "\\s+" +
                                            fixed(s.back().seconds - s.front().seconds, 0))))
            << f;
        // With a rating of 1000 mAh the percentage is the charge over 10. For f = 2, 139 intervals
        // of 30 s at 320 mA give 370.67 mAh: "371", "37.1 %", below the threshold. For f = 8 it is
        // 820.17 mAh: "820", "82.0 %" and a pass, so both verdicts occur.
        const double mah = milliampHours(s);
        const QString capacity =
            f % 2 == 0 ? fixed(mah, 0) + "\\s+1000\\s+" + fixed(mah / 10, 1) + " %\\s+" +
                             (std::round(mah) / 10 >= 80 ? "Pass" : "Below 80 %")
                       : fixed(mah, 0) + "\\s+not known\\s+-\\s+-";
        EXPECT_TRUE(all.contains(QRegularExpression(esc + "\\s+" + capacity))) << f;
        EXPECT_TRUE(all.contains(
            QRegularExpression(QRegularExpression::escape(QDir::toNativeSeparators(files[f])) +
                               "\\s+" + QString::number(QFileInfo(files[f]).size()))))
            << f;
    }
    EXPECT_TRUE(all.contains("was not known"));
    EXPECT_FALSE(all.contains(QRegularExpression(noteOfTheEstimate())))
        << "no estimate on the chart, nothing to tell apart";
    // Each log line whole, on exactly one page.
    for (const QString& line : log) {
        int on = 0;
        for (const QString& t : pageTexts)
            on += t.contains(line);
        EXPECT_EQ(on, 1) << line.toStdString();
    }
    // The log goes over pages: each page holds only whole lines of it.
    const QRegularExpression piece(QStringLiteral("^\\s*EVT:.*$"),
                                   QRegularExpression::MultilineOption);
    // The check the other way round: whatever begins with "EVT:" on a page must be a complete line
    // of the log. A line broken at a page edge would leave its first part here, which the log does
    // not contain. The multiline option lets ^ and $ match at each line and not just at the ends
    // of the page's text.
    for (const QString& t : pageTexts)
        for (auto it = piece.globalMatch(t); it.hasNext();)
            EXPECT_TRUE(log.contains(it.next().captured(0).trimmed()));
}

TEST_F(ReportWindowTest, AReportThatCannotBeWrittenSaysWhyAndLeavesOutAsItWas)
{
    const QString file = writeRamp(dir.filePath("a.txt"), 50, 30, 8.0, 400);
    ASSERT_TRUE(window->plotFile(file));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The name the user gave: a folder's, with the user's files in it.
    const QString taken = dir.filePath("taken.pdf");
    ASSERT_TRUE(QDir(dir.path()).mkpath("taken.pdf"));
    writeRamp(taken + "/kept.txt", 1, 30, 8.0, 400);
    // Two ways to fail: the folder of the first path does not exist, and the second path is itself
    // a folder. The messages are cleared for each, so the count of 1 belongs to the attempt at
    // hand.
    for (const QString& out : {dir.filePath("missing/out.pdf"), taken}) {
        SCOPED_TRACE(out.toStdString());
        messages.clear();
        window->askReportPath = [&](const QString&) { return out; };
        ASSERT_NO_FATAL_FAILURE(clickMenuEntry(window, QStringLiteral("Test Report...")));
        ASSERT_EQ(messages.size(), 1);
        // The path as the user's system writes it.
        const QString told = "Cannot write the report to " + QDir::toNativeSeparators(out) + ": ";
        EXPECT_TRUE(messages.front().startsWith(told)) << messages.front().toStdString();
        // The reason after the colon depends on the system, so the test asks only that there is
        // one.
        EXPECT_GT(messages.front().size(), told.size());
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing")));
    EXPECT_EQ(QDir(taken).entryList(QDir::Files), QStringList{"kept.txt"});
    // "a.txt.$tmp" belongs here: it is the working copy of the plotted file, which stays until the
    // fixture deletes it. Any further name would be a remainder of a failed report.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"a.txt", "a.txt.$tmp"}))
        << "nothing half-written is left";
}

// A capture goes on appending to the file after the plot: the report's figures are those of
// the records plotted, so the size it traces them by is the file's as it was read.
TEST_F(ReportWindowTest, AFileThatGrewSinceThePlotIsListedWithTheSizeItWasPlottedAt)
{
    if (const std::string why = testplatform::pdfToolsUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    const QString file = writeRamp(dir.filePath("Bat1_Dsch_05-03-2026_143005.txt"), 50, 30, 8, 400);
    // 50 records of 18 bytes make 900. The two appended below bring the file to 936, so the sizes
    // before and after the plot cannot be confused.
    const qint64 plotted = QFileInfo(file).size();
    ASSERT_TRUE(window->plotFile(file));
    {
        // The inner block closes the file, so the appended records are on the disk before its size
        // is taken again.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("001530, 7.70,400\r\n001560, 7.69,400\r\n");
    }
    ASSERT_GT(QFileInfo(file).size(), plotted);
    const QString pdf = dir.filePath(QStringLiteral("grown.pdf"));
    ASSERT_EQ(window->saveTestReport(pdf), QString());
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(
        QRegularExpression(QRegularExpression::escape(QDir::toNativeSeparators(file)) + "\\s+" +
                           QString::number(plotted) + "\\s")))
        << text.toStdString();
    // 50 records span 49 * 30 = 1470 s. Had the report read the file again, it would show 52
    // records and 1530 s.
    EXPECT_TRUE(text.contains(
        QRegularExpression(QStringLiteral("Bat1_Dsch_05-03-2026_143005.txt\\s+50\\s+1470\\s"))))
        << "the statistics are of the 50 records plotted";
}

// Runs `step` on the first top-level widget of type W that shows, from inside whatever
// modal loop is then running. The watch ends with its owner.
template <class W> void whenShown(QObject* owner, std::function<void(W*)> step)
{
    // A modal dialog blocks the code that opened it, but its event loop still serves timers, so a
    // poll every 20 ms can reach it.
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, [timer, step] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* found = qobject_cast<W*>(w); found && found->isVisible()) {
                // Stopped before the step runs, because the step may start an event loop of its
                // own, in which the timer would otherwise fire again and repeat the step.
                timer->stop();
                step(found);
                return;
            }
    });
    timer->start(20);
}

// A name typed without ".pdf" in the desktop's save dialog: the dialog asks before a report
// of the extended name is replaced, and No keeps it.
TEST_F(ReportWindowTest, TheSaveDialogAsksBeforeReplacingTheNameTypedWithItsExtension)
{
    const QString file = writeRamp(dir.filePath("Bat1_Dsch_05-03-2026_143005.txt"), 50, 30, 8, 400);
    ASSERT_TRUE(window->plotFile(file));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QString older = dir.filePath("myrep.pdf");
    {
        QFile f(older);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("an older report");
    }
    QString question;
    bool stayedOpen = false;
    // Declared after the variables the steps write to, so it is destroyed before them and its
    // timers cannot fire into locals that are gone.
    QObject watches;
    whenShown<QFileDialog>(&watches, [&](QFileDialog* dialog) {
        // The object name Qt gives the name field of its own file dialog. A native dialog of the
        // platform has no such child.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        // Set up before Return is pressed: the question opens inside that key press, which does
        // not come back until the box is answered. Only then does the line that records whether
        // the dialog is still open run.
        whenShown<QMessageBox>(&watches, [&](QMessageBox* box) {
            question = box->text();
            QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
        });
        // Its completer lists folders from a thread and may take the Enter.
        name->setCompleter(nullptr);
        name->setFocus();
        name->clear();
        QTest::keyClicks(name, dir.filePath("myrep"));
        QTest::keyClick(name, Qt::Key_Return);
        stayedOpen = dialog->isVisible();
        // After No the dialog is still waiting for a name, so it has to be dismissed or its modal
        // loop would go on.
        if (stayedOpen)
            dialog->reject();
    });
    ASSERT_NO_FATAL_FAILURE(clickMenuEntry(window, QStringLiteral("Test Report...")));
    QTRY_VERIFY_WITH_TIMEOUT(!QApplication::activeModalWidget(), 10000);
    EXPECT_TRUE(question.contains(QStringLiteral("myrep.pdf"))) << question.toStdString();
    EXPECT_TRUE(stayedOpen) << "No goes back to the dialog";
    QFile f(older);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("an older report"));
    EXPECT_EQ(messages, QStringList());
}

TEST(TestReport, ATableLongerThanAPageRepeatsItsHeaderOnEachPage)
{
    if (const std::string why = testplatform::pdfToolsUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    QTemporaryDir dir;
    report::Document d;
    d.made = QDateTime(QDate(2026, 3, 5), QTime(14, 30, 5));
    report::Table t{QStringLiteral("Job settings"),
                    {QStringLiteral("Setting"), QStringLiteral("Battery 1")},
                    {}};
    // The numbers are padded to three digits, "Row 007" beside "value 7", so that one pattern
    // finds a row and the rows can be counted page by page.
    for (int i = 0; i < 150; ++i)
        t.rows.push_back({QStringLiteral("Row %1").arg(i, 3, 10, QLatin1Char('0')),
                          QStringLiteral("value %1").arg(i)});
    d.run.settings.push_back(t);
    const QString pdf = dir.filePath(QStringLiteral("long.pdf"));
    ASSERT_EQ(report::writeReport(d, pdf), QString());
    const int pages = pageCount(pdf);
    ASSERT_GE(pages, 3);
    int rows = 0;
    for (int p = 1; p <= pages; ++p) {
        const QString text = pdfText(pdf, p, p);
        const qsizetype onPage =
            text.count(QRegularExpression(QStringLiteral("Row \\d{3}\\s+value")));
        rows += static_cast<int>(onPage);
        // A page may hold no row of this table, and then no header is expected on it. The sum over
        // the pages must come to 150 in the end, so rows lost or printed twice at a page break
        // show up.
        if (onPage > 0) {
            EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Setting\\s+Battery 1"))))
                << "page " << p;
        }
    }
    EXPECT_EQ(rows, 150);
}

TEST(TestReport, TheVerdictIsPassFromTheThresholdAndNoneWithoutARatedCapacity)
{
    struct Case {
        double measured;
        std::optional<double> rated;
        double pass;
        std::optional<double> percent;
        const char* text;
    } const cases[] = {
        {800, 1000, 80, 80.0, "Pass"},
        {799.4, 1000, 80, 79.9, "Below 80 %"},
        {799.96, 1000, 80, 80.0, "Pass"}, // judged as shown
        {950, 1000, 97.5, 95.0, "Below 97.5 %"},
        {1200, 1000, 80, 120.0, "Pass"},
        {500, std::nullopt, 80, std::nullopt, ""},
        {500, 0.0, 80, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        // The percentages are compared exactly, so verdictOf must return them already rounded to
        // one decimal: 799.4 of 1000 is 79.94 and gives 79.9, while 799.96 is 79.996 and gives
        // 80.0, a pass. A rating of 0 is treated like none at all, with no percentage and no text,
        // so nothing is divided by zero.
        const report::Verdict v = report::verdictOf(c.measured, c.rated, c.pass);
        EXPECT_EQ(v.percent, c.percent) << c.measured;
        EXPECT_EQ(v.text, QString::fromUtf8(c.text)) << c.measured;
    }
}

// Each curve's charge reads the same in its statistics and in the capacity table, an exact
// half included (both go to the even figure); the estimate's note comes with the estimate.
TEST(TestReport, OneCurveHasOneChargeAndTheEstimateIsToldApart)
{
    if (const std::string why = testplatform::pdfToolsUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    // The charges ending in .5 are exact in binary, so these are true ties: 4.5 goes to 4 and 2.5
    // to 2, but 5.5 to 6 and 1683.5 to 1684. Rounding halves upwards in either table would show in
    // the first two.
    struct Case {
        const char* name;
        double mah;
        const char* shown;
    } const cases[] = {
        {"four_and_a_half.txt", 4.5, "4"},
        {"two_and_a_half.txt", 2.5, "2"},
        {"five_and_a_half.txt", 5.5, "6"},
        {"a_thousand_and_more.txt", 1683.5, "1684"},
    };
    for (const bool estimate : {false, true}) {
        SCOPED_TRACE(estimate ? "with the estimate on the chart" : "without an estimate");
        QTemporaryDir dir;
        report::Document d;
        d.made = QDateTime(QDate(2026, 3, 5), QTime(14, 30, 5));
        d.chartShowsEstimate = estimate;
        std::vector<plot::NamedStatistics> named;
        for (const Case& c : cases) {
            report::Curve curve;
            curve.name = QString::fromLatin1(c.name);
            curve.file = dir.filePath(curve.name);
            curve.statistics.records = 3;
            curve.statistics.durationSeconds = 3600;
            curve.statistics.firstVolts = curve.statistics.lowestVolts = 7;
            curve.statistics.lastVolts = curve.statistics.highestVolts = 8;
            curve.statistics.meanMilliamps = 4;
            curve.statistics.milliampHours = c.mah;
            curve.statistics.wattHours = 0.03;
            curve.ratedMah = 10000;
            // The same statistics go into both lists. The statistics table is turned into text
            // here, before the report is written, while the capacity table is made from d.curves,
            // so two separate pieces of formatting have to agree.
            named.push_back({c.name, curve.statistics});
            d.curves.push_back(curve);
        }
        d.statisticsTable = QString::fromStdString(plot::statisticsTable(named));
        const QString pdf = dir.filePath(QStringLiteral("halves.pdf"));
        ASSERT_EQ(report::writeReport(d, pdf), QString());
        const QString text = pdfText(pdf);
        for (const Case& c : cases) {
            const QString name = QRegularExpression::escape(QString::fromLatin1(c.name));
            const QString shown = QString::fromLatin1(c.shown);
            // After the name come records, seconds, first, last, lowest and highest volts, mean
            // current, charge and energy. The charge is the figure after the mean of 4, so the
            // first case reads "4 4". In the capacity table it follows the name directly, which
            // keeps the two patterns from matching each other's rows.
            const QRegularExpression statistics(name + "\\s+3\\s+3600\\s+7.00\\s+8.00\\s+7.00\\s+" +
                                                "8.00\\s+4\\s+" + shown + "\\s+0.03\\s");
            const QRegularExpression capacity(name + "\\s+" + shown + "\\s+10000\\s");
            EXPECT_TRUE(text.contains(statistics)) << c.name << " in\n" << text.toStdString();
            EXPECT_TRUE(text.contains(capacity)) << c.name << " in\n" << text.toStdString();
        }
        // Compared with the flag itself, so one line demands the note in the pass with the
        // estimate and its absence in the pass without.
        EXPECT_EQ(text.contains(QRegularExpression(noteOfTheEstimate())), estimate)
            << text.toStdString();
    }
}

} // namespace
