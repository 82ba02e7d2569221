// The fixed layout: every caption fits the control that shows it, in the fonts the windows
// ask for (Arial, which fontconfig maps to the metric-compatible Liberation Sans).
#include "WindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>

namespace apptest {
namespace {

using simtest::SimWindowTest;

// The width the widget's caption needs, or 0 when it has none to show.
int neededWidth(const QWidget* w)
{
    if (auto* l = qobject_cast<const QLabel*>(w))
        return l->wordWrap() || l->text().isEmpty() ? 0 : l->sizeHint().width();
    if (auto* b = qobject_cast<const QPushButton*>(w))
        return b->fontMetrics().horizontalAdvance(b->text()) + 8;
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
        // Check boxes and radio items: the text must fit the room beside the indicator.
        if (b->text().isEmpty())
            return 0;
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        const bool radio = qobject_cast<const QRadioButton*>(b) != nullptr;
        const QRect room = b->style()->subElementRect(
            radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &opt, b);
        return b->width() - room.width() + b->fontMetrics().horizontalAdvance(b->text());
    }
    if (auto* g = qobject_cast<const QGroupBox*>(w))
        return g->fontMetrics().horizontalAdvance(g->title()) + 16;
    if (auto* c = qobject_cast<const QComboBox*>(w))
        return c->sizeHint().width(); // the widest item and the arrow
    if (auto* t = qobject_cast<const QTabWidget*>(w))
        return t->tabBar()->sizeHint().width(); // all six tabs without scroll buttons
    return 0;
}

using Layout = SimWindowTest;

TEST_F(Layout, EveryCaptionFitsItsControl)
{
    ASSERT_EQ(QFontInfo(form->font()).family(), "Liberation Sans")
        << "install fonts-liberation: the layout was drawn for Arial's metrics";
    // Each tab shown once, so every control has had its layout.
    for (int i = 0; i < form->PageControl1->count(); ++i) {
        form->PageControl1->setCurrentIndex(i);
        QCoreApplication::processEvents();
    }
    int checked = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != form && !qobject_cast<QDialog*>(top))
            continue;
        for (QWidget* w : top->findChildren<QWidget*>()) {
            const int needed = neededWidth(w);
            if (needed == 0)
                continue;
            ++checked;
            EXPECT_LE(needed, w->width()) << top->objectName().toStdString() << " / "
                                          << w->objectName().toStdString() << ": caption clipped";
        }
    }
    EXPECT_GT(checked, 100);
}

} // namespace
} // namespace apptest
