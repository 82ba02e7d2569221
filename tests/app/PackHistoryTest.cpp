// The "Pack History" window: its pure chart model, and the real window on a real store.
#include "WindowFixture.h"

#include "CurveDiagnostics.h"
#include "CurveStatisticsFile.h"
#include "Graph.h"
#include "HistoryChart.h"
#include "PackEditDialog.h"
#include "PackFigures.h"
#include "PackHistoryWindow.h"
#include "PackStore.h"
#include "TChartfx.h"
#include "VoltageFileWriter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QTest>

#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using records::PackTest;

// ---- The pure model ----

PackTest test(const QDate& date, double percent, bool whole = true,
              const QString& stage = QStringLiteral("Dsch"))
{
    // The measured figure is derived from the percentage, so the two agree for the fixed 1000 mAh
    // rating: 87.25 % gives 872.5 mAh. Verdict, duration and file path keep their defaults; a test
    // that needs them sets them afterwards.
    PackTest t;
    t.stage = stage;
    t.start = QDateTime(date, QTime(10, 0));
    t.ratedMah = 1000;
    t.passMarkPercent = 80;
    t.measuredMah = percent * 10;
    t.percentOfRated = percent;
    t.whole = whole;
    return t;
}

// Newest first, as the store gives them: one a month from January 2026.
std::vector<PackTest> monthly(const std::vector<double>& percents)
{
    // Each new test is inserted at the front, so the input reads oldest first and the result
    // newest first: {100, 95} becomes February at 95 %, then January at 100 %. The first
    // percentage is thus always the test of 1 January 2026.
    std::vector<PackTest> tests;
    for (size_t i = 0; i < percents.size(); ++i)
        tests.insert(tests.begin(),
                     test(QDate(2026, 1, 1).addMonths(static_cast<int>(i)), percents[i]));
    return tests;
}

