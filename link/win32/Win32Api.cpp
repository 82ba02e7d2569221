/*
 * Passes the Win32Api calls straight to the system and fills in the arguments that interface
 * leaves out. Results come back untouched and nothing is retried or logged, so a caller must judge
 * each failure itself. The one shared object has no data members; handles, buffers and OVERLAPPED
 * blocks stay the caller's.
 */
#include "Win32Api.h"

namespace cyclerlink {

namespace {

class SystemWin32Api final : public Win32Api {
public:
    HANDLE createFile(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                      DWORD flags) override
    {
        // Null security attributes keep child processes from inheriting the handle, which would
        // hold the port open after closeHandle.
        return ::CreateFileW(path, access, share, nullptr, disposition, flags, nullptr);
    }
    BOOL closeHandle(HANDLE handle) override { return ::CloseHandle(handle); }
    // Starting an overlapped read or write resets its event, so one event can serve successive
    // reads without a ResetEvent.
    HANDLE createEvent() override { return ::CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    // Ask right after the failing call, on the same thread: a later system call may overwrite the
    // code.
    DWORD getLastError() override { return ::GetLastError(); }

    BOOL getCommState(HANDLE port, DCB* state) override { return ::GetCommState(port, state); }
    BOOL setCommState(HANDLE port, DCB* state) override { return ::SetCommState(port, state); }
    BOOL setCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) override
    {
        return ::SetCommTimeouts(port, timeouts);
    }
    BOOL escapeCommFunction(HANDLE port, DWORD function) override
    {
        return ::EscapeCommFunction(port, function);
    }
    BOOL clearCommError(HANDLE port, DWORD* errors, COMSTAT* status) override
    {
        return ::ClearCommError(port, errors, status);
    }
    BOOL purgeComm(HANDLE port, DWORD flags) override { return ::PurgeComm(port, flags); }
    BOOL flushFileBuffers(HANDLE port) override { return ::FlushFileBuffers(port); }

    BOOL writeFile(HANDLE port, const void* bytes, DWORD size, DWORD* written,
                   OVERLAPPED* overlapped) override
    {
        return ::WriteFile(port, bytes, size, written, overlapped);
    }
    BOOL readFile(HANDLE port, void* bytes, DWORD size, DWORD* got, OVERLAPPED* overlapped) override
    {
        return ::ReadFile(port, bytes, size, got, overlapped);
    }
    BOOL getOverlappedResult(HANDLE port, OVERLAPPED* overlapped, DWORD* transferred,
                             BOOL wait) override
    {
        return ::GetOverlappedResult(port, overlapped, transferred, wait);
    }
    BOOL cancelIo(HANDLE port) override { return ::CancelIo(port); }

    // 64 bits, so differences don't break at the 32-bit counter's wrap after 2^32 ms, about 49.7
    // days.
    ULONGLONG tickMs() override { return ::GetTickCount64(); }
    void sleepMs(DWORD ms) override { ::Sleep(ms); }
};

} // namespace

Win32Api& systemWin32Api()
{
    // Built on the first call; C++ makes that initialisation thread-safe.
    static SystemWin32Api api;
    return api;
}

} // namespace cyclerlink
