#include "QuitSignals_win32.h"
#include "QuitSignals.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QSessionManager>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>

#include <windows.h>

namespace {

// The console calls its handler on a thread of its own, holding the console's lock, which
// SetConsoleCtrlHandler takes too: the handler may only post to the event loop, under this
// lock, which the hooks' end also takes.
std::mutex lock;
std::condition_variable ended;
QObject* receiver = nullptr;    // the installed hooks' object, under `lock`
std::function<void()> quitCall; // what it runs on the event loop, under `lock`
bool ending = false;            // the installed hooks are gone, under `lock`

// Below the time the system gives a console's close, logoff or shutdown before it ends the
// process itself (5 s). Under `lock`.
std::chrono::milliseconds endWait{4500};

BOOL WINAPI onConsoleEvent(DWORD type)
{
    std::unique_lock held(lock);
    if (!receiver)
        return FALSE;
    // Dropped by Qt when the hooks go before the event loop gets to it.
    QMetaObject::invokeMethod(receiver, quitCall, Qt::QueuedConnection);
    if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT)
        return TRUE;
    // Close, logoff and shutdown end the process once this returns: wait until the end
    // the event loop runs has let the hooks go, or nearly as long as the system waits.
    ended.wait_for(held, endWait, [] { return ending; });
    return TRUE;
}

} // namespace

QuitSignals::QuitSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal))
{
    {
        const std::lock_guard held(lock);
        if (receiver)
            return; // another one is installed: the default handling stays
        hook_ = new QObject(this);
        receiver = hook_;
        quitCall = [this] {
            if (onSignal_)
                onSignal_();
        };
        ending = false;
    }
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    // The end of the desktop session asks the windows first: the program ends there, while
    // it still may, as it does on the console's events.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::commitDataRequest, hook_, [this](QSessionManager&) {
            if (onSignal_)
                onSignal_();
        });
}

QuitSignals::~QuitSignals()
{
    if (!hook_)
        return;
    // The program has ended: a handler waiting for that returns now, and lets the system
    // end the process. Only then is the handler taken away, as that waits for the console's
    // lock, which a waiting handler holds until it returns.
    {
        const std::lock_guard held(lock);
        receiver = nullptr;
        quitCall = nullptr;
        ending = true;
    }
    ended.notify_all();
    ::SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    delete hook_;
}

std::chrono::milliseconds setConsoleEndWait(std::chrono::milliseconds wait)
{
    const std::lock_guard held(lock);
    return std::exchange(endWait, wait);
}
