#include "Platform.h"

#include "ComPort.h"
#include "QtPrompts.h"
#include "QtSerialBackend.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

Platform Platform::real()
{
    Platform p;
    p.makeSerial = [] { return std::make_unique<cyclerlink::QtSerialBackend>(); };
    p.prompts = std::make_shared<QtPrompts>();
    p.pause = [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); };
    p.tickMs = [] {
        static QElapsedTimer clock = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return static_cast<long long>(clock.elapsed());
    };
    p.now = [] { return QDateTime::currentDateTime(); };
    p.devicePath = [](int port) { return cyclerlink::comDevicePath(port); };
    p.programDir = QCoreApplication::applicationDirPath();
    p.workingDir = QDir::currentPath();
    return p;
}
