/*
 * Builds a small question window and routes its answers. The main window disables itself before
 * showing it, so NO and a close both go through hideAndEnableMain to make the main window usable
 * again, while YES hands over to the main window's transfer procedure.
 */
#include "Confirm_Read_Form.h"

#include "Bat_Charge_Config_Main.h"
#include "Widgets.h"

#include <QLabel>
#include <QPushButton>

using namespace widgets;

TConfirm_Read::TConfirm_Read(Windows& windows)
    : DialogBase(windows, "Confirm_Read", "Confirm_Read", QSize(337, 124))
{
    Label1 = label(this, "Label1", "You are about to Overwrite this Program's current",
                   QRect(16, 10, 310, 16), true, kNavy);
    Label3 = label(this, "Label3", "settings with the Battery Cycler settings.",
                   QRect(16, 28, 310, 16), true, kNavy);
    Label2 = label(this, "Label2", "Continue?", QRect(16, 54, 200, 16), true, kBlack);
    Read_YES_but = button(this, "Read_YES_but", "YES", QRect(56, 84, 75, 25));
    Read_NO_but = button(this, "Read_NO_but", "NO", QRect(206, 84, 75, 25));
    // Enter pressed without moving to YES answers NO, which changes no settings.
    Read_NO_but->setDefault(true);
    setTabOrder(Read_YES_but, Read_NO_but);
    connect(Read_YES_but, &QPushButton::clicked, this, &TConfirm_Read::Read_YES_butClick);
    connect(Read_NO_but, &QPushButton::clicked, this, &TConfirm_Read::Read_NO_butClick);
}

void TConfirm_Read::Read_YES_butClick()
{
    app.Main_Form->ReadSettingsFromCycler();
}

void TConfirm_Read::Read_NO_butClick()
{
    // False: the main window was only disabled, not hidden, so enabling it is enough.
    hideAndEnableMain(false);
}

void TConfirm_Read::Confirm_Read_Close()
{
    hideAndEnableMain(true);
}
