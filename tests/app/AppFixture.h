#pragma once

#include "TestPlatform.h"

#include "Bat_Charge_Config_Main.h"
#include "CyclerApplication.h"
#include "RadioGroup.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Lets failures print texts as texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace apptest {

// Hides any tool tip at once; Qt's own hiding waits 300 ms on a real timer.
inline void dismissToolTips()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            w->hide();
}

// The real windows on the fake platform, the main window shown as at start-up.
class AppTest : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        dismissToolTips();
        app = std::make_unique<CyclerApplication>(rig.platform(dir.path()));
        form = &app->mainForm();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    }
    void TearDown() override
    {
        // Close any popup a failed step left open before the windows go.
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        app.reset();
        dismissToolTips();
    }

    // Brings the control's tab to the front, as the user would before using it.
    void showTabOf(QWidget* w)
    {
        for (int i = 0; i < form->PageControl1->count(); ++i) {
            QWidget* tab = form->PageControl1->widget(i);
            if (tab->isAncestorOf(w))
                form->PageControl1->setCurrentWidget(tab);
        }
    }

    // The user opens the list and clicks the item: one `activated`, as on the desktop.
    void chooseItem(QComboBox* combo, int index)
    {
        ASSERT_TRUE(combo->isEnabled()) << combo->objectName().toStdString() << " is disabled";
        showTabOf(combo);
        ASSERT_TRUE(combo->isVisible()) << combo->objectName().toStdString() << " is hidden";
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window()));
        const QModelIndex item = view->model()->index(index, combo->modelColumn());
        view->scrollTo(item);
        QCoreApplication::processEvents(); // lets the view lay out and scroll
        // The items' rectangles can still have the width of an earlier layout; the middle
        // of the viewport is always on the item's row.
        const QPoint at(view->viewport()->width() / 2, view->visualRect(item).center().y());
        ASSERT_EQ(view->indexAt(at), item) << "item " << index << " not under the pointer";
        QTest::mouseMove(view->viewport(), at);
        QSignalSpy activated(combo, &QComboBox::activated);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        ASSERT_FALSE(view->window()->isVisible()) << "the list stayed open";
        // The handler may move the list on, so the choice is checked at its signal.
        ASSERT_EQ(activated.count(), 1);
        ASSERT_EQ(activated.front().front().toInt(), index);
    }

    // Clicks inside the check box's indicator, where a click toggles it.
    void clickCheckBox(QCheckBox* box)
    {
        showTabOf(box);
        ASSERT_TRUE(box->isVisible()) << box->objectName().toStdString() << " is hidden";
        QStyleOptionButton opt;
        opt.initFrom(box);
        const QRect indicator =
            box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box);
        QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
    }

    // Clicks inside the indicator of the group's item.
    void clickRadio(RadioGroup* group, int item)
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
    }

    // Chooses the item showing `text`.
    void chooseText(QComboBox* combo, const QString& text)
    {
        const int index = combo->findText(text);
        ASSERT_GE(index, 0) << "no item \"" << text.toStdString() << "\" in "
                            << combo->objectName().toStdString();
        chooseItem(combo, index);
    }

    void clickButton(QPushButton* button)
    {
        showTabOf(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    TestRig rig; // outlives the windows, whose serial component refers to it
    QTemporaryDir dir;
    std::unique_ptr<CyclerApplication> app;
    TMain_Form* form = nullptr;
};

} // namespace apptest
