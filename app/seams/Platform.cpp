#include "Platform.h"

#include "ComPort.h"
#include "ExchangeGate.h"
#include "FileOps.h"
#include "PlatformSerial.h"
#include "QtPrompts.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTimer>

void eventLoopPause(int ms)
{
    if (ms <= 0)
        return;
    // A precise timer: the pauses are the protocol's only pacing, a coarse one would stretch
    // them by up to 5 %.
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    // Within an exchange the gate judges the user's input as it arrives (dropped when aimed
    // at a disabled control, else held); elsewhere it waits in the window system's queue.
    loop.exec(ExchangeGate::anyBusy() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

QString voltageFileFolder(const QString& programDir, const QString& installBinDir,
                          const QString& userDataDir)
{
    const QString dir = QDir::cleanPath(programDir);
    if (fileops::programFolderTakesFiles(dir.toStdString(),
                                         QDir::cleanPath(installBinDir).toStdString()))
        return dir;
    return QDir::cleanPath(userDataDir + "/cycler-config");
}

QString programVoltageFileFolder()
{
    return voltageFileFolder(QCoreApplication::applicationDirPath(),
                             QStringLiteral(CYCLER_INSTALL_BINDIR),
                             QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

Platform Platform::real()
{
    Platform p;
    p.makeSerial = &cyclerlink::makePlatformSerial;
    p.prompts = std::make_shared<QtPrompts>();
    p.pause = &eventLoopPause;
    p.tickMs = [] {
        static QElapsedTimer clock = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return static_cast<long long>(clock.elapsed());
    };
    p.now = [] { return QDateTime::currentDateTime(); };
    p.devicePath = [](int port) {
        return cyclerlink::comDevicePath(port, &cyclerlink::defaultDevicePath);
    };
    p.makeNotifier = &makeDesktopNotifier;
    p.programDir = programVoltageFileFolder();
    p.workingDir = QDir::currentPath();
    return p;
}

void enterVoltageFileFolder(Platform& platform)
{
    // As a desktop shortcut starts the program in its folder: the plot's file dialog, which
    // starts in the working directory, then opens where the voltage files are.
    QDir().mkpath(platform.programDir);
    if (QDir::setCurrent(platform.programDir))
        platform.workingDir = QDir::currentPath();
}
