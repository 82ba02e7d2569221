/*
 * Declares a non-modal question window; disabling the main window is what blocks it meanwhile.
 */
#pragma once

#include "DialogBase.h"

class QLabel;
class QPushButton;

// Asks before the cycler's settings replace those shown.
class TConfirm_Read : public DialogBase {
    Q_OBJECT
public:
    explicit TConfirm_Read(Windows& windows);

    QLabel* Label1;
    QLabel* Label3;
    QLabel* Label2;
    QPushButton* Read_YES_but;
    QPushButton* Read_NO_but;

    void Read_YES_butClick();
    void Read_NO_butClick();

protected:
    // Called by DialogBase::closeEvent, unless the exchange gate holds the close.
    void FormClose() override { Confirm_Read_Close(); }

private:
    void Confirm_Read_Close();
};
