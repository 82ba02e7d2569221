// Working copies: the bytes of the file, no wider permissions, nothing written through a link.
#include "WorkingCopies.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString write(const QString& path, const QByteArray& bytes, QFile::Permissions permissions)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    f.setPermissions(permissions);
    return path;
}

QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

constexpr auto kPrivate = QFile::ReadOwner | QFile::WriteOwner;

TEST(WorkingCopies, ACopyHasTheFilesBytesAndNoWiderPermissions)
{
    QTemporaryDir dir;
    QByteArray bytes;
    for (int i = 0; bytes.size() < 3 * 1024 * 1024; ++i)
        bytes += QByteArray::number(i).rightJustified(6, '0') + ", 7.41,500\r\n";
    const QString file = write(dir.filePath(QStringLiteral("a.txt")), bytes, kPrivate);
    WorkingCopies copies;
    const WorkingCopies::Made made = copies.make(file);
    ASSERT_EQ(made.path, file + QStringLiteral(".$tmp")) << made.error.toStdString();
    EXPECT_EQ(read(made.path), bytes);
    constexpr auto kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                             QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    EXPECT_EQ(QFileInfo(made.path).permissions() & kOthers, QFile::Permissions());
    copies.deleteAll();
    EXPECT_FALSE(QFileInfo::exists(made.path));
}

TEST(WorkingCopies, ALinkInTheCopysPlaceIsReplacedNotWrittenThrough)
{
    QTemporaryDir dir;
    const QString file = write(dir.filePath(QStringLiteral("a.txt")), "000030, 7.41,500\r\n",
                               kPrivate | QFile::ReadOther);
    const QString target = write(dir.filePath(QStringLiteral("keep.txt")), "mine", kPrivate);
    ASSERT_TRUE(QFile::link(target, file + QStringLiteral(".$tmp")));
    WorkingCopies copies;
    const WorkingCopies::Made made = copies.make(file);
    ASSERT_EQ(made.path, file + QStringLiteral(".$tmp")) << made.error.toStdString();
    EXPECT_FALSE(QFileInfo(made.path).isSymLink());
    EXPECT_EQ(read(made.path), read(file));
    EXPECT_EQ(read(target), "mine");
}

} // namespace
