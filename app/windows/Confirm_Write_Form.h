/*
 * Declares a question window whose buttons and labels are its Qt children, deleted along with it.
 */
#pragma once

#include "DialogBase.h"

class QLabel;
class QPushButton;

// Asks before the settings shown replace the cycler's.
class TConfirm_Write : public DialogBase {
    Q_OBJECT
public:
    explicit TConfirm_Write(Windows& windows);

    QLabel* Label1;
    QLabel* Label2;
    QPushButton* Save_YES_but;
    QPushButton* Save_NO_But;

    void Save_YES_butClick();
    void Save_NO_ButClick();

protected:
    // A close counts as declining: it starts no transfer.
    void FormClose() override { Confirm_Write_Close(); }

private:
    void Confirm_Write_Close();
};
