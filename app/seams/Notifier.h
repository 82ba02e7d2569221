#pragma once

#include <QString>

#include <memory>

// The desktop's notifications: the freedesktop notification service on Linux, the tray on
// Windows (Notifier_dbus.cpp, Notifier_tray.cpp). Where the desktop has none, a
// notification is skipped quietly and that is said once on stderr; it never waits for the
// desktop.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void notify(const QString& title, const QString& text) = 0;
};

// This platform's notifier, on the session the program runs in.
std::unique_ptr<Notifier> makeDesktopNotifier();
