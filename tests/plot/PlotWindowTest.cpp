// Plotting through the real windows: the main window's "Plot Voltage File", the graph
// window's added curves and the working copies' end, on the offscreen platform.
#include "Pixels.h"
#include "WindowFixture.h"

#include "ExchangeGate.h"
#include "Graph.h"
#include "QuitSignals.h"
#include "TChartfx.h"
#include "TestPlatform.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using simtest::CaseName;
using simtest::SimWindowTest;

// Records as the capture writes them, one every 30 s.
std::string records(int n, const std::function<std::string(int)>& volt,
                    const std::function<std::string(int)>& current)
{
    std::string text;
    for (int i = 0; i < n; ++i) {
        char elapsed[16];
        // Six digits put the comma at the 7th character, which is what makes a line a record. That
        // holds up to 999999 s, so for n up to 33333.
        std::snprintf(elapsed, sizeof elapsed, "%06d", 30 * (i + 1));
        text += std::string(elapsed) + "," + volt(i) + "," + current(i) + "\r\n";
    }
    return text;
}

// Gives a voltage the five characters a record has for it: 6.0 becomes " 6.00". Expected values go
// through it too, so that they carry the same rounding to two decimals as the file.
std::string volts(double v)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%5.2f", v);
    return buf;
}

// Rises 1 mV a record at 500, but the file keeps two decimals, so neighbours often share a
// voltage: 240 records from 6.0 run from " 6.00" to " 6.24". Their elapsed times still tell them
// apart.
std::string ramp(int n, double from = 6.0)
{
    return records(
        n, [from](int i) { return volts(from + 0.001 * i); }, [](int) { return "500"; });
}

std::vector<TGraph_Form*> graphWindows()
{
    // A window waiting for its deferred deletion is still a top-level widget. Delivering those
    // deletions first keeps closed windows out of the list. Hidden windows are listed as well, so
    // one left behind unseen would be found.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<TGraph_Form*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* g = qobject_cast<TGraph_Form*>(w))
            found.push_back(g);
    return found;
}

// Drives the real windows by clicks, with the dialogs answered from a scripted queue. An answer
// has to be queued before the click that opens its dialog, and the read waited for before the
// chart is looked at.
class PlotWindowTest : public SimWindowTest {
protected:
    QString write(const QString& name, const std::string& content)
    {
        const QString path = dir.filePath(name);
        // The name may hold folders, such as "caps/...", which have to exist before the file can
        // be opened for writing.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content.data(), static_cast<qint64>(content.size()));
        // An existing file is replaced. The QFile closes as the helper returns, so the whole
        // content is on disk before a caller plots it.
        return path;
    }
    simtest::ScriptedPrompts& prompts() { return *rig.prompts; }

    // "Plot Voltage File", choosing `file` (none: cancel).
    TGraph_Form* plot(const std::optional<QString>& file)
    {
        prompts().fileAnswers.push_back(file ? std::optional(file->toStdString()) : std::nullopt);
        clickButton(form->Plot_Volt_BitBtn);
        waitForCurveReads();
        // This is the current graph window, not necessarily a new one: after a failed or cancelled
        // plot it is the window shown before, or null when there was none.
        return windows().Graph;
    }
    // Returns once the read has ended, so the caller can check the chart at once. Its ASSERT ends
    // this helper alone; a caller that must stop too wraps the call in ASSERT_NO_FATAL_FAILURE.
    void add(TGraph_Form* graph, const QString& file)
    {
        prompts().fileAnswers.push_back(file.toStdString());
        ASSERT_TRUE(graph->Add_Voltage_Curve_BitBtn->isVisible());
        QTest::mouseClick(graph->Add_Voltage_Curve_BitBtn, Qt::LeftButton);
        waitForCurveReads();
    }
    // The values of point i of series s.
    static std::pair<double, double> point(TGraph_Form* g, int s, int i)
    {
        // XValue and Value read the selected series, so s is selected for the reading and the
        // earlier choice put back. Otherwise a look at a point would change the ThisSerie that the
        // tests check.
        const int was = g->Graph1->ThisSerie();
        g->Graph1->setThisSerie(s);
        const std::pair<double, double> p{g->Graph1->XValue(i), g->Graph1->Value(i)};
        g->Graph1->setThisSerie(was);
        return p;
    }
};

