/*
 * Lays out a fixed message with three things to check, and gives the main window back when the
 * user leaves by the button or the title bar.
 */
#include "Error_Popup_Form.h"

#include "Widgets.h"

#include <QLabel>
#include <QPushButton>

using namespace widgets;

TError_Popup::TError_Popup(Windows& windows)
    : DialogBase(windows, "Error_Popup", "Error!", QSize(273, 187))
{
    Label1 = label(this, "Label1", "Communication Error Reported!", QRect(0, 12, 273, 20), true,
                   kRed, 10);
    // The label is as wide as the 273-pixel client area, so centring the text in it centres it in
    // the window.
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    Label2 = label(this, "Label2", "The operation did not complete successfully.",
                   QRect(12, 40, 255, 16), true);
    Label3 = label(this, "Label3", "Check the following:", QRect(12, 64, 240, 16), true);
    Label4 = label(this, "Label4", "Battery Cycler Power", QRect(40, 82, 220, 16), true);
    Label5 = label(this, "Label5", "RS-232 Connections", QRect(40, 100, 220, 16), true);
    Label6 = label(this, "Label6", "COM Port Selection", QRect(40, 118, 220, 16), true);
    Button1 = button(this, "Button1", "Close Window", QRect(86, 148, 100, 25));
    connect(Button1, &QPushButton::clicked, this, &TError_Popup::Button1Click);
}

void TError_Popup::Button1Click()
{
    // True makes the main window visible as well as enabled, the same ending as closing from the
    // title bar.
    hideAndEnableMain(true);
}

void TError_Popup::Error_Popup_Close()
{
    hideAndEnableMain(true);
}