// One input for the chart model and what must come out of it. The counts are of discharges drawn
// as whole and as cut short; line and crossing say whether a trend and a predicted date exist at
// all, since a trend can exist without a crossing.
struct ChartCase {
    std::string name;
    std::vector<PackTest> tests;
    size_t whole, cutShort;
    bool line, crossing;
    QString outlookStart; // the sentence begins so
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Without it a
// failing case would be shown as a dump of the struct's bytes.
void PrintTo(const ChartCase& c, std::ostream* os)
{
    *os << c.name;
}

class HistoryChartTest : public ::testing::TestWithParam<ChartCase> {};

std::vector<PackTest> withCutShortAndCharges()
{
    // Both insertions keep the newest-first order: the 40 % test of 15 March goes between April
    // and March, and the charge of December 2025 goes last. At 120 % the charge stands out from
    // the discharges, which reach 100.5 % at most.
    std::vector<PackTest> t = monthly({100.5, 96.0, 92.5, 87.0});
    t.insert(t.begin() + 1, test(QDate(2026, 3, 15), 40.0, false));
    t.push_back(test(QDate(2025, 12, 1), 120.0, true, QStringLiteral("Chrg")));
    return t;
}

// The cases step over the boundaries of the outlook. Two whole discharges give no trend, three do;
// a rising trend has a line but no crossing. ChargesOnly falls from 110 to 100 over three months,
// so it would produce a trend if charges were counted. In ThreeWholeFalling a least-squares line
// loses about 0.175 points a day and reaches 80 about 116 days after 1 January, late in April, so
// the expected text can hold the year.
const ChartCase kChartCases[] = {
    {"NoTests", {}, 0, 0, false, false, QStringLiteral("no trend yet")},
    {"TwoWhole", monthly({100, 95}), 2, 0, false, false, QStringLiteral("no trend yet")},
    {"ThreeWholeFalling", monthly({100.5, 94.5, 90.2}), 3, 0, true, true,
     QStringLiteral("falls below 80 % about 2026-")},
    {"CutShortShownNotFitted", withCutShortAndCharges(), 4, 1, true, true,
     QStringLiteral("falls below 80 % about ")},
    {"Rising", monthly({85, 90, 95}), 3, 0, true, false, QStringLiteral("not falling")},
    {"ChargesOnly",
     {test(QDate(2026, 1, 1), 110, true, QStringLiteral("Chrg")),
      test(QDate(2026, 2, 1), 105, true, QStringLiteral("Chrg")),
      test(QDate(2026, 3, 1), 100, true, QStringLiteral("Chrg"))},
     0,
     0,
     false,
     false,
     QStringLiteral("no trend yet")},
};

// Runs each case through outlookOf and then historyChartOf, and holds the chart against both the
// case's expectations and the outlook it was built from. The model's points run oldest first
// although the tests come in newest first, so the order is checked as well as the counts.
TEST_P(HistoryChartTest, PointsLineCrossingAndSentenceFollowTheOutlook)
{
    const ChartCase& c = GetParam();
    const packs::Outlook o = packs::outlookOf(c.tests);
    const packs::HistoryChart chart = packs::historyChartOf(c.tests, o);
    ASSERT_EQ(chart.whole.size(), c.whole);
    EXPECT_EQ(chart.cutShort.size(), c.cutShort);
    EXPECT_TRUE(std::is_sorted(chart.whole.begin(), chart.whole.end(),
                               [](auto& a, auto& b) { return a.day < b.day; }));
    EXPECT_EQ(chart.lineFrom.has_value(), c.line);
    EXPECT_EQ(chart.crossing.has_value(), c.crossing);
    EXPECT_TRUE(chart.outlook.startsWith(c.outlookStart)) << chart.outlook.toStdString();
    EXPECT_EQ(chart.passMark, 80.0);
    // The limit lies just above the highest whole discharge in the cases, 100.5 %, and below the
    // 120 % charge mixed in among the discharges, so that charge would break it.
    for (const packs::ChartPoint& p : chart.whole)
        EXPECT_LE(p.percent, 101.0) << "a charge is never a point";
    // What follows dereferences the optional dates, which exist only when a crossing was
    // predicted.
    if (!c.crossing)
        return;
    // The window's crossing and interval are the command line's, and the sentence says them.
    ASSERT_TRUE(o.crossing && o.low && o.high);
    // Exact equality is meant here: the chart has to carry the outlook's own numbers, not work
    // them out a second time with slightly different rounding.
    EXPECT_EQ(*chart.crossing, *o.crossing);
    EXPECT_EQ(*chart.low, *o.low);
    EXPECT_EQ(*chart.high, *o.high);
    // The inequalities are strict, so the interval must have some width on both sides. That needs
    // input that scatters about its line; points lying exactly on a line would leave no error to
    // build a band from.
    EXPECT_LT(*chart.low, *chart.crossing);
    EXPECT_GT(*chart.high, *chart.crossing);
    EXPECT_EQ(chart.outlook, QStringLiteral("falls below 80 % about %1 (90 %: %2 to %3)")
                                 .arg(packs::dayText(*o.crossing), packs::dayText(*o.low),
                                      packs::dayText(*o.high)));
    // The line runs on to the crossing, where it is at the mark.
    ASSERT_TRUE(chart.lineTo);
    EXPECT_DOUBLE_EQ(chart.lineTo->day, *o.crossing);
    // The percentage at the end of the line comes out of the fit's arithmetic, so it is compared
    // with a tolerance, while the day is expected to match the crossing itself.
    EXPECT_NEAR(chart.lineTo->percent, 80.0, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, HistoryChartTest, ::testing::ValuesIn(kChartCases),
                         simtest::CaseName());

// Compares the prediction made with the 40 % test present against one made after it has been
// removed. A point that low in mid-March would pull the line well down if it were fitted, so equal
// crossings show that it was left out.
TEST(HistoryChart, ACutShortDischargeIsShownButLeavesTheFitAlone)
{
    std::vector<PackTest> tests = withCutShortAndCharges();
    const packs::HistoryChart chart = packs::historyChartOf(tests, packs::outlookOf(tests));
    ASSERT_EQ(chart.cutShort.size(), 1u);
    EXPECT_EQ(chart.cutShort[0].percent, 40.0);
    std::erase_if(tests, [](const PackTest& t) { return !t.whole; });
    const packs::Outlook without = packs::outlookOf(tests);
    ASSERT_TRUE(chart.crossing && without.crossing);
    EXPECT_DOUBLE_EQ(*chart.crossing, *without.crossing);
}

// A run of monthly percentages and the date from which the pack counts as below the mark.
struct BelowCase {
    std::string name;
    std::vector<double> percents; // oldest first
    QDate since;
};

// The date is found by going back from the newest test for as long as the tests stay below 80 %.
// For {78, 90, 76, 75} that reaches March: January was below too, but February's 90 % ended that
// run. A single test below the mark is enough for this sentence, although it is too few for a
// trend.
TEST(HistoryChart, APackBelowTheMarkSaysSinceTheFirstOfItsLastRunBelow)
{
    const BelowCase cases[] = {
        {"OneTestBelow", {78}, QDate(2026, 1, 1)},
        {"LastBelow", {95, 90, 85, 78}, QDate(2026, 4, 1)},
        {"BackUpThenBelowAgain", {78, 90, 76, 75}, QDate(2026, 3, 1)},
    };
    for (const BelowCase& c : cases) {
        const auto tests = monthly(c.percents);
        const packs::HistoryChart chart = packs::historyChartOf(tests, packs::outlookOf(tests));
        EXPECT_EQ(chart.outlook,
                  QStringLiteral("below the mark since %1").arg(c.since.toString(Qt::ISODate)))
            << c.name;
        // The sentence about the mark replaces the prediction, not the points; every discharge is
        // still drawn.
        EXPECT_EQ(chart.whole.size(), c.percents.size()) << c.name;
    }
}

// Pins the text of a table row. The start and the figures are chosen so that each needs
// formatting: a time with seconds, halves to be rounded, and a duration with a fraction.
TEST(HistoryChart, ARowSaysEachColumn)
{
    PackTest t = test(QDate(2026, 5, 3), 87.25, false);
    t.start = QDateTime(QDate(2026, 5, 3), QTime(14, 30, 5));
    t.measuredMah = 872.5;
    t.verdict = QStringLiteral("PASS");
    // 7509.4 seconds, shown as 2:05:09; the fraction does not appear.
    t.durationSeconds = 2 * 3600 + 5 * 60 + 9.4;
    t.filePath = QStringLiteral("/data/caps/Bat1_Dsch_03-05-2026_143005.txt");
    const QStringList row = packs::historyRow(t);
    ASSERT_EQ(row.size(), packs::HistoryColumns);
    EXPECT_EQ(row, (QStringList{"2026-05-03 14:30:05", "Dsch", "872", "87.3", "PASS", "cut short",
                                "2:05:09", "Bat1_Dsch_03-05-2026_143005.txt", ""}));
    // The second argument carries the weak cell's mAh and then the efficiency. With both given
    // they are joined by a semicolon; with the first absent, as in the next check, the separator
    // goes too.
    EXPECT_EQ(packs::historyRow(t, {891.5, 49.75})[packs::DiagnosisColumn],
              QStringLiteral("possible weak cell at 892 mAh; efficiency 49.8 %"));
    EXPECT_EQ(packs::historyRow(t, {std::nullopt, 71.0})[packs::DiagnosisColumn],
              QStringLiteral("efficiency 71.0 %"));
    // With no rating a percentage means nothing, so the cell must be empty even though
    // percentOfRated still holds 87.25.
    t.ratedMah = 0;
    t.whole = true;
    EXPECT_EQ(packs::historyRow(t)[packs::PercentColumn], QString());
    EXPECT_EQ(packs::historyRow(t)[packs::WholeColumn], QStringLiteral("whole"));
}

// ---- The real window on a real store ----

// A discharge of 500 mA, one record each 30 s from 30 s on: 241 records span two hours,
// 1000 mAh.
std::string records(int n)
{
    // Charge is counted from the first record to the last, so n records make (n - 1) * 30 s at 500
    // mA: 217 records are 6480 s, or 900 mAh, and 121 records are 500 mAh. The tests below choose
    // their percentages of a 1000 mAh pack this way.
    std::string text;
    for (int i = 0; i < n; ++i) {
        char line[40];
        // The two decimals run from 99 down to 10 and then start again, so they stay two digits
        // wide for any count. The six-digit time suits the counts used here, and a line of 18
        // characters fits the buffer with room to spare.
        std::snprintf(line, sizeof line, "%06d, 6.%02d,500\r\n", 30 * (i + 1), 99 - i % 90);
        text += line;
    }
    return text;
}

std::vector<PackHistoryWindow*> historyWindows()
{
    return simtest::shownWindows<PackHistoryWindow>();
}

// Sets up the main window with a working store holding one registered pack, RAD-0042, rated at
// 1000 mAh. The helpers write and store voltage files, open the history window and drive its
// controls by real mouse and key events, so a test passes through the same slots as a user does.
class PackHistoryWindowTest : public simtest::SimWindowTest {
protected:
    void SetUp() override
    {
        // The base class has to run first: it provides the form that the store is taken from.
        SimWindowTest::SetUp();
        store = form->packStore();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may use the
        // store without checking it again.
        ASSERT_NE(store, nullptr) << form->packStoreFailure().toStdString();
        records::Pack p;
        p.serial = QStringLiteral("RAD-0042");
        p.description = QStringLiteral("radio pack");
        p.cells = 8;
        p.ratedMah = 1000;
        auto registered = store->registerPack(p);
        ASSERT_TRUE(registered) << registered.error().toStdString();
        // The pack as the store returned it is kept, not the local one, because the tests need its
        // id.
        pack = registered.value();
    }
    simtest::ScriptedPrompts& prompts() { return *rig.prompts; }

    // A voltage file of the pack, measured and stored as a capture's test is.
    PackTest addFile(const QString& name, int recordCount)
    {
        // The name matters: the records hold no date or stage, so Bat1_Dsch_01-04-2026_100000.txt
        // is what makes this a discharge of 1 April 2026 at 10:00.
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(records(recordCount)));
        // Closing writes out the buffered bytes; measuring before that could read a shorter file.
        f.close();
        auto measured = packs::measureFile(path);
        EXPECT_TRUE(measured) << measured.error().toStdString();
        PackTest t = measured.value();
        packs::judge(t, pack, pack.ratedMah, packs::kDefaultPassMark);
        // This goes straight to the store, past the form, so a window already open does not learn
        // of the new test until packTestsChanged is called.
        auto stored = store->addTest(t);
        EXPECT_TRUE(stored) << stored.error().toStdString();
        return stored.value();
    }
    PackHistoryWindow* show(const QString& serial)
    {
        // Gives null unless exactly one history window is shown afterwards. A caller that asserts
        // a non-null result therefore also checks that no second window was opened.
        form->showPackHistory(serial);
        const auto windows = historyWindows();
        if (windows.size() != 1)
            return nullptr;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(windows[0]));
        return windows[0];
    }
    QString cell(PackHistoryWindow* w, int row, int column)
    {
        // QTableWidget returns null for a cell that was never given an item. It reads as empty
        // text here, so a check for an empty cell holds in either case.
        const QTableWidgetItem* item = w->Tests_Table->item(row, column);
        return item ? item->text() : QString();
    }
    void clickPlot(PackHistoryWindow* w, int row)
    {
        auto* button = qobject_cast<QPushButton*>(
            w->Tests_Table->cellWidget(row, PackHistoryWindow::kPlotColumn));
        ASSERT_NE(button, nullptr);
        // The row is scrolled into view first, because the simulated click needs a button that is
        // visible in the table's viewport.
        w->Tests_Table->scrollToItem(w->Tests_Table->item(row, 0));
        ASSERT_TRUE(button->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    PackEditDialog* openEdit(PackHistoryWindow* w)
    {
        // Relies on the click returning while the dialog is still open, so that the test can go on
        // to type into it. The result is null if no dialog came up, which callers assert against.
        QTest::mouseClick(w->Edit_Button, Qt::LeftButton);
        PackEditDialog* d = w->editDialog();
        if (d) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
        }
        return d;
    }
    void retype(QLineEdit* edit, const QString& text)
    {
        // Selecting all and deleting before typing means that an empty text leaves the field
        // empty. The refused case without a serial depends on this.
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    std::optional<records::Pack> stored(const QString& serial)
    {
        // There are two levels here: the outer result tells whether the store could be read, the
        // inner optional whether the serial exists. A failed read is recorded as a test failure
        // and then returned as not found.
        auto found = store->findPack(serial);
        EXPECT_TRUE(found) << found.error().toStdString();
        return found ? found.value() : std::nullopt;
    }

    // Borrowed from the form in SetUp; the fixture does not delete it.
    records::PackStore* store = nullptr;
    // The record as first registered. It is not updated when a test edits the store, so it also
    // serves as the value that a refused edit must leave in place.
    records::Pack pack;
};

// The charge of March is added last, after April's discharge, so the rows can be right only if
// they are sorted by start and not by order of storing. A charge gets no verdict, even at 125 % of
// the rating.
TEST_F(PackHistoryWindowTest, ItShowsTheRecordAndTheTestsNewestFirst)
{
    addFile(QStringLiteral("Bat1_Dsch_01-02-2026_100000.txt"), 241);
    addFile(QStringLiteral("Bat1_Dsch_01-04-2026_100000.txt"), 217);
    addFile(QStringLiteral("Bat1_Chrg_01-03-2026_120000.txt"), 301);
    PackHistoryWindow* w = show(QStringLiteral("RAD-0042"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Pack History - RAD-0042"));
    EXPECT_EQ(w->Description_Value->text(), QStringLiteral("radio pack"));
    EXPECT_EQ(w->Cells_Value->text(), QStringLiteral("8"));
    EXPECT_EQ(w->Rated_Value->text(), QStringLiteral("1000 mAh"));
    EXPECT_EQ(w->Status_Value->text(), QStringLiteral("in service"));
    ASSERT_EQ(w->Tests_Table->rowCount(), 3);
    const QStringList expected[] = {
        {"2026-04-01 10:00:00", "Dsch", "900", "90.0", "Pass", "whole"},
        {"2026-03-01 12:00:00", "Chrg", "1250", "125.0", "", "whole"},
        {"2026-02-01 10:00:00", "Dsch", "1000", "100.0", "Pass", "whole"},
    };
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < expected[row].size(); ++column)
            EXPECT_EQ(cell(w, row, column), expected[row][column]) << row << "," << column;
    EXPECT_EQ(cell(w, 0, packs::FileColumn), QStringLiteral("Bat1_Dsch_01-04-2026_100000.txt"));
    // Three tests are stored but only two are discharges, which is one short of a trend.
    EXPECT_EQ(w->Outlook_Label->text(), QStringLiteral("no trend yet"));
    EXPECT_EQ(w->chart().whole.size(), 2u);
    EXPECT_TRUE(w->Chart->toolTip().contains(QStringLiteral("least-squares")));
    EXPECT_TRUE(w->Chart->toolTip().contains(QStringLiteral("90 % prediction band")));
    EXPECT_TRUE(prompts().messages.empty());
}

// The simulated cycler's jobs as a capture stores them: a weak cell's flag from the discharge's
// file, the efficiency of each discharge whose charge is stored; a file gone since it was
// stored leaves its flag not known, and nothing is said.
TEST_F(PackHistoryWindowTest, EachTestSaysItsWeakCellAndItsEfficiency)
{
    // Writes one simulated job into a folder of its own, then measures, judges and stores each
    // file in the order written. The callers rely on that order: index 0 is the discharge and
    // index 1 its charge.
    const auto storeJob = [&](double capacityFactor, std::time_t start, const QString& sub) {
        sim::DeviceOptions options;
        options.weakCellFraction = 0.5;
        options.capacityFactor[0] = capacityFactor;
        const sim::VoltageFilesResult written =
            sim::writeVoltageFiles(options, dir.filePath(sub).toStdString(), start);
        EXPECT_EQ(written.error, "");
        std::vector<PackTest> stored;
        for (const sim::WrittenFile& f : written.files) {
            auto measured = packs::measureFile(QString::fromStdString(f.path));
            EXPECT_TRUE(measured) << measured.error().toStdString();
            // A failed measurement has no value to read, so the file is skipped once the failure
            // is recorded; the size checks below then stop the test.
            if (!measured)
                continue;
            PackTest t = measured.value();
            packs::judge(t, pack, pack.ratedMah, packs::kDefaultPassMark);
            auto added = store->addTest(t);
            EXPECT_TRUE(added) << added.error().toStdString();
            if (added)
                stored.push_back(added.value());
        }
        return stored;
    };
    const std::vector<PackTest> weak = storeJob(0.9, 1772721000, "weak"); // 5 March 2026
    const std::vector<PackTest> gone = storeJob(0.8, 1775400000, "gone"); // 5 April 2026
    ASSERT_EQ(weak.size(), 2u);
    ASSERT_EQ(gone.size(), 2u);
    ASSERT_EQ(weak[0].stage, "Dsch");
    QString goneError;
    // Shows that this file does carry a weak-cell flag before it is deleted. Otherwise the missing
    // flag at the end could simply mean that there was none to find.
    const auto goneFigures = curveStatisticsOfFile(gone[0].filePath, &goneError);
    ASSERT_TRUE(goneFigures && goneFigures->weakCellMah) << "flagged while it is there";
    // Deleted before the window opens, because the window reads the files for their flags once it
    // is shown.
    ASSERT_TRUE(QFile::remove(gone[0].filePath));

    PackHistoryWindow* w = show(QStringLiteral("RAD-0042"));
    ASSERT_NE(w, nullptr);
    // The flags are read on a worker, the table shown meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([w] { return !w->diagnosing(); }, 30000));
    ASSERT_EQ(w->Tests_Table->rowCount(), 4);
    // Rows are looked up by the file's hash, so the checks do not depend on where the sorting puts
    // each test. This works because tests() and the table share the same row order.
    std::map<QString, int> rowOf;
    for (int row = 0; row < 4; ++row)
        rowOf[w->tests()[static_cast<std::size_t>(row)].sha256] = row;
    const QString diagnosis = cell(w, rowOf[weak[0].sha256], packs::DiagnosisColumn);
    // Its figures, as "Curve Statistics..." gives them for the same files.
    QString error;
    const auto discharge = curveStatisticsOfFile(weak[0].filePath, &error);
    ASSERT_TRUE(discharge) << error.toStdString();
    ASSERT_TRUE(discharge->weakCellMah);
    // The efficiency needs both halves of the job, the discharge's capacity and that of its
    // charge. It uses stored figures alone, which is why it outlives a deleted file.
    const auto efficiency = plot::chargeEfficiencyPercent(weak[0].measuredMah, weak[1].measuredMah);
    ASSERT_TRUE(efficiency);
    EXPECT_EQ(diagnosis, QString::fromStdString(plot::weakCellText(*discharge->weakCellMah)) +
                             QStringLiteral("; efficiency ") +
                             QString::fromStdString(plot::efficiencyText(*efficiency)) +
                             QStringLiteral(" %"));
    EXPECT_EQ(cell(w, rowOf[weak[1].sha256], packs::DiagnosisColumn), QString())
        << "a charge has neither";
    // The file gone: its efficiency is of the stored figures, its flag not known.
    EXPECT_EQ(cell(w, rowOf[gone[0].sha256], packs::DiagnosisColumn).left(11),
              QStringLiteral("efficiency "));
    EXPECT_TRUE(prompts().messages.empty());
}

// Checks what was really handed to the plot against the window's own model. The whole discharges
// come to 100, about 94.2 and about 90.4 %, enough for a falling trend with a crossing; the fourth
// is cut short at 50 %.
TEST_F(PackHistoryWindowTest, TheChartDrawsThePointsTheMarkTheTrendAndTheCrossing)
{
    addFile(QStringLiteral("Bat1_Dsch_01-02-2026_100000.txt"), 241);
    addFile(QStringLiteral("Bat1_Dsch_01-03-2026_100000.txt"), 227);
    addFile(QStringLiteral("Bat1_Dsch_01-04-2026_100000.txt"), 218);
    // Stopped half way: drawn hollow, never fitted.
    const QString cutName = QStringLiteral("Bat1_Dsch_15-03-2026_100000.txt");
    {
        // The block ends the file's life, and so closes it, before it is measured.
        QFile f(dir.filePath(cutName));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(records(121)));
    }
    auto cut = packs::measureFile(dir.filePath(cutName));
    ASSERT_TRUE(cut);
    packs::judge(cut.value(), pack, pack.ratedMah, packs::kDefaultPassMark);
    // Set by hand because addFile would store the test as whole. It must be done before addTest,
    // as that is the record the window reads back.
    cut.value().whole = false;
    ASSERT_TRUE(store->addTest(cut.value()));

    PackHistoryWindow* w = show(QStringLiteral("RAD-0042"));
    ASSERT_NE(w, nullptr);
    const packs::HistoryChart& c = w->chart();
    ASSERT_TRUE(c.crossing && c.low && c.high) << w->Outlook_Label->text().toStdString();
    std::map<QString, QCPGraph*> graphs;
    // Graphs are found by name, not by index, so the drawing order is free. Each name is asserted
    // before use, since operator[] on the map would otherwise insert a null pointer.
    for (int i = 0; i < w->Chart->graphCount(); ++i)
        graphs[w->Chart->graph(i)->name()] = w->Chart->graph(i);
    const auto keys = [](QCPGraph* g) {
        std::vector<std::pair<double, double>> points;
        // The plot's keys are seconds and the model counts days, hence the division by 86400.
        for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
            points.emplace_back(it->key / 86400.0, it->value);
        return points;
    };
    ASSERT_TRUE(graphs.count("whole discharges") && graphs.count("cut short (not fitted)"));
    const auto whole = keys(graphs["whole discharges"]);
    ASSERT_EQ(whole.size(), 3u);
    EXPECT_NEAR(whole[0].second, 100.0, 1e-9);
    // QCustomPlot keeps a graph's data sorted by key, so the first point is the oldest, while the
    // window's list is newest first and has that test at its back.
    EXPECT_DOUBLE_EQ(whole[0].first, packs::dayOf(w->tests().back()));
    const auto hollow = keys(graphs["cut short (not fitted)"]);
    ASSERT_EQ(hollow.size(), 1u);
    EXPECT_NEAR(hollow[0].second, 50.0, 1e-9);
    ASSERT_TRUE(graphs.count("pass mark 80 %"));
    for (const auto& p : keys(graphs["pass mark 80 %"]))
        EXPECT_EQ(p.second, 80.0);
    ASSERT_TRUE(graphs.count("trend"));
    const auto trend = keys(graphs["trend"]);
    ASSERT_EQ(trend.size(), 2u);
    EXPECT_NEAR(trend[1].first, *c.crossing, 1e-6);
    EXPECT_NEAR(trend[1].second, 80.0, 1e-6);
    ASSERT_TRUE(graphs.count("predicted crossing, 90 % interval"));
    const auto mark = keys(graphs["predicted crossing, 90 % interval"]);
    ASSERT_EQ(mark.size(), 1u);
    EXPECT_NEAR(mark[0].first, *c.crossing, 1e-6);
    // The interval: a bar along the mark from the low to the high date.
    QCPErrorBars* bar = nullptr;
    // Error bars are a plottable but not a graph, so the search by graph name above cannot find
    // them.
    for (int i = 0; i < w->Chart->plottableCount(); ++i)
        if (auto* b = qobject_cast<QCPErrorBars*>(w->Chart->plottable(i)))
            bar = b;
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->dataCount(), 1);
    // The errors are distances from the marked point in seconds, not dates: subtracting one gives
    // the low end, adding the other the high end. The tolerance of 1e-6 day is just under a tenth
    // of a second.
    EXPECT_NEAR((mark[0].first * 86400 - bar->data()->at(0).errorMinus) / 86400, *c.low, 1e-6);
    EXPECT_NEAR((mark[0].first * 86400 + bar->data()->at(0).errorPlus) / 86400, *c.high, 1e-6);
    // The x axis holds the tests and the whole interval.
    EXPECT_LT(w->Chart->xAxis->range().lower / 86400, whole[0].first);
    EXPECT_GT(w->Chart->xAxis->range().upper / 86400, *c.high);
    EXPECT_EQ(w->Outlook_Label->text(), c.outlook);
}

// The second call also goes through show(), which returns null if two windows are up. Closing the
// main form must take the history window with it.
TEST_F(PackHistoryWindowTest, AShownPackIsRaisedNotOpenedTwiceAndClosesWithTheMainWindow)
{
    ASSERT_NE(show(QStringLiteral("RAD-0042")), nullptr);
    ASSERT_NE(show(QStringLiteral("RAD-0042")), nullptr);
    EXPECT_EQ(historyWindows().size(), 1u);
    form->close();
    EXPECT_TRUE(historyWindows().empty());
}

TEST_F(PackHistoryWindowTest, AnUnknownSerialIsSaidAndOpensNothing)
{
    form->showPackHistory(QStringLiteral("NOPE-1"));
    EXPECT_TRUE(historyWindows().empty());
    ASSERT_EQ(prompts().messages.size(), 1u);
    EXPECT_NE(prompts().messages[0].find("NOPE-1"), std::string::npos);
}

// Clicks row 1, the older test, because a handler that ignored the row and took the first one
// would otherwise pass.
TEST_F(PackHistoryWindowTest, PlotPlotsTheRowsFileThroughTheMainWindow)
{
    const PackTest older = addFile(QStringLiteral("Bat1_Dsch_01-02-2026_100000.txt"), 240);
    addFile(QStringLiteral("Bat1_Dsch_01-04-2026_100000.txt"), 216);
    PackHistoryWindow* w = show(QStringLiteral("RAD-0042"));
    ASSERT_NE(w, nullptr);
    clickPlot(w, 1);
    // The file is read in the background, so the graph window is looked up only after the read has
    // finished.
    waitForCurveReads();
    TGraph_Form* graph = windows().Graph;
    ASSERT_NE(graph, nullptr);
    EXPECT_TRUE(graph->isVisible());
    EXPECT_EQ(graph->Graph1->model().title(2), QDir::toNativeSeparators(older.filePath));
    EXPECT_TRUE(prompts().messages.empty());
}

// The file disappears after the window has listed it, so the row and its button are still there.
// The message has to give the path in the platform's own notation.
TEST_F(PackHistoryWindowTest, PlottingAFileThatIsGoneSaysWhichAndPlotsNothing)
{
    const PackTest t = addFile(QStringLiteral("Bat1_Dsch_01-02-2026_100000.txt"), 240);
    PackHistoryWindow* w = show(QStringLiteral("RAD-0042"));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QFile::remove(t.filePath));
    clickPlot(w, 0);
    waitForCurveReads();
    EXPECT_EQ(windows().Graph, nullptr);
    ASSERT_EQ(prompts().messages.size(), 1u);
    EXPECT_NE(prompts().messages[0].find(QDir::toNativeSeparators(t.filePath).toStdString()),
              std::string::npos);
}

