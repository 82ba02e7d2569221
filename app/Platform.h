#pragma once

#include "Prompts.h"
#include "SerialBackend.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <string>

class QWidget;

// Everything the windows reach outside the process, injectable for tests.
struct Platform {
    std::function<std::unique_ptr<cyclerlink::SerialBackend>()> makeSerial;
    std::shared_ptr<cyclerlink::Prompts> prompts;
    std::function<void(int ms)> pause;               // waits; no user input meanwhile
    std::function<long long()> tickMs;               // millisecond clock for the serial deadlines
    std::function<QDateTime()> now;                  // local date and time
    std::function<std::string(int port)> devicePath; // "COM" n -> device
    QString programDir;
    QString workingDir;

    // The real machine: QSerialPort, message boxes, event-loop pauses, the process's clock.
    static Platform real();
};

// Waits `ms` with the event loop running but no user input delivered: the windows repaint
// and answer the desktop, the serial port's notifiers run, clicks and keys stay queued until
// the handler that paused has returned.
void eventLoopPause(int ms);