TEST_F(PlotWindowTest, APlotShowsTheCurveTheEstimateAndTheFileName)
{
    // The file lies in a subfolder so that the working folder checked at the end can be told from
    // the test's own folder.
    const QString file = write(QStringLiteral("caps/Bat1_Dsch_05-03-2026_143005.txt"), ramp(240));
    TGraph_Form* g = plot(file);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->isVisible());
    EXPECT_EQ(g->windowTitle(), QStringLiteral("Battery Voltage Plot"));
    EXPECT_EQ(g->size(), QSize(766, 513));
    ASSERT_EQ(prompts().fileTitles, std::vector<std::string>{"Select Volt File to Plot..."});
    EXPECT_TRUE(g->Battery_Capacity_StaticText->isVisible());
    // 240 records last 7200 s, and 500 mA over 7200 / 3600 = 2 hours gives 1000.
    EXPECT_EQ(g->Battery_Capacity_StaticText->text(),
              QStringLiteral("  Estimated Battery Capacity: 1000 mAH"));
    EXPECT_EQ(g->Graph1->model().title(2), QDir::toNativeSeparators(file));
    // The legend is "..." and the last ten characters of the name.
    EXPECT_EQ(g->Graph1->model().seriesLegend(0), QStringLiteral("...143005.txt"));
    EXPECT_EQ(g->Graph1->NValues(), 240);
    ASSERT_EQ(g->Graph1->view()->graphCount(), 1);
    // NValues counts the points the chart stores, dataCount those the view draws. Both are
    // checked, since a point could be stored and not drawn.
    EXPECT_EQ(g->Graph1->view()->graph(0)->dataCount(), 240);
    EXPECT_EQ(g->Graph1->view()->graph(0)->pen().color(), QColor(255, 0, 0));
    EXPECT_EQ(g->Graph1->view()->yAxis->range(), QCPRange(5, 8)); // 6..6.239: 6 and 6
    // The x values are hours: record 239 is at 30 * 240 = 7200 s, which is 2.
    EXPECT_DOUBLE_EQ(point(g, 0, 239).first, 7200.0 / 3600);
    EXPECT_TRUE(QFileInfo::exists(file + QStringLiteral(".$tmp")));
    // The chosen file's folder is where the next dialog starts.
    EXPECT_EQ(form->platform().workingDir, QFileInfo(file).absolutePath());
}

TEST_F(PlotWindowTest, ALongFileNameKeepsItsEndAndStaysRightOfTheButton)
{
    const QString name = QStringLiteral("/Bat1_Dsch_05-03-2026_143005.txt");
    // The 150 letters name a folder, which makes the path too long for the title while the file
    // name itself stays short enough to be shown whole.
    const QString file = write(QString(150, QLatin1Char('d')) + name, ramp(20));
    TGraph_Form* g = plot(file);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Graph1->model().title(2), QDir::toNativeSeparators(file));
    const QString shown = g->Graph1->view()->shownTopTitle();
    // The full path stays in the model. The view shortens what it shows at the front, with an
    // ellipsis, so that the file name remains readable.
    EXPECT_TRUE(shown.startsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QDir::toNativeSeparators(name))) << shown.toStdString();
    // Nothing of the title is painted left of the button, where it began before.
    QImage window(g->size(), QImage::Format_RGB32);
    g->render(&window);
    const QRect button = g->Add_Voltage_Curve_BitBtn->geometry();
    // A QRect made from two corner points includes both, so the - 1 here and the + 1 below keep
    // the button's own pixels, with its dark caption, out of the counts.
    const QImage leftOfButton =
        window.copy(QRect(QPoint(0, button.top()), QPoint(button.left() - 1, button.bottom())));
    EXPECT_EQ(simtest::pixelsNear(leftOfButton, Qt::black, 90), 0);
    const QImage rightOfButton = window.copy(
        QRect(QPoint(button.right() + 1, button.top()), QPoint(g->width() - 1, button.bottom())));
    // Without this check a title that is not painted at all would pass the one before it.
    EXPECT_GT(simtest::pixelsNear(rightOfButton, Qt::black, 90), 100);
}

