#include "ImageFile.h"

#include <QSaveFile>

bool isPdfName(const QString& path)
{
    return path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
}

QString replaceFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // Never written in place: a folder where no new file can be made is a failure.
    file.setDirectWriteFallback(false);
    // Unbuffered, so that a write cut short (a full disk) shows here, where the next write
    // tells why, and not as a short flush that does not.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return file.errorString();
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 put = file.write(bytes.constData() + done, bytes.size() - done);
        if (put <= 0) {
            const QString error = file.errorString();
            file.cancelWriting();
            return error;
        }
        done += put;
    }
    return file.commit() ? QString() : file.errorString();
}
