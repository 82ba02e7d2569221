// Reading a report's files ahead gives what reading each at its turn gives.
#include "CurvePrefetch.h"
#include "TestPlatform.h"
#include "WorkingCopies.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Compares the scans CurvePrefetch hands out with those scanCurve() gives for the same files one
// at a time, and checks the working copies both leave on disk. writeRamp() makes the input:
// records 30 s apart, the voltage falling by 0.01 V each, so that a start of 8.2 V and 400 gives
// "000030, 8.20,400" first. The expected scans come from a WorkingCopies of their own; the
// prefetch then fills another, which has to outlive it and is emptied by deleteAll() at the end.
void writeRamp(const QString& path, int n, double from, int current)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 0; i < n; ++i)
        f.write(QStringLiteral("%1,%2,%3\r\n")
                    .arg(30 * (i + 1), 6, 10, QLatin1Char('0'))
                    .arg(from - 0.01 * i, 5, 'f', 2)
                    .arg(current)
                    .toLatin1());
}

// The figures are compared exactly, with no tolerance, since both scans come from the same bytes.
// A failed ASSERT leaves only this function: the caller goes on to its next file.
void expectSame(const CurveScan& a, const CurveScan& b, const std::string& what)
{
    EXPECT_EQ(a.copy, b.copy) << what;
    EXPECT_EQ(a.failure, b.failure) << what;
    EXPECT_EQ(a.readError, b.readError) << what;
    EXPECT_EQ(a.extremes.n, b.extremes.n) << what;
    EXPECT_EQ(a.extremes.highest, b.extremes.highest) << what;
    EXPECT_EQ(a.extremes.lowest, b.extremes.lowest) << what;
    EXPECT_EQ(a.middleCurrent, b.middleCurrent) << what;
    // The sizes must agree before the loop, which indexes b by a's count.
    ASSERT_EQ(a.points.size(), b.points.size()) << what;
    for (qsizetype i = 0; i < a.points.size(); ++i) {
        ASSERT_EQ(a.points[i].key, b.points[i].key) << what << " " << i;
        ASSERT_EQ(a.points[i].value, b.points[i].value) << what << " " << i;
    }
}

struct OrderCase {
    const char* name;
    std::vector<const char*> files; // "missing" is never written
    std::vector<const char*> taken; // in this order
};

// The last case takes "c", which is written to the folder but not in the list given to the
// prefetch, so take() has to deliver a file it was not told of.
const OrderCase kOrders[] = {
    {"in_turn", {"a", "b", "c"}, {"a", "b", "c"}},
    {"a_missing_file", {"a", "missing", "b"}, {"a", "missing", "b"}},
    {"the_same_file_twice_in_a_row", {"a", "a", "b"}, {"a", "a", "b"}},
    {"the_same_file_again_later", {"a", "b", "a"}, {"a", "b", "a"}},
    {"out_of_turn", {"a", "b", "c"}, {"c", "a", "b"}},
    {"one_not_read_ahead", {"a", "b"}, {"a", "c", "b"}},
};

class CurvePrefetchTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(CurvePrefetchTest, EachScanIsTheOneReadAtItsTurn)
{
    const OrderCase& c = GetParam();
    QTemporaryDir dir;
    // Length, starting voltage and current all differ, so a scan handed out for the wrong file
    // cannot pass.
    writeRamp(dir.filePath(QStringLiteral("a")), 300, 8.2, 400);
    writeRamp(dir.filePath(QStringLiteral("b")), 7, 7.1, -150);
    writeRamp(dir.filePath(QStringLiteral("c")), 1000, 9.6, 125);
    const auto path = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    QStringList files;
    for (const char* f : c.files)
        files << path(f);

    std::vector<CurveScan> atTurn;
    {
        // These copies are deleted before the prefetch starts, so it finds none left over from the
        // expected scans.
        WorkingCopies copies;
        for (const char* f : c.taken)
            atTurn.push_back(scanCurve(copies, path(f)));
        copies.deleteAll();
    }
    WorkingCopies copies;
    {
        CurvePrefetch ahead(copies, files, 2);
        for (std::size_t i = 0; i < c.taken.size(); ++i)
            expectSame(ahead.take(path(c.taken[i])), atTurn[i], c.taken[i]);
    }
    // Each path listed must be a file that opens, so the missing file may not leave one behind.
    // Chopping the five characters of ".$tmp" gives back the original's name, and the two must
    // match byte for byte.
    for (const QString& copy : copies.paths()) {
        QFile made(copy);
        ASSERT_TRUE(made.open(QIODevice::ReadOnly)) << copy.toStdString();
        QFile original(copy.chopped(5));
        ASSERT_TRUE(original.open(QIODevice::ReadOnly));
        EXPECT_EQ(made.readAll(), original.readAll()) << copy.toStdString();
    }
    copies.deleteAll();
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*$tmp")}), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Orders, CurvePrefetchTest, ::testing::ValuesIn(kOrders),
                         [](const auto& i) { return std::string(i.param.name); });

// One file named through a linked folder too has one working copy: read one after the other.
TEST(CurvePrefetch, AFileUnderTwoNamesIsReadOnceAtATime)
{
    if (const std::string why = testplatform::folderLinkUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("real")));
    ASSERT_TRUE(testplatform::folderLink(
        QFile::encodeName(dir.filePath(QStringLiteral("real"))).toStdString(),
        QFile::encodeName(dir.filePath(QStringLiteral("link"))).toStdString()));
    const QString real = dir.filePath(QStringLiteral("real/a.txt"));
    const QString linked = dir.filePath(QStringLiteral("link/a.txt"));
    writeRamp(real, 5000, 9.9, 400);
    CurveScan atTurn;
    {
        WorkingCopies copies;
        atTurn = scanCurve(copies, real);
        copies.deleteAll();
    }
    // Whether two readings would overlap depends on timing, so the same list is tried five times,
    // each with new copies.
    for (int run = 0; run < 5; ++run) {
        WorkingCopies copies;
        CurvePrefetch ahead(copies, {real, linked, real}, 3);
        for (const QString& name : {real, linked, real}) {
            CurveScan expected = atTurn;
            // The copy is named after the path asked for, so only this field differs between the
            // two names; both copy names still lead to one file on disk.
            expected.copy = name + QStringLiteral(".$tmp");
            expectSame(ahead.take(name), expected, name.toStdString());
        }
        copies.deleteAll();
    }
}

// Files read ahead and never taken still leave their copies to the run, which deletes them.
TEST(CurvePrefetch, WaitingMakesEveryCopyKnownForTheDeletion)
{
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < 6; ++i) {
        files << dir.filePath(QStringLiteral("f%1.txt").arg(i));
        writeRamp(files.back(), 600, 8.0, 500);
    }
    WorkingCopies copies;
    CurvePrefetch ahead(copies, files, 6);
    EXPECT_EQ(ahead.take(files.front()).extremes.n, 600);
    // Only the first file has been taken. Without the wait, a copy still being made could be
    // absent from paths() and escape deleteAll().
    ahead.wait();
    EXPECT_EQ(copies.paths().size(), 6);
    copies.deleteAll();
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*$tmp")}), QStringList());
}

} // namespace
