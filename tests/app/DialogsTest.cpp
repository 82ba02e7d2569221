// The five small windows: layout, and how showing and dismissing them disables and enables the
// main window.
#include "WindowFixture.h"

#include "Confirm_Read_Form.h"
#include "Confirm_Write_Form.h"
#include "EraseLog_Confirm.h"
#include "Error_Popup_Form.h"
#include "RadioGroup.h"
#include "Success_Popup_Form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QWindow>

#include <qpa/qwindowsysteminterface.h>

#include <functional>

namespace apptest {
namespace {

using simtest::SimWindowTest;

// name is the object name by which the test finds the widget, and text is its full expected label
// or caption.
struct TextRow {
    const char* name;
    const char* text;
};

// A single size is enough because these windows cannot be resized: the test expects it as current,
// minimum and maximum size.
struct DialogLayout {
    const char* name;
    const char* caption;
    QSize size;
    bool minMaxButtons;
    std::vector<TextRow> texts;
};

// Object names are matched exactly, including case, so Save_NO_But and Read_NO_but must stay
// spelled as the windows spell them.
const DialogLayout kLayouts[] = {
    {"Confirm_Read",
     "Confirm_Read",
     {337, 124},
     false,
     {{"Label1", "You are about to Overwrite this Program's current"},
      {"Label3", "settings with the Battery Cycler settings."},
      {"Label2", "Continue?"},
      {"Read_YES_but", "YES"},
      {"Read_NO_but", "NO"}}},
    {"Confirm_Write",
     "Confirm_Write",
     {334, 125},
     false,
     {{"Label1", "You are about to Overwrite the Battery Cycler settings."},
      {"Label2", "Continue?"},
      {"Save_YES_but", "YES"},
      {"Save_NO_But", "NO"}}},
    {"Confirm_Erase_Logs_Form",
     "Confirm Erase Logs",
     {337, 122},
     true,
     {{"Label4", "You are about to erase the logs stored in"},
      {"Label1", "the Battery Cycler's memory. "},
      {"Label2", "Continue?"},
      {"Yes_log_erase_button", "YES"},
      {"No_log_erase_button", "NO"}}},
    {"Success_Popup",
     "Success!",
     {274, 118},
     false,
     {{"Label1", "Success !"},
      {"Label2", "The operation completed successfully."},
      {"Button1", "Close Window"}}},
    {"Error_Popup",
     "Error!",
     {273, 187},
     false,
     {{"Label1", "Communication Error Reported!"},
      {"Label2", "The operation did not complete successfully."},
      {"Label3", "Check the following:"},
      {"Label4", "Battery Cycler Power"},
      {"Label5", "RS-232 Connections"},
      {"Label6", "COM Port Selection"},
      {"Button1", "Close Window"}}},
};

class Dialogs : public SimWindowTest {
protected:
    // Lets the tables refer to windows by object name. A name outside this list gives nullptr, so
    // a new window must be added here before a table can use it.
    QDialog* dialogNamed(const QString& name) const
    {
        const Windows& w = app->windows();
        for (QDialog* d : std::initializer_list<QDialog*>{w.Confirm_Read, w.Confirm_Write,
                                                          w.Confirm_Erase_Logs_Form,
                                                          w.Success_Popup, w.Error_Popup})
            if (d->objectName() == name)
                return d;
        return nullptr;
    }

    // The end of a settings transfer: the main window is still disabled, the bar full.
    void endTransferWith(QDialog* popup, const QString& result)
    {
        // Builds by hand the state a finished transfer leaves, so the popups can be tested without
        // any exchange over the serial line.
        form->setEnabled(false);
        form->ProgressBar1->setValue(100);
        form->Label31->setText(result);
        popup->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    }

