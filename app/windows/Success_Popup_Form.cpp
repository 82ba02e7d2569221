/*
 * Builds the box shown after a successful settings transfer and gives control back to the main
 * window when it goes. Both ways out call hideAndEnableMain, which matters because the transfer
 * disabled the main window.
 */
#include "Success_Popup_Form.h"

#include "Bat_Charge_Config_Main.h"
#include "Widgets.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using namespace widgets;

TSuccess_Popup::TSuccess_Popup(Windows& windows)
    : DialogBase(windows, "Success_Popup", "Success!", QSize(274, 118))
{
    Label1 = label(this, "Label1", "Success !", QRect(0, 14, 274, 20), true, kTeal, 10);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    Label2 = label(this, "Label2", "The operation completed successfully.", QRect(0, 44, 274, 16),
                   true, kBlack);
    Label2->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    Button1 = button(this, "Button1", "Close Window", QRect(87, 78, 100, 25));
    connect(Button1, &QPushButton::clicked, this, &TSuccess_Popup::Button1Click);
}

void TSuccess_Popup::Button1Click()
{
    hideAndEnableMain(true);
    // The transfer leaves the bar at 100, so the button puts it back to the start.
    app.Main_Form->ProgressBar1->setValue(0);
}

void TSuccess_Popup::Success_Popup_Close()
{
    hideAndEnableMain(true);
}
