/*
 * Puts a yes-or-no question before an erase: YES hides the box and starts the main form's
 * EraseCyclerLog, while NO only gives the main window back.
 */
#include "EraseLog_Confirm.h"

#include "Bat_Charge_Config_Main.h"
#include "Widgets.h"

#include <QLabel>
#include <QPushButton>

using namespace widgets;

TConfirm_Erase_Logs_Form::TConfirm_Erase_Logs_Form(Windows& windows)
    : DialogBase(windows, "Confirm_Erase_Logs_Form", "Confirm Erase Logs", QSize(337, 122), true)
{
    Label4 = label(this, "Label4", "You are about to erase the logs stored in",
                   QRect(16, 10, 310, 16), true, kNavy);
    Label1 =
        label(this, "Label1", "the Battery Cycler's memory. ", QRect(16, 28, 310, 16), true, kNavy);
    Label2 = label(this, "Label2", "Continue?", QRect(16, 54, 200, 16), true, kBlack);
    Yes_log_erase_button = button(this, "Yes_log_erase_button", "YES", QRect(56, 82, 75, 25));
    No_log_erase_button = button(this, "No_log_erase_button", "NO", QRect(206, 82, 75, 25));
    No_log_erase_button->setDefault(true);
    setTabOrder(Yes_log_erase_button, No_log_erase_button);
    connect(Yes_log_erase_button, &QPushButton::clicked, this,
            &TConfirm_Erase_Logs_Form::Yes_log_erase_buttonClick);
    connect(No_log_erase_button, &QPushButton::clicked, this,
            &TConfirm_Erase_Logs_Form::No_log_erase_buttonClick);
}

void TConfirm_Erase_Logs_Form::Yes_log_erase_buttonClick()
{
    // EraseCyclerLog enables, shows and raises the main window itself, so this path hides the box
    // without hideAndEnableMain.
    hide();
    app.Main_Form->EraseCyclerLog();
}

void TConfirm_Erase_Logs_Form::No_log_erase_buttonClick()
{
    // Opening this box disabled the main window but did not hide it, so it is enabled here without
    // being shown again.
    hideAndEnableMain(false);
}
