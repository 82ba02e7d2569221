// "Add to Pack..." and "Pack History..." of the graph window, worked as a user works them:
// the main window's plot, a right click on the chart, the dialog typed into, the real store.
#include "WindowFixture.h"

#include "AddToPackDialog.h"
#include "ChartMenu.h"
#include "ChartView.h"
#include "FileHash.h"
#include "Graph.h"
#include "PackFigures.h"
#include "PackStore.h"
#include "TChartfx.h"

#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using records::PackTest;
using simtest::SimWindowTest;

const QString kAdd = QStringLiteral("Add to Pack...");
const QString kHistory = QStringLiteral("Pack History...");

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class AddToPackTest : public SimWindowTest {
protected:
    // A discharge as the capture writes it: a record every 30 s at a steady current, the
    // voltage falling from 8 V.
    QString writeDischarge(const QString& name, int records, int milliamps)
    {
        const QString path = dir.filePath(name);
        QByteArray text;
        for (int i = 0; i < records; ++i) {
            char line[40];
            std::snprintf(line, sizeof line, "%06d,%5.2f,%d\r\n", i * 30, 8.0 - 2.0 * i / records,
                          milliamps);
            text += line;
        }
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.write(text), text.size());
        return path;
    }

    TGraph_Form* plot(const QString& file)
    {
        rig.prompts->fileAnswers.push_back(file.toStdString());
        clickButton(form->Plot_Volt_BitBtn);
        waitForCurveReads();
        TGraph_Form* graph = windows().Graph;
        EXPECT_NE(graph, nullptr);
        if (graph) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(graph));
        }
        return graph;
    }

    void addCurve(TGraph_Form* graph, const QString& file)
    {
        rig.prompts->fileAnswers.push_back(file.toStdString());
        QTest::mouseClick(graph->Add_Voltage_Curve_BitBtn, Qt::LeftButton);
        waitForCurveReads();
        ASSERT_TRUE(QTest::qWaitFor([&] { return graph->Add_Voltage_Curve_BitBtn->isEnabled(); }));
    }

    // The chart's menu, opened by a right click; its entry showing `text`.
    QAction* menuEntry(TGraph_Form* graph, const QString& text, QMenu** opened = nullptr)
    {
        QMenu* menu = chartmenu::rightClick(graph->Graph1->view());
        EXPECT_NE(menu, nullptr);
        if (!menu)
            return nullptr;
        QAction* a = chartmenu::entry(menu, text);
        if (opened)
            *opened = menu;
        else
            menu->close();
        return a;
    }

    // "Add to Pack..." chosen: the dialog it opens, or none.
    AddToPackDialog* openDialog(TGraph_Form* graph)
    {
        QMenu* menu = nullptr;
        if (!menuEntry(graph, kAdd, &menu))
            return nullptr;
        chartmenu::click(menu, kAdd);
        AddToPackDialog* dialog = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<AddToPackDialog*>(w); d && d->isVisible())
                dialog = d;
        if (dialog) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        }
        return dialog;
    }

    // The serial typed and Enter, as a barcode scanner does; the dialog then goes.
    void scan(AddToPackDialog* dialog, const QString& serial)
    {
        const QPointer<AddToPackDialog> watched = dialog;
        QTest::keyClicks(dialog->Pack_Serial_Edit, serial);
        QTest::keyClick(dialog->Pack_Serial_Edit, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); })) << "the dialog stayed";
    }

    void typeInto(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    records::PackStore& store()
    {
        records::PackStore* s = form->packStore();
        EXPECT_NE(s, nullptr) << form->packStoreFailure().toStdString();
        return *s;
    }

    // What --import would store for `file` as a test of `pack`.
    PackTest expectedTest(const QString& file, const records::Pack& pack, double passMark = 80)
    {
        auto measured = packs::measureFile(file);
        EXPECT_TRUE(measured.ok()) << measured.error().toStdString();
        PackTest t = measured.ok() ? *measured : PackTest{};
        packs::judge(t, pack, pack.ratedMah, passMark);
        return t;
    }

    std::vector<std::string> messagesSince(std::size_t from) const
    {
        const auto& all = rig.prompts->messages;
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
    }
};

