/*
 * Works the program's real windows as a user would and checks at each step that the action
 * arrived. WindowTest owns the application and borrows its main window; SimWindowTest puts both on
 * the simulated cycler and virtual clock, or on a line with scripted answers. A control is first
 * brought to the front tab, then checked to be usable, then clicked with the mouse. Most helpers
 * stop at a failed ASSERT, which only leaves the helper itself, so callers wrap them in
 * ASSERT_NO_FATAL_FAILURE to stop as well. Rebuilding destroys the old windows before new ones are
 * made.
 */
#include "WindowFixture.h"

#include "Confirm_Read_Form.h"
#include "Confirm_Write_Form.h"
#include "CurveRead.h"
#include "Error_Popup_Form.h"
#include "RadioGroup.h"
#include "Success_Popup_Form.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

// Stands in the global namespace beside QString, because GoogleTest finds a PrintTo through the
// namespace of its argument.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace simtest {

// Prints, for example, Box{value 1, enabled} for a ticked box of that name, with ", hidden" added
// when it applies.
void PrintTo(const ControlState& s, std::ostream* os)
{
    *os << s.name << "{value " << s.value << (s.enabled ? ", enabled" : ", disabled")
        << (s.hidden ? ", hidden" : "") << "}";
}

// Walks all descendants of both tabs in the order Qt holds them, so two results compare entry by
// entry as long as no control is added or removed in between. Group boxes and captions keep the
// value 0, since only their enabled and hidden states matter; other widgets, such as the inner
// parts of a list, are left out.
std::vector<ControlState> settingsControlsState(const TMain_Form& form)
{
    std::vector<ControlState> states;
    for (QWidget* tab : {form.TabSheet1, form.TabSheet2}) {
        for (QWidget* w : tab->findChildren<QWidget*>()) {
            ControlState s;
            s.name = w->objectName().toStdString();
            if (auto* combo = qobject_cast<QComboBox*>(w))
                s.value = combo->currentIndex();
            else if (auto* box = qobject_cast<QCheckBox*>(w))
                s.value = box->isChecked() ? 1 : 0;
            else if (auto* group = qobject_cast<RadioGroup*>(w))
                s.value = group->itemIndex();
            else if (!qobject_cast<QGroupBox*>(w) && !qobject_cast<QLabel*>(w))
                continue;
            // Relative to the main window, which a transfer disables as a whole.
            s.enabled = w->isEnabledTo(const_cast<TMain_Form*>(&form));
            // isHidden asks about the control itself; isVisible would be false for everything on
            // the tab at the back.
            s.hidden = w->isHidden();
            states.push_back(std::move(s));
        }
    }
    return states;
}

// With cycleMode 1 the three cycles widgets must be enabled and the three period widgets disabled;
// with 0 it is the other way round. isEnabled also counts the parents, so call this while the main
// window is enabled. EXPECT lets one run report each widget that differs.
void expectJobListsOfMode(const TMain_Form& form, int cycleMode)
{
    const std::vector<const QWidget*> cycles = {form.NumCycles_ComboBox, form.StaticText8,
                                                form.StaticText10};
    const std::vector<const QWidget*> period = {form.Cycle_Duration_ComboBox, form.StaticText7,
                                                form.StaticText9};
    for (const QWidget* w : cycles)
        EXPECT_EQ(w->isEnabled(), cycleMode == 1) << w->objectName().toStdString();
    for (const QWidget* w : period)
        EXPECT_EQ(w->isEnabled(), cycleMode == 0) << w->objectName().toStdString();
}

void dismissToolTips()
{
    // QTipLabel is private to Qt, so it can be recognised only by its class name.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            w->hide();
}

void WindowTest::TearDown()
{
    // Popups can be stacked, and Qt names only the top one, so they are closed one by one, while
    // the windows that own them still exist.
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    app.reset();
    // `form` points into the application just destroyed and must not outlive it.
    form = nullptr;
    dismissToolTips();
}

void WindowTest::buildWindows(Platform platform)
{
    app.reset();
    form = nullptr;
    dismissToolTips();
    app = std::make_unique<CyclerApplication>(std::move(platform));
    form = &app->mainForm();
    form->show();
    // Mouse clicks need a window that is really on the screen, so the helpers may be used only
    // after this wait.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
}

void SimWindowTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    ASSERT_NO_FATAL_FAILURE(startWindows());
}

void SimWindowTest::TearDown()
{
    WindowTest::TearDown();
}

