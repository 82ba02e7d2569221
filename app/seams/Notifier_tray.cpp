/*
 * Shows notifications as messages of a system tray icon, which is created at the first one and
 * then reused.
 */
#include "Notifier.h"

#include <QApplication>
#include <QSystemTrayIcon>

#include <cstdio>

namespace {

// The tray's balloon: an icon of the program's in the tray while it runs.
class TrayNotifier : public Notifier {
public:
    void notify(const QString& title, const QString& text) override
    {
        // Asked at each notification, so a tray that appears later is used from then on, even
        // after its absence was reported.
        if (!QSystemTrayIcon::isSystemTrayAvailable() || !QSystemTrayIcon::supportsMessages()) {
            if (!said_)
                std::fprintf(stderr, "Desktop notifications are off: no system tray\n");
            said_ = true;
            return;
        }
        if (!icon_) {
            // Made here rather than at construction, so no icon appears until there is something
            // to show.
            icon_ = std::make_unique<QSystemTrayIcon>(QApplication::windowIcon());
            icon_->setToolTip(QApplication::applicationName());
            icon_->show();
        }
        icon_->showMessage(title, text, QSystemTrayIcon::Information);
    }

private:
    std::unique_ptr<QSystemTrayIcon> icon_;
    bool said_ = false;
};

} // namespace

std::unique_ptr<Notifier> makeDesktopNotifier()
{
    return std::make_unique<TrayNotifier>();
}
