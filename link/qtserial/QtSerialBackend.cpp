#include "QtSerialBackend.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <cerrno>
#include <cstring>

#include <sys/ioctl.h>
#include <termios.h>

namespace cyclerlink {

namespace {

// Generous bound for one command frame at the slowest line speed, so a stuck line cannot
// hang the UI thread for ever.
constexpr int kWriteTimeoutMs = 5000;
// Longest time one count or purge spends taking input, well under the shortest pause of
// an exchange (150 ms). Only a far end that sends faster than it is taken reaches it.
constexpr qint64 kTakeInputMs = 50;

bool isGoneError(QSerialPort::SerialPortError error)
{
    // Qt reports a far end that went away as a read error (a pseudo-terminal's hang-up),
    // a resource error (an unplugged adapter) or a write error.
    return error == QSerialPort::ReadError || error == QSerialPort::ResourceError ||
           error == QSerialPort::WriteError;
}

} // namespace

QtSerialBackend::QtSerialBackend(std::vector<std::string> lockDirectories)
    : claim_(std::move(lockDirectories))
{
    // Also bounds what the notifier reads while an event loop runs (unbounded by default).
    port_.setReadBufferSize(kInputBound);
    // The notifier meets the hang-up during a pause and would fire on it without end: let
    // go of the device as soon as the event loop is back, not inside Qt's own handler.
    QObject::connect(&port_, &QSerialPort::errorOccurred, &port_,
                     [this](QSerialPort::SerialPortError error) {
                         if (!isGoneError(error))
                             return;
                         QMetaObject::invokeMethod(
                             &port_,
                             [this, open = opens_] {
                                 if (open == opens_ && port_.isOpen())
                                     lose();
                             },
                             Qt::QueuedConnection);
                     });
}

QtSerialBackend::~QtSerialBackend()
{
    close();
}

bool QtSerialBackend::open(const std::string& devicePath)
{
    if (isOpen())
        close();
    openFailure_.clear();
    // The device itself, not a link to it: the lock files of other programs name it so,
    // and so does the one QSerialPort makes from the name it is given.
    const std::string device = canonicalDevicePath(devicePath);
    if (device.empty()) {
        openFailure_ = devicePath + ": " + std::strerror(errno);
        return false;
    }
    // Before the port's open, which raises DTR and RTS on the line of whoever holds it.
    if (auto refusal = claim_.check(device)) {
        openFailure_ = std::move(*refusal);
        return false;
    }
    port_.setPortName(QString::fromStdString(device));
    if (!port_.open(QIODevice::ReadWrite)) {
        openFailure_ = device + ": " + port_.errorString().toStdString();
        port_.clearError();
        return false;
    }
    if (auto refusal = claim_.hold(port_.handle(), device)) {
        openFailure_ = std::move(*refusal);
        port_.close();
        port_.clearError();
        return false;
    }
    ++opens_;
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
    // Once the queue has been polled empty by the send, only the UART's own few bytes are
    // left for the drain to wait for.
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
        port_.close(); // and with its descriptor the flock
    }
    lost_ = false;
    port_.clearError();
}

bool QtSerialBackend::isOpen() const
{
    return port_.isOpen() || lost_;
}

// The device has gone: its descriptor goes at once (the notifier would spin on it), while
// the port counts as held until the exchange closes it, so the remaining commands fail
// quietly instead of reopening a device that is not there.
void QtSerialBackend::lose()
{
    port_.close();
    port_.clearError();
    lost_ = true;
}

long long QtSerialBackend::write(std::string_view bytes)
{
    if (!port_.isOpen())
        return -1;
    if (bytes.empty())
        return 0;
    const qint64 queuedNow = port_.write(bytes.data(), static_cast<qint64>(bytes.size()));
    if (queuedNow < 0) {
        if (!loseIfGone())
            port_.clearError();
        return -1;
    }
    // write() only fills Qt's buffer; without an event loop the bytes leave only here.
    while (port_.bytesToWrite() > 0 && port_.waitForBytesWritten(kWriteTimeoutMs)) {
    }
    const long long written = queuedNow - port_.bytesToWrite();
    if (!loseIfGone())
        port_.clearError();
    return written;
}

int QtSerialBackend::outputQueued()
{
    if (!port_.isOpen())
        return 0;
    int kernel = 0;
    if (::ioctl(port_.handle(), TIOCOUTQ, &kernel) == -1)
        kernel = 0; // a gone device has nothing left to send
    return static_cast<int>(port_.bytesToWrite()) + kernel;
}

int QtSerialBackend::queued()
{
    if (!port_.isOpen())
        return 0;
    takeKernelInput();
    if (loseIfGone())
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
    if (loseIfGone())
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

bool QtSerialBackend::loseIfGone()
{
    const auto error = port_.error();
    if (isGoneError(error)) {
        lose();
        return true;
    }
    if (error == QSerialPort::TimeoutError)
        port_.clearError();
    return false;
}

} // namespace cyclerlink
