#pragma once

#include "SerialBackend.h"

#include <windows.h>

#include <optional>
#include <string>

namespace cyclerlink {

// The serial backend over the Win32 communication calls, without overlapped I/O: every
// call returns at once or within a bound, so the exchanges pause first and then take
// what has arrived, and no "data arrived" event is ever waited for.
class Win32SerialBackend : public SerialBackend {
public:
    // Most input bytes one count reports or one read takes: far above the longest answer of
    // the protocol (45 characters), small enough that a device that never stops sending
    // costs nothing. The rest stays in the driver's queue, which is bounded too.
    static constexpr int kInputBound = 4096;

    Win32SerialBackend() = default;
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
    bool failed(); // records the failure; loses the port when it says the device has gone
    std::optional<COMSTAT> commStatus();
    void lose();

    HANDLE handle_ = INVALID_HANDLE_VALUE;
    DCB found_{}; // the settings the port had at open, given back at close
    bool haveFound_ = false;
    bool lost_ = false;
    std::string lastError_;
};

namespace win32serial {

// Reads return at once with what has arrived; a write gives up after a bound generous for
// one command frame at the slowest line speed, so that a line held by its handshake
// cannot hang the program for ever.
COMMTIMEOUTS timeouts();
// `from` with the line set to `settings`, 8 data bits, no parity, one stop bit, binary,
// no software flow control, DTR held inactive; RTS inactive too without the hardware
// handshake, which otherwise drives it and waits on CTS. Line errors do not stop the
// port: a garbled byte is the protocol's to judge.
DCB lineState(DCB from, const LineSettings& settings);
// Whether a failed read, write or count says that the device has gone.
bool isLostError(DWORD error);

} // namespace win32serial

} // namespace cyclerlink
