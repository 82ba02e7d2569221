#include "Win32SerialBackend.h"

#include "SystemText.h"

#include <algorithm>
#include <array>
#include <optional>

namespace cyclerlink {

namespace {

// Between two looks at the output count while draining: a few characters at 9600 baud.
constexpr DWORD kDrainPollMs = 2;
// A line held by its handshake ends the drain: at most twice the line time of what is
// queued and this, as the component's wait for a send.
constexpr long long kDrainSlackMs = 1000;

long long lineMs(long long bytes, DWORD baud)
{
    constexpr long long kBitsPerChar = 10; // start bit, 8 data bits, stop bit
    return bytes * kBitsPerChar * 1000 / std::max<long long>(baud, 1);
}

} // namespace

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

DWORD lastCharactersMs(const DCB& line)
{
    // Half bits, for one and a half stop bits. A speed the port never told counts as the
    // slowest one, so that no bit is cut.
    const long long stopHalfBits = line.StopBits == ONESTOPBIT     ? 2
                                   : line.StopBits == ONE5STOPBITS ? 3
                                                                   : 4;
    const long long halfBits =
        2 * (1 + line.ByteSize + (line.Parity != NOPARITY ? 1 : 0)) + stopHalfBits;
    const long long baud = line.BaudRate > 0 ? line.BaudRate : CBR_110;
    const long long perFifo = Win32SerialBackend::kUartFifo * halfBits * 1000;
    return static_cast<DWORD>((perFifo + 2 * baud - 1) / (2 * baud));
}

bool isLostError(DWORD error)
{
    // An unplugged adapter: its handle answers with these until it is closed (which of
    // them depends on the adapter's driver). Under Wine a pseudo-terminal whose far end
    // has gone answers "not ready".
    static constexpr std::array kLost = {
        DWORD{ERROR_ACCESS_DENIED},  DWORD{ERROR_BAD_COMMAND},
        DWORD{ERROR_DEVICE_REMOVED}, DWORD{ERROR_OPERATION_ABORTED},
        DWORD{ERROR_NOT_READY},      DWORD{ERROR_INVALID_HANDLE},
        DWORD{ERROR_GEN_FAILURE},    DWORD{ERROR_DEVICE_NOT_CONNECTED},
        kErrorNoSuchDevice,
    };
    return std::find(kLost.begin(), kLost.end(), error) != kLost.end();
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
                              GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING, FILE_FLAG_OVERLAPPED);
    if (handle_ == INVALID_HANDLE_VALUE) {
        lastError_ = fileops::systemErrorText(api_.getLastError());
        return false;
    }
    readEvent_ = api_.createEvent();
    // Without these a read waits for a full buffer: nothing is read before they hold.
    COMMTIMEOUTS t = win32serial::timeouts();
    if (!readEvent_ || !api_.setCommTimeouts(handle_, &t)) {
        lastError_ = fileops::systemErrorText(api_.getLastError());
        closePort();
        return false;
    }
    found_ = DCB{};
    found_.DCBlength = sizeof(DCB);
    haveFound_ = api_.getCommState(handle_, &found_) != 0;
    line_ = haveFound_ ? found_ : win32serial::lineState(DCB{}, LineSettings{});
    written_ = false;
    return true;
}

bool Win32SerialBackend::configure(const LineSettings& settings)
{
    if (handle_ == INVALID_HANDLE_VALUE)
        return false;
    drainOutput();
    if (handle_ == INVALID_HANDLE_VALUE)
        return false;
    DCB now{};
    now.DCBlength = sizeof(DCB);
    if (!api_.getCommState(handle_, &now))
        now = found_;
    DCB wanted = win32serial::lineState(now, settings);
    const bool ok = api_.setCommState(handle_, &wanted) != 0;
    if (ok)
        line_ = wanted;
    else
        lastError_ = fileops::systemErrorText(api_.getLastError());
    // The lines once more by themselves, as the state may not have reached them. A
    // pseudo-terminal under Wine has no modem lines and refuses these, which leaves the
    // port usable: their failure is no failure of the configuration.
    api_.escapeCommFunction(handle_, CLRDTR);
    if (!settings.hardwareHandshake)
        api_.escapeCommFunction(handle_, CLRRTS);
    return ok;
}

// Waits until the driver's count is 0 and no write is left, then for the UART's FIFO. Not
// FlushFileBuffers: on Windows it waits for the writes but not for the FIFO, and Wine
// discards the output queue with it.
void Win32SerialBackend::drainOutput()
{
    if (handle_ == INVALID_HANDLE_VALUE || (!written_ && writes_.empty()))
        return;
    const ULONGLONG start = api_.tickMs();
    const long long limit = 2 * lineMs(outputQueued(), line_.BaudRate) + kDrainSlackMs;
    while (handle_ != INVALID_HANDLE_VALUE && (outputQueued() > 0 || !writes_.empty())) {
        if (static_cast<long long>(api_.tickMs() - start) > limit)
            return; // held by the handshake: nothing leaves, so no tail to wait for
        api_.sleepMs(kDrainPollMs);
    }
    if (handle_ == INVALID_HANDLE_VALUE)
        return; // gone: nothing leaves any more
    api_.sleepMs(win32serial::lastCharactersMs(line_));
    written_ = false;
}