void SimWindowTest::startWindows(const sim::DeviceOptions& options)
{
    app.reset(); // the old windows own the old backend
    // The options are read when the next backend is made, so they must be in place before the
    // windows are built.
    rig.options = options;
    ASSERT_NO_FATAL_FAILURE(buildWindows(rig.platform(dir.path())));
    // With another backend in use there is no simulated cycler and rig.serial is null, so serial()
    // and device() must not be used then.
    if (!rig.otherBackend) {
        ASSERT_NE(rig.serial, nullptr);
    }
}

void SimWindowTest::fire(QTimer* timer)
{
    // timeout is a private signal that code outside QTimer cannot emit, so it is invoked by name.
    // The tick comes whether or not the timer is running, and no real time passes.
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout"));
}

void SimWindowTest::tickAt(std::int64_t ms)
{
    // The clock only moves forward. At 1500, tickAt(2000) advances it by 500 and then ticks;
    // tickAt(1500) ticks without advancing.
    ASSERT_GE(ms, rig.clock.now());
    rig.clock.advance(ms - rig.clock.now());
    fire(form->Volt_Read_Timer);
}

void SimWindowTest::switchCapture(bool on)
{
    // A click only toggles the box, so starting from the wanted state would switch it the wrong
    // way.
    ASSERT_NE(form->Capture_Voltage_File_CheckBox->isChecked(), on);
    ASSERT_NO_FATAL_FAILURE(clickCheckBox(form->Capture_Voltage_File_CheckBox));
}

void SimWindowTest::startWindowsOnScriptedLine(std::deque<std::string> answers)
{
    scriptedLine_ = nullptr;
    // The factory runs while the windows are being built and notes the raw pointer there, before
    // ownership passes to them. Each backend gets its own copy of the answers.
    rig.otherBackend = [this, answers = std::move(answers)] {
        auto line = std::make_unique<ScriptedSerialBackend>(answers);
        scriptedLine_ = line.get();
        return line;
    };
    // Called without the ASSERT wrapper so that the factory is removed even if the start fails;
    // otherwise later windows would get the scripted line too. The failure is checked afterwards.
    startWindows();
    rig.otherBackend = nullptr; // the windows made their one backend
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(scriptedLine_, nullptr);
}

void WindowTest::showTabOf(QWidget* w)
{
    for (int i = 0; i < form->PageControl1->count(); ++i) {
        QWidget* tab = form->PageControl1->widget(i);
        // A widget outside the tabs, such as a popup's button, matches no page, and the front tab
        // stays as it is.
        if (tab->isAncestorOf(w))
            form->PageControl1->setCurrentWidget(tab);
    }
}

void WindowTest::chooseItem(QComboBox* combo, int index)
{
    ASSERT_TRUE(combo->isEnabled()) << combo->objectName().toStdString() << " is disabled";
    showTabOf(combo);
    ASSERT_TRUE(combo->isVisible()) << combo->objectName().toStdString() << " is hidden";
    // The list's handler may move its own selection (a rule that lowers a current), so what
    // is checked is that the choice arrived as the user's.
    QSignalSpy activated(combo, &QComboBox::activated);
    combo->showPopup();
    QAbstractItemView* view = combo->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
    // `index` is a row of the list, and modelColumn picks the column that the closed box shows.
    const QModelIndex item = view->model()->index(index, combo->modelColumn());
    view->scrollTo(item);
    QCoreApplication::processEvents(); // lets the view lay out and scroll
    // The items' rectangles can still have the width of an earlier layout; the middle of
    // the viewport is always on the item's row.
    const QPoint at(view->viewport()->width() / 2, view->visualRect(item).center().y());
    ASSERT_EQ(view->indexAt(at), item) << "item " << index << " not under the pointer";
    QTest::mouseMove(view->viewport(), at);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    // A click that chose an item closes the list; an open list means that the click was not taken.
    ASSERT_FALSE(view->window()->isVisible()) << "the list stayed open";
    ASSERT_EQ(activated.count(), 1) << combo->objectName().toStdString();
    // The signal carries the index the user picked, which still holds if a handler has since moved
    // the selection.
    ASSERT_EQ(activated.at(0).at(0).toInt(), index) << combo->objectName().toStdString();
}

