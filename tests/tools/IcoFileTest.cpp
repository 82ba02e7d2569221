/*
 * Checks the bytes that icoFromImages produces by taking the icon directory apart by hand, then by
 * reading the file with Qt's own icon reader. Both ways compare the decoded pixels with the images
 * that went in. A last test feeds lists an icon cannot hold and expects an empty result.
 */
#include "IcoFile.h"
#include "AppIcon.h"

#include <QBuffer>
#include <QImageReader>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Reads two bytes with the low one first: 20 01 gives 0x0120. The casts to quint8 keep bytes from
// 0x80 up from turning negative where char is signed. The caller makes sure that at + 1 is inside
// the data.
quint32 u16(const QByteArray& d, qsizetype at)
{
    return static_cast<quint8>(d[at]) | static_cast<quint32>(static_cast<quint8>(d[at + 1])) << 8;
}

quint32 u32(const QByteArray& d, qsizetype at)
{
    return u16(d, at) | u16(d, at + 2) << 16;
}

struct Entry {
    int side;
    quint32 size;
    quint32 offset;
};

// The directory as Windows reads it; fails the test when the header is not an icon's.
std::vector<Entry> directory(const QByteArray& ico)
{
    std::vector<Entry> entries;
    // ASSERT macros need a function that returns void, so the check is an EXPECT followed by a
    // return of its own.
    EXPECT_GE(ico.size(), 6);
    if (ico.size() < 6)
        return entries;
    EXPECT_EQ(u16(ico, 0), 0u);
    EXPECT_EQ(u16(ico, 2), 1u) << "type 1 is an icon";
    const quint32 count = u16(ico, 4);
    EXPECT_GE(ico.size(), 6 + 16 * static_cast<qsizetype>(count));
    // The loop also stops where the data ends, so a wrong count cannot cause a read past it. With
    // 38 bytes, entries 0 and 1 fit (22 and 38) and entry 2 would need 54.
    for (quint32 i = 0; i < count && 6 + 16 * (i + 1) <= static_cast<quint32>(ico.size()); ++i) {
        const qsizetype e = 6 + 16 * static_cast<qsizetype>(i);
        const int w = static_cast<quint8>(ico[e]);
        const int h = static_cast<quint8>(ico[e + 1]);
        EXPECT_EQ(w, h);
        EXPECT_EQ(u16(ico, e + 4), 1u) << "planes";
        EXPECT_EQ(u16(ico, e + 6), 32u) << "bits per pixel";
        // One byte cannot hold 256, so the format stores that side as 0.
        entries.push_back({w == 0 ? 256 : w, u32(ico, e + 8), u32(ico, e + 12)});
    }
    return entries;
}

// Images of different formats compare as unequal, and decoding may give another format than the
// source had, so both are converted first.
bool samePixels(const QImage& a, const QImage& b)
{
    return a.convertToFormat(QImage::Format_ARGB32) == b.convertToFormat(QImage::Format_ARGB32);
}

TEST(IcoFile, EveryImageIsAPngOfItsSizeWithTheIconsPixelsBackToBack)
{
    // 255 is the largest side that fits its byte, and 256 is the one written as 0.
    const std::vector<int> sides = {16, 24, 32, 48, 255, 256};
    QList<QImage> images;
    for (const int side : sides)
        images.append(programIconImage(side));
    const QByteArray ico = icoFromImages(images);
    const std::vector<Entry> entries = directory(ico);
    ASSERT_EQ(entries.size(), sides.size());

    // The first image starts right behind the header and the six entries: 6 + 16 * 6 = 102.
    quint32 next = 6 + 16 * static_cast<quint32>(sides.size());
    for (size_t i = 0; i < sides.size(); ++i) {
        SCOPED_TRACE(sides[i]);
        EXPECT_EQ(entries[i].side, sides[i]);
        EXPECT_EQ(entries[i].offset, next) << "images follow each other without gaps";
        ASSERT_LE(qsizetype(entries[i].offset + entries[i].size), ico.size());
        const QByteArray data = ico.mid(entries[i].offset, entries[i].size);
        EXPECT_TRUE(data.startsWith("\x89PNG\r\n\x1a\n"));
        const QImage back = QImage::fromData(data, "PNG");
        EXPECT_EQ(back.size(), QSize(sides[i], sides[i]));
        EXPECT_TRUE(samePixels(back, images[i]));
        next = entries[i].offset + entries[i].size;
    }
    EXPECT_EQ(qsizetype(next), ico.size()) << "nothing after the last image";
}

TEST(IcoFile, QtsOwnIconReaderFindsEverySize)
{
    const std::vector<int> sides = {16, 32, 256};
    QList<QImage> images;
    for (const int side : sides)
        images.append(programIconImage(side));
    QByteArray ico = icoFromImages(images);
    QBuffer buffer(&ico);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    QImageReader reader(&buffer, "ico");
    // The icon format comes from a plugin that a Qt installation may lack.
    if (!QImageReader::supportedImageFormats().contains("ico"))
        GTEST_SKIP() << "no icon reader among this Qt's image plugins";
    ASSERT_EQ(reader.imageCount(), int(sides.size()));
    for (size_t i = 0; i < sides.size(); ++i) {
        SCOPED_TRACE(sides[i]);
        ASSERT_TRUE(reader.jumpToImage(int(i)));
        const QImage read = reader.read();
        EXPECT_EQ(read.size(), QSize(sides[i], sides[i])) << reader.errorString().toStdString();
        EXPECT_TRUE(samePixels(read, images[i]));
    }
}

TEST(IcoFile, ImagesAnIconCannotHoldGiveNothing)
{
    const struct {
        const char* what;
        // One unusable image spoils the whole list, even behind a good one of 16. A null image is
        // 0 by 0 and so passes as square, which is why it has its own case.
        QList<QImage> images;
    } cases[] = {
        {"no image", {}},
        {"not square", {QImage(16, 24, QImage::Format_ARGB32)}},
        {"larger than 256", {programIconImage(16), programIconImage(257)}},
        {"empty image", {QImage()}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(icoFromImages(c.images).isEmpty()) << c.what;
}

} // namespace
