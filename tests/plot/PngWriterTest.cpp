// The report's PNG: what is read back is what was drawn, pixel for pixel.
#include "PngWriter.h"

#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace {

// Draws a small antialiased picture in memory, hands it to writePng and loads the written file
// back through QImage. An empty string from writePng means success, anything else is the reason
// for a failure. One test runs over several sizes, the other gives a path whose folder is absent.
QImage drawing(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 0, 0), 2));
    painter.drawLine(0, height - 1, width - 1, 0);
    // The + 1 keeps the green block at least one pixel each way: at 1 x 1 it is 1 / 3 + 1 = 1
    // wide.
    painter.fillRect(0, 0, width / 3 + 1, height / 4 + 1, QColor(0, 150, 0));
    return image;
}

struct SizeCase {
    const char* name;
    int width, height;
};

const SizeCase kSizes[] = {
    {"one_pixel", 1, 1},
    {"odd_width", 333, 7},
    {"graph_window", 766, 513},
};

class PngWriterTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PngWriterTest, ReadsBackPixelForPixel)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.png"));
    const QImage drawn = drawing(GetParam().width, GetParam().height);
    ASSERT_EQ(writePng(drawn, path), QString());
    QImage read(path);
    ASSERT_FALSE(read.isNull());
    ASSERT_EQ(read.size(), drawn.size());
    EXPECT_FALSE(read.hasAlphaChannel());
    // QImage counts images of different formats as unequal, so the loaded one takes the drawing's
    // format first.
    EXPECT_EQ(read.convertToFormat(QImage::Format_RGB32), drawn);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PngWriterTest, ::testing::ValuesIn(kSizes),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(PngWriter, AFolderThatIsNotThereGivesTheReasonAndNoFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/out.png"));
    EXPECT_NE(writePng(drawing(10, 10), path), QString());
    EXPECT_FALSE(QFileInfo::exists(path));
}

} // namespace
