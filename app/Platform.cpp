/*
 * Supplies the working implementations behind Platform: the serial port, prompts, pause, clock and
 * paths.
 */
#include "Platform.h"

#include "ComPort.h"
#include "QtPrompts.h"
#include "QtSerialBackend.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

void eventLoopPause(int ms)
{
    // Returns without entering the loop, so a zero pause delivers no events.
    if (ms <= 0)
        return;
    // A precise timer: the pauses are the protocol's only pacing, a coarse one would stretch
    // them by up to 5 %.
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

Platform Platform::real()
{
    Platform p;
    p.makeSerial = [] { return std::make_unique<cyclerlink::QtSerialBackend>(); };
    p.prompts = std::make_shared<QtPrompts>();
    p.pause = &eventLoopPause;
    p.tickMs = [] {
        // The clock starts at the first call and is shared by every Platform made here, so only
        // differences between readings mean anything.
        static QElapsedTimer clock = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return static_cast<long long>(clock.elapsed());
    };
    p.now = [] { return QDateTime::currentDateTime(); };
    p.devicePath = [](int port) { return cyclerlink::comDevicePath(port); };
    // Needs the application object to exist already. Both folders are read once, so a later change
    // of directory does not show.
    p.programDir = QCoreApplication::applicationDirPath();
    p.workingDir = QDir::currentPath();
    return p;
}
