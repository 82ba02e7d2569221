// The main paths in real time, over a pseudo-terminal, against the cycler-sim program.
#include "CyclerSimProcess.h"
#include "WindowsOverPty.h"

#include "Frames.h"
#include "Protocol.h"
#include "QCCom32.h"
#include "QtSerialBackend.h"
#include "TraceText.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Blocks the calling thread for the real time and runs no events meanwhile. The cycler is a
// separate process, so it can answer during the sleep.
void sleepingPause(int ms)
{
    QThread::msleep(static_cast<unsigned long>(ms));
}

// Drives the port object and the protocol exchange without any window. Each case has its own
// simulator, and the locals go in reverse order, so the port object is destroyed before the
// terminal it was opened on.
TEST(EndToEnd, StatusCommandOverThePseudoTerminal)
{
    const struct {
        const char* name;
        QStringList arguments;
        bool statusFrame;
    } cases[] = {
        {"sound cycler", {}, true},
        {"short answer", {"--misbehave", "short:S"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const e2e::CyclerSimProcess simulator(c.arguments);
        ASSERT_FALSE(simulator.ptyPath().empty()) << simulator.error();
        simtest::ScriptedPrompts prompts;
        cyclerlink::TQCCom32::Environment env;
        // The port number is ignored, so whichever port the object asks for leads to this
        // terminal.
        env.devicePath = [path = simulator.ptyPath()](int) { return path; };
        cyclerlink::TQCCom32 com(std::make_unique<cyclerlink::QtSerialBackend>(), prompts, env);
        com.SetBaud(2400);

        ASSERT_TRUE(com.Open());
        com.Purge();
        const std::string answer =
            cyclerlink::exchange(com, sleepingPause, cyclerlink::kStatusCommand,
                                 cyclerlink::kPauses.readSettings.status);
        com.Close();

        EXPECT_TRUE(prompts.warnings.empty());
        // An empty answer would also fail the frame check below, and the short case would then
        // pass without a single byte having come over the terminal.
        EXPECT_FALSE(answer.empty()) << "the cycler answered something either way";
        EXPECT_EQ(transfer::isStatusFrame(answer), c.statusFrame) << sim::escapeBytes(answer);
        if (c.statusFrame) {
            EXPECT_EQ(answer.size(), 45u);
            EXPECT_EQ(answer.front(), 'P');
        }
    }
}

using e2e::WindowsOverPty;

TEST_F(WindowsOverPty, WhatTheWindowWritesItReadsBack)
{
    ASSERT_NO_FATAL_FAILURE(startOn({}));
    // The numbers are item indexes, not values. Index 1 here means two batteries, so Battery #2's
    // choices count as well. By the list steps, cells item 9 is 10 cells, capacity item 40 is 500
    // + 100 * 40 = 4500 mAh, and charge duration item 71 is 72 half hours, or 36 h.
    ASSERT_NO_FATAL_FAILURE(clickRadio(form->Number_Batt_RadioGroup, 1));
    ASSERT_NO_FATAL_FAILURE(chooseItem(form->NumCells1_ComboBox, 9));
    ASSERT_NO_FATAL_FAILURE(chooseItem(form->Capacity2_ComboBox, 40));
    ASSERT_NO_FATAL_FAILURE(clickCheckBox(form->CheckBox2));
    ASSERT_NO_FATAL_FAILURE(chooseItem(form->ChrgDuration2_ComboBox, 71));
    ASSERT_NO_FATAL_FAILURE(chooseItem(form->Cycle_Duration_ComboBox, 89));
    const config::Settings written = form->settingsFromControls();
    // Had the choices left the defaults in place, a read that only restored defaults would pass.
    ASSERT_NE(written, config::Settings{});

    ASSERT_NO_FATAL_FAILURE(writeToCycler());
    EXPECT_EQ(form->Label31->text(), " Success ");
    EXPECT_EQ(form->Label29->text(), "0C");
    ASSERT_NO_FATAL_FAILURE(closeSuccessPopup());

    // The controls are moved away from what was written. Without this the comparison after the
    // read would hold even if the read changed nothing.
    ASSERT_NO_FATAL_FAILURE(clickRadio(form->Number_Batt_RadioGroup, 0));
    ASSERT_NO_FATAL_FAILURE(chooseItem(form->NumCells1_ComboBox, 2));
    ASSERT_NE(form->settingsFromControls(), written);

    ASSERT_NO_FATAL_FAILURE(readFromCycler());
    EXPECT_EQ(form->Label31->text(), " Success ");
    EXPECT_EQ(form->Label29->text(), "12");
    ASSERT_NO_FATAL_FAILURE(closeSuccessPopup());
    EXPECT_EQ(form->settingsFromControls(), written);
    EXPECT_TRUE(prompts->warnings.empty());
    EXPECT_TRUE(prompts->messages.empty());
}

TEST_F(WindowsOverPty, LogDownloadGivesTheCyclersBlock)
{
    // Alarm flags 81: Battery #1's discharge current, Battery #2's idle voltage.
    ASSERT_NO_FATAL_FAILURE(startOn({"--alarms", "81"}));

    ASSERT_NO_FATAL_FAILURE(clickButton(form->RdLog_SpeedButton));

    const std::vector<std::string> lines = memoLines();
    // Ends the test on a short block, because back() and front() need a line to be there.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.back(), std::string(87, '-'));
    EXPECT_EQ(lines.front().rfind("LOG: ", 0), 0u) << lines.front();
    std::vector<std::string> alarms;
    int timerLines = 0;
    // Stops one short of the end, where the separator stands. Writing it as i + 1 < size() avoids
    // subtracting from an unsigned size.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string tag = lines[i].substr(0, 5);
        EXPECT_TRUE(tag == "LOG: " || tag == "ALM: " || tag == "TMR: ") << lines[i];
        if (tag == "ALM: ")
            alarms.push_back(lines[i]);
        if (tag == "TMR: ")
            ++timerLines;
    }
    // Comparing whole lists also fixes the order of the alarms and rules out any further one.
    EXPECT_EQ(alarms, (std::vector<std::string>{
                          "ALM: Battery #1, Unable to generate the specified discharge current.",
                          "ALM: Battery #2, Insufficient battery voltage during idle stage."}));
    EXPECT_EQ(timerLines, 1);
    EXPECT_TRUE(prompts->warnings.empty());
}

} // namespace
