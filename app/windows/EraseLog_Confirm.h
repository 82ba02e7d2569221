/*
 * Declares the question box that stands between the Clear Cycler Log button and the erase.
 */
#pragma once

#include "DialogBase.h"

class QLabel;
class QPushButton;

// Asks before the cycler's log is erased.
class TConfirm_Erase_Logs_Form : public DialogBase {
    Q_OBJECT
public:
    explicit TConfirm_Erase_Logs_Form(Windows& windows);

    QLabel* Label4;
    QLabel* Label1;
    QLabel* Label2;
    QPushButton* Yes_log_erase_button;
    QPushButton* No_log_erase_button;

    void Yes_log_erase_buttonClick();
    void No_log_erase_buttonClick();

protected:
    // Closing the box erases nothing, as with NO, but also makes the main window visible.
    void FormClose() override { hideAndEnableMain(true); }
};
