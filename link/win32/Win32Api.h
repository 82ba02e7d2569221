#pragma once

#include <windows.h>

namespace cyclerlink {

// The Win32 calls the serial backend makes, each with the parameters it uses, so that the
// backend's own tests can answer them and see their order. The real one forwards to the
// system; the clock and the sleep are here because the drain waits on the line.
class Win32Api {
public:
    virtual ~Win32Api() = default;

    virtual HANDLE createFile(const wchar_t* path, DWORD access, DWORD share, DWORD disposition,
                              DWORD flags) = 0;
    virtual BOOL closeHandle(HANDLE handle) = 0;
    // A manual-reset event, not signalled: what an overlapped operation signals when done.
    virtual HANDLE createEvent() = 0;
    virtual DWORD getLastError() = 0;

    virtual BOOL getCommState(HANDLE port, DCB* state) = 0;
    virtual BOOL setCommState(HANDLE port, DCB* state) = 0;
    virtual BOOL setCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) = 0;
    virtual BOOL escapeCommFunction(HANDLE port, DWORD function) = 0;
    virtual BOOL clearCommError(HANDLE port, DWORD* errors, COMSTAT* status) = 0;
    virtual BOOL purgeComm(HANDLE port, DWORD flags) = 0;
    virtual BOOL flushFileBuffers(HANDLE port) = 0;

    virtual BOOL writeFile(HANDLE port, const void* bytes, DWORD size, DWORD* written,
                           OVERLAPPED* overlapped) = 0;
    virtual BOOL readFile(HANDLE port, void* bytes, DWORD size, DWORD* got,
                          OVERLAPPED* overlapped) = 0;
    virtual BOOL getOverlappedResult(HANDLE port, OVERLAPPED* overlapped, DWORD* transferred,
                                     BOOL wait) = 0;
    // Cancels this thread's operations on the port; each still completes, as aborted.
    virtual BOOL cancelIo(HANDLE port) = 0;

    virtual ULONGLONG tickMs() = 0;
    virtual void sleepMs(DWORD ms) = 0;
};

// The system's calls.
Win32Api& systemWin32Api();

} // namespace cyclerlink
