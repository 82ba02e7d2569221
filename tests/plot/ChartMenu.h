#pragma once

// The chart's context menu worked as a user works it: a right click on the chart, a click
// on an entry.
#include <QApplication>
#include <QCoreApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace chartmenu {

// The menu a right click at `at` (in `chart`'s coordinates) opens; the chart's window is
// shown.
inline QMenu* rightClick(QWidget* chart, QPoint at = QPoint(200, 200))
{
    QWidget* window = chart->window();
    if (!window->windowHandle() || !QTest::qWaitForWindowExposed(window))
        return nullptr;
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, Qt::NoModifier,
                      chart->mapTo(window, at));
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

inline QAction* entry(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Clicks the entry showing `text`, and returns once the menu is gone and what the entry
// starts after it (a dialog) has run.
inline void click(QMenu* menu, const QString& text)
{
    QAction* a = entry(menu, text);
    ASSERT_NE(a, nullptr) << text.toStdString();
    ASSERT_TRUE(a->isEnabled()) << text.toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    const QPointer<QMenu> watched = menu;
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); })) << "the menu stayed";
    // The entry's step was posted as the menu went.
    QCoreApplication::sendPostedEvents();
}

} // namespace chartmenu
