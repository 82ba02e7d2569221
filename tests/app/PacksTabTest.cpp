// The Packs tab through the real windows: where it is, the fields of the batteries, the
// completion of known serials and the question of a pack's capacity and cells.
#include "PacksFixture.h"

#include <QSqlDatabase>

namespace apptest {
namespace {

// --- The tab ------------------------------------------------------------------------------

TEST_F(PacksTest, IsTheSixthTabAfterAboutWhichIsStillShownAtStart)
{
    ASSERT_EQ(form->PageControl1->count(), 6);
    EXPECT_EQ(form->PageControl1->widget(5), form->TabSheet6);
    EXPECT_EQ(form->TabSheet6->objectName(), "TabSheet6");
    EXPECT_EQ(form->PageControl1->tabText(5), "Packs");
    EXPECT_EQ(form->PageControl1->tabText(4), "About...");
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet5);
    EXPECT_LE(form->PageControl1->tabBar()->sizeHint().width(), form->PageControl1->width())
        << "the tabs would need scroll buttons";

    // Looking at the tab shows where the store is, and makes none.
    QTest::mouseClick(form->PageControl1->tabBar(), Qt::LeftButton, {},
                      form->PageControl1->tabBar()->tabRect(5).center());
    ASSERT_EQ(form->PageControl1->currentWidget(), form->TabSheet6);
    EXPECT_EQ(form->PackStore_Label->text(), QDir::toNativeSeparators(storePath()));
    EXPECT_TRUE(form->PackStore_Label->isVisible());
    EXPECT_FALSE(QFileInfo::exists(storePath()));
    EXPECT_EQ(form->PassMark_SpinBox->value(), 80);
    EXPECT_TRUE(rig.prompts->messages.empty());
}

TEST_F(PacksTest, AStoreOnAServerThatDoesNotAnswerIsSaidOnceWithoutItsPassword)
{
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL")))
        GTEST_SKIP() << "no Qt PostgreSQL driver here (the Windows package ships none)";
    // Port 1 of this PC: nothing listens there, so the connection is refused at once. The
    // tab reads the known packs of a server's store when it is shown.
    Platform platform = rig.platform(dir.path());
    platform.packStorePath = QStringLiteral("postgresql://ann:Secret9@127.0.0.1:1/shop");
    ASSERT_NO_FATAL_FAILURE(buildWindows(std::move(platform)));
    QTest::mouseClick(form->PageControl1->tabBar(), Qt::LeftButton, {},
                      form->PageControl1->tabBar()->tabRect(5).center());
    ASSERT_EQ(form->PageControl1->currentWidget(), form->TabSheet6);
    ASSERT_EQ(rig.prompts->messages.size(), 1u) << "one message, once";
    const std::string& message = rig.prompts->messages[0];
    EXPECT_NE(message.find("The pack store postgresql://ann@127.0.0.1:1/shop cannot be used: "
                           "the server cannot be reached"),
              std::string::npos)
        << message;
    EXPECT_EQ(message.find("Secret9"), std::string::npos) << message;
    const QString label = form->PackStore_Label->text();
    EXPECT_NE(label.indexOf(QStringLiteral("postgresql://ann@127.0.0.1:1/shop cannot be used")), -1)
        << label.toStdString();
    EXPECT_EQ(label.indexOf(QStringLiteral("Secret9")), -1) << label.toStdString();
    EXPECT_EQ(form->PackStore_Label->palette().color(QPalette::WindowText), kRed);

    // The tool works on: a serial is taken, the other tabs show, and nothing is said again.
    ASSERT_NO_FATAL_FAILURE(enterPack(form->Pack1_Edit, "P-9"));
    EXPECT_EQ(form->packSerialOf(0), "P-9");
    QTest::mouseClick(form->PageControl1->tabBar(), Qt::LeftButton, {},
                      form->PageControl1->tabBar()->tabRect(0).center());
    EXPECT_EQ(form->PageControl1->currentWidget(), form->PageControl1->widget(0));
    EXPECT_EQ(rig.prompts->messages.size(), 1u);
}

TEST_F(PacksTest, TheSecondBatterysFieldFollowsTheNumberOfBatteries)
{
    EXPECT_TRUE(form->Pack1_Edit->isEnabled());
    EXPECT_FALSE(form->Pack2_Edit->isEnabled());
    EXPECT_FALSE(form->Pack2_History_Button->isEnabled());
    ASSERT_NO_FATAL_FAILURE(clickRadio(form->Number_Batt_RadioGroup, 1));
    EXPECT_TRUE(form->Pack2_Edit->isEnabled());
    EXPECT_TRUE(form->Bat2_GroupBox->isVisibleTo(form->TabSheet2));
    ASSERT_NO_FATAL_FAILURE(enterPack(form->Pack2_Edit, "B2-PACK"));
    EXPECT_EQ(form->packSerialOf(1), "B2-PACK");
    ASSERT_NO_FATAL_FAILURE(clickRadio(form->Number_Batt_RadioGroup, 0));
    EXPECT_FALSE(form->Pack2_Edit->isEnabled());
    EXPECT_FALSE(form->Pack2_History_Button->isEnabled());
    EXPECT_EQ(form->packSerialOf(1), "") << "a battery not connected records no test";
}

TEST_F(PacksTest, CompletesAKnownSerialAndSaysWhatTheStoreKnowsOfIt)
{
    ASSERT_NO_FATAL_FAILURE(registerPack("RADIO-0042", 2000, 6, "Handheld radio"));
    ASSERT_NO_FATAL_FAILURE(registerPack("RADIO-0099", 2000, 6));
    ASSERT_NO_FATAL_FAILURE(registerPack("MED-7", 2000, 6));
    QLineEdit* edit = form->Pack1_Edit;
    showTabOf(edit);
    QApplication::setActiveWindow(form);
    edit->setFocus();
    QTest::keyClicks(edit, "rad");
    QAbstractItemView* popup = edit->completer()->popup();
    ASSERT_TRUE(popup->isVisible()) << "no completion offered";
    ASSERT_EQ(edit->completer()->completionCount(), 2);
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(edit->text(), "RADIO-0042");
    EXPECT_EQ(form->findChild<QLabel*>("Pack1_Info")->text(),
              "Handheld radio, NiMH, 6 cells, 2000 mAh, 0 tests");
    EXPECT_TRUE(form->Pack1_History_Button->isEnabled());
    EXPECT_TRUE(rig.prompts->questions.empty()) << "capacity and cells match the tab";

    // A serial the store does not know.
    ASSERT_NO_FATAL_FAILURE(enterPack(edit, "NEW-1"));
    EXPECT_EQ(form->findChild<QLabel*>("Pack1_Info")->text(),
              "new pack: registered at its first test");
    EXPECT_FALSE(form->Pack1_History_Button->isEnabled());
}

// What a scanner does: the serial typed and Enter; then the user clicks "History...".
TEST_F(PacksTest, AScannedSerialsHistoryOpensAtTheFirstClick)
{
    ASSERT_NO_FATAL_FAILURE(registerPack("RADIO-0042", 2000, 6));
    QApplication::setActiveWindow(form);
    ASSERT_NO_FATAL_FAILURE(enterPack(form->Pack1_Edit, "RADIO-0042"));
    EXPECT_FALSE(form->Pack1_Edit->completer()->popup()->isVisible());
    ASSERT_TRUE(form->Pack1_History_Button->isEnabled());
    QTest::mouseClick(form->Pack1_History_Button, Qt::LeftButton);
    QCoreApplication::processEvents();
    QWidget* history = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle() == QStringLiteral("Pack History - RADIO-0042"))
            history = w;
    EXPECT_NE(history, nullptr) << "the click opened no history";
    delete history;
}