void WindowTest::chooseText(QComboBox* combo, const QString& text)
{
    // findText matches the whole text, case included, and gives the first match or -1.
    const int index = combo->findText(text);
    ASSERT_GE(index, 0) << "no item \"" << text.toStdString() << "\" in "
                        << combo->objectName().toStdString();
    ASSERT_NO_FATAL_FAILURE(chooseItem(combo, index));
}

void WindowTest::clickCheckBox(QCheckBox* box)
{
    showTabOf(box);
    ASSERT_TRUE(box->isVisible()) << box->objectName().toStdString() << " is hidden";
    ASSERT_TRUE(box->isEnabled()) << box->objectName().toStdString() << " is disabled";
    QStyleOptionButton opt;
    opt.initFrom(box);
    // The style knows where the indicator is drawn; the middle of the widget may lie beyond the
    // box and its text, where a click does nothing.
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box);
    const bool before = box->isChecked();
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
    // Read after the handlers have run, so a handler that puts the old state back fails here too.
    ASSERT_NE(box->isChecked(), before) << "the click did not reach the box";
}

void WindowTest::clickRadio(RadioGroup* group, int item)
{
    showTabOf(group);
    QRadioButton* button = group->button(item);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    QStyleOptionButton opt;
    opt.initFrom(button);
    const QRect indicator =
        button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &opt, button);
    QTest::mouseClick(button, Qt::LeftButton, {}, indicator.center());
    // Only the final selection is checked, so clicking the item already selected passes.
    ASSERT_EQ(group->itemIndex(), item);
}

// Checks only that the button can be clicked; what the click does is for the caller to check.
void WindowTest::clickButton(QPushButton* button)
{
    showTabOf(button);
    ASSERT_TRUE(button->isVisible()) << button->objectName().toStdString() << " is hidden";
    ASSERT_TRUE(button->isEnabled()) << button->objectName().toStdString() << " is disabled";
    QTest::mouseClick(button, Qt::LeftButton);
}

void WindowTest::waitForCurveReads()
{
    // Waits up to 60 seconds of real time, not virtual time, and keeps the event loop running so
    // that results posted to this thread can arrive.
    ASSERT_TRUE(QTest::qWaitFor([this] { return form->curveReads().empty(); }, 60000))
        << "a curve read did not end";
}

std::vector<std::string> WindowTest::memoLines() const
{
    const QString text = form->Log_TMemo->toPlainText();
    // Splitting an empty text would give one empty line, hence the early return. Blank lines
    // within a text are kept: "a\n\nb" gives three.
    std::vector<std::string> lines;
    if (text.isEmpty())
        return lines;
    for (const QString& l : text.split('\n'))
        lines.push_back(l.toStdString());
    return lines;
}

void WindowTest::readFromCycler()
{
    ASSERT_NO_FATAL_FAILURE(clickButton(form->BitBtn4));
    // The main window is disabled while the question is up, so the YES button is the way on. The
    // helper ends once the question is gone; the popup that tells the outcome is left for
    // closeSuccessPopup or closeErrorPopup.
    ASSERT_FALSE(form->isEnabled());
    ASSERT_TRUE(windows().Confirm_Read->isVisible());
    ASSERT_NO_FATAL_FAILURE(clickButton(windows().Confirm_Read->Read_YES_but));
    ASSERT_FALSE(windows().Confirm_Read->isVisible());
}

// Goes through the same steps as readFromCycler, with the write question in place of the read one.
void WindowTest::writeToCycler()
{
    ASSERT_NO_FATAL_FAILURE(clickButton(form->BitBtn3));
    ASSERT_FALSE(form->isEnabled());
    ASSERT_TRUE(windows().Confirm_Write->isVisible());
    ASSERT_NO_FATAL_FAILURE(clickButton(windows().Confirm_Write->Save_YES_but));
    ASSERT_FALSE(windows().Confirm_Write->isVisible());
}

void WindowTest::closeSuccessPopup()
{
    // Fails if this popup is not up, so the call also checks that the transfer ended in success.
    ASSERT_TRUE(windows().Success_Popup->isVisible());
    ASSERT_NO_FATAL_FAILURE(clickButton(windows().Success_Popup->Button1));
    ASSERT_FALSE(windows().Success_Popup->isVisible());
}

void WindowTest::closeErrorPopup()
{
    ASSERT_TRUE(windows().Error_Popup->isVisible());
    ASSERT_NO_FATAL_FAILURE(clickButton(windows().Error_Popup->Button1));
    ASSERT_FALSE(windows().Error_Popup->isVisible());
}

} // namespace simtest
