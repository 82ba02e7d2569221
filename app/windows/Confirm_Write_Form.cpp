/*
 * Asks for a yes or no before a transfer to the cycler. BitBtn3Click disables the main window and
 * shows this one; NO or a close hides it and enables the main window, and YES calls the main
 * window's write procedure.
 */
#include "Confirm_Write_Form.h"

#include "Bat_Charge_Config_Main.h"
#include "Widgets.h"

#include <QLabel>
#include <QPushButton>

using namespace widgets;

TConfirm_Write::TConfirm_Write(Windows& windows)
    : DialogBase(windows, "Confirm_Write", "Confirm_Write", QSize(334, 125))
{
    Label1 = label(this, "Label1", "You are about to Overwrite the Battery Cycler settings.",
                   QRect(12, 16, 316, 16), true, kNavy);
    Label2 = label(this, "Label2", "Continue?", QRect(12, 50, 200, 16), true, kBlack);
    Save_YES_but = button(this, "Save_YES_but", "YES", QRect(56, 84, 75, 25));
    Save_NO_But = button(this, "Save_NO_But", "NO", QRect(204, 84, 75, 25));
    // The default is the answer that leaves the cycler's settings as they are.
    Save_NO_But->setDefault(true);
    setTabOrder(Save_YES_but, Save_NO_But);
    connect(Save_YES_but, &QPushButton::clicked, this, &TConfirm_Write::Save_YES_butClick);
    connect(Save_NO_But, &QPushButton::clicked, this, &TConfirm_Write::Save_NO_ButClick);
}

void TConfirm_Write::Save_YES_butClick()
{
    app.Main_Form->WriteSettingsToCycler();
}

void TConfirm_Write::Save_NO_ButClick()
{
    hideAndEnableMain(false);
}

void TConfirm_Write::Confirm_Write_Close()
{
    // True also calls show() on the main window, which the NO button skips.
    hideAndEnableMain(true);
}