// The estimate from the middle record, and when there is none.
struct EstimateCase {
    const char* name;
    int n;
    // Text rather than a number, so that a case can hold a placeholder, a fraction or a value too
    // large to multiply.
    std::string middleCurrent;
    bool shown;
    QString caption;
};

// The captions match the middle record's current times the whole duration, rounded: 125 * 150 /
// 3600 = 5.2 gives 5, 135 * 180 / 3600 = 6.75 gives 7, and 500 * 30 / 3600 = 4.2 gives 4. The last
// two currents fit a signed 64-bit number, but their product with 180 s does not, and no estimate
// is shown.
const EstimateCase kEstimates[] = {
    {"n5_third_record", 5, "125", true, QStringLiteral("  Estimated Battery Capacity: 5 mAH")},
    {"n6_fourth_record", 6, "135", true, QStringLiteral("  Estimated Battery Capacity: 7 mAH")},
    {"n1_only_record", 1, "500", true, QStringLiteral("  Estimated Battery Capacity: 4 mAH")},
    {"negative", 6, "-150", false, {}},
    {"placeholder", 6, " - ", false, {}},
    {"fraction", 6, "12.5", false, {}},
    {"beyond_the_arithmetic", 6, "999999999999999999", false, {}},
    {"largest_whole_number", 6, "9223372036854775807", false, {}},
};

// PlotWindowTest already brings in the gtest base class, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second one.
class EstimateWindowTest : public PlotWindowTest,
                           public ::testing::WithParamInterface<EstimateCase> {};

TEST_P(EstimateWindowTest, LabelFromTheMiddleRecord)
{
    const EstimateCase& c = GetParam();
    // The middle index is n / 2 for the sizes in the table: 2 of 5, 3 of 6 and 0 of 1. A case with
    // another n needs its own index here.
    const int middle = c.n == 5 ? 2 : c.n == 6 ? 3 : 0;
    // Every other record carries a current that would give another estimate.
    const QString file = write(QStringLiteral("a.txt"),
                               records(
                                   c.n, [](int) { return volts(7.2); },
                                   [&](int i) { return i == middle ? c.middleCurrent : "990"; }));
    // Taking a wrong record would show: with 5 records, 990 * 150 / 3600 gives about 41 instead of
    // 5.
    TGraph_Form* g = plot(file);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Battery_Capacity_StaticText->isVisible(), c.shown);
    if (c.shown) {
        EXPECT_EQ(g->Battery_Capacity_StaticText->text(), c.caption);
    }
    // A current that gives no estimate costs no point: each record is still drawn by its voltage.
    EXPECT_EQ(g->Graph1->view()->graph(0)->dataCount(), c.n);
}

INSTANTIATE_TEST_SUITE_P(Middle, EstimateWindowTest, ::testing::ValuesIn(kEstimates), CaseName());

TEST_F(PlotWindowTest, RecordsThatCannotBeConvertedAreNeitherCountedNorPlotted)
{
    std::string text = ramp(4);
    // Three lines that are no usable record: one with dashes for its numbers, one whose
    // seven-digit time moves the comma to the 8th character, and one with no comma at all. The
    // good record after them shows that reading goes on, which makes 4 + 1 = 5.
    text += "000150, - , - \r\n1000000, 7.00,500\r\n" + std::string(300, 'x') + "\r\n";
    text += "000180, 6.50,500\r\n";
    TGraph_Form* g = plot(write(QStringLiteral("a.txt"), text));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Graph1->NValues(), 5);
    EXPECT_EQ(g->Graph1->view()->graph(0)->dataCount(), 5);
    EXPECT_DOUBLE_EQ(point(g, 0, 4).second, 6.5);
}

