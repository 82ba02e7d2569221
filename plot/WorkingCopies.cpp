#include "WorkingCopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

WorkingCopies::WorkingCopies() = default;
WorkingCopies::~WorkingCopies() = default;

namespace {

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The bytes of `in` after its position to `out`, in the kernel where it can.
int copyBytes(int in, int out)
{
    bool kernel = true;
    for (;;) {
        if (kernel) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
            if (n > 0)
                continue;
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
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno != EINTR)
                return errno;
            if (put > 0)
                done += put;
        }
    }
}

} // namespace

QString WorkingCopies::copyOver(const QString& from, const QString& to)
{
    // A working copy is read at once and deleted at close: it is not synced to the disk.
    const QFileInfo target(to);
    if ((target.exists() || target.isSymLink()) && !QFile::remove(to))
        return QStringLiteral("cannot replace ") + to;
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return reason(errno);
    struct stat status {};
    if (::fstat(in, &status) != 0) {
        const int error = errno;
        ::close(in);
        return reason(error);
    }
    // Exclusive: a name that appeared meanwhile is not written through.
    const int out = ::open(QFile::encodeName(to).constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, status.st_mode & 0666);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return reason(error);
    }
    int error = copyBytes(in, out);
    ::close(in);
    if (::close(out) != 0 && error == 0)
        error = errno;
    if (error == 0)
        return {};
    ::unlink(QFile::encodeName(to).constData());
    return reason(error);
}

QStringList WorkingCopies::paths() const
{
    const std::lock_guard lock(mutex_);
    return paths_;
}

void WorkingCopies::remember(const QString& path)
{
    const std::lock_guard lock(mutex_);
    if (!paths_.contains(path))
        paths_.append(path);
}

WorkingCopies::Made WorkingCopies::make(const QString& file)
{
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly))
        return {{},
                QStringLiteral("Cannot read ") + file + QStringLiteral(": ") +
                    source.errorString()};
    source.close();

    const QString beside = file + QStringLiteral(".$tmp");
    if (copyOver(file, beside).isEmpty()) {
        remember(QFileInfo(beside).absoluteFilePath());
        return {beside, {}};
    }
    // A read-only folder or medium: the copy goes to a folder of this run, one folder per
    // copy so that files of the same name from different folders do not meet.
    QString folder;
    bool valid = false;
    {
        const std::lock_guard lock(mutex_);
        if (!fallback_)
            fallback_ = std::make_unique<QTemporaryDir>();
        valid = fallback_->isValid();
        folder = fallback_->filePath(QString::number(++fallbackCount_));
    }
    const QString elsewhere =
        folder + QLatin1Char('/') + QFileInfo(file).fileName() + QStringLiteral(".$tmp");
    QString error = QStringLiteral("no temporary folder");
    if (valid && QDir().mkpath(folder)) {
        error = copyOver(file, elsewhere);
        if (error.isEmpty()) {
            remember(elsewhere);
            return {elsewhere, {}};
        }
    }
    return {{}, QStringLiteral("Cannot copy ") + file + QStringLiteral(" to read it: ") + error};
}

void WorkingCopies::deleteAll()
{
    const std::lock_guard lock(mutex_);
    for (const QString& path : paths_)
        if (QFileInfo(path).isFile())
            QFile::remove(path);
    paths_.clear();
}

void WorkingCopies::deleteCopy(const QString& path)
{
    const std::lock_guard lock(mutex_);
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!paths_.removeAll(absolute))
        return; // not one of this run's
    if (QFileInfo(absolute).isFile())
        QFile::remove(absolute);
}