TEST_F(AddToPackTest, APlottedFileIsAddedToANewPackWithItsRatedCapacityAndOnceOnly)
{
    // 241 records 30 s apart at 1500 mA: 2 h, 3000 mAh.
    const QString file =
        writeDischarge(QStringLiteral("Bat1_Dsch_05-03-2026_101500.txt"), 241, 1500);
    TGraph_Form* graph = plot(file);
    ASSERT_NE(graph, nullptr);

    AddToPackDialog* dialog = openDialog(graph);
    ASSERT_NE(dialog, nullptr);
    // Kept above its graph window.
    ASSERT_NE(dialog->windowHandle(), nullptr);
    EXPECT_EQ(dialog->windowHandle()->transientParent(), graph->windowHandle());
    ASSERT_EQ(dialog->Files_ListBox->count(), 1);
    EXPECT_EQ(dialog->Files_ListBox->item(0)->text(), QDir::toNativeSeparators(file));
    // The capacity the graph window shows is offered as the rated one.
    ASSERT_TRUE(graph->Battery_Capacity_StaticText->isVisible());
    ASSERT_TRUE(graph->shownCapacityMah().has_value());
    EXPECT_EQ(dialog->Rated_Capacity_Edit->text(), QString::number(*graph->shownCapacityMah()));
    EXPECT_TRUE(graph->Battery_Capacity_StaticText->text().contains(
        QString::number(*graph->shownCapacityMah())));
    EXPECT_FALSE(dialog->OK_Button->isEnabled()) << "no serial yet";

    QTest::keyClicks(dialog->Pack_Serial_Edit, QStringLiteral("R-0001"));
    EXPECT_TRUE(dialog->Rated_Capacity_Edit->isEnabled()) << "a new pack";
    typeInto(dialog->Rated_Capacity_Edit, QStringLiteral("3600"));
    dialog->Cells_SpinBox->setFocus();
    QTest::keyClick(dialog->Cells_SpinBox, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(dialog->Cells_SpinBox, QStringLiteral("6"));
    std::size_t said = rig.prompts->messages.size();
    ASSERT_NO_FATAL_FAILURE(scan(dialog, QString()));

    auto pack = store().findPack(QStringLiteral("R-0001"));
    ASSERT_TRUE(pack.ok()) << pack.error().toStdString();
    ASSERT_TRUE(pack->has_value());
    EXPECT_EQ((*pack)->ratedMah, 3600);
    EXPECT_EQ((*pack)->cells, 6);
    auto tests = store().testsOf((*pack)->id);
    ASSERT_TRUE(tests.ok());
    ASSERT_EQ(tests->size(), 1u);
    PackTest wanted = expectedTest(file, **pack);
    wanted.id = tests->front().id;
    EXPECT_EQ(tests->front(), wanted);
    // The figures as the file's records give them, whoever measures.
    EXPECT_NEAR(tests->front().measuredMah, 3000.0, 0.01);
    EXPECT_NEAR(tests->front().percentOfRated, 83.3, 0.05);
    EXPECT_EQ(tests->front().verdict, QStringLiteral("Pass"));
    EXPECT_EQ(tests->front().sha256, *records::sha256OfFile(file));
    EXPECT_EQ(messagesSince(said),
              std::vector<std::string>{"Pack R-0001: 1 test added, 0 already there."});

    // Again: the serial is known now and completes, its capacity and cells stay as
    // registered.
    dialog = openDialog(graph);
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(dialog->Pack_Serial_Edit, QStringLiteral("R-0"));
    ASSERT_NE(dialog->Pack_Serial_Edit->completer(), nullptr);
    EXPECT_EQ(dialog->Pack_Serial_Edit->completer()->currentCompletion(), QStringLiteral("R-0001"));
    QTest::keyClicks(dialog->Pack_Serial_Edit, QStringLiteral("001"));
    EXPECT_FALSE(dialog->Rated_Capacity_Edit->isEnabled());
    EXPECT_FALSE(dialog->Cells_SpinBox->isEnabled());
    EXPECT_TRUE(dialog->Pack_StaticText->text().contains(QStringLiteral("3600 mAh")));
    said = rig.prompts->messages.size();
    ASSERT_NO_FATAL_FAILURE(scan(dialog, QString()));
    EXPECT_EQ(messagesSince(said),
              std::vector<std::string>{"Pack R-0001: 0 tests added, 1 already there."});
    EXPECT_EQ(store().testsOf((*pack)->id)->size(), 1u);

    // For another pack: it stays the first pack's test, and the message says whose.
    dialog = openDialog(graph);
    ASSERT_NE(dialog, nullptr);
    said = rig.prompts->messages.size();
    ASSERT_NO_FATAL_FAILURE(scan(dialog, QStringLiteral("R-0009")));
    EXPECT_EQ(messagesSince(said),
              std::vector<std::string>{"Pack R-0009: 0 tests added, 1 already there.\n"
                                       "Bat1_Dsch_05-03-2026_101500.txt is a test of pack R-0001 "
                                       "already: left there."});
    EXPECT_EQ(store().testsOf((*pack)->id)->size(), 1u);
}

TEST_F(AddToPackTest, EveryCurveOfTheWindowIsAddedAndListed)
{
    const QString first =
        writeDischarge(QStringLiteral("Bat1_Dsch_05-03-2026_101500.txt"), 241, 1500);
    const QString second =
        writeDischarge(QStringLiteral("Bat1_Dsch_05-04-2026_093000.txt"), 201, 1500);
    TGraph_Form* graph = plot(first);
    ASSERT_NE(graph, nullptr);
    ASSERT_NO_FATAL_FAILURE(addCurve(graph, second));
    ASSERT_EQ(graph->curveFiles().size(), 2u);

    AddToPackDialog* dialog = openDialog(graph);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->Files_ListBox->count(), 2);
    EXPECT_EQ(dialog->Files_ListBox->item(0)->text(), QDir::toNativeSeparators(first));
    EXPECT_EQ(dialog->Files_ListBox->item(1)->text(), QDir::toNativeSeparators(second));
    // Two curves show no one capacity estimate: nothing is offered.
    EXPECT_TRUE(dialog->Rated_Capacity_Edit->text().isEmpty());
    QTest::keyClicks(dialog->Rated_Capacity_Edit, QStringLiteral("3000"));
    const std::size_t said = rig.prompts->messages.size();
    ASSERT_NO_FATAL_FAILURE(scan(dialog, QStringLiteral("R-0002")));

    auto pack = store().findPack(QStringLiteral("R-0002"));
    ASSERT_TRUE(pack.ok() && pack->has_value());
    auto tests = store().testsOf((*pack)->id);
    ASSERT_TRUE(tests.ok());
    ASSERT_EQ(tests->size(), 2u);
    // Newest first.
    for (const auto& [test, file] : {std::pair{tests->at(0), second}, {tests->at(1), first}}) {
        PackTest wanted = expectedTest(file, **pack);
        wanted.id = test.id;
        EXPECT_EQ(test, wanted);
    }
    EXPECT_NEAR(tests->at(0).percentOfRated, 83.3, 0.05); // 2500 of 3000
    EXPECT_NEAR(tests->at(1).percentOfRated, 100.0, 0.05);
    EXPECT_EQ(messagesSince(said),
              std::vector<std::string>{"Pack R-0002: 2 tests added, 0 already there."});
}

