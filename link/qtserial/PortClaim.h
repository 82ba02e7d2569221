#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cyclerlink {

// How programs on Linux keep a serial device to themselves, so that the port is not shared:
// a lock file LCK..NAME in the lock directory holding the owner's PID (in ten characters,
// right-aligned, and a newline; the port library writes the PID on a line of its own, then
// the program's name, the host, the machine's id and the boot id), and an exclusive flock
// on the device itself.

// The PID on the first line of a lock file's text; none when that line holds no PID.
std::optional<long long> lockFilePid(std::string_view text);

// What a lock file says of the process that made it; the names are empty where it says
// nothing of them (the ten-character form has the PID alone).
struct LockRecord {
    std::optional<long long> pid;
    std::string program; // the name of the program's file
    std::string host;
    std::string bootId;
};
LockRecord parseLockFile(std::string_view text);

// What the system shows of the process a lock names, and of this one.
struct ProcessFacts {
    bool alive = false;
    std::string program;    // the name of its program's file; empty when it cannot be seen
    bool shortName = false; // `program` is the kernel's short name, cut at 15 characters
};
struct ThisSystem {
    std::string host;
    std::string bootId;
};

// Whether a lock still keeps the device, and why, in words for the user. A lock says its
// process is gone when it was made on this host before the system last started, when the
// process no longer runs, or when its PID now runs another program; a lock made on another
// host, or naming no process, is never ours to judge.
struct LockJudgement {
    bool stale = false;
    std::string why;
};
LockJudgement judgeLock(const LockRecord& record, const ProcessFacts& process,
                        const ThisSystem& here);

// The PID of a process that holds an flock on the file `major:minor:inode` (the device's
// stat) in the text of /proc/locks; 0 when the holder's PID is not shown.
std::optional<long long> flockHolder(std::string_view procLocks, unsigned major, unsigned minor,
                                     unsigned long long inode);

// The lock file's name for a device: its path under /dev with "/" made "_"
// ("LCK..ttyS0", "LCK..pts_3"), as the port library names the lock it makes.
std::string lockFileName(const std::string& devicePath);

// The device a path names, links followed (a /dev/serial/by-id link, the simulator's
// link); empty when nothing is there (errno tells why).
std::string canonicalDevicePath(const std::string& path);

// Where other programs put their lock files.
std::vector<std::string> defaultLockDirectories();

// The claim on one device. Opening a serial device raises its DTR and RTS (Linux does so
// on every open while the line's speed is not 0), so whether another program holds it is
// told without opening it: its lock files and the system's table of flocks. Only then is
// the port opened, and the flock taken on the port's own descriptor.
class PortClaim {
public:
    explicit PortClaim(std::vector<std::string> lockDirectories = defaultLockDirectories());

    // Why the device at `canonicalPath` may not be opened, in words for the user; none
    // when nothing keeps it. A stale lock is removed on the way, where this user may remove
    // it; one that stays keeps the port, as it keeps the port library's own lock from
    // being made.
    std::optional<std::string> check(const std::string& canonicalPath) const;
    // The exclusive flock on the opened port's descriptor, held until it is closed; why
    // not when another program took one meanwhile.
    std::optional<std::string> hold(int fd, const std::string& canonicalPath) const;

    // For tests: runs once a lock has been judged stale, before it is removed.
    std::function<void(const std::string& lockPath)> beforeRemovingStale;

private:
    std::optional<std::string> checkLockFile(const std::string& path) const;

    std::vector<std::string> lockDirectories_;
};

} // namespace cyclerlink