    // Settings the user changed, and a log in the window, that a dismissed dialog must keep.
    void changeSettingsAndLog()
    {
        // The controls are operated as the user would, through the mouse, so their handlers run as
        // well.
        chooseItem(form->Capacity1_ComboBox, 21);
        clickRadio(form->Number_Batt_RadioGroup, 1);
        clickCheckBox(form->CheckBox2);
        chooseItem(form->Cycle_Duration_ComboBox, 4);
        form->Log_TMemo->appendPlainText("LOG: kept");
        // The steps above brought the tabs of their controls to the front, so the tab is set
        // explicitly to leave a known one showing.
        form->PageControl1->setCurrentWidget(form->TabSheet4);
        // Guards the tests that use this: if the choices happened to equal the default settings, a
        // dialog that reset them would go unnoticed.
        ASSERT_NE(form->settingsFromControls(), config::Settings{});
    }
};

TEST_F(Dialogs, CaptionsSizesAndTexts)
{
    for (const DialogLayout& l : kLayouts) {
        SCOPED_TRACE(l.name);
        QDialog* d = dialogNamed(l.name);
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(d->isVisible()) << "created hidden";
        EXPECT_EQ(d->parentWidget(), nullptr) << "a child of the main window is disabled with it";
        // The main window is blocked by being disabled, not by modality, so whatever dismisses a
        // dialog has to enable it again.
        EXPECT_FALSE(d->isModal());
        EXPECT_EQ(d->windowTitle(), l.caption);
        EXPECT_EQ(d->size(), l.size);
        EXPECT_EQ(d->minimumSize(), l.size);
        EXPECT_EQ(d->maximumSize(), l.size);
        // The same flag is expected for both buttons: a window has the pair or neither.
        EXPECT_EQ(d->windowFlags().testFlag(Qt::WindowMaximizeButtonHint), l.minMaxButtons);
        EXPECT_EQ(d->windowFlags().testFlag(Qt::WindowMinimizeButtonHint), l.minMaxButtons);
        for (const TextRow& row : l.texts) {
            // Looked up as a plain QWidget, so one table can hold labels and buttons. The casts
            // below pick the check, and any other kind of widget fails the test instead of being
            // passed over.
            auto* w = d->findChild<QWidget*>(row.name);
            ASSERT_NE(w, nullptr) << row.name;
            if (auto* label = qobject_cast<QLabel*>(w)) {
                EXPECT_EQ(label->text(), row.text) << row.name;
                EXPECT_TRUE(label->font().bold()) << row.name;
            } else if (auto* b = qobject_cast<QPushButton*>(w)) {
                EXPECT_EQ(b->text(), row.text) << row.name;
            } else {
                ADD_FAILURE() << row.name << " is neither label nor button";
            }
        }
    }
}

struct Confirmation {
    const char* name;
    const char* yes;
    const char* no;
};
// Just the windows that ask a question. The success and error popups have a single button, so
// there is no choice between YES and NO to check.
const Confirmation kConfirmations[] = {
    {"Confirm_Read", "Read_YES_but", "Read_NO_but"},
    {"Confirm_Write", "Save_YES_but", "Save_NO_But"},
    {"Confirm_Erase_Logs_Form", "Yes_log_erase_button", "No_log_erase_button"},
};

TEST_F(Dialogs, NoIsTheDefaultButtonAndYesComesFirstInTabOrder)
{
    for (const Confirmation& c : kConfirmations) {
        SCOPED_TRACE(c.name);
        QDialog* d = dialogNamed(c.name);
        auto* yes = d->findChild<QPushButton*>(c.yes);
        auto* no = d->findChild<QPushButton*>(c.no);
        ASSERT_TRUE(yes && no);
        // Return presses the default button, so a careless Return must not overwrite settings or
        // erase the logs.
        EXPECT_TRUE(no->isDefault());
        EXPECT_FALSE(yes->isDefault());
        std::vector<QWidget*> tabOrder;
        // The focus chain is a ring through the window and its children, so the walk ends on
        // coming back to the dialog. It also passes widgets that Tab skips, such as labels, hence
        // the filter on the focus policy.
        for (QWidget* w = d->nextInFocusChain(); w != d; w = w->nextInFocusChain())
            if (w->focusPolicy() & Qt::TabFocus)
                tabOrder.push_back(w);
        EXPECT_EQ(tabOrder, (std::vector<QWidget*>{yes, no}));
    }
}

// A confirmation window, the main window's button that asks for it, and its NO.
struct ConfirmCase {
    const char* name;
    // A pointer to member, since the table exists before the window does.
    QPushButton* TMain_Form::*opener;
    const char* no;
    const char* otherOpenerDialog; // what the other transfer button would show
};
void PrintTo(const ConfirmCase& c, std::ostream* os)
{
    *os << c.name;
}

// The erase window is not here: it is opened by a different button and has a test of its own
// below.
const ConfirmCase kConfirmCases[] = {
    {"Confirm_Read", &TMain_Form::BitBtn4, "Read_NO_but", "Confirm_Write"},
    {"Confirm_Write", &TMain_Form::BitBtn3, "Save_NO_But", "Confirm_Read"},
};

class ConfirmTransfer : public Dialogs, public ::testing::WithParamInterface<ConfirmCase> {
protected:
    // Returns the dialog whether or not the click showed it, so the callers check its visibility
    // themselves.
    QDialog* open()
    {
        QDialog* d = dialogNamed(GetParam().name);
        clickButton(form->*GetParam().opener);
        return d;
    }

