// Working copies: the bytes of the file, no wider permissions, nothing written through a link,
// one copy for each read, and none left that can be deleted.
#include "WorkingCopies.h"

#include "CurveScan.h"

#include "NotRegularFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <tuple>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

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
    const std::string noModes = testplatform::modeBitsUnavailable();
    if (noModes.empty()) {
        EXPECT_EQ(QFileInfo(made.path).permissions() & kOthers, QFile::Permissions());
    }
    copies.deleteAll();
    EXPECT_FALSE(QFileInfo::exists(made.path));
    if (!noModes.empty())
        GTEST_SKIP() << "bytes and deletion checked, permissions not: " << noModes;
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

// A name of up to 255 bytes is plotted: when the suffix makes the copy's name too long, the
// copy goes to the run's own folder under a short name.
class LongNameTest : public ::testing::TestWithParam<int> {};

TEST_P(LongNameTest, AFileOfThatNameIsCopied)
{
    QTemporaryDir dir;
    const int length = GetParam();
    const QString name = QString(length - 4, QLatin1Char('v')) + QStringLiteral(".txt");
    const QString file = write(dir.filePath(name), "000030, 7.41,500\r\n", kPrivate);
    ASSERT_TRUE(QFileInfo(file).isFile()) << "the file system takes a name of " << length;
    WorkingCopies copies;
    const WorkingCopies::Made made = copies.make(file);
    ASSERT_EQ(made.error, QString());
    EXPECT_EQ(read(made.path), read(file));
    if (length + 5 <= 255) {
        EXPECT_EQ(made.path, file + QStringLiteral(".$tmp"));
    } else {
        EXPECT_FALSE(made.path.startsWith(dir.path())) << made.path.toStdString();
        EXPECT_LE(QFileInfo(made.path).fileName().size(), 16) << made.path.toStdString();
    }
    copies.deleteAll();
    EXPECT_FALSE(QFileInfo::exists(made.path));
    EXPECT_TRUE(QFileInfo::exists(file));
}

INSTANTIATE_TEST_SUITE_P(Bytes, LongNameTest, ::testing::Values(250, 251, 254, 255),
                         [](const auto& i) { return std::to_string(i.param); });

// At close a copy is deleted only while it is still the file this run made: one that
// another instance put in its place is that instance's.
struct ReplacedCase {
    const char* name;
    // What happens to the copy between the plot and the close; true when it is then still
    // this run's to delete.
    bool (*meanwhile)(WorkingCopies& copies, const QString& file, const QString& copy);
};

bool replaceWith(const QString& copy, const QByteArray& bytes)
{
    QFile::remove(copy);
    write(copy, bytes, kPrivate);
    return false;
}

const ReplacedCase kReplaced[] = {
    {"left_alone", [](WorkingCopies&, const QString&, const QString&) { return true; }},
    {"another_instance_copied_a_longer_file",
     [](WorkingCopies&, const QString&, const QString& copy) {
         return replaceWith(copy, "000030, 7.41,500\r\n000060, 7.40,500\r\n000090, 7.39,500\r\n");
     }},
    {"another_instance_copied_one_of_the_same_size",
     [](WorkingCopies&, const QString& file, const QString& copy) {
         // Kept under a second name, the old copy keeps its inode: the new one cannot reuse
         // the number.
         EXPECT_TRUE(testplatform::hardLink(
             QFile::encodeName(copy).toStdString(),
             QFile::encodeName(copy + QStringLiteral(".kept")).toStdString()));
         return replaceWith(copy, read(file).replace('7', '6'));
     }},
    {"a_link_in_its_place",
     [](WorkingCopies&, const QString& file, const QString& copy) {
         QFile::remove(copy);
         EXPECT_TRUE(QFile::link(file, copy));
         return false;
     }},
    {"this_run_copied_the_grown_file_again",
     [](WorkingCopies& copies, const QString& file, const QString& copy) {
         QFile f(file);
         EXPECT_TRUE(f.open(QIODevice::Append));
         f.write("000060, 7.40,500\r\n");
         f.close();
         copies.doneReading(copy); // a re-plot: the first read has ended
         EXPECT_EQ(copies.make(file).path, copy);
         return true;
     }},
};

// The close deletes them all; a cancelled read deletes the one it made.
class ReplacedCopyTest : public ::testing::TestWithParam<std::tuple<ReplacedCase, bool>> {};

TEST_P(ReplacedCopyTest, IsDeletedOnlyWhileItIsThisRunsFile)
{
    QTemporaryDir dir;
    const QString file =
        write(dir.filePath(QStringLiteral("a.txt")), "000030, 7.41,500\r\n", kPrivate);
    WorkingCopies copies;
    const QString copy = copies.make(file).path;
    ASSERT_EQ(copy, file + QStringLiteral(".$tmp"));
    const QByteArray before = read(copy);
    const auto& [replaced, alone] = GetParam();
    const bool ours = replaced.meanwhile(copies, file, copy);
    const QByteArray now = read(copy);
    if (alone)
        copies.deleteCopy(copy);
    else
        copies.deleteAll();
    if (ours) {
        EXPECT_FALSE(QFileInfo(copy).exists() || QFileInfo(copy).isSymLink());
    } else {
        EXPECT_TRUE(QFileInfo(copy).exists()) << "another's copy was deleted";
        EXPECT_EQ(read(copy), now);
    }
    EXPECT_EQ(read(file).left(before.size()), before);
}

