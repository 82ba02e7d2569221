#include "RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int openRegularFile(const QString& path, QString* why)
{
    // Non-blocking: opening a FIFO for reading otherwise waits for a writer, for ever.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (why)
            *why = errno == ENOENT || errno == ENOTDIR
                       ? fileNotFound()
                       : QString::fromLocal8Bit(std::strerror(errno));
        return -1;
    }
    struct stat status {};
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (!regular) {
        ::close(fd);
        if (why)
            *why = fileNotFound();
        return -1;
    }
    // Reads of a regular file never wait anyway; the flag goes so that nothing sees it.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

QString openRegularFile(QFile& file, const QString& path)
{
    QString why;
    const int fd = openRegularFile(path, &why);
    if (fd < 0)
        return why;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return file.errorString();
    }
    return {};
}