// A record is a line whose 7th character is ",", however long the line: its fields are in
// its first bytes.
TEST_F(PlotWindowTest, ARecordOnALineLongerThanAnyOtherIsPlotted)
{
    std::string text = ramp(2);
    // The 1000 characters follow complete fields. The line must count as one record and not be cut
    // into several, and the record after it must still be found.
    text += "000090, 6.90,500 " + std::string(1000, '#') + "\r\n";
    text += "000120, 6.80,500\r\n";
    TGraph_Form* g = plot(write(QStringLiteral("a.txt"), text));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Graph1->NValues(), 4);
    EXPECT_EQ(g->Graph1->view()->graph(0)->dataCount(), 4);
    // Both coordinates are compared exactly: record 2 is at 90 s, so x is 90 / 3600 = 0.025 hours.
    EXPECT_EQ(point(g, 0, 2), std::make_pair(90.0 / 3600, 6.9));
    EXPECT_EQ(g->curveFiles().at(0).statistics.records, 4);
}

TEST_F(PlotWindowTest, AddedCurvesShareThePointCountAndRepeatTheirLastRecord)
{
    TGraph_Form* g = plot(write(QStringLiteral("a100.txt"), ramp(100, 6.0)));
    ASSERT_NE(g, nullptr);
    // The longer file raises the common count from 100 to 150, so series 0 gets points 100 to 149,
    // each a repeat of its record 99 in both time and voltage.
    add(g, write(QStringLiteral("b150.txt"), ramp(150, 7.0)));
    EXPECT_EQ(g->Graph1->NValues(), 150);
    EXPECT_EQ(g->Graph1->ThisSerie(), 1);
    for (int i : {100, 125, 149})
        EXPECT_EQ(point(g, 0, i), point(g, 0, 99)) << i;
    // The last two real records differ, so the equalities above show that the last one was
    // repeated and not just some neighbour.
    EXPECT_NE(point(g, 0, 98), point(g, 0, 99));
    const QString c50 = write(QStringLiteral("c50.txt"), ramp(50, 6.5));
    // Now the new curve is the shorter one: its points 50 to 149 repeat its own record 49, and the
    // count stays at 150.
    add(g, c50);
    EXPECT_EQ(g->Graph1->NValues(), 150);
    EXPECT_EQ(g->Graph1->ThisSerie(), 2);
    for (int i : {50, 149})
        EXPECT_EQ(point(g, 2, i), point(g, 2, 49)) << i;
    // Series 1 set the count, so its last point is a real record: 7.149 is written, and read back,
    // as 7.15.
    EXPECT_EQ(point(g, 1, 149).second, std::stod(volts(7.0 + 0.149)));
    // The estimate and the file name in the title belong to a single curve, so both go when others
    // join it; the legend then names the files.
    EXPECT_FALSE(g->Battery_Capacity_StaticText->isVisible());
    EXPECT_EQ(g->Graph1->model().title(2), QString());
    EXPECT_EQ(g->Graph1->model().legendWidth(), 100);
    EXPECT_EQ(g->Graph1->model().seriesLegend(2), QStringLiteral("...") + c50.right(10));
    ASSERT_EQ(g->Graph1->view()->graphCount(), 3);
    EXPECT_EQ(g->Graph1->view()->legend->itemCount(), 3);
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(g->Graph1->view()->graph(s)->dataCount(), 150) << s;
    EXPECT_NE(g->Graph1->view()->graph(1)->pen().color(),
              g->Graph1->view()->graph(0)->pen().color());
}