// --- The capacity question ----------------------------------------------------------------

struct QuestionCase {
    std::string name;
    int ratedMah, cells;
    std::optional<bool> answer; // none: no question
    // What the tab then shows, as the user's own choices of these items would leave it;
    // empty: as before.
    QString capacityText, cellsText;
    std::string saidInQuestion;
};

void PrintTo(const QuestionCase& c, std::ostream* os)
{
    *os << c.name;
}

class CapacityQuestion : public PacksTest, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(CapacityQuestion, AsksWhenTheyDifferAndYesRunsTheRulesOfTheChoice)
{
    const QuestionCase& c = GetParam();
    // What the user's own choices of those items give, in a window of its own.
    if (!c.capacityText.isEmpty()) {
        ASSERT_NO_FATAL_FAILURE(chooseText(form->Capacity1_ComboBox, c.capacityText));
    }
    if (!c.cellsText.isEmpty()) {
        ASSERT_NO_FATAL_FAILURE(chooseText(form->NumCells1_ComboBox, c.cellsText));
    }
    const std::vector<simtest::ControlState> byHand = simtest::settingsControlsState(*form);

    ASSERT_NO_FATAL_FAILURE(startWindows());
    ASSERT_NO_FATAL_FAILURE(registerPack("P-1", c.ratedMah, c.cells));
    const auto before = simtest::settingsControlsState(*form);
    if (c.answer)
        rig.prompts->questionAnswers.push_back(*c.answer);
    ASSERT_NO_FATAL_FAILURE(enterPack(form->Pack1_Edit, "P-1"));
    QTest::mouseClick(form->PassMark_SpinBox, Qt::LeftButton); // leaves the field: no second ask

