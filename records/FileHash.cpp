#include "FileHash.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace records {

Result<QString> sha256OfFile(const QString& path)
{
    QFile file(path);
    const QString name = QDir::toNativeSeparators(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result<QString>::failure(
            QStringLiteral("%1 cannot be read: %2").arg(name, file.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // In chunks: a voltage file of a long capture is many megabytes.
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(chunk.data(), chunk.size());
        if (n < 0)
            return Result<QString>::failure(
                QStringLiteral("%1 cannot be read: %2").arg(name, file.errorString()));
        if (n == 0)
            break;
        hash.addData(QByteArrayView(chunk.constData(), n));
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace records
