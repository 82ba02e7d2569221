/*
 * Carries out on Linux what the tests ask of the process and the file system, mostly with one
 * system call behind each function. The functions that say why a thing is impossible answer with
 * an empty text here, except the one for refused deletions, which first tries the kernel. An
 * ending is an index into two tables of the same order, which give its signal and its name. A
 * restriction lasts as long as an object (the file size limit) or as long as a thread (the refused
 * deletions).
 */
#include "TestPlatform.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace testplatform {

namespace {
// Entry i here and entry i of kEndingNames describe the same ending, so 1 is SIGINT in both; a
// change to one table needs the same change in the other.
constexpr int kEndings[] = {SIGTERM, SIGINT, SIGHUP};
constexpr const char* kEndingNames[] = {"SIGTERM", "SIGINT", "SIGHUP"};
} // namespace

void setEnvironment(const char* name, const char* value)
{
    ::setenv(name, value, 1);
}
void unsetEnvironment(const char* name)
{
    ::unsetenv(name);
}
void timeZoneChanged()
{
    ::tzset();
}
long processId()
{
    return static_cast<long>(::getpid());
}

std::string fileErrorText(int posixErrno)
{
    return std::strerror(posixErrno);
}

const char* textLineEnd()
{
    return "\n";
}

std::string fifoUnavailable()
{
    return {};
}
bool makeFifo(const std::string& path)
{
    return ::mkfifo(path.c_str(), 0600) == 0;
}
void releaseFifo(const std::string& path)
{
    // Opening the write end lets a waiting reader go, and closing it gives that reader end of
    // file. With O_NONBLOCK the open fails at once, instead of waiting, when nobody has the FIFO
    // open for reading.
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
        ::close(writer);
}

std::string endlessDeviceUnavailable()
{
    return {};
}
const char* endlessDevice()
{
    return "/dev/zero";
}
const char* emptyDevice()
{
    return "/dev/null";
}

std::string modeBitsUnavailable()
{
    return {};
}

std::string pdfToolsUnavailable()
{
    return {};
}

std::string folderLinkUnavailable()
{
    return {};
}

bool folderLink(const std::string& existing, const std::string& link)
{
    return ::symlink(existing.c_str(), link.c_str()) == 0;
}

bool hardLink(const std::string& existing, const std::string& link)
{
    return ::link(existing.c_str(), link.c_str()) == 0;
}

namespace {

// A Landlock rule set that handles the removal of files and allows it nowhere.
int refuseDeletionsRuleset()
{
    landlock_ruleset_attr attributes{};
    attributes.handled_access_fs = LANDLOCK_ACCESS_FS_REMOVE_FILE;
    return static_cast<int>(
        ::syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0U));
}

} // namespace

std::string deletionRefusalUnavailable()
{
    // A rule set restricts nothing until a thread applies it, so making one and closing it is a
    // harmless probe.
    const int ruleset = refuseDeletionsRuleset();
    if (ruleset < 0)
        return std::string("the kernel has no Landlock to refuse a deletion with: ") +
               std::strerror(errno);
    ::close(ruleset);
    return {};
}

void whileDeletionRefused(const std::vector<std::string>&, const std::function<void()>& run)
{
    // Landlock restricts the thread that asks, for good: a thread of its own asks, and ends.
    std::thread refused([&run] {
        const int ruleset = refuseDeletionsRuleset();
        // The kernel lets an unprivileged thread restrict itself only once it has given up gaining
        // privileges, so prctl comes first. If a step fails, `run` is not called at all.
        const bool restricted = ruleset >= 0 && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                                ::syscall(SYS_landlock_restrict_self, ruleset, 0U) == 0;
        if (ruleset >= 0)
            ::close(ruleset);
        if (restricted)
            run();
    });
    // The thread holds `run` by reference, so it must end before this function returns.
    refused.join();
}

std::string fileSizeLimitUnavailable()
{
    return {};
}
FileSizeLimit::FileSizeLimit(long long bytes)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    // Only the soft limit is kept and lowered; an unlimited value survives the cast to long long
    // and back.
    old_ = static_cast<long long>(limit.rlim_cur);
    std::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails as a full disk's does
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}
FileSizeLimit::~FileSizeLimit()
{
    if (!set_)
        return;
    // Reads the limits again so that the hard limit goes back as it stands; the soft limit may
    // rise up to it without privileges.
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(old_);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

int endingCount()
{
    return static_cast<int>(std::size(kEndings));
}
// `ending` runs from 0 to endingCount() - 1, here and in the two functions that send a signal.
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
    return ::raise(kEndings[ending]) == 0;
}
std::string endOtherProcessUnavailable()
{
    return {};
}
bool endOtherProcess(long pid, int ending)
{
    return ::kill(static_cast<pid_t>(pid), kEndings[ending]) == 0;
}

} // namespace testplatform
