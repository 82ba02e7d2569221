#pragma once
// The names that are no regular file, for the tests of whatever opens a voltage file.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "TestPlatform.h"

#include <gtest/gtest.h>

#include <string>

namespace plottest {

// What is no regular file, by the name given to the plot: a FIFO would hold a read until
// something wrote to it, a device would never end. `unavailable`, when there, says why this
// platform has no such thing (the case skips).
struct NotAFileCase {
    const char* name;
    QString (*make)(const QTemporaryDir& dir);
    std::string (*unavailable)() = nullptr;
};

inline QString fifo(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("fifo.txt"));
    EXPECT_TRUE(testplatform::makeFifo(QFile::encodeName(path).toStdString()));
    return path;
}

// The reason the case cannot run here, empty when it can.
inline std::string unavailable(const NotAFileCase& c)
{
    return c.unavailable ? c.unavailable() : "";
}

inline const NotAFileCase kNotFiles[] = {
    {"missing", [](const QTemporaryDir& dir) { return dir.filePath(QStringLiteral("none.txt")); }},
    {"fifo", fifo, testplatform::fifoUnavailable},
    {"link_to_a_fifo",
     [](const QTemporaryDir& dir) {
         const QString link = dir.filePath(QStringLiteral("link.txt"));
         EXPECT_TRUE(QFile::link(fifo(dir), link));
         return link;
     },
     testplatform::fifoUnavailable},
    {"endless_device",
     [](const QTemporaryDir&) { return QString::fromLatin1(testplatform::endlessDevice()); },
     testplatform::endlessDeviceUnavailable},
    {"empty_device",
     [](const QTemporaryDir&) { return QString::fromLatin1(testplatform::emptyDevice()); }},
    {"folder",
     [](const QTemporaryDir& dir) {
         const QString path = dir.filePath(QStringLiteral("folder.txt"));
         EXPECT_TRUE(QDir().mkpath(path));
         return path;
     }},
};

} // namespace plottest