// A record of 0.00 V is data like any other: drawn where it is, in a plot and after an
// added curve's gap filling, and the axis reaches down to it.
TEST_F(PlotWindowTest, ARecordOfZeroVoltsIsDrawn)
{
    // The zero is record 2, with real voltages on both sides, so it cannot pass for a missing
    // start or for filled points at the end.
    const auto withZero = [](int i) { return volts(i == 2 ? 0.0 : 7.0 + 0.01 * i); };
    TGraph_Form* g =
        plot(write(QStringLiteral("zero.txt"), records(5, withZero, [](int) { return "500"; })));
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(g->Graph1->view()->graphCount(), 1);
    EXPECT_EQ(g->Graph1->view()->graph(0)->dataCount(), 5);
    // Read from the drawn graph, not the stored point: a zero taken for "no value" would be lost
    // between the two.
    EXPECT_EQ(g->Graph1->view()->graph(0)->data()->at(2)->value, 0.0);
    EXPECT_EQ(g->Graph1->view()->yAxis->range().lower, 0.0);

    // Eight records against five make points 5 to 7 of the first series filled ones. They must
    // repeat record 4, and the real zero at point 2 must come through the filling unchanged.
    add(g, write(QStringLiteral("longer.txt"), ramp(8, 6.5)));
    ASSERT_EQ(g->Graph1->view()->graphCount(), 2);
    EXPECT_EQ(g->Graph1->view()->graph(0)->dataCount(), 8);
    EXPECT_EQ(point(g, 0, 2), std::make_pair(90.0 / 3600, 0.0));
    EXPECT_EQ(point(g, 0, 7), point(g, 0, 4));
    EXPECT_EQ(g->Graph1->view()->graph(0)->data()->at(2)->value, 0.0);
    EXPECT_EQ(g->Graph1->view()->yAxis->range().lower, 0.0);
}

// A longer file added after the filled series: their new points repeat their last record
// and the axis still spans the points the earlier filling saw.
TEST_F(PlotWindowTest, ALongerCurveAddedLaterExtendsEveryFilledSeries)
{
    TGraph_Form* g = plot(write(QStringLiteral("a100.txt"), ramp(100, 6.0)));
    ASSERT_NE(g, nullptr);
    // Falling, so its highest voltage is not the one its filled points repeat.
    add(g, write(QStringLiteral("b50.txt"), records(
                                                50, [](int i) { return volts(8.649 - 0.001 * i); },
                                                [](int) { return "500"; })));
    // By now series 1 has 50 real and 50 filled points. The count of 150 gives it 50 more, and
    // these too must equal its record 49. This file stays below 6.65 V, so the top of the axis has
    // to come from the second file.
    add(g, write(QStringLiteral("c150.txt"), ramp(150, 6.5)));
    ASSERT_EQ(g->Graph1->NValues(), 150);
    for (int i : {100, 149})
        EXPECT_EQ(point(g, 0, i), point(g, 0, 99)) << i;
    for (int i : {50, 100, 149})
        EXPECT_EQ(point(g, 1, i), point(g, 1, 49)) << i;
    EXPECT_NE(point(g, 1, 48), point(g, 1, 49));
    // 8.649 is only in the second file: 9.51 rounds to 10, and 8.649 does not round to 8.
    EXPECT_EQ(g->Graph1->view()->yAxis->range(), QCPRange(5, 10));
    ASSERT_EQ(g->Graph1->view()->graphCount(), 3);
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(g->Graph1->view()->graph(s)->dataCount(), 150) << s;
    // The second file ends at 8.649 - 0.049 = 8.6, far from its highest voltage, so a filling that
    // used the maximum would show here.
    EXPECT_DOUBLE_EQ(g->Graph1->view()->graph(1)->data()->at(149)->value, std::stod(volts(8.6)));
}

// Both branches of the axis rule once the extremes span stored points. The added file's
// own first pass rounds its highest voltage, the stored points do not.
struct AxisCase {
    const char* name;
    double plotted; // the first file's highest voltage; it also holds 6.2
    double added;   // every record of the added file
    double bottom;
    double top;
};

// The same 8.6 gives a top of 9 when the first file holds it and 11 when the added one does, so
// the order of the files matters. The bottom is one below the rounded lowest voltage: 6.2 gives 5
// and 4.4 gives 3.
const AxisCase kAxes[] = {
    {"stored_8_3_gives_10", 6.4, 8.3, 5, 10},
    {"stored_8_6_gives_9", 8.6, 6.2, 5, 9},
    {"added_8_6_is_rounded_first", 6.4, 8.6, 5, 11},
    {"lowest_from_the_added_curve", 6.4, 4.4, 3, 8},
};

