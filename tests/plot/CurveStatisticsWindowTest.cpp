// "Curve Statistics...": the graph window's table of measured figures, through its menu.
#include "GraphWindowRig.h"

#include "CurveStatisticsWindow.h"
#include "TChartfx.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolTip>

namespace {

using graphrig::GraphWindowRig;
using graphrig::record;

const QStringList kHeader = {
    "Curve",          "Records",         "Duration (s)",      "First (V)",    "Last (V)",
    "Lowest (V)",     "Highest (V)",     "Mean current (mA)", "Charge (mAh)", "Energy (Wh)",
    "Peak dQ/dV (V)", "Weak cell (mAh)", "Efficiency (%)",
};

// Two hours at 500 mA, one record a minute, the voltage falling by 0.01 V a record from
// 8.00 to 6.80: 1000 mAh and, at a linear voltage, 7.40 V mean: 7.40 Wh.
std::string falling()
{
    std::string text;
    for (int i = 0; i <= 120; ++i)
        text += record(60 * i, 800 - i, "500");
    return text;
}
// Each curve by its file's whole name: the legend's last ten characters are the same for a
// charge and a discharge file of the same time.
const QStringList kFallingRow = {"Bat1_Dsch_05-03-2026_143005.txt", "121", "7200", "8.00", "6.80",
                                 "6.80", "8.00", "500", "1000", "7.40",
                                 // 0.01 V a record: every bin alike; the peak is the lowest
                                 // the smoothing takes whole, six bins in from the end
                                 "6.86", "", ""};

// Three records half an hour apart, the middle one without a current: the outer two are
// joined by one trapezoid of an hour at 200 mA, (6.00 + 6.50) / 2 V. A record without a
// voltage is none, as the plot takes it.
const std::string kJoined = record(0, 600, "200") + record(900, -1, " - ") +
                            record(1800, 625, " - ") + record(3600, 650, "200");
const QStringList kJoinedRow = {"Bat2_Chrg_05-03-2026_090000.txt",
                                "3",
                                "3600",
                                "6.00",
                                "6.50",
                                "6.00",
                                "6.50",
                                "200",
                                "200",
                                "1.25",
                                "6.50",
                                "",
                                ""};

QStringList rowOf(const QTableWidget& t, int r)
{
    QStringList cells;
    for (int c = 0; c < t.columnCount(); ++c)
        cells << (t.item(r, c) ? t.item(r, c)->text() : QStringLiteral("<none>"));
    return cells;
}

QString tableText(const std::vector<QStringList>& rows)
{
    QString text = kHeader.join('\t') + '\n';
    for (const QStringList& r : rows)
        text += r.join('\t') + '\n';
    return text;
}

class CurveStatisticsWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        first = rig.write("Bat1_Dsch_05-03-2026_143005.txt", falling());
        second = rig.write("Bat2_Chrg_05-03-2026_090000.txt", kJoined);
        ASSERT_TRUE(rig.window->plotFile(first));
        ASSERT_TRUE(rig.window->addCurveFile(second));
        rig.window->show();
    }
    CurveStatisticsWindow* openStatistics()
    {
        QAction* entry = rig.menuEntry(QStringLiteral("Curve Statistics..."));
        EXPECT_NE(entry, nullptr);
        if (!entry)
            return nullptr;
        entry->trigger();
        return rig.window->findChild<CurveStatisticsWindow*>();
    }

    GraphWindowRig rig;
    QString first, second;
};

TEST_F(CurveStatisticsWindowTest, OneRowPerCurveWithTheMeasuredFiguresRightAligned)
{
    CurveStatisticsWindow* w = openStatistics();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    const QTableWidget& t = *w->table();
    QStringList header;
    for (int c = 0; c < t.columnCount(); ++c)
        header << t.horizontalHeaderItem(c)->text();
    EXPECT_EQ(header, kHeader);
    ASSERT_EQ(t.rowCount(), 2);
    EXPECT_EQ(rowOf(t, 0), kFallingRow);
    EXPECT_EQ(rowOf(t, 1), kJoinedRow);
    for (int r = 0; r < t.rowCount(); ++r)
        for (int c = 0; c < t.columnCount(); ++c)
            EXPECT_EQ(t.item(r, c)->textAlignment() & Qt::AlignHorizontal_Mask,
                      c == 0 ? Qt::AlignLeft : Qt::AlignRight)
                << r << "," << c;
    // Every cell is seen whole.
    EXPECT_GE(t.viewport()->width(), t.horizontalHeader()->length());
    // It opens over the graph window.
    EXPECT_LE((w->geometry().center() - rig.window->geometry().center()).manhattanLength(), 40);
}

