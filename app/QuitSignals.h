#pragma once

#include <QObject>

#include <functional>

// What ends the program from outside calls `onSignal` from the event loop instead, so that
// the program ends the way closing it does: the working copies it made are deleted. On
// Linux SIGTERM, SIGINT and SIGHUP (kill, a terminal, the session); on Windows the
// console's Ctrl+C, Ctrl+Break and close, the user's logoff and the system's shutdown, and
// the end of the desktop session. One at a time per process; the default handling comes
// back when it goes.
class QuitSignals : public QObject {
public:
    explicit QuitSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~QuitSignals() override;
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    std::function<void()> onSignal_;
    QObject* hook_ = nullptr; // what wakes the event loop; none when another one is installed
};
