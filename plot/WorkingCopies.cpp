#include "WorkingCopies.h"

#include "RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <climits>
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

WorkingCopies::Identity WorkingCopies::identityOf(const struct stat& status)
{
    return {static_cast<unsigned long long>(status.st_dev),
            static_cast<unsigned long long>(status.st_ino), static_cast<long long>(status.st_size),
            static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec};
}

QString WorkingCopies::copyOver(int in, const QString& to, Identity* made)
{
    // A working copy is read at once and deleted at close: it is not synced to the disk.
    const QFileInfo target(to);
    if ((target.exists() || target.isSymLink()) && !QFile::remove(to))
        return QStringLiteral("cannot replace ") + to;
    struct stat status {};
    if (::fstat(in, &status) != 0)
        return reason(errno);
    // Exclusive: a name that appeared meanwhile is not written through.
    const int out = ::open(QFile::encodeName(to).constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, status.st_mode & 0666);
    if (out < 0)
        return reason(errno);
    int error = copyBytes(in, out);
    struct stat written {};
    if (error == 0 && ::fstat(out, &written) != 0)
        error = errno;
    if (::close(out) != 0 && error == 0)
        error = errno;
    if (error == 0) {
        *made = identityOf(written);
        return {};
    }
    ::unlink(QFile::encodeName(to).constData());
    return reason(error);
}

QStringList WorkingCopies::paths() const
{
    const std::lock_guard lock(mutex_);
    QStringList paths;
    for (const Copy& c : copies_)
        paths << c.path;
    return paths;
}

void WorkingCopies::remember(const QString& path, const Identity& made)
{
    // A copy made again over one of this run's is this run's new file.
    const std::lock_guard lock(mutex_);
    for (Copy& c : copies_)
        if (c.path == path) {
            c.made = made;
            return;
        }
    copies_.push_back({path, made});
}

WorkingCopies::Made WorkingCopies::make(const QString& file)
{
    QString why;
    const int in = openRegularFile(file, &why);
    if (in < 0)
        return {{},
                why == fileNotFound()
                    ? why
                    : QStringLiteral("Cannot read ") + file + QStringLiteral(": ") + why};
    Made result = makeFrom(in, file);
    ::close(in);
    return result;
}

WorkingCopies::Made WorkingCopies::makeFrom(int in, const QString& file)
{
    Identity made;
    const QString beside = file + QStringLiteral(".$tmp");
    if (copyOver(in, beside, &made).isEmpty()) {
        const QString path = QFileInfo(beside).absoluteFilePath();
        remember(path, made);
        return {beside, {}};
    }
    // A read-only folder or medium, or a name too long for the suffix: the copy goes to a
    // folder of this run, one folder per copy so that files of the same name from different
    // folders do not meet; under the file's name, or a short one when the suffix makes that
    // too long.
    QString folder;
    bool valid = false;
    {
        const std::lock_guard lock(mutex_);
        if (!fallback_)
            fallback_ = std::make_unique<QTemporaryDir>();
        valid = fallback_->isValid();
        folder = fallback_->filePath(QString::number(++fallbackCount_));
    }
    QString name = QFileInfo(file).fileName() + QStringLiteral(".$tmp");
    if (QFile::encodeName(name).size() > NAME_MAX)
        name = QStringLiteral("copy.$tmp");
    const QString elsewhere = folder + QLatin1Char('/') + name;
    QString error = QStringLiteral("no temporary folder");
    if (valid && QDir().mkpath(folder)) {
        if (::lseek(in, 0, SEEK_SET) != 0)
            error = reason(errno);
        else
            error = copyOver(in, elsewhere, &made);
        if (error.isEmpty()) {
            remember(elsewhere, made);
            return {elsewhere, {}};
        }
    }
    return {{}, QStringLiteral("Cannot copy ") + file + QStringLiteral(" to read it: ") + error};
}

void WorkingCopies::removeIfMade(const Copy& c)
{
    const QByteArray name = QFile::encodeName(c.path);
    struct stat now {};
    if (::lstat(name.constData(), &now) != 0 || !S_ISREG(now.st_mode))
        return;
    if (identityOf(now) == c.made)
        ::unlink(name.constData());
}

void WorkingCopies::deleteAll()
{
    const std::lock_guard lock(mutex_);
    for (const Copy& c : copies_)
        removeIfMade(c);
    copies_.clear();
}

void WorkingCopies::deleteCopy(const QString& path)
{
    const std::lock_guard lock(mutex_);
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const auto c = std::find_if(copies_.begin(), copies_.end(),
                                [&](const Copy& made) { return made.path == absolute; });
    if (c == copies_.end())
        return; // not one of this run's
    removeIfMade(*c);
    copies_.erase(c);
}
