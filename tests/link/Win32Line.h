#pragma once

#include "Win32Api.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace win32test {

// One serial port as the Win32 calls see it, in virtual time, answering the backend's calls
// and recording them. Bytes written leave the wire one character time each at the line's
// speed; the UART holds the last kFifo of them in its FIFO, and the driver's output count is
// what has not reached the FIFO yet. As Windows has it, bytes of a write made without
// OVERLAPPED are never counted.
class Win32Line : public cyclerlink::Win32Api {
public:
    static constexpr long long kFifo = 16;

    // A UART's driver completes a write once its last byte is in the FIFO; a USB adapter's
    // takes the bytes at once and sends them from its own buffer.
    enum class Driver { Uart, TakesAtOnce };
    Driver driver = Driver::Uart;
    bool ctsHeld = false;   // the far end holds the line: nothing leaves
    DWORD lostError = 0;    // from now on every call on the port fails with this
    bool readsPend = false; // an overlapped read answers "pending" and completes at once
    std::string input;      // what the far end has sent

    long long nowUs = 0;
    long long wireEndUs = 0; // when the last bit written so far has left
    long long blockedUs = 0; // virtual time spent inside a call that waits
    std::vector<std::string> calls;
    // Each change of the line settings and the close, with the time and the wire's state.
    struct Change {
        std::string what;
        long long atUs;
        long long wireEndUs;
    };
    std::vector<Change> changes;
    // Misuse: an operation's OVERLAPPED or event given up while the system still owns it.
    std::vector<std::string> faults;
    DWORD openFlags = 0;

    Win32Line()
    {
        state_.DCBlength = sizeof(DCB);
        state_.BaudRate = 9600; // as another program left it
        state_.ByteSize = 8;
        state_.Parity = NOPARITY;
        state_.StopBits = ONESTOPBIT;
    }

    long long charUs() const
    {
        const long long halfBits = 2 * (1 + state_.ByteSize + (state_.Parity != NOPARITY)) +
                                   (state_.StopBits == ONESTOPBIT     ? 2
                                    : state_.StopBits == ONE5STOPBITS ? 3
                                                                      : 4);
        return halfBits * 1000000 / (2 * static_cast<long long>(state_.BaudRate));
    }
    // When the last byte written so far has entered the UART's FIFO.
    long long handedUs() const { return std::max(nowUs, wireEndUs - kFifo * charUs()); }
    bool pending() const { return !ops_.empty(); }

    HANDLE createFile(const wchar_t*, DWORD, DWORD, DWORD, DWORD flags) override
    {
        calls.emplace_back("CreateFile");
        openFlags = flags;
        open_ = true;
        return port();
    }
    BOOL closeHandle(HANDLE handle) override
    {
        if (handle == port()) {
            calls.emplace_back("CloseHandle port");
            changes.push_back({"close", nowUs, wireEndUs});
            if (!ops_.empty())
                faults.emplace_back("the port closed with an operation not collected");
            open_ = false;
            return TRUE;
        }
        const auto event = std::find(events_.begin(), events_.end(), handle);
        if (event == events_.end()) {
            faults.emplace_back("CloseHandle of an unknown handle");
            return FALSE;
        }
        if (std::any_of(ops_.begin(), ops_.end(), [&](const Op& op) { return op.event == handle; }))
            faults.emplace_back("an event closed while its operation was not collected");
        events_.erase(event);
        return TRUE;
    }
    HANDLE createEvent() override
    {
        events_.push_back(reinterpret_cast<HANDLE>(0x1000 + nextEvent_++));
        return events_.back();
    }
    DWORD getLastError() override { return lastError_; }

