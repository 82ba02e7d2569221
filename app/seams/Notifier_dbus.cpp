/*
 * Sends each notification as an asynchronous D-Bus call and watches for its reply. Without a bus
 * nothing is sent; an error reply is reported through the same once-only message, but later
 * notifications are still tried.
 */
#include "FreedesktopNotifier.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <cstdio>

namespace {

// A notification stays as long as the desktop keeps it: an alarm at night is read in the
// morning.
constexpr int kExpireAsTheServerDecides = -1;

} // namespace

FreedesktopNotifier::FreedesktopNotifier(const QDBusConnection& bus) : bus_(bus) {}

void FreedesktopNotifier::sayOnce(const QString& why)
{
    if (said_)
        return;
    said_ = true;
    std::fprintf(stderr, "Desktop notifications are off: %s\n", why.toLocal8Bit().constData());
}

void FreedesktopNotifier::notify(const QString& title, const QString& text)
{
    if (!bus_.isConnected()) {
        sayOnce(QStringLiteral("no session bus"));
        return;
    }
    // The C++ type of each argument sets its D-Bus type, so the second must stay unsigned; its 0
    // replaces no earlier notification.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
    call << QCoreApplication::applicationName() << 0u << QString() << title << text << QStringList()
         << QVariantMap() << kExpireAsTheServerDecides;
    // Owned by answers_, so an unanswered watcher goes with the notifier and its lambda cannot run
    // on a dead `this`.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), &answers_);
    ++pending_;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [this, watcher] {
        const QDBusPendingReply<uint> reply = *watcher;
        --pending_;
        if (reply.isError())
            sayOnce(reply.error().message());
        watcher->deleteLater();
    });
}

std::unique_ptr<Notifier> makeDesktopNotifier()
{
    // sessionBus() returns a connection object even when connecting failed; notify() checks it at
    // each call.
    return std::make_unique<FreedesktopNotifier>(QDBusConnection::sessionBus());
}
