// The procedures run by the confirmation windows' YES buttons.
#include "Bat_Charge_Config_Main.h"

#include "Confirm_Read_Form.h"
#include "Confirm_Write_Form.h"

void TMain_Form::ReadSettingsFromCycler()
{
    app_.Confirm_Read->hide();
    setEnabled(true);
}

void TMain_Form::WriteSettingsToCycler()
{
    app_.Confirm_Write->hide();
    setEnabled(true);
}

void TMain_Form::EraseCyclerLog()
{
    setEnabled(true);
    raise();
    activateWindow();
    repaint();
}