void Win32SerialBackend::close()
{
    if (handle_ != INVALID_HANDLE_VALUE) {
        // Given back after the drain, so that the tail of the output leaves at its speed,
        // and the port is left as found for the next program. What a held line still
        // holds is given up: its buffers go with the port.
        drainOutput();
        if (handle_ != INVALID_HANDLE_VALUE) {
            abortWrites();
            if (haveFound_)
                api_.setCommState(handle_, &found_);
            closePort();
        }
    }
    haveFound_ = false;
    lost_ = false;
}

bool Win32SerialBackend::isOpen() const
{
    return handle_ != INVALID_HANDLE_VALUE || lost_;
}

bool Win32SerialBackend::failed()
{
    return failed(api_.getLastError());
}

bool Win32SerialBackend::failed(DWORD error)
{
    lastError_ = fileops::systemErrorText(error);
    if (!win32serial::isLostError(error))
        return false;
    lose();
    return true;
}

// Every write handed over is given up first: the system owns their buffers until they
// have completed, which an abort makes them do at once.
void Win32SerialBackend::closePort()
{
    abortWrites();
    api_.closeHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    if (readEvent_)
        api_.closeHandle(readEvent_);
    readEvent_ = nullptr;
    written_ = false;
}

// The device has gone: its handle goes at once, while the port counts as held until the
// exchange closes it, so the remaining commands fail quietly instead of reopening a device
// that is not there.
void Win32SerialBackend::lose()
{
    closePort();
    haveFound_ = false;
    lost_ = true;
}

long long Win32SerialBackend::write(std::string_view bytes)
{
    if (handle_ == INVALID_HANDLE_VALUE)
        return -1;
    if (bytes.empty())
        return 0;
    collectWrites();
    if (handle_ == INVALID_HANDLE_VALUE)
        return -1;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), MAXDWORD));
    auto pending = std::make_unique<PendingWrite>();
    pending->bytes.assign(bytes.substr(0, size));
    pending->overlapped.hEvent = api_.createEvent();
    if (!pending->overlapped.hEvent) {
        lastError_ = fileops::systemErrorText(api_.getLastError());
        return -1;
    }
    if (!api_.writeFile(handle_, pending->bytes.data(), size, nullptr, &pending->overlapped)) {
        const DWORD error = api_.getLastError();
        if (error != ERROR_IO_PENDING) {
            api_.closeHandle(pending->overlapped.hEvent);
            failed(error);
            return -1;
        }
    }
    // The driver has the bytes; the output count follows them onto the wire.
    writes_.push_back(std::move(pending));
    written_ = true;
    collectWrites();
    return size;
}

// Lets go of the writes the driver has completed, oldest first (it completes them in
// order). One that failed because the device has gone loses the port.
void Win32SerialBackend::collectWrites()
{
    DWORD error = ERROR_SUCCESS;
    while (!writes_.empty()) {
        PendingWrite& oldest = *writes_.front();
        DWORD sent = 0;
        if (!api_.getOverlappedResult(handle_, &oldest.overlapped, &sent, FALSE)) {
            const DWORD failure = api_.getLastError();
            if (failure == ERROR_IO_INCOMPLETE)
                break;
            error = failure;
        }
        api_.closeHandle(oldest.overlapped.hEvent);
        writes_.pop_front();
    }
    if (error != ERROR_SUCCESS)
        failed(error);
}

long long Win32SerialBackend::unsentBytes() const
{
    long long n = 0;
    for (const auto& pending : writes_)
        n += static_cast<long long>(pending->bytes.size());
    return n;
}

// Ends the writes the driver still holds and waits until each has completed (an aborted
// write completes at once), so that their buffers may go.
void Win32SerialBackend::abortWrites()
{
    if (writes_.empty())
        return;
    if (!api_.purgeComm(handle_, PURGE_TXABORT | PURGE_TXCLEAR))
        api_.cancelIo(handle_);
    finishWrites();
}

void Win32SerialBackend::finishWrites()
{
    while (!writes_.empty()) {
        PendingWrite& oldest = *writes_.front();
        DWORD sent = 0;
        api_.getOverlappedResult(handle_, &oldest.overlapped, &sent, TRUE);
        api_.closeHandle(oldest.overlapped.hEvent);
        writes_.pop_front();
    }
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
    collectWrites();
    const std::optional<COMSTAT> status = commStatus();
    // A gone device has nothing left to send. Bytes of a write the driver has not started
    // count too, where its count leaves them out (Wine's counts only the system's queue).
    if (!status)
        return 0;
    const long long n = std::max<long long>(status->cbOutQue, unsentBytes());
    return static_cast<int>(std::min<long long>(n, 1LL << 30));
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
    OVERLAPPED overlapped{};
    overlapped.hEvent = readEvent_;
    DWORD got = 0;
    // The timeouts complete the read at once with what has arrived, however little, also
    // when the driver answers that it is pending: the wait for its result does not wait.
    if (!api_.readFile(handle_, data.data(), static_cast<DWORD>(data.size()), nullptr,
                       &overlapped) &&
        api_.getLastError() != ERROR_IO_PENDING) {
        failed();
        return {};
    }
    if (!api_.getOverlappedResult(handle_, &overlapped, &got, TRUE)) {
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
    // Also ends a write a held line still holds, as the driver's queue is emptied.
    const bool purged =
        api_.purgeComm(handle_, PURGE_RXCLEAR | PURGE_TXCLEAR | PURGE_RXABORT | PURGE_TXABORT);
    if (!purged && failed())
        return;
    if (!purged)
        api_.cancelIo(handle_);
    finishWrites();
}

} // namespace cyclerlink
