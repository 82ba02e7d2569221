// The main window's side of the pack histories.
#include "Bat_Charge_Config_Main.h"

void TMain_Form::showPackHistory(const QString&) {}

void TMain_Form::packTestsChanged(long long) {}
