#include "ImageFile.h"

#include <QSaveFile>

bool isPdfName(const QString& path)
{
    return path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
}

QString replaceFile(const QString& path, const std::function<QString(QIODevice&)>& write)
{
    QSaveFile file(path);
    // Never written in place: a folder where no new file can be made is a failure.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const QString failed = write(file);
    if (!failed.isEmpty()) {
        file.cancelWriting();
        return failed;
    }
    if (file.error() != QFileDevice::NoError) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }
    return file.commit() ? QString() : file.errorString();
}
