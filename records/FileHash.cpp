#include "FileHash.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <algorithm>

namespace records {

Result<QString> sha256OfFile(const QString& path, qint64 bytes)
{
    QFile file(path);
    const QString name = QDir::toNativeSeparators(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result<QString>::failure(
            QStringLiteral("%1 cannot be read: %2").arg(name, file.errorString()));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // In chunks: a voltage file of a long capture is many megabytes.
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    for (qint64 left = bytes < 0 ? -1 : bytes; left != 0;) {
        const qint64 want = left < 0 ? chunk.size() : std::min<qint64>(left, chunk.size());
        const qint64 n = file.read(chunk.data(), want);
        if (n < 0)
            return Result<QString>::failure(
                QStringLiteral("%1 cannot be read: %2").arg(name, file.errorString()));
        if (n == 0)
            break;
        hash.addData(QByteArrayView(chunk.constData(), n));
        if (left > 0)
            left -= n;
    }
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace records