// The good file comes first: read all before storing any, or it would be stored.
TEST_F(AddToPackTest, AFileThatIsNoCaptureOrCannotBeReadStoresNothingOfAny)
{
    struct Case {
        const char* name;
        QString file;          // the added curve's
        bool goneSincePlotted; // deleted once its curve is shown
        std::vector<std::string> said;
    } cases[] = {
        {"a name that is not a capture's",
         QStringLiteral("old pack test.txt"),
         false,
         {"old pack test.txt", "not a capture's"}},
        {"a file gone since it was plotted",
         QStringLiteral("Bat1_Dsch_06-03-2026_101500.txt"),
         true,
         {"Cannot read", "Bat1_Dsch_06-03-2026_101500.txt"}},
    };
    const QString good =
        writeDischarge(QStringLiteral("Bat1_Dsch_05-03-2026_101500.txt"), 241, 1500);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString added = writeDischarge(c.file, 201, 1500);
        TGraph_Form* graph = plot(good);
        ASSERT_NE(graph, nullptr);
        ASSERT_NO_FATAL_FAILURE(addCurve(graph, added));
        if (c.goneSincePlotted) {
            ASSERT_TRUE(QFile::remove(added));
        }

        AddToPackDialog* dialog = openDialog(graph);
        ASSERT_NE(dialog, nullptr);
        const std::size_t said = rig.prompts->messages.size();
        ASSERT_NO_FATAL_FAILURE(scan(dialog, QStringLiteral("R-0003")));
        const auto messages = messagesSince(said);
        ASSERT_EQ(messages.size(), 1u);
        for (const std::string& part : c.said)
            EXPECT_NE(messages[0].find(part), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find("Nothing was added to pack R-0003"), std::string::npos)
            << messages[0];
        // Neither the good file before it nor the pack.
        auto pack = store().findPack(QStringLiteral("R-0003"));
        ASSERT_TRUE(pack.ok());
        EXPECT_FALSE(pack->has_value());
        auto last = store().lastTests();
        ASSERT_TRUE(last.ok());
        EXPECT_TRUE(last->empty());
        graph->close();
    }
}

