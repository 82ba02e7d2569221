#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cyclerlink {

// How programs on Linux keep a serial device to themselves, so that the port is not shared:
// a lock file LCK..NAME in the lock directory holding the owner's PID (in ten characters,
// right-aligned, and a newline; the port library writes the PID on a line of its own), and
// an exclusive flock on the device itself.

// The PID on the first line of a lock file's text; none when that line holds no PID.
std::optional<long long> lockFilePid(std::string_view text);

// The lock file's name for a device: its path under /dev with "/" made "_"
// ("LCK..ttyS0", "LCK..pts_3"), as the port library names the lock it makes.
std::string lockFileName(const std::string& devicePath);

// The device a path names, links followed (a /dev/serial/by-id link, the simulator's
// link); empty when nothing is there.
std::string canonicalDevicePath(const std::string& path);

// Where other programs put their lock files.
std::vector<std::string> defaultLockDirectories();

// The claim on one device while the port holds it.
class PortClaim {
public:
    explicit PortClaim(std::vector<std::string> lockDirectories = defaultLockDirectories());
    ~PortClaim();
    PortClaim(const PortClaim&) = delete;
    PortClaim& operator=(const PortClaim&) = delete;

    // False when another program holds the device at `canonicalPath`: a lock file names a
    // process that is alive (or one whose PID cannot be read, which is never ours to
    // judge), or another open file has an exclusive flock on it. A lock whose process is
    // gone is stale and is taken over. On success the flock is held until release().
    bool claim(const std::string& canonicalPath);
    void release();

private:
    bool lockFilesAllow(const std::string& canonicalPath) const;

    std::vector<std::string> lockDirectories_;
    int fd_ = -1;
};

} // namespace cyclerlink
