// Renders every tab of the main window and every dialog to PNG files, for looking at the
// layout without a display, then the windows after a settings read and a log download
// from the in-process simulated cycler: window_gallery OUTDIR
#include "Bat_Charge_Config_Main.h"
#include "Confirm_Read_Form.h"
#include "Confirm_Write_Form.h"
#include "CyclerApplication.h"
#include "EraseLog_Confirm.h"
#include "Error_Popup_Form.h"
#include "QtPrompts.h"
#include "SimSerialBackend.h"
#include "Success_Popup_Form.h"

#include <QApplication>
#include <QDir>
#include <QTabWidget>

namespace {

void save(QWidget* w, const QString& path)
{
    QApplication::processEvents();
    w->grab().save(path);
}

// The windows on a simulated cycler whose time moves only when the program pauses.
Platform simulatedPlatform(sim::VirtualClock& clock)
{
    Platform p = Platform::real();
    p.makeSerial = [&clock] { return std::make_unique<sim::SimSerialBackend>(clock); };
    p.pause = [&clock](int ms) { clock.advance(ms); };
    p.tickMs = [&clock] { return static_cast<long long>(clock.now()); };
    p.devicePath = [](int port) { return "/dev/sim" + std::to_string(port); };
    return p;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication qapp(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(out);
    sim::VirtualClock clock;
    CyclerApplication app(simulatedPlatform(clock));
    TMain_Form& m = app.mainForm();
    m.show();
    for (int i = 0; i < m.PageControl1->count(); ++i) {
        m.PageControl1->setCurrentIndex(i);
        save(&m, QStringLiteral("%1/main_tab%2.png").arg(out).arg(i + 1));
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
        save(w, QStringLiteral("%1/%2.png").arg(out, QString::fromLatin1(name)));
        w->hide();
    }

    // A day of the cycler's job, then a settings read and a log download.
    clock.advance(26 * 3600 * 1000LL);
    m.PageControl1->setCurrentWidget(m.TabSheet4);
    m.ReadSettingsFromCycler();
    save(&m, out + "/after_read.png");
    app.windows().Success_Popup->Button1Click();
    m.PageControl1->setCurrentWidget(m.TabSheet3);
    m.RdLog_SpeedButtonClick();
    save(&m, out + "/after_log.png");
    return 0;
}
