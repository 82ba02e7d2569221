#include "RadioGroup.h"

#include <QRadioButton>

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, int columns,
                       QWidget* parent)
    : QGroupBox(caption, parent), columns_(columns < 1 ? 1 : columns)
{
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], this);
        b->setObjectName(QStringLiteral("%1_item%2").arg(caption.trimmed()).arg(i));
        // A click on the checked item leaves it checked: no toggle, no change.
        connect(b, &QRadioButton::toggled, this, [this, i](bool on) {
            if (on)
                setItemIndex(i);
        });
        buttons_.push_back(b);
    }
    layoutButtons();
}

void RadioGroup::setItemIndex(int index)
{
    if (index < -1 || index >= count())
        index = -1;
    if (index >= 0) {
        buttons_[index]->setChecked(true); // exclusive: the others go off
    } else {
        // No item: exclusive buttons cannot all be off, so lift that for a moment.
        for (auto* b : buttons_) {
            b->setAutoExclusive(false);
            b->setChecked(false);
            b->setAutoExclusive(true);
        }
    }
    if (index == itemIndex_)
        return;
    itemIndex_ = index;
    emit clicked();
}

void RadioGroup::setHint(const QString& text)
{
    setToolTip(text);
    for (auto* b : buttons_)
        b->setToolTip(text);
}

void RadioGroup::resizeEvent(QResizeEvent* event)
{
    QGroupBox::resizeEvent(event);
    layoutButtons();
}

void RadioGroup::layoutButtons()
{
    // Items fill the columns row by row, spread evenly over the frame's inside.
    const int rows = (count() + columns_ - 1) / columns_;
    if (rows == 0)
        return;
    const int top = 18, left = 8, bottom = 4;
    const int colWidth = (width() - 2 * left) / columns_;
    const int rowHeight = (height() - top - bottom) / rows;
    for (int i = 0; i < count(); ++i) {
        const int r = i / columns_, c = i % columns_;
        const int h = buttons_[i]->sizeHint().height();
        buttons_[i]->setGeometry(left + c * colWidth, top + r * rowHeight + (rowHeight - h) / 2,
                                 colWidth - 4, h);
    }
}
