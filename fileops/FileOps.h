#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The few file-system operations that differ between Linux and Windows, chosen at build
// time. Paths are UTF-8. Files are handed around as C runtime descriptors, which QFile can
// take over on both systems.
namespace fileops {

// Which file a name is now: what a replacement made by someone else does not share, even
// when it reuses the freed number of the file it replaces.
struct Identity {
    unsigned long long device = 0; // the file system (volume)
    unsigned long long inode = 0;  // the file within it
    long long size = -1;
    long long modifiedNs = 0;
    bool operator==(const Identity&) const = default;
};

// Opens `path` for reading when it names a regular file (links followed), without waiting
// on a FIFO or a device on the way. `missing` when it is not there or is no regular file;
// otherwise a failure has its reason in `error`.
struct Opened {
    int fd = -1;
    bool missing = false;
    std::string error;
};
Opened openRegularFile(const std::string& path);

void closeFile(int fd);

// Moves the read position of `fd` back to its start; empty, or the reason.
std::string rewind(int fd);

// Called between the chunks of a copy with the bytes copied so far: false stops the copy.
using KeepCopying = std::function<bool(long long copied)>;

// Copies what is left of the open file `in` to a new file `to`, created exclusively (a name
// that appeared meanwhile is not written through), with the permissions a new file beside
// the original gets. Not synced: a copy is read at once and deleted soon. On success
// `made` is the copy's identity and the result empty; else the reason, and no file is left
// (also when `keepCopying` stopped it).
std::string copyToNewFile(int in, const std::string& to, Identity* made,
                          const KeepCopying& keepCopying = {});

// The identity of the regular file `path` names, links not followed; nothing when there is
// none.
std::optional<Identity> regularFileIdentity(const std::string& path);

// Deletes `path`; false when it could not be.
bool removeFile(const std::string& path);

// True when `name` is too long for one component of a path.
bool nameTooLong(const std::string& name);

// Appends `record` to the file at `path`, creating it when it does not exist. Whole or not
// at all: a short write (a full disk) is cut off again, so the file never holds part of a
// record. Returns the reason when it failed.
std::optional<std::string> appendWhole(const std::string& path, std::string_view record);

// Writes `bytes` to `path` whole or not at all: into a new file beside it, which then
// replaces it in one step. A file that was there keeps its permissions (on Windows its
// attributes and access list too). On Windows a file another program holds open (a viewer, a
// virus scanner's look) is tried again for about a second, `wait(ms)` between the tries;
// then the reason says that it may be open in another program. Empty on success, else the
// reason, and `path` is as it was.
using Wait = std::function<void(unsigned ms)>;
std::string replaceWhole(const std::string& path, std::string_view bytes, const Wait& wait = {});

// Whether the program keeps its voltage files in its own folder `programDir`: not when
// that folder is one the program's users never write (an install's or the system's
// program folder). `installBinDir` is the folder an install puts the program in.
bool programFolderTakesFiles(const std::string& programDir, const std::string& installBinDir);

} // namespace fileops
