#pragma once

#include "DialogBase.h"

class QLabel;
class QPushButton;

// Ends a settings transfer that failed, with what to check.
class TError_Popup : public DialogBase {
    Q_OBJECT
public:
    explicit TError_Popup(Windows& windows);

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QPushButton* Button1;

    void Button1Click();

protected:
    void FormClose() override { Error_Popup_Close(); }

private:
    void Error_Popup_Close();
};
