#pragma once

#include "Notifier.h"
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
    std::function<void(int ms)> pause;               // waits; no input handled meanwhile
    std::function<long long()> tickMs;               // millisecond clock for the serial deadlines
    std::function<QDateTime()> now;                  // local date and time
    std::function<std::string(int port)> devicePath; // "COM" n -> device
    // The desktop's notifications; unset: the capture's alerts notify nobody.
    std::function<std::unique_ptr<Notifier>()> makeNotifier;
    QString programDir; // where voltage files are written (see voltageFileFolder)
    QString workingDir;
    QString packStorePath; // the pack store's file; empty: packs.sqlite in programDir
    // How long a change to the pack store waits for another program's change to end.
    int packStoreBusyTimeoutMs = 5000;

    // The real machine: the platform's serial port, message boxes, event-loop pauses, the
    // process's clock.
    static Platform real();
};

// The folder voltage files go to: the program's own folder when it runs from a build tree
// or a folder of its own; when it is installed (its folder is the install prefix's bin
// folder, or a system one), the per-user data folder instead, since a system folder is
// never written, whoever runs it.
QString voltageFileFolder(const QString& programDir, const QString& installBinDir,
                          const QString& userDataDir);
// That folder for this program as it runs (a QCoreApplication must exist).
QString programVoltageFileFolder();

// Creates the voltage file folder when missing and makes it the working directory.
void enterVoltageFileFolder(Platform& platform);

// Waits `ms` with the event loop running but no handler run by the user's input: the windows
// repaint and answer the desktop, the serial port's notifiers run; within an exchange the
// gate drops or holds each click and key as it arrives, elsewhere they stay queued until the
// handler that paused has returned.
void eventLoopPause(int ms);
