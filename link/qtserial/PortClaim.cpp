#include "PortClaim.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace cyclerlink {

namespace {

// The kernel keeps a process's short name in 16 bytes with the terminating zero.
constexpr std::size_t kShortNameLength = 15;
// A lock file of the port library's form with long names still fits.
constexpr std::size_t kLockFileBound = 1024;
// A path that another lock takes over again and again between the check and the removal.
constexpr int kRemovalAttempts = 3;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string errorText(int error)
{
    return std::strerror(error);
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

std::string readAll(int fd, std::size_t bound)
{
    std::string text;
    char buffer[256];
    while (text.size() < bound) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string firstLine(const std::string& text)
{
    return std::string(trimmed(std::string_view(text).substr(0, text.find('\n'))));
}

std::string shortName(long long pid)
{
    return firstLine(fileText("/proc/" + std::to_string(pid) + "/comm"));
}

ProcessFacts processFacts(long long pid)
{
    ProcessFacts facts;
    // EPERM: it exists, under another user.
    facts.alive = ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
    if (!facts.alive)
        return facts;
    // The port library records the name of the program's file, as the link shows it; the
    // link of another user's process is hidden, its short name is not.
    char target[PATH_MAX];
    const std::string proc = "/proc/" + std::to_string(pid);
    const ssize_t n = ::readlink((proc + "/exe").c_str(), target, sizeof target - 1);
    if (n > 0) {
        std::string path(target, static_cast<std::size_t>(n));
        const std::string deleted = " (deleted)"; // replaced on disk while it runs
        if (path.size() > deleted.size() && path.ends_with(deleted))
            path.resize(path.size() - deleted.size());
        facts.program = path.substr(path.rfind('/') + 1);
    } else {
        facts.program = shortName(pid);
        facts.shortName = true;
    }
    return facts;
}

ThisSystem thisSystem()
{
    ThisSystem here;
    char host[HOST_NAME_MAX + 1] = {};
    if (::gethostname(host, sizeof host - 1) == 0)
        here.host = host;
    here.bootId = firstLine(fileText("/proc/sys/kernel/random/boot_id"));
    return here;
}

std::string userName(uid_t uid)
{
    passwd entry{};
    passwd* found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
        return found->pw_name;
    return std::to_string(uid);
}

std::string flockText(long long pid, const std::string& device)
{
    if (pid <= 0)
        return "Another program holds " + device + " with an flock.";
    const std::string name = shortName(pid);
    return "Process " + std::to_string(pid) + (name.empty() ? "" : " (" + name + ")") + " holds " +
           device + " with an flock.";
}

std::optional<long long> deviceFlockHolder(const std::string& device)
{
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0)
        return std::nullopt;
    return flockHolder(fileText("/proc/locks"), major(st.st_dev), minor(st.st_dev), st.st_ino);
}

} // namespace

std::optional<long long> lockFilePid(std::string_view text)
{
    text = trimmed(text.substr(0, text.find('\n')));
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

LockRecord parseLockFile(std::string_view text)
{
    LockRecord record;
    record.pid = lockFilePid(text);
    // PID, program, host, machine id, boot id: one a line.
    std::vector<std::string> lines;
    while (!text.empty() && lines.size() < 5) {
        const auto end = text.find('\n');
        lines.emplace_back(trimmed(text.substr(0, end)));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    lines.resize(5);
    record.program = lines[1];
    record.host = lines[2];
    record.bootId = lines[4];
    return record;
}

LockJudgement judgeLock(const LockRecord& record, const ProcessFacts& process,
                        const ThisSystem& here)
{
    if (!record.pid)
        return {false, "it names no process"};
    if (!record.host.empty() && record.host != here.host)
        return {false, "it was made on the host " + record.host +
                           ", whose processes cannot be seen from here"};
    const std::string pid = "process " + std::to_string(*record.pid);
    if (!record.bootId.empty() && !here.bootId.empty() && record.bootId != here.bootId)
        return {true, pid + " ran before the system last started"};
    if (!process.alive)
        return {true, pid + " no longer runs"};
    if (!record.program.empty() && !process.program.empty()) {
        const std::string recorded =
            process.shortName ? record.program.substr(0, kShortNameLength) : record.program;
        if (process.program != recorded)
            return {true, pid + " is now another program (" + process.program + "), not " +
                              record.program};
    }
    const std::string& name = record.program.empty() ? process.program : record.program;
    return {false, pid + (name.empty() ? "" : " (" + name + ")") + " holds it"};
}

std::optional<long long> flockHolder(std::string_view procLocks, unsigned major, unsigned minor,
                                     unsigned long long inode)
{
    // "1: FLOCK  ADVISORY  WRITE 1234 00:1e:3 0 EOF"; a waiter's line has "->" after the
    // number and holds nothing.
    while (!procLocks.empty()) {
        const auto end = procLocks.find('\n');
        std::string_view line = procLocks.substr(0, end);
        procLocks.remove_prefix(end == std::string_view::npos ? procLocks.size() : end + 1);
        std::vector<std::string> fields;
        std::size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && line[i] == ' ')
                ++i;
            const std::size_t start = i;
            while (i < line.size() && line[i] != ' ')
                ++i;
            if (i > start)
                fields.emplace_back(line.substr(start, i - start));
        }
        if (fields.size() < 6 || fields[1] != "FLOCK")
            continue;
        unsigned fileMajor = 0;
        unsigned fileMinor = 0;
        unsigned long long fileInode = 0;
        if (std::sscanf(fields[5].c_str(), "%x:%x:%llu", &fileMajor, &fileMinor, &fileInode) != 3)
            continue;
        if (fileMajor != major || fileMinor != minor || fileInode != inode)
            continue;
        const long long pid = std::strtoll(fields[4].c_str(), nullptr, 10);
        return pid > 0 ? pid : 0;
    }
    return std::nullopt;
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

std::optional<std::string> PortClaim::checkLockFile(const std::string& path) const
{
    const std::string keeps = "The lock file " + path + " keeps the port: ";
    for (int attempt = 0; attempt < kRemovalAttempts; ++attempt) {
        const Descriptor fd(
            ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (fd.get() < 0) {
            if (errno == ENOENT)
                return std::nullopt;
            return keeps + "it cannot be read (" + errorText(errno) + ").";
        }
        struct stat held {};
        if (::fstat(fd.get(), &held) != 0 || !S_ISREG(held.st_mode))
            return keeps + "it is not a plain file.";
        const LockRecord record = parseLockFile(readAll(fd.get(), kLockFileBound));
        const LockJudgement judgement = judgeLock(
            record, record.pid ? processFacts(*record.pid) : ProcessFacts{}, thisSystem());
        if (!judgement.stale)
            return keeps + judgement.why + ".";
        // The port library holds an flock on its lock file while it uses it, and takes one
        // before it removes a stale one: held here, it keeps such removers away from this
        // file until it is removed.
        int rc = -1;
        while ((rc = ::flock(fd.get(), LOCK_EX | LOCK_NB)) == -1 && errno == EINTR) {
        }
        if (rc == -1 && errno == EWOULDBLOCK)
            return keeps + "another program is using it.";
        if (beforeRemovingStale)
            beforeRemovingStale(path);
        // Removed by path, so only while the path still names the file judged: a lock made
        // in its place meanwhile is judged afresh.
        struct stat now {};
        if (::lstat(path.c_str(), &now) != 0 || now.st_dev != held.st_dev ||
            now.st_ino != held.st_ino)
            continue;
        if (::unlink(path.c_str()) == 0 || errno == ENOENT)
            return std::nullopt;
        // Removing needs write access to the folder and, in a sticky folder such as
        // /run/lock, to own the file or the folder: nothing else may take it over.
        const int error = errno;
        return "The lock file " + path + " keeps the port, though " + judgement.why +
               ". This user may not remove it (" + errorText(error) + "; it belongs to " +
               userName(held.st_uid) + "). Its owner or an administrator can: sudo rm " + path;
    }
    return keeps + "another program replaces it again and again.";
}

std::optional<std::string> PortClaim::check(const std::string& canonicalPath) const
{
    const std::string name = lockFileName(canonicalPath);
    for (const auto& dir : lockDirectories_)
        if (auto refusal = checkLockFile(dir + "/" + name))
            return refusal;
    if (const auto pid = deviceFlockHolder(canonicalPath))
        return flockText(*pid, canonicalPath);
    return std::nullopt;
}

std::optional<std::string> PortClaim::hold(int fd, const std::string& canonicalPath) const
{
    int rc = -1;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) == -1 && errno == EINTR) {
    }
    // Any other failure means the device cannot be flocked at all: nobody else holds it so.
    if (rc == -1 && errno == EWOULDBLOCK)
        return flockText(deviceFlockHolder(canonicalPath).value_or(0), canonicalPath);
    return std::nullopt;
}

} // namespace cyclerlink