INSTANTIATE_TEST_SUITE_P(Meanwhile, ReplacedCopyTest,
                         ::testing::Combine(::testing::ValuesIn(kReplaced), ::testing::Bool()),
                         [](const auto& i) {
                             return std::string(std::get<0>(i.param).name) +
                                    (std::get<1>(i.param) ? "_one" : "_all");
                         });

// What is no regular file is refused at once, as a missing file is.
using plottest::kNotFiles;
using plottest::NotAFileCase;

class NotAFileTest : public ::testing::TestWithParam<NotAFileCase> {};

TEST_P(NotAFileTest, IsRefusedAsNotFoundWithoutWaiting)
{
    if (const std::string why = plottest::unavailable(GetParam()); !why.empty())
        GTEST_SKIP() << why;
    QTemporaryDir dir;
    const QString name = GetParam().make(dir);
    WorkingCopies copies;
    auto made = std::async(std::launch::async, [&] { return copies.make(name); });
    const bool answered = made.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!answered) {
        // A writer lets the waiting open go, so that the test can end.
        testplatform::releaseFifo(QFile::encodeName(name).toStdString());
    }
    ASSERT_TRUE(answered) << "the copy waits on " << name.toStdString();
    const WorkingCopies::Made m = made.get();
    EXPECT_EQ(m.error, QStringLiteral("File Not Found !"));
    EXPECT_EQ(m.path, QString());
    EXPECT_EQ(copies.paths(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(name + QStringLiteral(".$tmp")));
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotAFileTest, ::testing::ValuesIn(kNotFiles),
                         [](const auto& i) { return std::string(i.param.name); });

QStringList copiesIn(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList({QStringLiteral("*$tmp")}, QDir::AllEntries | QDir::System);
}

QByteArray ramp(int n)
{
    QByteArray bytes;
    for (int i = 1; i <= n; ++i)
        bytes += QByteArray::number(30 * i).rightJustified(6, '0') + ", 7.41,500\r\n";
    return bytes;
}

// Holds each of `n` reads at its first chunk until all have come there: they run at once.
class Meeting {
public:
    explicit Meeting(int n) : n_(n) {}
    void arrive()
    {
        std::unique_lock lock(mutex_);
        if (++arrived_ == n_)
            all_.notify_all();
        // Bounded: a read that never comes fails the test, it does not hang it.
        all_.wait_for(lock, std::chrono::seconds(30), [&] { return arrived_ >= n_; });
    }
    bool met() const
    {
        const std::lock_guard lock(mutex_);
        return arrived_ >= n_;
    }

private:
    const int n_;
    mutable std::mutex mutex_;
    std::condition_variable all_;
    int arrived_ = 0;
};

// Two reads of one file at once (a plot while it is added as a curve, a followed re-plot):
// each reads a copy of its own, both end with the file's records, and no copy is left.
TEST(WorkingCopies, TwoReadsOfOneFileAtOnceEachHaveTheirOwnCopy)
{
    QTemporaryDir dir;
    const QString file = write(dir.filePath(QStringLiteral("a.txt")), ramp(20000), kPrivate);
    for (int run = 0; run < 5; ++run) {
        WorkingCopies copies;
        Meeting meeting(2);
        const auto read = [&] {
            ScanControl control;
            bool first = true;
            control.beforeChunk = [&] {
                if (std::exchange(first, false))
                    meeting.arrive();
            };
            return scanCurve(copies, file, &control);
        };
        auto one = std::async(std::launch::async, read);
        auto other = std::async(std::launch::async, read);
        const CurveScan a = one.get();
        const CurveScan b = other.get();
        EXPECT_TRUE(meeting.met());
        for (const CurveScan* s : {&a, &b}) {
            EXPECT_EQ(s->failure, QString()) << run;
            EXPECT_EQ(s->readError, QString()) << run;
            EXPECT_EQ(s->points.size(), 20000) << run;
        }
        EXPECT_NE(a.copy, b.copy) << "one copy for two reads at once";
        QStringList made = {a.copy, b.copy};
        made.sort();
        EXPECT_EQ(made,
                  QStringList({file + QStringLiteral(".$tmp"), file + QStringLiteral(".1.$tmp")}));
        // Once both have ended, the next read takes the first name again.
        EXPECT_EQ(scanCurve(copies, file).copy, file + QStringLiteral(".$tmp"));
        EXPECT_EQ(copies.deleteAll(), QStringList());
        EXPECT_EQ(copiesIn(dir), QStringList()) << run;
    }
}