TEST_F(AddToPackTest, AStoreThatCannotBeUsedIsItsMessageAndNothingElse)
{
    const QString storePath = dir.filePath(QStringLiteral("packs.sqlite"));
    const QByteArray notADatabase("Battery notes, not a database\n");
    {
        QFile f(storePath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(notADatabase), notADatabase.size());
    }
    const QString file =
        writeDischarge(QStringLiteral("Bat1_Dsch_05-03-2026_101500.txt"), 241, 1500);
    TGraph_Form* graph = plot(file);
    ASSERT_NE(graph, nullptr);
    const QByteArray plotted = bytesOf(file);

    QAction* history = menuEntry(graph, kHistory);
    ASSERT_NE(history, nullptr) << "shown, though it cannot be used";
    EXPECT_FALSE(history->isEnabled());

    const std::size_t said = rig.prompts->messages.size();
    EXPECT_EQ(openDialog(graph), nullptr) << "no dialog for a store that cannot take its answer";
    const auto messages = messagesSince(said);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], form->packStoreFailure().toStdString());
    EXPECT_NE(messages[0].find(QDir::toNativeSeparators(storePath).toStdString()),
              std::string::npos);
    EXPECT_NE(messages[0].find("not a database"), std::string::npos) << messages[0];
    EXPECT_EQ(bytesOf(storePath), notADatabase);
    EXPECT_EQ(bytesOf(file), plotted);
    EXPECT_FALSE(QFileInfo::exists(storePath + QStringLiteral("-wal")));
}

TEST_F(AddToPackTest, PackHistoryIsOfferedForARecordedFileAndAsksForItsPack)
{
    const QString recorded =
        writeDischarge(QStringLiteral("Bat2_Dsch_10-02-2026_080000.txt"), 241, 1500);
    // Other bytes: the same ones under another name would be the same test.
    const QString loose =
        writeDischarge(QStringLiteral("Bat2_Dsch_11-02-2026_080000.txt"), 241, 1400);
    const QString storePath = dir.filePath(QStringLiteral("packs.sqlite"));

    TGraph_Form* graph = plot(recorded);
    ASSERT_NE(graph, nullptr);
    // No store yet: nothing is recorded, and opening the menu makes none.
    QAction* history = menuEntry(graph, kHistory);
    ASSERT_NE(history, nullptr);
    EXPECT_FALSE(history->isEnabled());
    EXPECT_FALSE(QFileInfo::exists(storePath));

    // Recorded as --import records it, by another pack's file too.
    records::Pack wanted;
    wanted.serial = QStringLiteral("MED-17");
    wanted.ratedMah = 3300;
    auto pack = store().findOrRegisterPack(wanted);
    ASSERT_TRUE(pack.ok()) << pack.error().toStdString();
    ASSERT_TRUE(store().addTest(expectedTest(recorded, *pack)).ok());

    QMenu* menu = nullptr;
    history = menuEntry(graph, kHistory, &menu);
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->isEnabled());
    QSignalSpy chosen(graph, &TGraph_Form::packHistoryChosen);
    ASSERT_NO_FATAL_FAILURE(chartmenu::click(menu, kHistory));
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen.front().front().toString(), QStringLiteral("MED-17"));
    // ... and the main window shows that pack's history.
    QWidget* shown = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QStringLiteral("Pack History - MED-17"))
            shown = w;
    EXPECT_NE(shown, nullptr) << "no Pack History window";

    // Another window, of a file that is no test: not offered.
    TGraph_Form* other = plot(loose);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, graph);
    history = menuEntry(other, kHistory);
    ASSERT_NE(history, nullptr);
    EXPECT_FALSE(history->isEnabled());
    // A file changed since it was recorded is another file.
    {
        QFile f(recorded);
        ASSERT_TRUE(f.open(QIODevice::Append));
        ASSERT_EQ(f.write("007230, 6.01,1500\r\n"), 19);
    }
    history = menuEntry(graph, kHistory);
    ASSERT_NE(history, nullptr);
    EXPECT_FALSE(history->isEnabled());
}

} // namespace
