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

// Where a copy is, whatever links its folder's path takes: two names of one place are one copy.
QString placeOf(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : folder + QLatin1Char('/') + info.fileName();
}

} // namespace

QString WorkingCopies::copyOver(int in, const QString& to, Identity* made,
                                const KeepCopying& keepCopying)
{
    // A working copy is read at once and deleted at close: it is not synced to the disk.
    const QFileInfo target(to);
    if ((target.exists() || target.isSymLink()) && !QFile::remove(to))
        return QStringLiteral("cannot replace ") + to;
    fileops::Identity written;
    const std::string error =
        fileops::copyToNewFile(in, to.toStdString(), &written,
                               keepCopying ? [&](long long copied) { return keepCopying(copied); }
                                           : fileops::KeepCopying());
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

QString WorkingCopies::reserveBeside(const QString& file)
{
    // Two reads of one file at once each read their own copy; a copy whose read has ended
    // is replaced by the next one, as a re-plot of a followed file does every few seconds.
    const std::lock_guard lock(mutex_);
    for (int n = 0;; ++n) {
        const QString name =
            n == 0 ? file + QStringLiteral(".$tmp")
                   : file + QLatin1Char('.') + QString::number(n) + QStringLiteral(".$tmp");
        const QString place = placeOf(name);
        const auto c = std::find_if(copies_.begin(), copies_.end(),
                                    [&](const Copy& made) { return made.path == place; });
        if (c == copies_.end()) {
            copies_.push_back({place, {}, true});
            return name;
        }
        if (!c->reading) {
            c->reading = true;
            return name;
        }
    }
}

void WorkingCopies::remember(const QString& path, const Identity& made)
{
    // A copy made again over one of this run's is this run's new file.
    const QString place = placeOf(path);
    const std::lock_guard lock(mutex_);
    for (Copy& c : copies_)
        if (c.path == place) {
            c.made = made;
            c.reading = true;
            return;
        }
    copies_.push_back({place, made, true});
}

void WorkingCopies::doneReading(const QString& path)
{
    const QString place = placeOf(path);
    const std::lock_guard lock(mutex_);
    const auto c = std::find_if(copies_.begin(), copies_.end(),
                                [&](const Copy& made) { return made.path == place; });
    if (c == copies_.end())
        return;
    if (c->made == Identity{})
        copies_.erase(c); // a name held for a copy that was never made
    else
        c->reading = false;
}

WorkingCopies::Made WorkingCopies::make(const QString& file, const KeepCopying& keepCopying)
{
    QString why;
    const int in = openRegularFile(file, &why);
    if (in < 0)
        return {{},
                why == fileNotFound()
                    ? why
                    : QStringLiteral("Cannot read ") + QDir::toNativeSeparators(file) +
                          QStringLiteral(": ") + why};
    Made result = makeFrom(in, file, keepCopying);
    fileops::closeFile(in);
    return result;
}

WorkingCopies::Made WorkingCopies::makeFrom(int in, const QString& file,
                                            const KeepCopying& keepCopying)
{
    bool stopped = false;
    const KeepCopying watched = [&](qint64 copied) {
        stopped = keepCopying && !keepCopying(copied);
        return !stopped;
    };
    Identity made;
    const QString beside = reserveBeside(file);
    if (copyOver(in, beside, &made, watched).isEmpty()) {
        remember(beside, made);
        return {beside, {}};
    }
    doneReading(beside);
    if (stopped)
        return {{}, {}, true};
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
            error = copyOver(in, elsewhere, &made, watched);
        if (error.isEmpty()) {
            remember(elsewhere, made);
            return {elsewhere, {}};
        }
        if (stopped)
            return {{}, {}, true};
    }
    return {{},
            QStringLiteral("Cannot copy ") + QDir::toNativeSeparators(file) +
                QStringLiteral(" to read it: ") + error};
}

bool WorkingCopies::removeIfMade(const Copy& c)
{
    const std::string name = c.path.toStdString();
    const auto ours = [&] {
        const auto now = fileops::regularFileIdentity(name);
        return now && identityFrom(*now) == c.made;
    };
    return !ours() || fileops::removeFile(name) || !ours();
}

QStringList WorkingCopies::deleteAll()
{
    const std::lock_guard lock(mutex_);
    QStringList left;
    std::vector<Copy> kept;
    for (const Copy& c : copies_)
        if (!removeIfMade(c)) {
            kept.push_back({c.path, c.made, false});
            left << c.path;
        }
    copies_ = std::move(kept);
    return left;
}

void WorkingCopies::deleteCopy(const QString& path)
{
    const std::lock_guard lock(mutex_);
    const QString place = placeOf(path);
    const auto c = std::find_if(copies_.begin(), copies_.end(),
                                [&](const Copy& made) { return made.path == place; });
    if (c == copies_.end())
        return; // not one of this run's
    if (removeIfMade(*c))
        copies_.erase(c);
    else
        c->reading = false; // tried again at the end
}