    // After the user changed settings and the log and opened the dialog, `dismiss` hides it
    // and gives the main window back with everything as it was, the cycler untouched.
    void expectDismissLeavesAllAlone(const std::function<void(QDialog*)>& dismiss)
    {
        // A failed ASSERT leaves just the function it stands in. The macro makes such a failure
        // end this function too, instead of going on with settings half changed.
        ASSERT_NO_FATAL_FAILURE(changeSettingsAndLog());
        // Taken after the changes and before the dialog opens, so any effect of opening or
        // dismissing it shows up as a difference.
        const config::Settings before = form->settingsFromControls();
        const QString log = form->Log_TMemo->toPlainText();
        QDialog* d = open();
        ASSERT_TRUE(d->isVisible());
        // The way of dismissing is passed in, so that NO and closing the window meet exactly the
        // same checks.
        dismiss(d);
        EXPECT_FALSE(d->isVisible());
        EXPECT_TRUE(form->isEnabled());
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->settingsFromControls(), before);
        EXPECT_EQ(form->Log_TMemo->toPlainText(), log);
        EXPECT_TRUE(serial().opens().empty()) << "dismissing talked to the cycler";
    }
};

TEST_P(ConfirmTransfer, ButtonDisablesMainWindowAndShowsItAbove)
{
    QDialog* d = open();
    EXPECT_FALSE(form->isEnabled());
    EXPECT_TRUE(d->isVisible());
    EXPECT_TRUE(d->isEnabled());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
    ASSERT_NE(d->windowHandle(), nullptr);
    // The dialog has no parent widget, so the transient parent is what ties it to the main window
    // and keeps it above. Both native windows must exist by now, which is why the exposure is
    // awaited first.
    EXPECT_EQ(d->windowHandle()->transientParent(), form->windowHandle());

    // No control of the main window reacts meanwhile.
    QPushButton* other = GetParam().opener == &TMain_Form::BitBtn4 ? form->BitBtn3 : form->BitBtn4;
    // A disabled widget ignores mouse clicks, so neither dialog may change: the other stays hidden
    // and this one stays up.
    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_FALSE(dialogNamed(GetParam().otherOpenerDialog)->isVisible());
    EXPECT_TRUE(d->isVisible());
}

TEST_P(ConfirmTransfer, NoHidesItAndEnablesMainWindowSettingsUnchanged)
{
    // No capture is needed, because GetParam() is a static function. The test below captures this
    // to reach the form.
    expectDismissLeavesAllAlone([](QDialog* d) {
        QTest::mouseClick(d->findChild<QPushButton*>(GetParam().no), Qt::LeftButton);
    });
}

TEST_P(ConfirmTransfer, ClosingHidesItEnablesAndShowsMainWindowSettingsUnchanged)
{
    expectDismissLeavesAllAlone([this](QDialog* d) {
        form->hide(); // so that making it visible shows
        EXPECT_TRUE(d->close());
    });
}

INSTANTIATE_TEST_SUITE_P(ReadAndWrite, ConfirmTransfer, ::testing::ValuesIn(kConfirmCases),
                         simtest::CaseName());

TEST_F(Dialogs, EraseConfirmationNoAndClosingLeaveTheCyclersLog)
{
    QDialog* d = app->windows().Confirm_Erase_Logs_Form;
    form->Log_TMemo->appendPlainText("LOG: kept");
    // Both ways run on the same dialog object, so the second pass also shows that the window can
    // be opened again after NO.
    for (bool byClosing : {false, true}) {
        SCOPED_TRACE(byClosing ? "closed" : "NO");
        clickButton(form->Clr_Log_SpeedButton);
        EXPECT_FALSE(form->isEnabled());
        ASSERT_TRUE(d->isVisible());
        EXPECT_TRUE(d->isEnabled());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
        if (byClosing) {
            // Hidden first, so that the visibility check below proves the dialog showed the main
            // window again.
            form->hide();
            EXPECT_TRUE(d->close());
        } else {
            QTest::mouseClick(d->findChild<QPushButton*>("No_log_erase_button"), Qt::LeftButton);
        }
        EXPECT_FALSE(d->isVisible());
        EXPECT_TRUE(form->isEnabled());
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->Log_TMemo->toPlainText(), "LOG: kept");
        // No open and no command together mean that neither asking nor dismissing reached the
        // cycler.
        EXPECT_TRUE(serial().opens().empty()) << "the cycler was asked to erase";
        EXPECT_TRUE(simtest::commandsSent(serial()).empty());
    }
}

