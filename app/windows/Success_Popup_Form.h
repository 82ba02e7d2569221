/*
 * Declares the success box; closing the window goes through the FormClose override, while the
 * button has its own handler.
 */
#pragma once

#include "DialogBase.h"

class QLabel;
class QPushButton;

// Ends a settings transfer that succeeded.
class TSuccess_Popup : public DialogBase {
    Q_OBJECT
public:
    explicit TSuccess_Popup(Windows& windows);

    QLabel* Label1;
    QLabel* Label2;
    QPushButton* Button1;

    void Button1Click();

protected:
    void FormClose() override { Success_Popup_Close(); }

private:
    void Success_Popup_Close();
};
