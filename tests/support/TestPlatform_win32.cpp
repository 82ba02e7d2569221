#include "TestPlatform.h"

#include <cstdlib>
#include <ctime>
#include <iterator>

#include <windows.h>

namespace testplatform {

namespace {
// What a console delivers to every program attached to it; its close, logoff and shutdown
// cannot be sent.
constexpr DWORD kEndings[] = {CTRL_C_EVENT, CTRL_BREAK_EVENT};
constexpr const char* kEndingNames[] = {"Ctrl+C", "Ctrl+Break"};
} // namespace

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

bool hardLink(const std::string& existing, const std::string& link)
{
    return ::CreateHardLinkA(link.c_str(), existing.c_str(), nullptr) != 0;
}

std::string fileSizeLimitUnavailable()
{
    return "Windows has no limit on the size of a process's files to stand for a full disk";
}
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
    return {};
}
bool endThisProcess(int ending)
{
    // The events go to the programs of a console: a test run without one gets its own.
    if (::GetConsoleWindow() == nullptr && !::AttachConsole(ATTACH_PARENT_PROCESS))
        ::AllocConsole();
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
