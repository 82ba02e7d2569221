// Renders every tab of the main window and every dialog to PNG files, for looking at the
// layout without a display: window_gallery OUTDIR
#include "Bat_Charge_Config_Main.h"
#include "Confirm_Read_Form.h"
#include "Confirm_Write_Form.h"
#include "CyclerApplication.h"
#include "EraseLog_Confirm.h"
#include "Error_Popup_Form.h"
#include "Success_Popup_Form.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>


int main(int argc, char* argv[])
{
    QApplication qapp(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    CyclerApplication app(Platform::real());
    TMain_Form& m = app.mainForm();
    m.show();
    for (int i = 0; i < m.PageControl1->count(); ++i) {
        m.PageControl1->setCurrentIndex(i);
        QApplication::processEvents();
        m.grab().save(QStringLiteral("%1/main_tab%2.png").arg(out).arg(i + 1));
    }
    const std::pair<QWidget*, const char*> dialogs[] = {
        {app.windows().Confirm_Read, "confirm_read"},
        {app.windows().Confirm_Write, "confirm_write"},
        {app.windows().Error_Popup, "error_popup"},
        {app.windows().Success_Popup, "success_popup"},
        {app.windows().Confirm_Erase_Logs_Form, "confirm_erase"},
    };
    for (const auto& [w, name] : dialogs) {
        w->show();
        QApplication::processEvents();
        w->grab().save(QStringLiteral("%1/%2.png").arg(out, QString::fromLatin1(name)));
        w->hide();
    }
    return 0;
}
