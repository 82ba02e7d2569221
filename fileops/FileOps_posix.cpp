/*
 * Reads, copies, appends to and replaces files through POSIX calls on plain descriptors, turning
 * errno into text for callers that want a reason. A descriptor from openRegularFile belongs to the
 * caller, who can rewind it, pass it to copyToNewFile and must end it with closeFile. Copying and
 * replacing both write to a name created exclusively and unlink it on failure; appending works in
 * place and cuts off a partial record. Nothing is shared between calls, so the descriptor's own
 * read position is the only state carried from one to the next.
 */
#include "FileOps.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileops {

namespace {

std::string reason(int error)
{
    return std::strerror(error);
}

// Seconds and nanoseconds are joined into one count: 5 s and 20 ns give 5000000020. Two writes
// within the same second can thus still differ.
Identity identityOf(const struct stat& status)
{
    return {static_cast<unsigned long long>(status.st_dev),
            static_cast<unsigned long long>(status.st_ino), static_cast<long long>(status.st_size),
            static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec};
}

// The bytes of `in` after its position to `out`, in the kernel where it can, in chunks
// between which `keepCopying` is asked: a slow medium's copy can be stopped part way.
int copyBytes(int in, int out, const KeepCopying& keepCopying)
{
    constexpr std::size_t kChunk = 4 << 20;
    bool kernel = true;
    long long copied = 0;
    for (;;) {
        // Asked before the first chunk too, with 0 copied, so a copy can be stopped before any
        // byte moves.
        if (keepCopying && !keepCopying(copied))
            return ECANCELED;
        if (kernel) {
            // Null offsets make the kernel use and advance both descriptors' own positions, so the
            // buffered path below can take over midway without losing or repeating bytes.
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
            if (n > 0) {
                copied += n;
                continue;
            }
            if (n == 0)
                return 0;
            if (errno == EINTR)
                continue;
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
                return errno;
            kernel = false; // another file system or an old kernel: through a buffer
        }
        char buffer[256 * 1024];
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // A write may take only part of the buffer; the rest is offered again from `done`, which
        // an interrupted write leaves unchanged.
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno != EINTR)
                return errno;
            if (put > 0)
                done += put;
        }
        copied += got;
    }
}

} // namespace

Opened openRegularFile(const std::string& path)
{
    // Non-blocking: opening a FIFO for reading otherwise waits for a writer, for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {-1, true, {}};
        return {-1, false, reason(errno)};
    }
    struct stat status {};
    // The check is made on the open descriptor, not the name, so the file tested is the very one
    // handed back. A folder opens for reading as well and is turned away here.
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (!regular) {
        ::close(fd);
        return {-1, true, {}};
    }
    // Reads of a regular file never wait anyway; the flag goes so that nothing sees it.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return {fd, false, {}};
}

void closeFile(int fd)
{
    ::close(fd);
}

std::string rewind(int fd)
{
    return ::lseek(fd, 0, SEEK_SET) == 0 ? std::string() : reason(errno);
}

std::string copyToNewFile(int in, const std::string& to, Identity* made,
                          const KeepCopying& keepCopying)
{
    struct stat status {};
    if (::fstat(in, &status) != 0)
        return reason(errno);
    // The mask drops execute and set-id bits, and the umask takes its share: 0755 becomes 0644
    // under umask 022. A failure returns before the unlink below, so a file already bearing the
    // name survives.
    const int out =
        ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, status.st_mode & 0666);
    if (out < 0)
        return reason(errno);
    int error = copyBytes(in, out, keepCopying);
    struct stat written {};
    // Taken after the last write, so that size and modification time are those of the finished
    // copy.
    if (error == 0 && ::fstat(out, &written) != 0)
        error = errno;
    if (::close(out) != 0 && error == 0)
        error = errno;
    if (error == 0) {
        *made = identityOf(written);
        return {};
    }
    ::unlink(to.c_str());
    return reason(error);
}

std::optional<Identity> regularFileIdentity(const std::string& path)
{
    struct stat now {};
    if (::lstat(path.c_str(), &now) != 0 || !S_ISREG(now.st_mode))
        return std::nullopt;
    return identityOf(now);
}

bool removeFile(const std::string& path)
{
    return ::unlink(path.c_str()) == 0;
}

bool nameTooLong(const std::string& name)
{
    // NAME_MAX counts bytes, so a UTF-8 name with accented letters reaches it with fewer
    // characters.
    return name.size() > NAME_MAX;
}

std::optional<std::string> appendWhole(const std::string& path, std::string_view record)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return reason(errno);
    struct stat before {};
    if (::fstat(fd, &before) != 0) {
        // Saved first, because close may overwrite errno.
        const int error = errno;
        ::close(fd);
        return reason(error);
    }
    ssize_t written;
    // One write call carries the whole record, so O_APPEND places it at the end in one piece; it
    // is repeated only when interrupted before writing anything.
    do {
        written = ::write(fd, record.data(), record.size());
    } while (written < 0 && errno == EINTR);
    std::optional<std::string> failure;
    if (written < 0)
        failure = reason(errno);
    else if (static_cast<std::size_t>(written) != record.size())
        failure = reason(ENOSPC);
    // With 100 bytes before and 25 of a 40-byte record written, the file is cut back to 100.
    if (failure && written > 0 && ::ftruncate(fd, before.st_size) != 0) {
        // Nothing more can be done: the reason already says why.
    }
    if (::close(fd) != 0 && !failure)
        failure = reason(errno);
    return failure;
}

bool programFolderTakesFiles(const std::string& programDir, const std::string& installBinDir)
{
    // An install's folder, or a system one, is never written, whoever runs the program.
    static const std::array<std::string_view, 3> kSystemBins = {"/usr/bin", "/usr/local/bin",
                                                                "/bin"};
    // Paths are compared as plain text, so both must be spelled alike, without a trailing slash on
    // one only.
    if (programDir == installBinDir)
        return false;
    for (const std::string_view bin : kSystemBins)
        if (programDir == bin)
            return false;
    return true;
}

} // namespace fileops

namespace fileops {

// The wait goes unused: rename succeeds here even while another program has the old file open.
std::string replaceWhole(const std::string& path, std::string_view bytes, const Wait&)
{
    struct stat old {};
    const bool existed = ::stat(path.c_str(), &old) == 0;
    std::string temp;
    int fd = -1;
    for (unsigned n = 0; fd < 0 && n < 100; ++n) {
        // Staying in the same folder keeps the rename within one file system, which it requires. A
        // leftover with the same name just moves the count on.
        temp = path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(n);
        // 0666 less the umask, as any new file.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            return reason(errno);
    }
    if (fd < 0)
        return reason(EEXIST);
    int error = 0;
    // The umask has already trimmed the mode given to open, so the old permissions are set
    // explicitly.
    if (existed && ::fchmod(fd, old.st_mode & 07777) != 0)
        error = errno;
    for (std::size_t done = 0; !error && done < bytes.size();) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        // Zero bytes taken counts as a full disk; otherwise the loop would never end.
        if (put <= 0)
            error = put < 0 ? errno : ENOSPC;
        else
            done += static_cast<std::size_t>(put);
    }
    // The data must reach the disk before the rename, or a crash could leave the name on an
    // incomplete file.
    if (!error && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && ::rename(temp.c_str(), path.c_str()) != 0)
        error = errno;
    if (error) {
        ::unlink(temp.c_str());
        return reason(error);
    }
    return {};
}

} // namespace fileops
