// `--plot FILE... --image OUT` in process: the same windows, rendered, nothing shown.
#include "PlotCommand.h"
#include "Pixels.h"
#include "TestPlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

namespace {

// Writes n records 30 s apart, falling by 0.004 V each and rounded to hundredths: 240 records from
// 8.0 run from " 8.00" down to " 7.04".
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

// One command line and its outcome. The pixel counts are lower bounds, and a blue bound of 0 also
// means that no second curve may show.
struct Case {
    const char* name;
    std::vector<const char*> files; // in the folder; "missing" is never written
    const char* image;
    int code;
    int redAtLeast, blueAtLeast;
};

// A missing first file leaves no image, while a missing later one still gives the image of the
// first curve, though the command returns 1 for both. The PDF case has no pixel counts because its
// pages are not looked at.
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
    // The second ramp runs from 7.00 to 6.52 V, below the whole of the first, so neither curve
    // hides the other.
    writeRamp(dir.filePath("b.txt"), 120, 7.0);
    QStringList files;
    for (const char* f : c.files)
        files << dir.filePath(QString::fromLatin1(f));
    const QString out = dir.filePath(QString::fromLatin1(c.image));

    EXPECT_EQ(runPlotCommand(files, out), c.code);
    // Checked before the early returns below, so it holds for failed commands and PDFs too.
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*$tmp")}), QStringList())
        << "the working copies are deleted at the end";
    // Compared as std::string, because comparing two char pointers would compare addresses and not
    // texts.
    if (c.files.front() == std::string("missing")) {
        EXPECT_FALSE(QFileInfo::exists(out));
        return;
    }
    // A PDF is only checked for its leading signature, since the pixel checks below need an image
    // that QImage loads.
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
    // A few bluish pixels are allowed even without a second curve, so the check is for fewer than
    // 30 and not for none.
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
    // Bears the name that the working copy of b.txt would get, so making or deleting that copy
    // would destroy these bytes.
    QFile mine(dir.filePath("b.txt.$tmp"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("mine");
    // Closed so that the bytes are on disk before the command runs; the file is opened again to
    // compare them.
    mine.close();
    const QString out = dir.filePath("out.png");
    EXPECT_EQ(runPlotCommand({dir.filePath("missing.txt"), dir.filePath("b.txt")}, out), 1);
    EXPECT_FALSE(QFileInfo::exists(out));
    ASSERT_TRUE(mine.open(QIODevice::ReadOnly));
    EXPECT_EQ(mine.readAll(), "mine");
}

// OUT is replaced only by a whole image: PDF when its name ends in ".pdf" in any case, PNG
// whatever else it is called; on any failure it is as it was, and the reason is told.
struct OutCase {
    // The case name becomes part of the test name, which is why it uses only letters, digits and
    // underscores.
    const char* name;
    const char* plotted; // "fifo" is made a FIFO
    const char* image;   // "a.txt" is the plotted file
    // What stands at OUT before the command. None also covers the case where OUT is the plotted
    // file, which the test has written anyway.
    enum Before { None, OldBytes, Folder } before;
    bool noRoom; // files may grow only to 4 kB
    int code;
    enum After { Png, Pdf, AsBefore } after;
    // Looked for as a part of the output; an empty text is found in anything and so asks for
    // nothing.
    const char* told; // in what is written to the error stream
    int error = 0;    // and the system's words for this failure
};

const OutCase kOuts[] = {
    {"png_over_an_old_image", "a.txt", "out.png", OutCase::OldBytes, false, 0, OutCase::Png, ""},
    {"another_extension_is_png", "a.txt", "notes.dat", OutCase::OldBytes, false, 0, OutCase::Png,
     ""},
    {"no_extension_is_png", "a.txt", "image", OutCase::None, false, 0, OutCase::Png, ""},
    {"upper_case_pdf", "a.txt", "OUT.PDF", OutCase::OldBytes, false, 0, OutCase::Pdf, ""},
    {"the_plotted_file_is_kept", "a.txt", "a.txt", OutCase::None, false, 1, OutCase::AsBefore,
     "one of the plotted files"},
    {"no_room_for_the_png", "a.txt", "out.png", OutCase::OldBytes, true, 1, OutCase::AsBefore,
     "File too large"},
    {"no_room_for_the_pdf", "a.txt", "out.pdf", OutCase::OldBytes, true, 1, OutCase::AsBefore,
     "File too large"},
    {"a_folder_in_the_way", "a.txt", "out.png", OutCase::Folder, false, 1, OutCase::AsBefore,
     "Cannot write the image"},
    {"no_such_folder", "a.txt", "none/out.png", OutCase::None, false, 1, OutCase::AsBefore,
     "Cannot write the image", ENOENT},
    {"a_fifo_is_not_plotted", "fifo", "out.png", OutCase::OldBytes, false, 1, OutCase::AsBefore,
     "File Not Found !"},
};

class ImageOutTest : public ::testing::TestWithParam<OutCase> {};

TEST_P(ImageOutTest, OutIsReplacedWholeOrKept)
{
    const OutCase& c = GetParam();
    // A case skips when the platform lacks what it needs, a file size limit or a FIFO; an empty
    // reason lets it run.
    const std::string why = c.noRoom ? testplatform::fileSizeLimitUnavailable()
                            : c.plotted == std::string("fifo") ? testplatform::fifoUnavailable()
                                                               : std::string();
    if (!why.empty())
        GTEST_SKIP() << why;
    QTemporaryDir dir;
    const QString plotted = dir.filePath(QString::fromLatin1(c.plotted));
    if (c.plotted == std::string("fifo"))
        ASSERT_TRUE(testplatform::makeFifo(QFile::encodeName(plotted).toStdString()));
    else
        writeRamp(plotted, 10, 8.0);
    const QString out = dir.filePath(QString::fromLatin1(c.image));
    if (c.before == OutCase::OldBytes) {
        QFile old(out);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("a capture or an older image");
    } else if (c.before == OutCase::Folder) {
        ASSERT_TRUE(QDir().mkpath(out));
    }
    // Gives empty bytes for what cannot be opened, such as a missing file or a folder, so those
    // states need the separate checks further down.
    const auto bytes = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = bytes(out);
    const QStringList entriesBefore =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    int code = 0;
    std::string told;
    {
        // Held in a block of its own so that the limit covers the command and not the checks after
        // it.
        std::optional<testplatform::FileSizeLimit> small;
        if (c.noRoom) {
            small.emplace(4096);
            ASSERT_TRUE(small->set());
        }
        ::testing::internal::CaptureStderr();
        code = runPlotCommand({plotted}, out);
        told = ::testing::internal::GetCapturedStderr();
    }

    EXPECT_EQ(code, c.code) << told;
    EXPECT_NE(told.find(c.told), std::string::npos) << told;
    if (c.error) {
        EXPECT_NE(told.find(testplatform::fileErrorText(c.error)), std::string::npos) << told;
    }
    QStringList entriesAfter = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    QStringList expected = entriesBefore;
    // With no file there before, a new image adds its name: "image" beside a.txt makes two
    // entries. Over an old image the list stays as it was, and removeDuplicates keeps a name from
    // counting twice.
    if (!QFileInfo::exists(out) || c.before == OutCase::None)
        expected << QFileInfo(out).fileName();
    expected.removeDuplicates();
    // After a failure the folder must list exactly what it did before, whatever was added above.
    if (c.after == OutCase::AsBefore)
        expected = entriesBefore;
    expected.sort();
    entriesAfter.sort();
    EXPECT_EQ(entriesAfter, expected) << "nothing is left beside OUT";
    switch (c.after) {
    case OutCase::Png:
        EXPECT_EQ(bytes(out).left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
        // The format is named because OUT may be called notes.dat or have no extension at all.
        EXPECT_EQ(QImage(out, "PNG").size(), QSize(766, 513));
        break;
    case OutCase::Pdf:
        EXPECT_TRUE(bytes(out).startsWith("%PDF"));
        break;
    case OutCase::AsBefore:
        EXPECT_EQ(bytes(out), before);
        // A folder and a missing file both read as empty bytes, so the kind and the existence are
        // compared as well.
        EXPECT_EQ(QFileInfo(out).isDir(), c.before == OutCase::Folder);
        EXPECT_EQ(QFileInfo::exists(out), c.before != OutCase::None || out == plotted);
        break;
    }
    // The ramp has ten lines, so ten line ends must remain. Left out when OUT is the plotted file,
    // compared above, and for a FIFO, where opening it to read would wait for a writer.
    if (plotted != out && c.plotted != std::string("fifo")) {
        EXPECT_EQ(bytes(plotted).count('\n'), 10) << "the plotted file is kept";
    }
}

INSTANTIATE_TEST_SUITE_P(Out, ImageOutTest, ::testing::ValuesIn(kOuts),
                         [](const auto& i) { return std::string(i.param.name); });

INSTANTIATE_TEST_SUITE_P(Args, PlotCommandTest, ::testing::ValuesIn(kCases),
                         [](const auto& i) { return std::string(i.param.name); });

} // namespace