TEST_F(PackHistoryWindowTest, EditChangesTheStoreAndTheWindow)
{
    PackHistoryWindow* w = show(QStringLiteral("RAD-0042"));
    ASSERT_NE(w, nullptr);
    PackEditDialog* d = openEdit(w);
    ASSERT_NE(d, nullptr);
    retype(d->Description_Edit, QStringLiteral("tower radio"));
    retype(d->Owner_Edit, QStringLiteral("J. Smith"));
    retype(d->InService_Edit, QStringLiteral("2025-06-30"));
    QTest::mouseClick(d->OK_Button, Qt::LeftButton);
    // A widget closed with deleteLater is destroyed only when its deferred delete event is
    // delivered, and no event loop runs here to do that. Sending it by hand lets editDialog()
    // become null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(w->editDialog(), nullptr);
    EXPECT_TRUE(prompts().messages.empty());
    const auto p = stored(QStringLiteral("RAD-0042"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->description, QStringLiteral("tower radio"));
    EXPECT_EQ(p->owner, QStringLiteral("J. Smith"));
    EXPECT_EQ(p->inServiceSince, QDate(2025, 6, 30));
    // A field the user left alone must survive the save.
    EXPECT_EQ(p->cells, 8);
    EXPECT_EQ(w->Description_Value->text(), QStringLiteral("tower radio"));
    EXPECT_EQ(w->InService_Value->text(), QStringLiteral("2025-06-30"));

    // A new serial is the window's title too.
    d = openEdit(w);
    ASSERT_NE(d, nullptr);
    retype(d->Serial_Edit, QStringLiteral("RAD-0043"));
    QTest::mouseClick(d->OK_Button, Qt::LeftButton);
    EXPECT_TRUE(stored(QStringLiteral("RAD-0043")));
    // The old serial must no longer be found: a changed serial renames the pack and does not add a
    // second one.
    EXPECT_FALSE(stored(QStringLiteral("RAD-0042")));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Pack History - RAD-0043"));
}

// Each case types a changed description beside the faulty field, so an edit stored in part would
// show up. The same dialog serves all three cases, as a refusal must leave it open.
TEST_F(PackHistoryWindowTest, ASerialClashOrABadDateIsRefusedWithAMessageAndNothingStored)
{
    records::Pack other;
    other.serial = QStringLiteral("RAD-0099");
    ASSERT_TRUE(store->registerPack(other));
    PackHistoryWindow* w = show(QStringLiteral("RAD-0042"));
    ASSERT_NE(w, nullptr);
    // Each case breaks one rule: a serial another pack holds, a date not written year first, and
    // an empty serial. The last field is text that the message must contain, so that the user
    // learns which entry was refused.
    const struct {
        const char* name;
        QString serial, since, said;
    } cases[] = {
        {"clash", QStringLiteral("RAD-0099"), QString(), QStringLiteral("RAD-0099")},
        {"bad date", QStringLiteral("RAD-0042"), QStringLiteral("30.06.2025"),
         QStringLiteral("30.06.2025")},
        {"no serial", QString(), QString(), QStringLiteral("serial")},
    };
    PackEditDialog* d = openEdit(w);
    ASSERT_NE(d, nullptr);
    for (const auto& c : cases) {
        // Cleared in each round so that the count of one message belongs to this case.
        prompts().messages.clear();
        retype(d->Serial_Edit, c.serial);
        retype(d->Description_Edit, QStringLiteral("changed"));
        retype(d->InService_Edit, c.since);
        QTest::mouseClick(d->OK_Button, Qt::LeftButton);
        ASSERT_EQ(prompts().messages.size(), 1u) << c.name;
        EXPECT_TRUE(QString::fromStdString(prompts().messages[0]).contains(c.said))
            << c.name << ": " << prompts().messages[0];
        // The dialog stays for the user to mend; the store has neither pack changed.
        EXPECT_EQ(w->editDialog(), d) << c.name;
        // Compares the entire record with the one registered in SetUp, not just the fields that
        // were typed.
        EXPECT_EQ(stored(QStringLiteral("RAD-0042")), std::optional(pack)) << c.name;
        EXPECT_EQ(stored(QStringLiteral("RAD-0099"))->description, QString()) << c.name;
        EXPECT_EQ(w->Description_Value->text(), QStringLiteral("radio pack")) << c.name;
    }
    // The dialog still holds the changed description at this point; cancelling must drop it.
    QTest::mouseClick(d->Cancel_Button, Qt::LeftButton);
    EXPECT_EQ(stored(QStringLiteral("RAD-0042")), std::optional(pack));
}

TEST_F(PackHistoryWindowTest, RetireAsksFirstAndRetires)
{
    PackHistoryWindow* w = show(QStringLiteral("RAD-0042"));
    ASSERT_NE(w, nullptr);
    // The answer has to be in place before the click, because the question is asked and answered
    // while the click is handled.
    prompts().questionAnswers = {false};
    QTest::mouseClick(w->Retire_Button, Qt::LeftButton);
    ASSERT_EQ(prompts().questions.size(), 1u);
    EXPECT_NE(prompts().questions[0].find("RAD-0042"), std::string::npos);
    EXPECT_FALSE(stored(QStringLiteral("RAD-0042"))->retired());
    EXPECT_EQ(w->Status_Value->text(), QStringLiteral("in service"));

    prompts().questionAnswers = {true};
    QTest::mouseClick(w->Retire_Button, Qt::LeftButton);
    // The list is not cleared between the two clicks, so two means one question for each.
    EXPECT_EQ(prompts().questions.size(), 2u);
    const auto p = stored(QStringLiteral("RAD-0042"));
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->retired());
    // The expected date is fixed, so the retirement cannot be dated by the computer's own clock.
    EXPECT_EQ(w->Status_Value->text(), QStringLiteral("retired since 2024-03-05"));
    EXPECT_FALSE(w->Retire_Button->isEnabled());
}

