// `--plot FILE... --image OUT` in process: the same windows, rendered, nothing shown.
#include "PlotCommand.h"
#include "Pixels.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

void writeRamp(const QString& path, int n, double from)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 0; i < n; ++i) {
        char line[40];
        std::snprintf(line, sizeof line, "%06d,%5.2f,500\r\n", 30 * (i + 1), from - 0.004 * i);
        f.write(line);
    }
}

// Pixels of a curve's colour, red for the first, blue for the second.
int pixelsLike(const QImage& image, const QColor& colour)
{
    return simtest::pixelsNear(image, colour, 59);
}

struct Case {
    const char* name;
    std::vector<const char*> files; // in the folder; "missing" is never written
    const char* image;
    int code;
    int redAtLeast, blueAtLeast;
};

const Case kCases[] = {
    {"one_curve_png", {"a.txt"}, "out.png", 0, 300, 0},
    {"two_curves_png", {"a.txt", "b.txt"}, "out.png", 0, 300, 300},
    {"pdf", {"a.txt"}, "out.pdf", 0, 0, 0},
    {"missing_first", {"missing"}, "out.png", 1, 0, 0},
    {"missing_added", {"a.txt", "missing"}, "out.png", 1, 300, 0},
    // Later curves cover the first two there; their legend lines show them.
    {"eleven_files_limit_is_no_failure",
     {"a.txt", "b.txt", "a.txt", "b.txt", "a.txt", "b.txt", "a.txt", "b.txt", "a.txt", "b.txt",
      "a.txt"},
     "out.png",
     0,
     20,
     20},
};

class PlotCommandTest : public ::testing::TestWithParam<Case> {};

TEST_P(PlotCommandTest, ImageOfTheWindow)
{
    const Case& c = GetParam();
    QTemporaryDir dir;
    writeRamp(dir.filePath("a.txt"), 240, 8.0);
    writeRamp(dir.filePath("b.txt"), 120, 7.0);
    QStringList files;
    for (const char* f : c.files)
        files << dir.filePath(QString::fromLatin1(f));
    const QString out = dir.filePath(QString::fromLatin1(c.image));

    EXPECT_EQ(runPlotCommand(files, out), c.code);
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*$tmp")}), QStringList())
        << "the working copies are deleted at the end";
    if (c.files.front() == std::string("missing")) {
        EXPECT_FALSE(QFileInfo::exists(out));
        return;
    }
    if (QFileInfo(out).suffix() == QLatin1String("pdf")) {
        QFile pdf(out);
        ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
        EXPECT_TRUE(pdf.read(5).startsWith("%PDF"));
        return;
    }
    const QImage image(out);
    ASSERT_EQ(image.size(), QSize(766, 513));
    EXPECT_GE(pixelsLike(image, QColor(255, 0, 0)), c.redAtLeast);
    EXPECT_GE(pixelsLike(image, QColor(0, 0, 255)), c.blueAtLeast);
    if (c.blueAtLeast == 0) {
        EXPECT_LT(pixelsLike(image, QColor(0, 0, 255)), 30);
    }
}

// When the first file cannot be plotted nothing else is, and nothing else is copied: a file
// of the copy's name beside a later one is the user's.
TEST(PlotCommand, AFailedFirstFileLeavesTheOthersUntouched)
{
    QTemporaryDir dir;
    writeRamp(dir.filePath("b.txt"), 120, 7.0);
    QFile mine(dir.filePath("b.txt.$tmp"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("mine");
    mine.close();
    const QString out = dir.filePath("out.png");
    EXPECT_EQ(runPlotCommand({dir.filePath("missing.txt"), dir.filePath("b.txt")}, out), 1);
    EXPECT_FALSE(QFileInfo::exists(out));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), "mine");
}

INSTANTIATE_TEST_SUITE_P(Args, PlotCommandTest, ::testing::ValuesIn(kCases),
                         [](const auto& i) { return std::string(i.param.name); });

} // namespace
