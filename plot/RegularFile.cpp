/*
 * Opens regular files through fileops, either as a bare descriptor or inside a QFile, and gives a
 * failure as text.
 */
#include "RegularFile.h"

#include "FileOps.h"

#include <QFile>

int openRegularFile(const QString& path, QString* why)
{
    const fileops::Opened opened = fileops::openRegularFile(path.toStdString());
    if (opened.fd < 0 && why)
        *why = opened.missing ? fileNotFound() : QString::fromStdString(opened.error);
    return opened.fd;
}

QString openRegularFile(QFile& file, const QString& path)
{
    QString why;
    const int fd = openRegularFile(path, &why);
    if (fd < 0)
        return why;
    // The QFile takes over the descriptor only when open() succeeds, so on failure it is closed
    // here.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        fileops::closeFile(fd);
        return file.errorString();
    }
    return {};
}
