#pragma once

#include <QComboBox>

// A drop-down list whose change handler runs only when the user selects another item.
// QComboBox::activated also comes when the user picks the item already shown, and
// currentIndexChanged also comes for selections made from code: neither is a change.
class DropDownList : public QComboBox {
    Q_OBJECT
public:
    explicit DropDownList(QWidget* parent);

    void showPopup() override;

signals:
    // The user's choice changed the selected item.
    void changedByUser();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int indexBeforeChoice_ = -1;
};
