// The chart menu's entries that ask for a file, worked with real clicks: the dialog is asked
// for once the menu has closed and is gone, never from inside the menu's own activation (a
// menu deleted under its activation crashed the Windows program).
#include "ChartMenu.h"
#include "GraphWindowRig.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

namespace {

using graphrig::GraphWindowRig;
using graphrig::record;

struct DialogCase {
    const char* name;
    const char* entry;
    bool report;        // the graph's report dialog, else the chart's image dialog
    const char* answer; // the name chosen in the test's folder; none: Cancel
};

const DialogCase kDialogs[] = {
    {"save_image_png", "Save Image...", false, "chart.png"},
    {"save_image_pdf", "Save Image...", false, "chart.pdf"},
    {"save_image_cancelled", "Save Image...", false, nullptr},
    {"test_report", "Test Report...", true, "report.pdf"},
    {"test_report_cancelled", "Test Report...", true, nullptr},
};

class ChartMenuDialogTest : public ::testing::TestWithParam<DialogCase> {};

TEST_P(ChartMenuDialogTest, TheDialogIsAskedForOnceTheMenuIsGone)
{
    const DialogCase& c = GetParam();
    GraphWindowRig rig;
    std::string records;
    for (int i = 0; i <= 60; ++i)
        records += record(30 * i, 840 - i, "500");
    const QString file = rig.write(QStringLiteral("Bat1_Dsch_05-03-2026_143005.txt"), records);
    ASSERT_TRUE(rig.window->plotFile(file));
    rig.window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(rig.window));

    QPointer<QMenu> menu;
    struct Asked {
        bool menuGone;
        bool noPopup;
    };
    std::vector<Asked> asked;
    const QTemporaryDir outDir; // what the entry writes, alone
    const QString out = c.answer ? outDir.filePath(QString::fromLatin1(c.answer)) : QString();
    const auto ask = [&] {
        asked.push_back({menu.isNull(), QApplication::activePopupWidget() == nullptr});
        return out;
    };
    if (c.report)
        rig.window->askReportPath = [&](const QString&) { return ask(); };
    else
        rig.window->Graph1->view()->askImagePath = ask;

    menu = chartmenu::rightClick(rig.window->Graph1->view());
    ASSERT_NE(menu, nullptr) << "no menu opened";
    ASSERT_NO_FATAL_FAILURE(chartmenu::click(menu, QString::fromLatin1(c.entry)));

    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].menuGone) << "the file was asked for while the menu still existed";
    EXPECT_TRUE(asked[0].noPopup) << "the file was asked for while a menu was open";
    EXPECT_EQ(rig.messages, QStringList());
    const QStringList expected =
        c.answer ? QStringList{QString::fromLatin1(c.answer)} : QStringList();
    EXPECT_EQ(QDir(outDir.path()).entryList(QDir::Files), expected);
    if (c.answer) {
        QFile written(out);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        const QByteArray bytes = written.readAll();
        if (out.endsWith(QStringLiteral(".pdf")))
            EXPECT_TRUE(bytes.startsWith("%PDF"));
        else
            EXPECT_EQ(QImage::fromData(bytes, "PNG").size(), rig.window->Graph1->view()->size());
    }

    // The window goes on: its menu opens again, and Escape closes it.
    QPointer<QMenu> again = chartmenu::rightClick(rig.window->Graph1->view());
    ASSERT_FALSE(again.isNull()) << "no menu the second time";
    QTest::keyClick(again, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return again.isNull(); }));
}

INSTANTIATE_TEST_SUITE_P(Entries, ChartMenuDialogTest, ::testing::ValuesIn(kDialogs),
                         [](const auto& i) { return std::string(i.param.name); });

} // namespace
