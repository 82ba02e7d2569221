#pragma once

#include "Windows.h"

#include <QDialog>

// A small fixed-size window shown modeless above the main window. It has no widget parent:
// a child of the main window would be disabled with it.
class DialogBase : public QDialog {
    Q_OBJECT
public:
    DialogBase(Windows& windows, const QString& objectName, const QString& caption,
               QSize clientSize, bool minMaxButtons = false);

protected:
    // The user closed the window from its title bar or by the system's close command.
    virtual void FormClose() = 0;

    // Hide this window; enable the main window and, when asked, make it visible.
    void hideAndEnableMain(bool showMain);

    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

    Windows& app;
};
