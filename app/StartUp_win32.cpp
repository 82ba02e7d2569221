#include "StartUp.h"

#include <cstdio>

#include <io.h>
#include <windows.h>

namespace {

// A stream with nowhere to go: no handle, or one of no known kind. The NUL device, a file
// and a pipe are where the caller sent it.
bool goesNowhere(DWORD stream)
{
    const HANDLE h = ::GetStdHandle(stream);
    return h == nullptr || h == INVALID_HANDLE_VALUE || ::GetFileType(h) == FILE_TYPE_UNKNOWN;
}

void reopen(std::FILE* file, DWORD stream)
{
    if (!std::freopen("CONOUT$", "w", file))
        return;
    // Unbuffered as on a console, so that text and the next prompt come in order.
    std::setvbuf(file, nullptr, _IONBF, 0);
    ::SetStdHandle(stream, reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file))));
}

} // namespace

void useStartingConsole()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const bool out = goesNowhere(STD_OUTPUT_HANDLE);
    const bool err = goesNowhere(STD_ERROR_HANDLE);
    // Started from Explorer or the Start menu there is no console to attach to.
    if ((!out && !err) || !::AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    if (out)
        reopen(stdout, STD_OUTPUT_HANDLE);
    if (err)
        reopen(stderr, STD_ERROR_HANDLE);
}

// The offscreen platform on Windows draws text only from a font folder of its own, which
// the program would have to ship; the native one draws a window never shown with the
// system's fonts, as the windows look, and needs no display.
const char* windowlessPlatform()
{
    return nullptr;
}
