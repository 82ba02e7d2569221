// The manual reading and the capture in real time, over a pseudo-terminal, against
// cycler-sim.
#include "WindowsOverPty.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using e2e::WindowsOverPty;

// The factory job's Battery #1 discharges 6 cells at 400 mA at power-up.
TEST_F(WindowsOverPty, ManualReadingAndTwoCaptureTicks)
{
    ASSERT_NO_FATAL_FAILURE(startOn({}));

    ASSERT_NO_FATAL_FAILURE(clickButton(form->ReadVI_BitButton));

    EXPECT_EQ(form->Status_Result_StaticText->text(), "Reading OK");
    const double volts = form->Bat_Volt_Val->text().toDouble();
    const double milliamps = form->Bat_Curr_Val->text().toDouble();
    // The limits are 1.0 V and 1.5 V per cell, so the 6 cells have to read between 6 and 9 V.
    EXPECT_GT(volts, 6 * 1.0) << form->Bat_Volt_Val->text().toStdString();
    EXPECT_LT(volts, 6 * 1.5) << form->Bat_Volt_Val->text().toStdString();
    // The tolerance is 3 % of 400 mA, so 388 to 412 mA passes.
    EXPECT_NEAR(milliamps, 400, 12) << form->Bat_Curr_Val->text().toStdString();
    EXPECT_TRUE(form->ReadVI_BitButton->isEnabled());

    // Two ticks, as the 30 s timer would give them, without waiting for it.
    ASSERT_NO_FATAL_FAILURE(clickCheckBox(form->Capture_Voltage_File_CheckBox));
    // Invoking the signal by name runs the slots connected in this thread before the call returns,
    // so the ticks follow one another.
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(QMetaObject::invokeMethod(form->Volt_Read_Timer, "timeout"));
    ASSERT_NO_FATAL_FAILURE(clickCheckBox(form->Capture_Voltage_File_CheckBox));

    // This folder is also the program and working folder, so a single file means that both ticks
    // went to the same capture file and nothing else was left there.
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].startsWith("Bat1_Dsch_")) << files[0].toStdString();
    QFile file(dir.filePath(files[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList records = QString::fromLatin1(file.readAll()).split("\r\n");
    // The text after the last CR LF counts as a piece too: two ended records split into three, the
    // third empty.
    ASSERT_EQ(records.size(), 3) << "two records, each ending in CR LF";
    EXPECT_TRUE(records[2].isEmpty());
    // A line such as "000012, 7.85,400" fits: below 10 V the voltage is padded with a space.
    const QRegularExpression format(R"(^(\d{6}),( \d\.\d\d),(\d{3})$)");
    int previous = -1;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(records[i].toStdString());
        const QRegularExpressionMatch m = format.match(records[i]);
        ASSERT_TRUE(m.hasMatch());
        // Starting from -1 lets the first record be 000000, while the second has to be strictly
        // later.
        EXPECT_GT(m.captured(1).toInt(), previous);
        previous = m.captured(1).toInt();
        EXPECT_NEAR(m.captured(2).toDouble(), volts, 0.1);
        EXPECT_NEAR(m.captured(3).toDouble(), milliamps, 12);
    }
    EXPECT_TRUE(prompts->warnings.empty());
}

} // namespace
