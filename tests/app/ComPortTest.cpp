// The two COM port selectors: either one sets the port, the other follows, the port is set once.
#include "WindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QSignalSpy>

namespace apptest {
namespace {

using simtest::SimWindowTest;

// Tests that start from an open port call openPort() first. The fixture and its window are new for
// each test, so port numbers and counts from one test do not reach the next.
class ComPort : public SimWindowTest {
protected:
    // The port as left by a V/I reading: open on COM1.
    void openPort()
    {
        ASSERT_TRUE(form->QCCom321->Open());
        // The whole list is compared, not its length, so later checks can name the exact sequence
        // of devices opened after this one.
        ASSERT_EQ(simtest::openedPaths(serial()), std::vector<std::string>{"/dev/sim1"});
        // Taken after the open, so that tests compare with closesBefore or closesBefore + 1 and do
        // not depend on how many closes came earlier.
        closesBefore = simtest::closeCount(serial());
    }
    int closesBefore = 0;
};

// Pointers to members, because the table is built before any window exists. Each test applies them
// to its own form with form->*.
struct Direction {
    const char* name;
    QComboBox* TMain_Form::*chosen;
    QComboBox* TMain_Form::*follower;
};
// The same two selectors in both orders, so each is once the one the user picks from and once the
// one that must follow.
const Direction kDirections[] = {
    {"ResultsLogSelector", &TMain_Form::COMPortSel2_ComboBox, &TMain_Form::COMPortSel1_ComboBox},
    {"SetupSelector", &TMain_Form::COMPortSel1_ComboBox, &TMain_Form::COMPortSel2_ComboBox},
};

TEST_F(ComPort, WhileClosedChoosingOnlyRecordsTheNumber)
{
    for (const Direction& d : kDirections) {
        SCOPED_TRACE(d.name);
        QComboBox* chosen = form->*d.chosen;
        QComboBox* follower = form->*d.follower;
        // Qt emits activated for a choice by the user, not for an index set by code, so a follower
        // that was merely updated leaves this count at 0.
        QSignalSpy followerActivated(follower, &QComboBox::activated);
        const int portBefore = form->QCCom321->Port();
        // The choice must differ from the current port, or it would prove nothing. Both passes
        // share one window: the first chooses index 2 and leaves port 3, so the second finds 3 and
        // chooses index 6, which gives port 7.
        const int index = portBefore == 3 ? 6 : 2; // "3", then "7"
        chooseItem(chosen, index);
        EXPECT_EQ(follower->currentText(), chosen->currentText());
        EXPECT_EQ(form->QCCom321->Port(), index + 1);
        EXPECT_FALSE(form->QCCom321->Opened());
        EXPECT_EQ(followerActivated.count(), 0) << "the other selector's handler ran";
    }
    // Checked after the loop, so it covers both directions together.
    EXPECT_TRUE(serial().opens().empty());
    EXPECT_EQ(simtest::closeCount(serial()), 0);
    EXPECT_TRUE(rig.prompts->warnings.empty());
}

// Parameterized rather than looped, because each direction needs a fresh window whose port is open
// on COM1.
class ComPortWhileOpen : public ComPort, public ::testing::WithParamInterface<Direction> {};

TEST_P(ComPortWhileOpen, ChoosingReopensOnceOnTheNewPort)
{
    openPort();
    QComboBox* chosen = form->*GetParam().chosen;
    QComboBox* follower = form->*GetParam().follower;
    QSignalSpy followerActivated(follower, &QComboBox::activated);
    chooseItem(chosen, 2);
    EXPECT_EQ(follower->currentText(), "3");
    EXPECT_EQ(chosen->currentText(), "3");
    EXPECT_EQ(followerActivated.count(), 0) << "the other selector's handler ran";
    EXPECT_EQ(form->QCCom321->Port(), 3);
    EXPECT_TRUE(form->QCCom321->Opened());
    // One close and one further path mean a single reopening. If the follower's handler also
    // reopened the port, an extra close or a third path would appear here.
    EXPECT_EQ(simtest::closeCount(serial()), closesBefore + 1);
    EXPECT_EQ(simtest::openedPaths(serial()), (std::vector<std::string>{"/dev/sim1", "/dev/sim3"}));
    EXPECT_TRUE(rig.prompts->warnings.empty());
}

void PrintTo(const Direction& d, std::ostream* os)
{
    *os << d.name;
}

INSTANTIATE_TEST_SUITE_P(BothSelectors, ComPortWhileOpen, ::testing::ValuesIn(kDirections),
                         simtest::CaseName());

TEST_F(ComPort, ChoosingThePortAlreadySetChangesNothing)
{
    openPort();
    // Item 0 is already current, yet clicking it still emits activated. The unchanged counts below
    // therefore show how the choice is handled, not that it never arrived.
    QSignalSpy activated(form->COMPortSel2_ComboBox, &QComboBox::activated);
    chooseItem(form->COMPortSel2_ComboBox, 0);
    ASSERT_EQ(activated.count(), 1) << "the user's choice did not reach the handler";
    chooseItem(form->COMPortSel1_ComboBox, 0);
    EXPECT_EQ(form->QCCom321->Port(), 1);
    EXPECT_TRUE(form->QCCom321->Opened());
    EXPECT_EQ(simtest::closeCount(serial()), closesBefore);
    EXPECT_EQ(simtest::openedPaths(serial()).size(), 1u);
    EXPECT_EQ(form->COMPortSel1_ComboBox->currentText(), "1");
    EXPECT_EQ(form->COMPortSel2_ComboBox->currentText(), "1");

    // Now the same after a real change: this choice moves both selectors to "5". The counts are
    // taken after it, so they measure just the second choice, which picks the item the follower
    // already shows.
    chooseItem(form->COMPortSel2_ComboBox, 4);
    const auto opens = simtest::openedPaths(serial()).size();
    const int closes = simtest::closeCount(serial());
    chooseItem(form->COMPortSel1_ComboBox, 4);
    EXPECT_EQ(simtest::openedPaths(serial()).size(), opens);
    EXPECT_EQ(simtest::closeCount(serial()), closes);
    EXPECT_EQ(form->QCCom321->Port(), 5);
}

TEST_F(ComPort, NewPortThatCannotBeOpenedIsAbortedAndStaysClosed)
{
    openPort();
    // Only COM1's device opens now, so COM3's cannot.
    serial().setDevicePath("/dev/sim1");
    // No answer scripted: the warning is answered Abort.
    chooseItem(form->COMPortSel2_ComboBox, 2);
    EXPECT_EQ(rig.prompts->warnings, std::vector<std::string>{"Error opening COM3: "});
    EXPECT_FALSE(form->QCCom321->Opened());
    // The failed open does not roll the choice back: the port number and both selectors stay at 3
    // instead of returning to 1.
    EXPECT_EQ(form->QCCom321->Port(), 3);
    EXPECT_EQ(form->COMPortSel1_ComboBox->currentText(), "3");
    EXPECT_EQ(form->COMPortSel2_ComboBox->currentText(), "3");
    EXPECT_EQ(simtest::openedPaths(serial()), std::vector<std::string>{"/dev/sim1"});
    EXPECT_TRUE(form->isEnabled());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    // The window still answers the user: the other selector sets a port as before.
    chooseItem(form->COMPortSel1_ComboBox, 1);
    EXPECT_EQ(form->QCCom321->Port(), 2);
    EXPECT_EQ(form->COMPortSel2_ComboBox->currentText(), "2");
    // Only /dev/sim1 can still be opened, so an attempt on COM2 would have added a second warning.
    EXPECT_EQ(rig.prompts->warnings.size(), 1u) << "a closed port is not reopened";
}

TEST_F(ComPort, RetryAfterAFailedOpenOpensTheNewPort)
{
    openPort();
    // The next open fails; the user mends the line before answering Retry.
    serial().setDeviceMissing(true);
    // Runs while the warning is being handled, so the device is missing for the first attempt and
    // present for the retry.
    rig.prompts->onWarning = [this](const std::string&) { serial().setDeviceMissing(false); };
    // One answer is enough for one failure. A second failure would find no scripted answer, count
    // as Abort and leave the port closed.
    rig.prompts->answers = {cyclerlink::Prompts::Answer::Retry};
    chooseItem(form->COMPortSel1_ComboBox, 7);
    EXPECT_EQ(rig.prompts->warnings, std::vector<std::string>{"Error opening COM8: "});
    EXPECT_TRUE(form->QCCom321->Opened());
    EXPECT_EQ(simtest::openedPaths(serial()), (std::vector<std::string>{"/dev/sim1", "/dev/sim8"}));
    EXPECT_EQ(form->COMPortSel2_ComboBox->currentText(), "8");
}

} // namespace
} // namespace apptest