class AxisWindowTest : public PlotWindowTest, public ::testing::WithParamInterface<AxisCase> {};

TEST_P(AxisWindowTest, YAxisSpansEveryCurve)
{
    const AxisCase& c = GetParam();
    // Record 0 holds 6.2 and record 1 the case's voltage, so both extremes of the first file are
    // known whatever the case.
    TGraph_Form* g = plot(
        write(QStringLiteral("a.txt"),
              records(
                  2, [&](int i) { return volts(i ? c.plotted : 6.2); }, [](int) { return "1"; })));
    ASSERT_NE(g, nullptr);
    add(g, write(QStringLiteral("b.txt"),
                 records(
                     2, [&](int) { return volts(c.added); }, [](int) { return "1"; })));
    EXPECT_EQ(g->Graph1->view()->yAxis->range(), QCPRange(c.bottom, c.top));
}

INSTANTIATE_TEST_SUITE_P(Rule, AxisWindowTest, ::testing::ValuesIn(kAxes), CaseName());

TEST_F(PlotWindowTest, NineCurvesAreAddedAndTheTenthIsRefused)
{
    TGraph_Form* g = plot(write(QStringLiteral("f0.txt"), ramp(10)));
    ASSERT_NE(g, nullptr);
    // Each file is one record longer than the one before, so the ninth, with 19, sets the point
    // count. The wrapper ends the test at the first add that fails, which the ASSERT inside add
    // could not do.
    for (int k = 1; k <= 9; ++k)
        ASSERT_NO_FATAL_FAILURE(add(g, write(QStringLiteral("f%1.txt").arg(k), ramp(10 + k))));
    EXPECT_EQ(g->Graph1->ThisSerie(), 9);
    EXPECT_EQ(g->Graph1->view()->graphCount(), 10);
    EXPECT_TRUE(prompts().messages.empty());
    // Counted before the click, to show that the refusal comes before a file is asked for.
    const auto dialogs = prompts().fileTitles.size();
    // With 30 records this file would raise the count above 19 if any of it were taken in. The
    // missing copy below shows that it was not even opened for reading.
    add(g, write(QStringLiteral("f10.txt"), ramp(30)));
    EXPECT_EQ(prompts().messages, std::vector<std::string>{"Cannot Display More Than 10 Curves !"});
    EXPECT_EQ(prompts().fileTitles.size(), dialogs) << "no dialog after the limit";
    EXPECT_EQ(g->Graph1->NValues(), 19);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("f10.txt.$tmp"))));
}

// What leaves no graph window behind, and what it says.
struct FailCase {
    const char* name;
    bool cancel;
    std::vector<std::string> messages;
    // The name chosen in the dialog, in the test's folder: never written there, or what is
    // no regular file.
    QString (*make)(const QString& dir) = [](const QString& dir) {
        // The default name is one no test writes, which serves the cancelled and the missing case.
        // A function is needed because the table is built before a test, and so its folder,
        // exists.
        return dir + QStringLiteral("/nothing.txt");
    };
    // Why this platform has no such name, when it has none (the case skips).
    std::string (*unavailable)() = nullptr;
};

// What is no regular file must be refused as if it were missing, before it is read: opening a fifo
// without a writer can block, and an endless device has no end to reach.
const FailCase kFails[] = {
    {"cancelled", true, {}},
    {"missing", false, {"File Not Found !"}},
    {"fifo",
     false,
     {"File Not Found !"},
     [](const QString& dir) {
         const QString path = dir + QStringLiteral("/fifo.txt");
         EXPECT_TRUE(testplatform::makeFifo(QFile::encodeName(path).toStdString()));
         return path;
     },
     testplatform::fifoUnavailable},
    {"endless_device",
     false,
     {"File Not Found !"},
     [](const QString&) { return QString::fromLatin1(testplatform::endlessDevice()); },
     testplatform::endlessDeviceUnavailable},
    {"folder",
     false,
     {"File Not Found !"},
     [](const QString& dir) {
         const QString path = dir + QStringLiteral("/folder.txt");
         EXPECT_TRUE(QDir().mkpath(path));
         return path;
     }},
};