// The third file is what makes a trend possible: about 99.6, 93.8 and 87.9 % fall steadily, where
// two tests gave no prediction.
TEST_F(PackHistoryWindowTest, AStoredTestReloadsTheShownHistory)
{
    addFile(QStringLiteral("Bat1_Dsch_01-02-2026_100000.txt"), 240);
    addFile(QStringLiteral("Bat1_Dsch_01-03-2026_100000.txt"), 226);
    PackHistoryWindow* w = show(QStringLiteral("RAD-0042"));
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(w->Tests_Table->rowCount(), 2);
    addFile(QStringLiteral("Bat1_Dsch_01-04-2026_100000.txt"), 212);
    EXPECT_EQ(w->Tests_Table->rowCount(), 2) << "reloaded before it was told";
    form->packTestsChanged(pack.id);
    ASSERT_EQ(w->Tests_Table->rowCount(), 3);
    EXPECT_EQ(cell(w, 0, packs::StartColumn), QStringLiteral("2026-04-01 10:00:00"));
    EXPECT_EQ(w->chart().whole.size(), 3u);
    EXPECT_TRUE(w->Outlook_Label->text().startsWith(QStringLiteral("falls below 80 % about ")))
        << w->Outlook_Label->text().toStdString();
}

// After the swap the serial RAD-0042 belongs to another pack. A reload by serial would show that
// pack's empty history, so the window has to follow the id.
TEST_F(PackHistoryWindowTest, APackRenamedElsewhereKeepsItsOwnHistory)
{
    addFile(QStringLiteral("Bat1_Dsch_01-02-2026_100000.txt"), 241);
    records::Pack other;
    other.serial = QStringLiteral("RAD-0100");
    auto registered = store->registerPack(other);
    ASSERT_TRUE(registered);
    PackHistoryWindow* w = show(QStringLiteral("RAD-0042"));
    ASSERT_NE(w, nullptr);
    // Another program swaps the serials over.
    records::Pack renamed = pack;
    // This rename must come first: it frees RAD-0042, which the store would refuse to the other
    // pack while it is taken.
    renamed.serial = QStringLiteral("RAD-0042-OLD");
    ASSERT_TRUE(store->editPack(renamed));
    // Taken from the registered result because an edit needs the id the store assigned; the local
    // record had none.
    other = registered.value();
    other.serial = QStringLiteral("RAD-0042");
    ASSERT_TRUE(store->editPack(other));
    form->packTestsChanged(pack.id);
    EXPECT_EQ(w->packId(), pack.id);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Pack History - RAD-0042-OLD"));
    EXPECT_EQ(w->Description_Value->text(), QStringLiteral("radio pack"));
    EXPECT_EQ(w->Tests_Table->rowCount(), 1);
    EXPECT_TRUE(prompts().messages.empty());
}

