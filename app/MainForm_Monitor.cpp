// The Results Log tab's voltage and current readings, their status line and the capture.
#include "Bat_Charge_Config_Main.h"

#include "Widgets.h"

#include <QLabel>
#include <QTimer>

void TMain_Form::Volt_Status_Erase_TimerTimer()
{
    Volt_Status_Erase_Timer->stop();
    Status_Result_StaticText->setText(" Idle ");
    widgets::setTextColour(Status_Result_StaticText, widgets::kBlack);
}
