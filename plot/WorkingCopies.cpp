#include "WorkingCopies.h"

#include "FileOps.h"
#include "RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

WorkingCopies::WorkingCopies() = default;
WorkingCopies::~WorkingCopies() = default;

namespace {

WorkingCopies::Identity identityFrom(const fileops::Identity& id)
{
    return {id.device, id.inode, id.size, id.modifiedNs};
}

} // namespace

QString WorkingCopies::copyOver(int in, const QString& to, Identity* made)
{
    // A working copy is read at once and deleted at close: it is not synced to the disk.
    const QFileInfo target(to);
    if ((target.exists() || target.isSymLink()) && !QFile::remove(to))
        return QStringLiteral("cannot replace ") + to;
    fileops::Identity written;
    const std::string error = fileops::copyToNewFile(in, to.toStdString(), &written);
    if (!error.empty())
        return QString::fromStdString(error);
    *made = identityFrom(written);
    return {};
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
    fileops::closeFile(in);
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
    if (fileops::nameTooLong(name.toStdString()))
        name = QStringLiteral("copy.$tmp");
    const QString elsewhere = folder + QLatin1Char('/') + name;
    QString error = QStringLiteral("no temporary folder");
    if (valid && QDir().mkpath(folder)) {
        error = QString::fromStdString(fileops::rewind(in));
        if (error.isEmpty())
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
    const std::string name = c.path.toStdString();
    const auto now = fileops::regularFileIdentity(name);
    if (now && identityFrom(*now) == c.made)
        fileops::removeFile(name);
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
