/*
 * Answers the tests' requests through the Windows API and the C runtime. Where Windows has no
 * counterpart, a reason is returned for the test to skip with, and the matching action fails or
 * does nothing. Two of the reasons, for folder links and for ending this process, depend on
 * whether the program runs under Wine. An ending is an index into two tables, as on Linux, but
 * stands for a console event instead of a signal. Deletions are refused by holding files open, so
 * only the files named are covered.
 */
#include "TestPlatform.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>

#include <windows.h>

namespace testplatform {

namespace {
// What a console delivers to every program attached to it; its close, logoff and shutdown
// cannot be sent.
constexpr DWORD kEndings[] = {CTRL_C_EVENT, CTRL_BREAK_EVENT};
constexpr const char* kEndingNames[] = {"Ctrl+C", "Ctrl+Break"};
// Wine's ntdll exports wine_get_version and that of Windows does not, so finding the address is
// the answer; a null address converts to false.
bool underWine()
{
    return ::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "wine_get_version");
}

} // namespace

// _putenv_s removes the variable when the value is empty, so an empty value here has the same
// effect as unsetEnvironment.
void setEnvironment(const char* name, const char* value)
{
    ::_putenv_s(name, value);
}
void unsetEnvironment(const char* name)
{
    ::_putenv_s(name, "");
}
void timeZoneChanged()
{
    ::_tzset();
}
long processId()
{
    return static_cast<long>(::GetCurrentProcessId());
}

std::string fileErrorText(int posixErrno)
{
    // What the file calls answer where POSIX answers so.
    DWORD code = 0;
    // Two POSIX failures share one Windows code: a file used as a folder and a missing folder are
    // both a path not found. Other numbers keep the C library's own words.
    switch (posixErrno) {
    case ENOTDIR:
        code = ERROR_PATH_NOT_FOUND;
        break;
    case EISDIR:
        code = ERROR_ACCESS_DENIED;
        break;
    case ENOENT: // a folder on the way is missing
        code = ERROR_PATH_NOT_FOUND;
        break;
    default:
        return std::strerror(posixErrno);
    }
    char* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address in
    // `text`, which is why a pointer to the pointer is passed and LocalFree must follow. On
    // failure the length is 0 and `text` stays null, which gives an empty string.
    const DWORD length = ::FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string words(text ? text : "", length);
    ::LocalFree(text);
    // System messages end in a line break, which would spoil a comparison: "Access is denied.\r\n"
    // becomes "Access is denied.".
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' '))
        words.pop_back();
    return words;
}

const char* textLineEnd()
{
    return "\r\n";
}

std::string fifoUnavailable()
{
    return "Windows has no FIFOs in the file system";
}
bool makeFifo(const std::string&)
{
    return false;
}
void releaseFifo(const std::string&) {}

std::string endlessDeviceUnavailable()
{
    return "Windows has no endless device file";
}
const char* endlessDevice()
{
    return "";
}
const char* emptyDevice()
{
    return "NUL";
}

std::string modeBitsUnavailable()
{
    return "Windows files have access lists, not mode bits; a copy takes its folder's access";
}

std::string pdfToolsUnavailable()
{
    return "the PDF readers the test checks the report with (pdftotext, pdftoppm, pdfinfo) "
           "are Linux programs, which a Windows test cannot start";
}

std::string folderLinkUnavailable()
{
    if (underWine())
        return "Wine 8 answers a folder's symbolic link as made but makes none";
    return {};
}

bool folderLink(const std::string& existing, const std::string& link)
{
    // The system takes a link's target only with its own separators.
    std::string target = existing;
    // For example, "C:/a/b" becomes "C:\a\b"; the link's own path is passed on as it came.
    std::replace(target.begin(), target.end(), '/', '\\');
    // The API takes the new name first and the target second, the reverse of this function's
    // parameters; CreateHardLinkA below does the same. The unprivileged flag lets a system in
    // developer mode make the link without administrator rights.
    return ::CreateSymbolicLinkA(link.c_str(), target.c_str(),
                                 SYMBOLIC_LINK_FLAG_DIRECTORY |
                                     SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
}

bool hardLink(const std::string& existing, const std::string& link)
{
    return ::CreateHardLinkA(link.c_str(), existing.c_str(), nullptr) != 0;
}

std::string deletionRefusalUnavailable()
{
    return {};
}

void whileDeletionRefused(const std::vector<std::string>& paths, const std::function<void()>& run)
{
    std::vector<HANDLE> held;
    for (const std::string& path : paths) {
        // Leaving out FILE_SHARE_DELETE is what makes a deletion fail while the handle is open;
        // others may still read and write the file.
        const HANDLE h =
            ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            held.push_back(h);
    }
    // `run` is called only if each path could be opened, since a file not held could be deleted.
    // The handles that did open are closed in either case.
    if (held.size() == paths.size())
        run();
    for (const HANDLE h : held)
        ::CloseHandle(h);
}

std::string fileSizeLimitUnavailable()
{
    return "Windows has no limit on the size of a process's files to stand for a full disk";
}
// Sets no limit, so set() stays false.
FileSizeLimit::FileSizeLimit(long long) {}
FileSizeLimit::~FileSizeLimit() {}

int endingCount()
{
    return static_cast<int>(std::size(kEndings));
}
std::string endingName(int ending)
{
    return kEndingNames[ending];
}

std::string endThisProcessUnavailable()
{
    // Wine has no console to send the events on for a program started without a terminal.
    if (underWine())
        return "under Wine a program started without a terminal has no console whose Ctrl+C "
               "or Ctrl+Break could be sent";
    return {};
}
bool endThisProcess(int ending)
{
    // The events go to the programs of a console: a test run without one gets its own.
    if (::GetConsoleWindow() == nullptr && !::AttachConsole(ATTACH_PARENT_PROCESS))
        ::AllocConsole();
    // Group 0 sends the event to all processes that share the console, this one among them. Ctrl+C
    // cannot be limited to another single group.
    return ::GenerateConsoleCtrlEvent(kEndings[ending], 0) != 0;
}

std::string endOtherProcessUnavailable()
{
    return "a console's events reach only the programs attached to it, and the test's "
           "program shares none with the one it starts";
}
bool endOtherProcess(long, int)
{
    return false;
}

} // namespace testplatform
