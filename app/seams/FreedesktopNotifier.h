#pragma once

#include "Notifier.h"

#include <QDBusConnection>
#include <QObject>

// Notify calls to org.freedesktop.Notifications on `bus`, sent without waiting for the
// answer; no bus, or no service on it, is said once on stderr.
class FreedesktopNotifier : public Notifier {
public:
    explicit FreedesktopNotifier(const QDBusConnection& bus);
    void notify(const QString& title, const QString& text) override;
    bool saidOff() const { return said_; }
    int pending() const { return pending_; } // calls not answered yet

private:
    void sayOnce(const QString& why);

    QDBusConnection bus_;
    QObject answers_; // the calls' watchers: gone with the notifier, they call nothing
    bool said_ = false;
    int pending_ = 0;
};