TEST_F(Dialogs, SuccessCloseWindowResetsTheBarClosingLeavesIt)
{
    QDialog* d = app->windows().Success_Popup;
    auto* closeWindow = d->findChild<QPushButton*>("Button1");
    ASSERT_NE(closeWindow, nullptr);

    endTransferWith(d, " Success ");
    form->hide();
    QTest::mouseClick(closeWindow, Qt::LeftButton);
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(form->isEnabled());
    EXPECT_TRUE(form->isVisible());
    // The bar was set to 100 by endTransferWith(), so 0 can come only from the button. The result
    // text beside it must stay.
    EXPECT_EQ(form->ProgressBar1->value(), 0);
    EXPECT_EQ(form->Label31->text(), " Success ");

    // Sets the bar back to 100 after the button cleared it; otherwise the last check could not
    // tell a bar left alone from one that was reset.
    endTransferWith(d, " Success ");
    form->hide();
    EXPECT_TRUE(d->close());
    EXPECT_FALSE(d->isVisible());
    EXPECT_TRUE(form->isEnabled());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->ProgressBar1->value(), 100);
}

TEST_F(Dialogs, ErrorPopupEitherWayLeavesBarAndResult)
{
    QDialog* d = app->windows().Error_Popup;
    auto* closeWindow = d->findChild<QPushButton*>("Button1");
    ASSERT_NE(closeWindow, nullptr);
    // endTransferWith() runs in each pass, so closing starts from the same disabled window and
    // full bar as the button did.
    for (bool byClosing : {false, true}) {
        SCOPED_TRACE(byClosing ? "closed" : "Close Window");
        endTransferWith(d, " Failure ");
        form->hide();
        if (byClosing)
            EXPECT_TRUE(d->close());
        else
            QTest::mouseClick(closeWindow, Qt::LeftButton);
        EXPECT_FALSE(d->isVisible());
        EXPECT_TRUE(form->isEnabled());
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->ProgressBar1->value(), 100);
        EXPECT_EQ(form->Label31->text(), " Failure ");
    }
}