// A read cancelled while the file is still being copied (a slow share or stick) ends there:
// the rest is not copied, and no copy is left.
TEST(WorkingCopies, ACancelDuringTheCopyEndsTheReadBeforeTheCopyIsComplete)
{
    QTemporaryDir dir;
    const QByteArray bytes = ramp(2'000'000); // 36 MB: many chunks
    const QString file = write(dir.filePath(QStringLiteral("big.txt")), bytes, kPrivate);
    WorkingCopies copies;
    ScanControl control;
    qint64 copiedWhenCancelled = -1;
    qint64 totalWhenCancelled = -1;
    control.beforeChunk = [&] {
        // At the second chunk: part of the file is copied, and the progress knows its size.
        if (control.done > 0 && copiedWhenCancelled < 0) {
            copiedWhenCancelled = QFileInfo(file + QStringLiteral(".$tmp")).size();
            totalWhenCancelled = control.total;
            control.cancel = true;
        }
    };
    const CurveScan scan = scanCurve(copies, file, &control);
    EXPECT_TRUE(scan.cancelled);
    EXPECT_TRUE(scan.points.isEmpty());
    EXPECT_GT(copiedWhenCancelled, 0);
    EXPECT_LT(copiedWhenCancelled, bytes.size()) << "cancelled only once the copy was whole";
    EXPECT_EQ(totalWhenCancelled, 3 * bytes.size());
    EXPECT_EQ(copiesIn(dir), QStringList());
    EXPECT_EQ(copies.paths(), QStringList());
}

// A read that fails by an exception on its worker (out of memory on a huge file) ends as a
// failed read with the reason, and deletes its copy, wherever it is when it throws.
struct ThrowCase {
    const char* name;
    // Where it throws, as a share of the work: the copy is the first third, the passes the
    // others.
    double at;
    bool outOfMemory;
};

const ThrowCase kThrows[] = {
    {"out_of_memory_in_the_copy", 0.1, true},
    {"out_of_memory_in_the_first_pass", 0.5, true},
    {"out_of_memory_in_the_second_pass", 0.85, true},
    {"another_exception_in_the_second_pass", 0.85, false},
};

class ThrowingReadTest : public ::testing::TestWithParam<ThrowCase> {};

TEST_P(ThrowingReadTest, EndsAsAFailedReadWithItsReasonAndNoCopy)
{
    const ThrowCase& c = GetParam();
    QTemporaryDir dir;
    const QString file = write(dir.filePath(QStringLiteral("a.txt")), ramp(500'000), kPrivate);
    WorkingCopies copies;
    ScanControl control;
    double thrownAt = -1;
    control.beforeChunk = [&] {
        const double share = static_cast<double>(control.done) / control.total;
        if (control.total > 0 && share >= c.at) {
            thrownAt = share;
            if (c.outOfMemory)
                throw std::bad_alloc();
            throw std::runtime_error("the medium went away");
        }
    };
    const CurveScan scan = scanCurve(copies, file, &control);
    ASSERT_GE(thrownAt, c.at);
    ASSERT_LT(thrownAt, c.at + 0.1) << "thrown elsewhere than meant";
    // The message names the file as the user reads paths: native separators.
    const QString shown = QDir::toNativeSeparators(file);
    EXPECT_EQ(scan.failure, c.outOfMemory ? QStringLiteral("Out of memory reading ") + shown
                                          : QStringLiteral("Cannot read ") + shown +
                                                QStringLiteral(": the medium went away"));
    EXPECT_FALSE(scan.cancelled);
    EXPECT_TRUE(scan.points.isEmpty());
    EXPECT_EQ(copiesIn(dir), QStringList());
    EXPECT_EQ(copies.paths(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Where, ThrowingReadTest, ::testing::ValuesIn(kThrows),
                         [](const auto& i) { return std::string(i.param.name); });

// A copy that cannot be deleted when its read ends (a viewer or a scanner holds it) is not
// forgotten: the end tries again, and says which copies it could not delete.
TEST(WorkingCopies, ACopyWhoseDeletionFailsIsTriedAgainAndNamed)
{
    if (const std::string why = testplatform::deletionRefusalUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    QTemporaryDir dir;
    const QString a = write(dir.filePath(QStringLiteral("a.txt")), ramp(100), kPrivate);
    const QString b = write(dir.filePath(QStringLiteral("b.txt")), ramp(100), kPrivate);
    WorkingCopies copies;
    const QString copyA = scanCurve(copies, a).copy;
    const QString copyB = scanCurve(copies, b).copy;
    ASSERT_TRUE(QFileInfo::exists(copyA) && QFileInfo::exists(copyB));
    QStringList leftThen;
    testplatform::whileDeletionRefused(
        {QFile::encodeName(copyA).toStdString(), QFile::encodeName(copyB).toStdString()}, [&] {
            copies.deleteCopy(copyA); // a read that was never plotted
            leftThen = copies.deleteAll();
        });
    EXPECT_TRUE(QFileInfo::exists(copyA)) << "the refusal did not hold";
    leftThen.sort();
    EXPECT_EQ(leftThen, QStringList({QFileInfo(copyA).absoluteFilePath(),
                                     QFileInfo(copyB).absoluteFilePath()}));
    // The next end may delete them.
    EXPECT_EQ(copies.deleteAll(), QStringList());
    EXPECT_EQ(copiesIn(dir), QStringList());
}

} // namespace