TEST_F(PackHistoryWindowTest, AReadThatFailsLaterIsSaidAndTheWindowStays)
{
    addFile(QStringLiteral("Bat1_Dsch_01-02-2026_100000.txt"), 240);
    PackHistoryWindow* w = show(QStringLiteral("RAD-0042"));
    ASSERT_NE(w, nullptr);
    {
        // Another program's damage, through a connection of its own.
        QSqlDatabase other =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("vandal"));
        other.setDatabaseName(store->path());
        ASSERT_TRUE(other.open());
        QSqlQuery q(other);
        // Dropping a table in SQLite first deletes its rows, which enforced foreign keys could
        // block.
        ASSERT_TRUE(q.exec(QStringLiteral("PRAGMA foreign_keys = OFF")));
        ASSERT_TRUE(q.exec(QStringLiteral("DROP TABLE tests")));
        other.close();
    }
    // Done outside the block because Qt requires the database and query objects to be gone before
    // their connection is removed.
    QSqlDatabase::removeDatabase(QStringLiteral("vandal"));
    form->packTestsChanged(pack.id);
    ASSERT_EQ(prompts().messages.size(), 1u);
    EXPECT_NE(prompts().messages[0].find(QDir::toNativeSeparators(store->path()).toStdString()),
              std::string::npos)
        << prompts().messages[0];
    EXPECT_TRUE(w->isVisible());
    // The row from the last good read stays in the table instead of being wiped by the failed one.
    EXPECT_EQ(w->Tests_Table->rowCount(), 1);
    // Still usable: its record is edited as before.
    PackEditDialog* d = openEdit(w);
    ASSERT_NE(d, nullptr);
    // The dropped table held the tests; the pack's own record is elsewhere and can still be saved.
    retype(d->Description_Edit, QStringLiteral("kept"));
    QTest::mouseClick(d->OK_Button, Qt::LeftButton);
    EXPECT_EQ(w->Description_Value->text(), QStringLiteral("kept"));
}