// A plain QDialog rejects and hides itself on Escape. Here that could put the dialog away without
// the answer that enables the main window again.
TEST_F(Dialogs, EscapeDoesNotHideADialog)
{
    for (const DialogLayout& l : kLayouts) {
        SCOPED_TRACE(l.name);
        QDialog* d = dialogNamed(l.name);
        // The dialogs are shown directly and not through their buttons, so the main window has to
        // be disabled by hand.
        form->setEnabled(false);
        d->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(d));
        // The key goes to the focused button, which passes it on to its window.
        QWidget* target = d->focusWidget() ? d->focusWidget() : d;
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_TRUE(d->isVisible());
        EXPECT_FALSE(form->isEnabled());
        // hide() sends no close event, so the main window is enabled by hand as well before the
        // next dialog.
        d->hide();
        form->setEnabled(true);
    }
}

// "Read From Bat. Cycler" is the main window's default button: Return asks to read while
// its tab is up and the focus is not on another button, and does nothing elsewhere.
TEST_F(Dialogs, ReturnPressesReadFromCyclerOnlyOnItsTab)
{
    // This half has to come first: the second one ends with the dialog up and the main window
    // disabled.
    form->PageControl1->setCurrentWidget(form->TabSheet5);
    form->activateWindow();
    QTest::keyClick(form, Qt::Key_Return);
    EXPECT_FALSE(windows().Confirm_Read->isVisible());
    EXPECT_TRUE(form->isEnabled());

    showTabOf(form->COMPortSel1_ComboBox);
    form->COMPortSel1_ComboBox->setFocus();
    // The key is sent to the combo box, not to the window, so it also has to get past the focused
    // control to reach the default button.
    QTest::keyClick(form->COMPortSel1_ComboBox, Qt::Key_Return);
    EXPECT_TRUE(windows().Confirm_Read->isVisible());
    EXPECT_FALSE(form->isEnabled());
}

// The keypad's Enter is the same key to the user.
TEST_F(Dialogs, KeypadEnterPressesReadFromCyclerToo)
{
    showTabOf(form->COMPortSel1_ComboBox);
    form->COMPortSel1_ComboBox->setFocus();
    // Qt has separate codes for the two keys, Key_Return and Key_Enter, so handling one does not
    // cover the other.
    QTest::keyClick(form->COMPortSel1_ComboBox, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(windows().Confirm_Read->isVisible());
    EXPECT_FALSE(form->isEnabled());
}

// Asking the disabled main window to close, by the window manager or through its window,
// changes nothing: the dialog stays up, and once it is answered the program goes on with
// its main window usable (and ends only through it).
TEST_F(Dialogs, DisabledMainWindowIgnoresACloseRequest)
{
    struct CloseWay {
        const char* name;
        std::function<void(QWindow*)> close;
    };
    const CloseWay ways[] = {
        {"window manager",
         [](QWindow* w) {
             // Synchronous delivery has the event handled before the call returns, so the checks
             // that follow already see its outcome.
             QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
                 w);
         }},
        {"window", [](QWindow* w) { w->close(); }},
    };
    bool quit = false;
    // Qt does not count windows that have a transient parent, such as the open dialog, so closing
    // the main window would emit this signal while the dialog is still up.
    QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [&quit] { quit = true; });
    for (const CloseWay& way : ways) {
        SCOPED_TRACE(way.name);
        QDialog* d = app->windows().Confirm_Read;
        clickButton(form->BitBtn4);
        ASSERT_TRUE(d->isVisible());
        ASSERT_NE(form->windowHandle(), nullptr);
        way.close(form->windowHandle());
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(d->isVisible());
        EXPECT_FALSE(quit) << "the program ended under the dialog";
        // Answering NO enables the main window again, which the next pass needs in order to click
        // the button.
        QTest::mouseClick(d->findChild<QPushButton*>("Read_NO_but"), Qt::LeftButton);
        EXPECT_TRUE(form->isVisible());
        EXPECT_TRUE(form->isEnabled());
    }
    // The usable main window still closes.
    form->windowHandle()->close();
    // Shows that the refusals above came from the window being disabled and not from a window that
    // never closes.
    EXPECT_FALSE(form->isVisible());
}

} // namespace
} // namespace apptest
