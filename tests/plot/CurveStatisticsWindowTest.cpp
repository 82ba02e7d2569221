// "Curve Statistics...": the graph window's table of measured figures, through its menu.
#include "GraphWindowRig.h"

#include "CurveStatisticsWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

namespace {

using graphrig::GraphWindowRig;
using graphrig::record;

const QStringList kHeader = {
    "Curve",      "Records",     "Duration (s)",      "First (V)",    "Last (V)",
    "Lowest (V)", "Highest (V)", "Mean current (mA)", "Charge (mAh)", "Energy (Wh)",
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
const QStringList kFallingRow = {"...143005.txt", "121",  "7200", "8.00", "6.80",
                                 "6.80",          "8.00", "500",  "1000", "7.40"};

// Three records half an hour apart, the middle one without a reading: the outer two are
// joined by one trapezoid of an hour at 200 mA, (6.00 + 6.50) / 2 V.
const std::string kJoined =
    record(0, 600, "200") + record(1800, -1, " - ") + record(3600, 650, "200");
const QStringList kJoinedRow = {"...090000.txt", "3",    "3600", "6.00", "6.50",
                                "6.00",          "6.50", "200",  "200",  "1.25"};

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

TEST_F(CurveStatisticsWindowTest, AnUnreadableCopyIsReportedAndNoWindowOpens)
{
    ASSERT_TRUE(QFile::remove(rig.window->curveFiles().at(1).copy));
    QAction* entry = rig.menuEntry(QStringLiteral("Curve Statistics..."));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    EXPECT_EQ(rig.window->findChild<CurveStatisticsWindow*>(), nullptr);
    ASSERT_EQ(rig.messages.size(), 1);
    EXPECT_TRUE(rig.messages[0].contains(rig.window->curveFiles().at(1).copy))
        << rig.messages[0].toStdString();
}

} // namespace
