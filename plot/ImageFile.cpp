/*
 * Takes an image's format from its name, and passes whole-file writes to fileops, converting the
 * strings both ways.
 */
#include "ImageFile.h"

#include "FileOps.h"

bool isPdfName(const QString& path)
{
    return path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
}

QString replaceFile(const QString& path, const QByteArray& bytes)
{
    return QString::fromStdString(fileops::replaceWhole(
        path.toStdString(), std::string_view(bytes.constData(), bytes.size())));
}
