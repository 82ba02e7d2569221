#include "PortClaim.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cyclerlink {

namespace {

enum class LockState { None, Held, Stale };

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

bool processAlive(long long pid)
{
    // EPERM: it exists, under another user.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::optional<std::string> readSmallFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    char buffer[128];
    ssize_t n = -1;
    while ((n = ::read(fd, buffer, sizeof buffer)) == -1 && errno == EINTR) {
    }
    ::close(fd);
    if (n < 0)
        return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
}

LockState lockState(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno == ENOENT ? LockState::None : LockState::Held;
    const auto text = readSmallFile(path);
    if (!text)
        return LockState::Held;
    const auto pid = lockFilePid(*text);
    if (!pid || processAlive(*pid))
        return LockState::Held;
    return LockState::Stale;
}

} // namespace

std::optional<long long> lockFilePid(std::string_view text)
{
    text = text.substr(0, text.find('\n'));
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    long long pid = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        pid = pid * 10 + (c - '0');
    }
    if (pid < 1 || pid > INT_MAX)
        return std::nullopt;
    return pid;
}

std::string lockFileName(const std::string& devicePath)
{
    std::string name = devicePath.rfind("/dev/", 0) == 0 ? devicePath.substr(5) : devicePath;
    std::replace(name.begin(), name.end(), '/', '_');
    return "LCK.." + name;
}

std::string canonicalDevicePath(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

std::vector<std::string> defaultLockDirectories()
{
    // The FHS place and where it lives on current systems (Debian links one to the other).
    return {"/var/lock", "/run/lock"};
}

PortClaim::PortClaim(std::vector<std::string> lockDirectories)
{
    for (const auto& dir : lockDirectories) {
        std::string real = canonicalDevicePath(dir);
        if (real.empty())
            continue;
        if (std::find(lockDirectories_.begin(), lockDirectories_.end(), real) ==
            lockDirectories_.end())
            lockDirectories_.push_back(std::move(real));
    }
}

PortClaim::~PortClaim()
{
    release();
}

bool PortClaim::lockFilesAllow(const std::string& canonicalPath) const
{
    const std::string name = lockFileName(canonicalPath);
    for (const auto& dir : lockDirectories_) {
        const std::string path = dir + "/" + name;
        switch (lockState(path)) {
        case LockState::None:
            break;
        case LockState::Held:
            return false;
        case LockState::Stale:
            // Its owner is gone: taken over, as is usual. Where it cannot be removed (a
            // sticky directory, another user's file) it is left; it guards nothing.
            ::unlink(path.c_str());
            break;
        }
    }
    return true;
}

bool PortClaim::claim(const std::string& canonicalPath)
{
    release();
    if (!lockFilesAllow(canonicalPath))
        return false;
    // A descriptor of our own carries the flock, so the check comes before the port's own
    // open changes the line under a program that holds it.
    const int fd = ::open(canonicalPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int rc = -1;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) == -1 && errno == EINTR) {
    }
    if (rc == -1 && errno == EWOULDBLOCK) {
        ::close(fd);
        return false;
    }
    // Any other failure means the device cannot be flocked at all: nobody else holds it so.
    fd_ = fd;
    return true;
}

void PortClaim::release()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

} // namespace cyclerlink