class FailedPlotTest : public PlotWindowTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(FailedPlotTest, NoWindowIsLeft)
{
    // Asked before make runs, as making the name is what such a platform cannot do.
    if (GetParam().unavailable)
        if (const std::string why = GetParam().unavailable(); !why.empty())
            GTEST_SKIP() << why;
    // A good window comes first, so the failure is shown to leave it alone and to stay the only
    // one, not merely to open nothing.
    TGraph_Form* first = plot(write(QStringLiteral("a.txt"), ramp(5)));
    ASSERT_NE(first, nullptr);
    const QString missing = GetParam().make(dir.path());
    TGraph_Form* g = plot(GetParam().cancel ? std::nullopt : std::optional(missing));
    EXPECT_EQ(g, first) << "the window shown before stays the current one";
    EXPECT_EQ(graphWindows(), std::vector<TGraph_Form*>{first});
    EXPECT_EQ(prompts().messages, GetParam().messages);
    EXPECT_FALSE(QFileInfo::exists(missing + QStringLiteral(".$tmp")));
    // And an added curve that fails changes nothing.
    prompts().messages.clear();
    const auto legend = first->Graph1->model().seriesLegend(0);
    // The click is made here and not through add, which takes a file name and so has no way to
    // cancel.
    prompts().fileAnswers.push_back(GetParam().cancel ? std::nullopt
                                                      : std::optional(missing.toStdString()));
    QTest::mouseClick(first->Add_Voltage_Curve_BitBtn, Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(waitForCurveReads());
    // Series 0 still being selected means that no place was taken for the failed curve.
    EXPECT_EQ(first->Graph1->ThisSerie(), 0);
    EXPECT_EQ(first->Graph1->model().seriesLegend(0), legend);
    EXPECT_EQ(prompts().messages, GetParam().messages);
}

INSTANTIATE_TEST_SUITE_P(Plot, FailedPlotTest, ::testing::ValuesIn(kFails), CaseName());

TEST_F(PlotWindowTest, TheSameFileTwiceMakesTwoWindowsAndOneCopy)
{
    const QString file = write(QStringLiteral("a.txt"), ramp(5));
    TGraph_Form* one = plot(file);
    // The file grows from 5 to 7 records between the plots. Both use the same copy name, so the
    // second window shows 7 only if the copy was made anew.
    write(QStringLiteral("a.txt"), ramp(7));
    TGraph_Form* two = plot(file);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_NE(one, two);
    EXPECT_EQ(graphWindows().size(), 2u);
    EXPECT_EQ(two->Graph1->NValues(), 7) << "the copy was overwritten";
    QFile copy(file + QStringLiteral(".$tmp"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    // Each record ends in one line feed, so the copy's 7 match the second writing of the file.
    EXPECT_EQ(copy.readAll().count('\n'), 7);
}

TEST_F(PlotWindowTest, EachGraphWindowAddsToItselfAndClosesItself)
{
    TGraph_Form* one = plot(write(QStringLiteral("a.txt"), ramp(5)));
    TGraph_Form* two = plot(write(QStringLiteral("b.txt"), ramp(6)));
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    // The curve goes to the older window although the newer one is current: a window that added to
    // the current one would give two 8 points instead of 6.
    add(one, write(QStringLiteral("c.txt"), ramp(8)));
    EXPECT_EQ(one->Graph1->ThisSerie(), 1);
    EXPECT_EQ(one->Graph1->NValues(), 8);
    EXPECT_EQ(two->Graph1->ThisSerie(), 0);
    EXPECT_EQ(two->Graph1->NValues(), 6);
    // Closing the window that is not current must leave the current one in place; closing the last
    // one must clear it.
    one->close();
    EXPECT_EQ(graphWindows(), std::vector<TGraph_Form*>{two});
    EXPECT_EQ(windows().Graph, two);
    two->close();
    EXPECT_TRUE(graphWindows().empty());
    EXPECT_EQ(windows().Graph, nullptr);
}

// Ended by a signal, the program does what a close does, though not inside an exchange.
TEST_F(PlotWindowTest, EndedFromOutsideItDeletesItsCopiesOnceTheExchangeHasEnded)
{
    if (const std::string why = testplatform::endThisProcessUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    const QString a = write(QStringLiteral("a.txt"), ramp(5));
    ASSERT_NE(plot(a), nullptr);
    const QString copy = a + QStringLiteral(".$tmp");
    ASSERT_TRUE(QFileInfo::exists(copy));
    int quits = 0;
    // The outer function runs on each request to end the program; the inner one stands for the
    // quit itself, so quits counts the ends carried through and not the requests.
    const QuitSignals ending([&] { form->endFromOutside([&] { ++quits; }); });
    {
        // While this scope lives an exchange is under way, and the end has to wait for it.
        const ExchangeGate::Scope exchange(form->gate());
        // The first and the last way of ending are both sent, so two requests wait at once.
        // Together they must give a single quit.
        for (const int way : {0, testplatform::endingCount() - 1})
            ASSERT_TRUE(testplatform::endThisProcess(way)) << testplatform::endingName(way);
        // Gives a request that is not held every chance to run, so that the copy still being there
        // means something.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_TRUE(QFileInfo::exists(copy)) << "deleted inside the exchange";
        EXPECT_EQ(quits, 0);
    }
    // No events are run after the scope, so the waiting end must have been carried out as the
    // exchange closed.
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(graphWindows().empty());
    EXPECT_TRUE(QFileInfo::exists(a));
}

TEST_F(PlotWindowTest, AtCloseExactlyThisRunsCopiesAreDeleted)
{
    const QString a = write(QStringLiteral("a.txt"), ramp(5));
    // Its name resembles a copy's, and the next file's is exactly one, in another folder. Deleting
    // by pattern instead of by the list of copies made would remove one of them.
    const QString userTmp = write(QStringLiteral("b$tmp"), "mine");
    const QString otherRun = write(QStringLiteral("old/a.txt.$tmp"), "another run's");
    const QString far = write(QStringLiteral("far/c.txt"), ramp(6));
    // A folder in the way of c.txt's copy: it is made elsewhere, and deleted all the same.
    ASSERT_TRUE(QDir().mkpath(far + QStringLiteral(".$tmp")));
    ASSERT_NE(plot(a), nullptr);
    TGraph_Form* g = plot(far);
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(prompts().messages.empty());
    EXPECT_EQ(g->Graph1->NValues(), 6);
    const QString made = dir.filePath(QStringLiteral("a.txt.$tmp"));
    EXPECT_TRUE(QFileInfo::exists(made));
    const QStringList copies = form->workingCopies().paths();
    ASSERT_EQ(copies.size(), 2);
    // The copies are listed in the order of the plots, so the second is that of c.txt. It keeps
    // the file's name and lies outside the test's folder.
    const QString elsewhere = copies[1];
    EXPECT_FALSE(elsewhere.startsWith(dir.path())) << elsewhere.toStdString();
    EXPECT_TRUE(elsewhere.endsWith(QStringLiteral("/c.txt.$tmp"))) << elsewhere.toStdString();
    EXPECT_TRUE(QFileInfo(elsewhere).isFile());
    form->close();
    EXPECT_FALSE(QFileInfo::exists(elsewhere));
    EXPECT_FALSE(QFileInfo::exists(made));
    EXPECT_TRUE(QFileInfo::exists(userTmp));
    EXPECT_TRUE(QFileInfo::exists(otherRun));
    EXPECT_TRUE(QFileInfo::exists(a));
    EXPECT_TRUE(QFileInfo::exists(far));
    // The folder that stood in the way is the user's and must outlive the close, though its name
    // is the one the copy would have had.
    EXPECT_TRUE(QFileInfo(far + QStringLiteral(".$tmp")).isDir());
    EXPECT_TRUE(graphWindows().empty());
}

} // namespace
