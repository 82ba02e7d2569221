// A capture with a pack on Battery 1 in real time, over a pseudo-terminal, against cycler-sim:
// the file's test in the pack store.
#include "WindowsOverPty.h"

#include "PackFigures.h"
#include "PackStore.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using e2e::WindowsOverPty;

// The factory job's Battery #1 discharges 6 cells at 400 mA at power-up.
TEST_F(WindowsOverPty, ACaptureWithAPackStoresItsFilesTest)
{
    ASSERT_NO_FATAL_FAILURE(startOn({}));
    showTabOf(form->Pack1_Edit);
    QTest::mouseClick(form->Pack1_Edit, Qt::LeftButton);
    QTest::keyClicks(form->Pack1_Edit, "E2E-PACK-1");
    QTest::keyClick(form->Pack1_Edit, Qt::Key_Return); // as a scanner ends its serial

    // Two ticks, as the 30 s timer would give them, then the capture switched off.
    ASSERT_NO_FATAL_FAILURE(clickCheckBox(form->Capture_Voltage_File_CheckBox));
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(QMetaObject::invokeMethod(form->Volt_Read_Timer, "timeout"));
    ASSERT_NO_FATAL_FAILURE(clickCheckBox(form->Capture_Voltage_File_CheckBox));
    EXPECT_EQ(form->Status_Result_StaticText->text(), "Reading OK");

    const QStringList files = QDir(dir.path()).entryList({"Bat*.txt"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    const QString file = dir.filePath(files[0]);
    auto store = records::PackStore::open(dir.filePath("packs.sqlite"));
    ASSERT_TRUE(store.ok()) << store.error().toStdString();
    auto pack = (*store)->findPack("E2E-PACK-1");
    ASSERT_TRUE(pack.ok() && pack->has_value());
    EXPECT_EQ((*pack)->ratedMah, 2000); // the tab's, as a start
    EXPECT_EQ((*pack)->cells, 6);
    auto tests = (*store)->testsOf((*pack)->id);
    ASSERT_TRUE(tests.ok());
    ASSERT_EQ(tests->size(), 1u);
    const records::PackTest& t = tests->front();
    auto measured = packs::measureFile(file);
    ASSERT_TRUE(measured.ok()) << measured.error().toStdString();
    EXPECT_EQ(t.filePath, QFileInfo(file).absoluteFilePath());
    EXPECT_EQ(t.sha256, measured->sha256);
    EXPECT_EQ(t.stage, "Dsch");
    EXPECT_EQ(t.records, 2);
    EXPECT_DOUBLE_EQ(t.measuredMah, measured->measuredMah);
    EXPECT_FALSE(t.whole) << "switched off mid-stage";
    EXPECT_TRUE(prompts->warnings.empty());
    EXPECT_TRUE(prompts->messages.empty());
}

} // namespace
