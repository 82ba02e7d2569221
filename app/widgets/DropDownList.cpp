#include "DropDownList.h"

DropDownList::DropDownList(QWidget* parent) : QComboBox(parent)
{
    // The user chooses through the popup, a key or the wheel; each notes the index first,
    // and Qt reports the choice before the event returns.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (index != indexBeforeChoice_)
            emit changedByUser();
        indexBeforeChoice_ = index;
    });
}

void DropDownList::showPopup()
{
    indexBeforeChoice_ = currentIndex();
    QComboBox::showPopup();
}

void DropDownList::keyPressEvent(QKeyEvent* event)
{
    indexBeforeChoice_ = currentIndex();
    QComboBox::keyPressEvent(event);
}

void DropDownList::wheelEvent(QWheelEvent* event)
{
    indexBeforeChoice_ = currentIndex();
    QComboBox::wheelEvent(event);
}
