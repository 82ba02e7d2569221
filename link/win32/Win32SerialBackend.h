#pragma once

#include "SerialBackend.h"
#include "Win32Api.h"

#include <windows.h>

#include <deque>
#include <memory>
#include <optional>
#include <string>

namespace cyclerlink {

// The serial backend over the Win32 communication calls, with overlapped I/O: a write
// hands its bytes to the driver and returns, and the driver's output count then says how
// many have not left (a write made without OVERLAPPED is never counted). Reads return at
// once with what has arrived, so the exchanges pause first and then take it, and no "data
// arrived" event is ever waited for.
class Win32SerialBackend : public SerialBackend {
public:
    // Most input bytes one count reports or one read takes: far above the longest answer of
    // the protocol (45 characters), small enough that a device that never stops sending
    // costs nothing. The rest stays in the driver's queue, which is bounded too.
    static constexpr int kInputBound = 4096;
    // Characters the UART may still be sending when the driver's count is 0: the transmit
    // FIFO of a 16550, the deepest of the UARTs PCs and common USB adapters present as.
    static constexpr int kUartFifo = 16;

    explicit Win32SerialBackend(Win32Api& api = systemWin32Api()) : api_(api) {}
    ~Win32SerialBackend() override;
    Win32SerialBackend(const Win32SerialBackend&) = delete;
    Win32SerialBackend& operator=(const Win32SerialBackend&) = delete;

    bool open(const std::string& devicePath) override;
    bool configure(const LineSettings& settings) override;
    void drainOutput() override;
    void close() override;
    bool isOpen() const override;
    bool lost() const override { return lost_; }
    long long write(std::string_view bytes) override;
    int outputQueued() override;
    int queued() override;
    std::string read(int maxBytes) override;
    void purge() override;
    std::string openFailure() const override { return lastError_; }

    // The system's words for the last call that failed, in UTF-8; empty when none has.
    const std::string& lastError() const { return lastError_; }

private:
    // A write the driver has not completed: the system owns its OVERLAPPED and bytes until
    // it does, so neither may move or go before.
    struct PendingWrite {
        OVERLAPPED overlapped{};
        std::string bytes;
    };

    bool failed(); // records the failure; loses the port when it says the device has gone
    bool failed(DWORD error);
    std::optional<COMSTAT> commStatus();
    void collectWrites();
    long long unsentBytes() const;
    void abortWrites();
    void finishWrites();
    void closePort();
    void lose();

    Win32Api& api_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    HANDLE readEvent_ = nullptr;
    std::deque<std::unique_ptr<PendingWrite>> writes_;
    bool written_ = false; // bytes written since the last drain may still be on the wire
    DCB line_{};           // the settings in use: the drain's character time
    DCB found_{};          // the settings the port had at open, given back at close
    bool haveFound_ = false;
    bool lost_ = false;
    std::string lastError_;
};

namespace win32serial {

// Reads return at once with what has arrived; a write gives up after a bound generous for
// one command frame at the slowest line speed, so that a line held by its handshake
// cannot hold the driver's queue for ever.
COMMTIMEOUTS timeouts();
// `from` with the line set to `settings`, 8 data bits, no parity, one stop bit, binary,
// no software flow control, DTR held inactive; RTS inactive too without the hardware
// handshake, which otherwise drives it and waits on CTS. Line errors do not stop the
// port: a garbled byte is the protocol's to judge.
DCB lineState(DCB from, const LineSettings& settings);
// How long the UART's FIFO takes to send once the driver's count is 0: kUartFifo
// characters of the line's bits (start, data, parity, stop), rounded up.
DWORD lastCharactersMs(const DCB& line);
// ERROR_NO_SUCH_DEVICE, which MinGW's headers lack.
inline constexpr DWORD kErrorNoSuchDevice = 433;
// Whether a failed read, write or count says that the device has gone.
bool isLostError(DWORD error);

} // namespace win32serial

} // namespace cyclerlink