    BOOL getCommState(HANDLE port, DCB* state) override
    {
        if (!usable(port))
            return FALSE;
        *state = state_;
        return TRUE;
    }
    BOOL setCommState(HANDLE port, DCB* state) override
    {
        calls.emplace_back("SetCommState " + std::to_string(state->BaudRate));
        if (!usable(port))
            return FALSE;
        changes.push_back({"SetCommState " + std::to_string(state->BaudRate), nowUs, wireEndUs});
        state_ = *state;
        return TRUE;
    }
    BOOL setCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) override
    {
        if (!usable(port))
            return FALSE;
        timeouts_ = *timeouts;
        return TRUE;
    }
    BOOL escapeCommFunction(HANDLE port, DWORD) override { return usable(port); }
    BOOL clearCommError(HANDLE port, DWORD* errors, COMSTAT* status) override
    {
        if (!usable(port))
            return FALSE;
        *errors = 0;
        *status = COMSTAT{};
        status->cbInQue = static_cast<DWORD>(input.size());
        status->cbOutQue = static_cast<DWORD>(outputCount());
        return TRUE;
    }
    BOOL purgeComm(HANDLE port, DWORD flags) override
    {
        calls.emplace_back("PurgeComm");
        if (!usable(port))
            return FALSE;
        if (flags & PURGE_TXABORT)
            abortWrites();
        if (flags & PURGE_RXCLEAR)
            input.clear();
        return TRUE;
    }
    BOOL flushFileBuffers(HANDLE port) override
    {
        calls.emplace_back("FlushFileBuffers");
        if (!usable(port))
            return FALSE;
        // Returns once the driver has completed every write.
        for (const Op& op : ops_)
            if (op.write)
                waitUntil(op.doneUs);
        return TRUE;
    }

    BOOL writeFile(HANDLE port, const void*, DWORD size, DWORD* written,
                   OVERLAPPED* overlapped) override
    {
        calls.emplace_back("WriteFile");
        if (!usable(port) || !rightKind(overlapped))
            return FALSE;
        Op op;
        op.write = true;
        op.bytes = ctsHeld ? 0 : size;
        if (ctsHeld) {
            op.doneUs = nowUs + 1000LL * timeouts_.WriteTotalTimeoutConstant;
        } else {
            wireEndUs = std::max(nowUs, wireEndUs) + size * charUs();
            op.doneUs = driver == Driver::TakesAtOnce ? nowUs : handedUs();
        }
        if (overlapped) {
            queue_.push_back({ctsHeld ? -1 : wireEndUs, op.doneUs, size});
            return start(op, overlapped);
        }
        waitUntil(op.doneUs);
        if (written)
            *written = op.bytes;
        return TRUE;
    }
    BOOL readFile(HANDLE port, void* bytes, DWORD size, DWORD* got, OVERLAPPED* overlapped) override
    {
        calls.emplace_back("ReadFile");
        if (!usable(port) || !rightKind(overlapped))
            return FALSE;
        if (overlapped && readsPend) {
            Op op;
            op.buffer = bytes;
            op.size = size;
            op.doneUs = nowUs;
            return start(op, overlapped);
        }
        const DWORD n = take(bytes, size);
        if (got)
            *got = n;
        if (overlapped) {
            Op op;
            op.bytes = n;
            op.doneUs = nowUs;
            op.immediate = true;
            start(op, overlapped);
        }
        return TRUE;
    }
    BOOL getOverlappedResult(HANDLE port, OVERLAPPED* overlapped, DWORD* transferred,
                             BOOL wait) override
    {
        auto op = std::find_if(ops_.begin(), ops_.end(),
                               [&](const Op& o) { return o.overlapped == overlapped; });
        if (op == ops_.end() || port != this->port()) {
            faults.emplace_back("GetOverlappedResult of no operation");
            lastError_ = ERROR_INVALID_PARAMETER;
            return FALSE;
        }
        if (op->doneUs > nowUs) {
            if (!wait) {
                lastError_ = ERROR_IO_INCOMPLETE;
                return FALSE;
            }
            waitUntil(op->doneUs);
            op = std::find_if(ops_.begin(), ops_.end(),
                              [&](const Op& o) { return o.overlapped == overlapped; });
        }
        if (op->buffer)
            op->bytes = take(op->buffer, op->size);
        *transferred = op->bytes;
        const DWORD error = op->error;
        ops_.erase(op);
        if (error) {
            lastError_ = error;
            return FALSE;
        }
        return TRUE;
    }
    BOOL cancelIo(HANDLE port) override
    {
        calls.emplace_back("CancelIo");
        if (port != this->port())
            return FALSE;
        abortWrites();
        return TRUE;
    }

    ULONGLONG tickMs() override { return static_cast<ULONGLONG>(nowUs / 1000); }
    void sleepMs(DWORD ms) override
    {
        calls.emplace_back("Sleep");
        nowUs += 1000LL * ms;
    }

    // The changes made after the first write that are not the close's own restoring.
    std::vector<Change> changesAfterWrites() const
    {
        std::vector<Change> out;
        for (const Change& c : changes)
            if (c.wireEndUs > 0)
                out.push_back(c);
        return out;
    }