// Uses the plain base fixture because the other one's SetUp demands a store that opens.
class PackHistoryNoStoreTest : public simtest::SimWindowTest {};

TEST_F(PackHistoryNoStoreTest, AStoreThatCannotBeUsedIsSaidAndOpensNothing)
{
    // Under a file: no folder can be made there, whoever runs the test.
    const QString blocker = dir.filePath(QStringLiteral("not-a-folder"));
    QFile f(blocker);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    Platform p = rig.platform(dir.path());
    p.packStorePath = blocker + QStringLiteral("/packs.sqlite");
    // A fatal assertion inside a helper returns only from that helper. The macro passes the stop
    // on, so the test does not continue with windows that were not built.
    ASSERT_NO_FATAL_FAILURE(buildWindows(std::move(p)));
    form->showPackHistory(QStringLiteral("RAD-0042"));
    EXPECT_TRUE(historyWindows().empty());
    // Said once at its first use, then again at each later command the user gives.
    ASSERT_EQ(rig.prompts->messages.size(), 1u);
    EXPECT_FALSE(form->packStoreFailure().isEmpty());
    // The first message may say more after the reason, so only its start is compared; the repeated
    // one must be the reason alone.
    EXPECT_TRUE(
        QString::fromStdString(rig.prompts->messages[0]).startsWith(form->packStoreFailure()));
    form->showPackHistory(QStringLiteral("RAD-0042"));
    EXPECT_TRUE(historyWindows().empty());
    ASSERT_EQ(rig.prompts->messages.size(), 2u);
    EXPECT_EQ(QString::fromStdString(rig.prompts->messages[1]), form->packStoreFailure());
}

} // namespace
