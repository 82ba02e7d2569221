#include "RecordAppend.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace monitor {

namespace {

std::string reason(int error)
{
    return std::strerror(error);
}

} // namespace

std::optional<std::string> appendRecord(const std::string& path, const std::string& record)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return reason(errno);
    struct stat before {};
    if (::fstat(fd, &before) != 0) {
        const int error = errno;
        ::close(fd);
        return reason(error);
    }
    ssize_t written;
    do {
        written = ::write(fd, record.data(), record.size());
    } while (written < 0 && errno == EINTR);
    std::optional<std::string> failure;
    if (written < 0)
        failure = reason(errno);
    else if (static_cast<std::size_t>(written) != record.size())
        failure = reason(ENOSPC);
    if (failure && written > 0 && ::ftruncate(fd, before.st_size) != 0) {
        // Nothing more can be done: the reason already says why.
    }
    if (::close(fd) != 0 && !failure)
        failure = reason(errno);
    return failure;
}

} // namespace monitor