TEST_F(CurveStatisticsWindowTest, TheFiguresAreOfTheWorkingCopyThatWasPlotted)
{
    // A capture goes on writing after the plot: the plotted curve has 121 records.
    GraphWindowRig::append(first, record(7260, 679, "500"));
    CurveStatisticsWindow* w = openStatistics();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(rowOf(*w->table(), 0), kFallingRow);
}

TEST_F(CurveStatisticsWindowTest, CopyButtonAndCtrlCCopyTheTableAsTabSeparatedText)
{
    CurveStatisticsWindow* w = openStatistics();
    ASSERT_NE(w, nullptr);
    const QString expected = tableText({kFallingRow, kJoinedRow});

    QApplication::clipboard()->clear();
    QTest::mouseClick(w->copyButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), expected);

    QApplication::clipboard()->clear();
    QApplication::setActiveWindow(w);
    ASSERT_EQ(QApplication::activeWindow(), w);
    QTest::keyClick(w, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), expected);
}

// The readout tells the curves apart by their files' whole names; the legend stays short.
TEST_F(CurveStatisticsWindowTest, TheReadoutNamesEachCurveByItsWholeFileName)
{
    ChartView& chart = *rig.window->Graph1->view();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel"))
            w->hide();
    QTest::mouseMove(&chart, chart.axisRect()->rect().center());
    ASSERT_TRUE(QToolTip::isVisible());
    const QStringList lines = QToolTip::text().split('\n');
    ASSERT_EQ(lines.size(), 3) << QToolTip::text().toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Bat1_Dsch_05-03-2026_143005.txt: ")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Bat2_Chrg_05-03-2026_090000.txt: ")))
        << lines[2].toStdString();
    EXPECT_EQ(rig.window->Graph1->model().seriesLegend(0), QStringLiteral("...143005.txt"));
    EXPECT_EQ(rig.window->Graph1->model().seriesLegend(1), QStringLiteral("...090000.txt"));
}

// The working copy's name is shared: a second plot of the same file replaces the copy, and
// another instance may delete it. The first window still tells of what it plotted.
TEST(CurveStatisticsOfAWindow, AreThoseOfTheRecordsItPlotted)
{
    GraphWindowRig rig;
    std::string hundred;
    for (int i = 0; i < 100; ++i)
        hundred += record(30 * i, 700 - i, "400");
    const QString file = rig.write(QStringLiteral("Bat1_Dsch_05-03-2026_143005.txt"), hundred);
    ASSERT_TRUE(rig.window->plotFile(file));
    rig.window->show();
    const auto recordsShown = [&]() -> QString {
        QAction* entry = rig.menuEntry(QStringLiteral("Curve Statistics..."));
        if (!entry)
            return QStringLiteral("<no entry>");
        entry->trigger();
        auto* w = rig.window->findChild<CurveStatisticsWindow*>();
        if (!w)
            return QStringLiteral("<no window>");
        const QString records = w->table()->item(0, 1)->text();
        delete w;
        return records;
    };
    EXPECT_EQ(recordsShown(), QStringLiteral("100"));

    std::string more;
    for (int i = 100; i < 300; ++i)
        more += record(30 * i, 600, "400");
    GraphWindowRig::append(file, more);
    PlotServices services;
    services.message = [&](const QString& text) { rig.messages << text; };
    services.copies = &rig.copies;
    auto* second = new TGraph_Form(std::move(services));
    ASSERT_TRUE(second->plotFile(file));
    EXPECT_EQ(second->curveFiles().at(0).copy, rig.window->curveFiles().at(0).copy)
        << "both read the same working copy";
    EXPECT_EQ(second->curveFiles().at(0).statistics.records, 300);
    EXPECT_EQ(recordsShown(), QStringLiteral("100"));

    ASSERT_TRUE(QFile::remove(rig.window->curveFiles().at(0).copy));
    EXPECT_EQ(recordsShown(), QStringLiteral("100"));
    rig.write(QFileInfo(rig.window->curveFiles().at(0).copy).fileName(), record(0, 500, "1"));
    EXPECT_EQ(recordsShown(), QStringLiteral("100"));
    EXPECT_TRUE(rig.messages.isEmpty()) << rig.messages.join('\n').toStdString();
    delete second;
}

} // namespace
