#pragma once

#include "Notifier.h"

#include <QDBusConnection>

// Notify calls to org.freedesktop.Notifications on `bus`, sent without waiting for the
// answer; no bus, or no service on it, is said once on stderr.
class FreedesktopNotifier : public Notifier {
public:
    explicit FreedesktopNotifier(const QDBusConnection& bus);
    void notify(const QString& title, const QString& text) override;

private:
    void sayOnce(const QString& why);

    QDBusConnection bus_;
    bool said_ = false;
};