    ASSERT_EQ(rig.prompts->questions.size(), c.answer ? 1u : 0u);
    EXPECT_TRUE(rig.prompts->messages.empty());
    if (c.answer) {
        const std::string& q = rig.prompts->questions[0];
        EXPECT_NE(q.find("P-1"), std::string::npos) << q;
        EXPECT_NE(q.find(c.saidInQuestion), std::string::npos) << q;
    }
    const auto after = simtest::settingsControlsState(*form);
    if (c.answer.value_or(false)) {
        EXPECT_EQ(after, byHand);
        EXPECT_NE(after, before);
    } else {
        EXPECT_EQ(after, before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CapacityQuestion,
    ::testing::Values(
        QuestionCase{"BothDifferYes", 1200, 8, true, "1200", "8", "rated 1200 mAh with 8 cells"},
        QuestionCase{"BothDifferNo", 1200, 8, false, "", "", "Set Battery 1 from the pack?"},
        QuestionCase{"CellsDifferYes", 2000, 4, true, "", "4", "2000 mAh with 6 cells"},
        QuestionCase{"CapacityNotInTheList", 450, 8, true, "", "8",
                     "450 mAh is not in the capacity list"},
        QuestionCase{"TheyMatch", 2000, 6, std::nullopt, "", "", ""}),
    simtest::CaseName{});

// Leaving the field chooses its pack as Enter does; a completion picked, too.
TEST_F(PacksTest, LeavingTheFieldOrPickingACompletionChoosesThePack)
{
    ASSERT_NO_FATAL_FAILURE(registerPack("P-2", 1200, 8));
    ASSERT_NO_FATAL_FAILURE(registerPack("Q-3", 1000, 10));
    showTabOf(form->Pack1_Edit);
    QApplication::setActiveWindow(form);
    QTest::mouseClick(form->Pack1_Edit, Qt::LeftButton);
    ASSERT_TRUE(form->Pack1_Edit->hasFocus());
    QTest::keyClicks(form->Pack1_Edit, "P-2");
    form->Pack1_Edit->completer()->popup()->hide(); // the user types on, past the offer
    EXPECT_TRUE(rig.prompts->questions.empty()) << "asked before the choice was made";
    QTest::mouseClick(form->PassMark_SpinBox, Qt::LeftButton);
    ASSERT_FALSE(form->Pack1_Edit->hasFocus());
    ASSERT_EQ(rig.prompts->questions.size(), 1u);
    EXPECT_NE(rig.prompts->questions[0].find("P-2"), std::string::npos);

    QApplication::setActiveWindow(form);
    QTest::mouseClick(form->Pack1_Edit, Qt::LeftButton);
    ASSERT_TRUE(form->Pack1_Edit->hasFocus());
    form->Pack1_Edit->clear();
    QTest::keyClicks(form->Pack1_Edit, "q");
    QAbstractItemView* popup = form->Pack1_Edit->completer()->popup();
    ASSERT_TRUE(popup->isVisible());
    ASSERT_EQ(popup->model()->rowCount(), 1);
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {},
                      popup->visualRect(popup->model()->index(0, 0)).center());
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(form->Pack1_Edit->text(), "Q-3");
    ASSERT_EQ(rig.prompts->questions.size(), 2u);
    EXPECT_NE(rig.prompts->questions[1].find("Q-3"), std::string::npos);
}

} // namespace
} // namespace apptest
