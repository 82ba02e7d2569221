#include "DialogBase.h"

#include "Bat_Charge_Config_Main.h"
#include "Widgets.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>

DialogBase::DialogBase(Windows& windows, const QString& objectName, const QString& caption,
                       QSize clientSize, bool minMaxButtons)
    : QDialog(nullptr), app(windows)
{
    setObjectName(objectName);
    setWindowTitle(caption);
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (minMaxButtons)
        flags |= Qt::WindowMinMaxButtonsHint;
    setWindowFlags(flags);
    setModal(false);
    setFixedSize(clientSize);
    setFont(widgets::tabFont());
}

void DialogBase::hideAndEnableMain(bool showMain)
{
    hide();
    app.Main_Form->setEnabled(true);
    if (showMain)
        app.Main_Form->show();
}

void DialogBase::closeEvent(QCloseEvent* event)
{
    if (app.Main_Form && app.Main_Form->gate().holdClose(this)) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void DialogBase::keyPressEvent(QKeyEvent* event)
{
    // Escape would hide the window without the close handling that enables the main window.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void DialogBase::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (app.Main_Form && windowHandle() && app.Main_Form->windowHandle())
        windowHandle()->setTransientParent(app.Main_Form->windowHandle());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // Without a window manager to place it, a dialog shown after the main window was raised
    // would open behind it, and the disabled main window would look frozen.
    raise();
    activateWindow();
}
