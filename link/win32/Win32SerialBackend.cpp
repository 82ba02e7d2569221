#include "Win32SerialBackend.h"

#include "SystemText.h"

#include <algorithm>
#include <optional>

namespace cyclerlink {

namespace win32serial {

COMMTIMEOUTS timeouts()
{
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = 0;
    t.ReadTotalTimeoutConstant = 0;
    t.WriteTotalTimeoutMultiplier = 0;
    t.WriteTotalTimeoutConstant = 5000;
    return t;
}

DCB lineState(DCB from, const LineSettings& settings)
{
    DCB d = from;
    d.DCBlength = sizeof(DCB);
    d.BaudRate = static_cast<DWORD>(settings.baud);
    d.ByteSize = 8;
    d.Parity = NOPARITY;
    d.StopBits = ONESTOPBIT;
    d.fBinary = TRUE;
    d.fParity = FALSE;
    d.fOutxCtsFlow = settings.hardwareHandshake ? TRUE : FALSE;
    d.fOutxDsrFlow = FALSE;
    d.fDtrControl = DTR_CONTROL_DISABLE;
    d.fDsrSensitivity = FALSE;
    d.fTXContinueOnXoff = TRUE;
    d.fOutX = FALSE;
    d.fInX = FALSE;
    d.fErrorChar = FALSE;
    d.fNull = FALSE;
    d.fRtsControl = settings.hardwareHandshake ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_DISABLE;
    d.fAbortOnError = FALSE;
    return d;
}

bool isLostError(DWORD error)
{
    // An unplugged adapter: its handle answers with these until it is closed. Under Wine a
    // pseudo-terminal whose far end has gone answers "not ready".
    return error == ERROR_ACCESS_DENIED || error == ERROR_BAD_COMMAND ||
           error == ERROR_DEVICE_REMOVED || error == ERROR_OPERATION_ABORTED ||
           error == ERROR_NOT_READY;
}

} // namespace win32serial

Win32SerialBackend::~Win32SerialBackend()
{
    close();
}

bool Win32SerialBackend::open(const std::string& devicePath)
{
    if (isOpen())
        close();
    lastError_.clear();
    // No sharing: a port another program holds cannot be opened, nor this one by another.
    handle_ = api_.createFile(fileops::wideFromUtf8(devicePath).c_str(),
                              GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, 0);
    if (handle_ == INVALID_HANDLE_VALUE) {
        lastError_ = fileops::systemErrorText(api_.getLastError());
        return false;
    }
    // Without these a read waits for a full buffer: nothing is read before they hold.
    COMMTIMEOUTS t = win32serial::timeouts();
    if (!api_.setCommTimeouts(handle_, &t)) {
        lastError_ = fileops::systemErrorText(api_.getLastError());
        api_.closeHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return false;
    }
    found_ = DCB{};
    found_.DCBlength = sizeof(DCB);
    haveFound_ = api_.getCommState(handle_, &found_) != 0;
    return true;
}

bool Win32SerialBackend::configure(const LineSettings& settings)
{
    if (handle_ == INVALID_HANDLE_VALUE)
        return false;
    drainOutput();
    DCB now{};
    now.DCBlength = sizeof(DCB);
    if (!api_.getCommState(handle_, &now))
        now = found_;
    DCB wanted = win32serial::lineState(now, settings);
    bool ok = api_.setCommState(handle_, &wanted) != 0;
    if (!ok)
        lastError_ = fileops::systemErrorText(api_.getLastError());
    // The lines once more by themselves, as the state may not have reached them. A
    // pseudo-terminal under Wine has no modem lines and refuses these, which leaves the
    // port usable: their failure is no failure of the configuration.
    api_.escapeCommFunction(handle_, CLRDTR);
    if (!settings.hardwareHandshake)
        api_.escapeCommFunction(handle_, CLRRTS);
    return ok;
}

void Win32SerialBackend::drainOutput()
{
    if (handle_ == INVALID_HANDLE_VALUE)
        return;
    // Returns once the driver has sent what it was given; a gone device fails at once.
    if (!api_.flushFileBuffers(handle_))
        failed();
}

void Win32SerialBackend::close()
{
    if (handle_ != INVALID_HANDLE_VALUE) {
        // Given back after the drain, so that the tail of the output leaves at its speed,
        // and the port is left as found for the next program.
        drainOutput();
        if (handle_ != INVALID_HANDLE_VALUE) {
            if (haveFound_)
                api_.setCommState(handle_, &found_);
            api_.closeHandle(handle_);
        }
    }
    handle_ = INVALID_HANDLE_VALUE;
    haveFound_ = false;
    lost_ = false;
}

bool Win32SerialBackend::isOpen() const
{
    return handle_ != INVALID_HANDLE_VALUE || lost_;
}

bool Win32SerialBackend::failed()
{
    const DWORD error = api_.getLastError();
    lastError_ = fileops::systemErrorText(error);
    if (!win32serial::isLostError(error))
        return false;
    lose();
    return true;
}

// The device has gone: its handle goes at once, while the port counts as held until the
// exchange closes it, so the remaining commands fail quietly instead of reopening a device
// that is not there.
void Win32SerialBackend::lose()
{
    api_.closeHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    haveFound_ = false;
    lost_ = true;
}

long long Win32SerialBackend::write(std::string_view bytes)
{
    if (handle_ == INVALID_HANDLE_VALUE)
        return -1;
    if (bytes.empty())
        return 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), MAXDWORD));
    DWORD written = 0;
    if (!api_.writeFile(handle_, bytes.data(), size, &written, nullptr)) {
        failed();
        return written > 0 ? static_cast<long long>(written) : -1;
    }
    return static_cast<long long>(written);
}

// Both queues' counts; also clears a line error (a framing error, an overrun), after which
// the driver would otherwise hold the input back. Empty for a closed or gone port.
std::optional<COMSTAT> Win32SerialBackend::commStatus()
{
    if (handle_ == INVALID_HANDLE_VALUE)
        return std::nullopt;
    DWORD errors = 0;
    COMSTAT status{};
    if (!api_.clearCommError(handle_, &errors, &status)) {
        failed();
        return std::nullopt;
    }
    return status;
}

int Win32SerialBackend::outputQueued()
{
    const std::optional<COMSTAT> status = commStatus();
    // A gone device has nothing left to send.
    return status ? static_cast<int>(std::min<DWORD>(status->cbOutQue, 1U << 30)) : 0;
}

int Win32SerialBackend::queued()
{
    const std::optional<COMSTAT> status = commStatus();
    return status ? static_cast<int>(std::min<DWORD>(status->cbInQue, kInputBound)) : 0;
}

std::string Win32SerialBackend::read(int maxBytes)
{
    if (handle_ == INVALID_HANDLE_VALUE || maxBytes <= 0)
        return {};
    std::string data(static_cast<std::size_t>(std::min(maxBytes, kInputBound)), '\0');
    DWORD got = 0;
    // The timeouts make this return at once with what has arrived, however little.
    if (!api_.readFile(handle_, data.data(), static_cast<DWORD>(data.size()), &got, nullptr)) {
        failed();
        got = 0;
    }
    data.resize(got);
    return data;
}

void Win32SerialBackend::purge()
{
    if (handle_ == INVALID_HANDLE_VALUE)
        return;
    if (!api_.purgeComm(handle_, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT))
        failed();
}

} // namespace cyclerlink