private:
    struct Op {
        OVERLAPPED* overlapped = nullptr;
        HANDLE event = nullptr;
        bool write = false;
        bool immediate = false; // completed within the call that started it
        long long doneUs = 0;
        DWORD bytes = 0;
        void* buffer = nullptr; // a read's, filled at completion
        DWORD size = 0;
        DWORD error = 0;
    };

    // The bytes of an overlapped write, as the driver's output count holds them.
    struct Queued {
        long long wireEndUs; // when its last bit leaves; -1: held by the handshake
        long long heldUntilUs;
        DWORD bytes;
    };

    static HANDLE port() { return reinterpret_cast<HANDLE>(0x100); }

    bool usable(HANDLE port)
    {
        if (port != this->port() || !open_) {
            lastError_ = ERROR_INVALID_HANDLE;
            return false;
        }
        if (lostError) {
            lastError_ = lostError;
            for (Op& op : ops_)
                if (!op.immediate) {
                    op.doneUs = nowUs;
                    op.error = lostError;
                }
            return false;
        }
        return true;
    }
    bool rightKind(OVERLAPPED* overlapped)
    {
        const bool overlappedPort = (openFlags & FILE_FLAG_OVERLAPPED) != 0;
        if ((overlapped != nullptr) == overlappedPort && (!overlapped || overlapped->hEvent))
            return true;
        faults.emplace_back(overlapped ? "an OVERLAPPED call without an event, or on a plain port"
                                       : "a plain call on an overlapped port");
        lastError_ = ERROR_INVALID_PARAMETER;
        return false;
    }
    BOOL start(Op op, OVERLAPPED* overlapped)
    {
        op.overlapped = overlapped;
        op.event = overlapped->hEvent;
        if (std::find(events_.begin(), events_.end(), op.event) == events_.end())
            faults.emplace_back("an OVERLAPPED with an event that is not open");
        ops_.push_back(op);
        if (op.doneUs <= nowUs && driver == Driver::TakesAtOnce && op.write) {
            ops_.back().immediate = true;
            return TRUE;
        }
        if (op.immediate)
            return TRUE;
        lastError_ = ERROR_IO_PENDING;
        return FALSE;
    }
    DWORD take(void* bytes, DWORD size)
    {
        const DWORD n = std::min<DWORD>(size, static_cast<DWORD>(input.size()));
        std::memcpy(bytes, input.data(), n);
        input.erase(0, n);
        return n;
    }
    void waitUntil(long long us)
    {
        if (us > nowUs) {
            blockedUs += us - nowUs;
            nowUs = us;
        }
    }
    long long outputCount() const
    {
        long long onTheWire = 0;
        for (const Queued& q : queue_) {
            if (q.wireEndUs < 0) {
                if (q.heldUntilUs > nowUs)
                    onTheWire += q.bytes; // nothing leaves until the driver gives up
                continue;
            }
            const long long left = (q.wireEndUs - nowUs + charUs() - 1) / charUs();
            onTheWire += std::clamp<long long>(left, 0, q.bytes);
        }
        return std::max(0LL, onTheWire - kFifo);
    }
    void abortWrites()
    {
        for (Op& op : ops_)
            if (op.write && op.doneUs > nowUs) {
                op.doneUs = nowUs;
                op.bytes = 0;
                op.error = ERROR_OPERATION_ABORTED;
            }
        // What had not reached the UART is dropped; its FIFO still sends.
        if (!ctsHeld)
            wireEndUs = std::min(wireEndUs, nowUs + kFifo * charUs());
        queue_.clear();
    }

    bool open_ = false;
    DCB state_{};
    COMMTIMEOUTS timeouts_{};
    DWORD lastError_ = 0;
    std::vector<HANDLE> events_;
    int nextEvent_ = 0;
    std::vector<Op> ops_;
    std::vector<Queued> queue_;
};

} // namespace win32test
