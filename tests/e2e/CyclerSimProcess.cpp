/*
 * Starts the simulator as a child process and ends it again, blocking at both ends. The
 * constructor returns once the first line of output is in and kept as the terminal path. No
 * failure throws: it leaves the path empty and a text in error_, which the caller has to check.
 */
#include "CyclerSimProcess.h"

namespace e2e {

namespace {
// Generous: the machine may be busy building; nothing here is timed.
constexpr int kStartTimeoutMs = 20000;
constexpr int kStopTimeoutMs = 10000;
} // namespace

CyclerSimProcess::CyclerSimProcess(const QStringList& arguments)
{
    process_.setProgram(QStringLiteral(CYCLER_SIM_PATH));
    process_.setArguments(arguments);
    process_.start(QIODevice::ReadOnly);
    if (!process_.waitForStarted(kStartTimeoutMs)) {
        error_ = "cycler-sim did not start: " + process_.errorString().toStdString();
        return;
    }
    // Output can arrive in pieces, so the wait repeats until a whole line is buffered. The timeout
    // starts anew with each piece.
    while (!process_.canReadLine()) {
        if (!process_.waitForReadyRead(kStartTimeoutMs)) {
            error_ = "cycler-sim printed no terminal path: " +
                     process_.readAllStandardError().toStdString();
            return;
        }
    }
    ptyPath_ = process_.readLine().trimmed().toStdString();
    if (ptyPath_.empty())
        error_ = "cycler-sim printed an empty line";
}

CyclerSimProcess::~CyclerSimProcess()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(kStopTimeoutMs)) {
        process_.kill();
        process_.waitForFinished(kStopTimeoutMs);
    }
}

} // namespace e2e
