#include "WorkingCopies.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

WorkingCopies::WorkingCopies() = default;
WorkingCopies::~WorkingCopies() = default;

bool WorkingCopies::copyOver(const QString& from, const QString& to)
{
    if (QFileInfo(to).exists() && !QFile::remove(to))
        return false;
    return QFile::copy(from, to);
}

void WorkingCopies::remember(const QString& path)
{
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
    if (copyOver(file, beside)) {
        remember(QFileInfo(beside).absoluteFilePath());
        return {beside, {}};
    }
    // A read-only folder or medium: the copy goes to a folder of this run, one folder per
    // copy so that files of the same name from different folders do not meet.
    if (!fallback_)
        fallback_ = std::make_unique<QTemporaryDir>();
    const QString folder = fallback_->filePath(QString::number(++fallbackCount_));
    const QString elsewhere =
        folder + QLatin1Char('/') + QFileInfo(file).fileName() + QStringLiteral(".$tmp");
    if (fallback_->isValid() && QDir().mkpath(folder) && copyOver(file, elsewhere)) {
        remember(elsewhere);
        return {elsewhere, {}};
    }
    return {{},
            QStringLiteral("Cannot copy ") + file + QStringLiteral(" to read it: ") +
                source.errorString()};
}

void WorkingCopies::deleteAll()
{
    for (const QString& path : paths_)
        if (QFileInfo(path).isFile())
            QFile::remove(path);
    paths_.clear();
}
