#pragma once
// The names that are no regular file, for the tests of whatever opens a voltage file.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>

namespace plottest {

// What is no regular file, by the name given to the plot: a FIFO would hold a read until
// something wrote to it, a device would never end.
struct NotAFileCase {
    const char* name;
    QString (*make)(const QTemporaryDir& dir);
};

inline QString fifo(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("fifo.txt"));
    EXPECT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    return path;
}

inline const NotAFileCase kNotFiles[] = {
    {"missing", [](const QTemporaryDir& dir) { return dir.filePath(QStringLiteral("none.txt")); }},
    {"fifo", fifo},
    {"link_to_a_fifo",
     [](const QTemporaryDir& dir) {
         const QString link = dir.filePath(QStringLiteral("link.txt"));
         EXPECT_TRUE(QFile::link(fifo(dir), link));
         return link;
     }},
    {"endless_device", [](const QTemporaryDir&) { return QStringLiteral("/dev/zero"); }},
    {"empty_device", [](const QTemporaryDir&) { return QStringLiteral("/dev/null"); }},
    {"folder",
     [](const QTemporaryDir& dir) {
         const QString path = dir.filePath(QStringLiteral("folder.txt"));
         EXPECT_TRUE(QDir().mkpath(path));
         return path;
     }},
};

} // namespace plottest
