#include "QtSerialBackend.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <cerrno>

#include <termios.h>

namespace cyclerlink {

namespace {

// Generous bound for one command frame at the slowest line speed, so a stuck line cannot
// hang the UI thread for ever.
constexpr int kWriteTimeoutMs = 5000;
// Longest time one count or purge spends taking input, well under the shortest pause of
// an exchange (150 ms). Only a far end that sends faster than it is taken reaches it.
constexpr qint64 kTakeInputMs = 50;

} // namespace

QtSerialBackend::QtSerialBackend()
{
    // Also bounds what the notifier reads while an event loop runs (unbounded by default).
    port_.setReadBufferSize(kInputBound);
}

QtSerialBackend::~QtSerialBackend()
{
    close();
}

bool QtSerialBackend::open(const std::string& devicePath)
{
    if (port_.isOpen())
        close();
    port_.setPortName(QString::fromStdString(devicePath));
    // QSerialPort takes a lock file, so the device is not shared with another program.
    if (!port_.open(QIODevice::ReadWrite)) {
        port_.clearError();
        return false;
    }
    return true;
}

bool QtSerialBackend::configure(const LineSettings& settings)
{
    if (!port_.isOpen())
        return false;
    drainOutput();
    bool ok = port_.setBaudRate(settings.baud);
    ok = port_.setDataBits(QSerialPort::Data8) && ok;
    ok = port_.setParity(QSerialPort::NoParity) && ok;
    ok = port_.setStopBits(QSerialPort::OneStop) && ok;
    ok = port_.setFlowControl(settings.hardwareHandshake ? QSerialPort::HardwareControl
                                                         : QSerialPort::NoFlowControl) &&
         ok;
    // DTR is always held inactive; RTS too unless the hardware handshake drives it. A
    // pseudo-terminal has no modem lines and refuses both with UnsupportedOperationError,
    // which leaves the port usable.
    auto lineOff = [this](bool done) {
        if (!done && port_.error() == QSerialPort::UnsupportedOperationError) {
            port_.clearError();
            return true;
        }
        return done;
    };
    ok = lineOff(port_.setDataTerminalReady(false)) && ok;
    if (!settings.hardwareHandshake)
        ok = lineOff(port_.setRequestToSend(false)) && ok;
    port_.clearError();
    return ok;
}

void QtSerialBackend::drainOutput()
{
    if (!port_.isOpen())
        return;
    while (port_.bytesToWrite() > 0 && port_.waitForBytesWritten(kWriteTimeoutMs)) {
    }
    // Returns once the last bit is on the wire; a gone device fails at once.
    while (::tcdrain(port_.handle()) == -1 && errno == EINTR) {
    }
    port_.clearError();
}

void QtSerialBackend::close()
{
    if (port_.isOpen()) {
        // close() restores the settings the port had before open at once, without waiting
        // for the output. After the drain that is safe, and it leaves the port as found for
        // the next program, so restoring stays on.
        drainOutput();
        port_.close();
    }
    port_.clearError();
}

bool QtSerialBackend::isOpen() const
{
    return port_.isOpen();
}

long long QtSerialBackend::write(std::string_view bytes)
{
    if (!port_.isOpen() || bytes.empty())
        return 0;
    const qint64 queuedNow = port_.write(bytes.data(), static_cast<qint64>(bytes.size()));
    if (queuedNow < 0) {
        closeIfGone();
        port_.clearError();
        return 0;
    }
    // write() only fills Qt's buffer; without an event loop the bytes leave only here.
    while (port_.bytesToWrite() > 0 && port_.waitForBytesWritten(kWriteTimeoutMs)) {
    }
    const long long written = queuedNow - port_.bytesToWrite();
    if (!closeIfGone())
        port_.clearError();
    return written;
}

int QtSerialBackend::queued()
{
    if (!port_.isOpen())
        return 0;
    takeKernelInput();
    if (closeIfGone())
        return 0;
    return static_cast<int>(port_.bytesAvailable());
}

std::string QtSerialBackend::read(int maxBytes)
{
    if (!port_.isOpen() || maxBytes <= 0)
        return {};
    const QByteArray data = port_.read(maxBytes);
    return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

void QtSerialBackend::purge()
{
    if (!port_.isOpen())
        return;
    takeKernelInput();
    if (closeIfGone())
        return;
    port_.clear(QSerialPort::AllDirections);
    port_.clearError();
}

void QtSerialBackend::takeKernelInput()
{
    // Stops at the first poll that finds nothing, when the far end has gone (every poll
    // then fails at once), when the buffer holds its bound, or after kTakeInputMs: a device
    // that never stops sending must not keep the UI thread here.
    QElapsedTimer elapsed;
    elapsed.start();
    while (port_.bytesAvailable() < kInputBound && elapsed.elapsed() < kTakeInputMs &&
           port_.waitForReadyRead(0)) {
    }
}

bool QtSerialBackend::closeIfGone()
{
    const auto error = port_.error();
    if (error == QSerialPort::ReadError || error == QSerialPort::ResourceError) {
        close();
        return true;
    }
    if (error == QSerialPort::TimeoutError)
        port_.clearError();
    return false;
}

} // namespace cyclerlink
