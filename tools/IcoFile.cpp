/*
 * Builds an icon file in memory, encoding every image before the first output byte is written,
 * because each directory entry needs its image's size and offset. Numbers are appended byte by
 * byte, lowest first, so the result does not depend on the machine's byte order. Refused input
 * returns an empty array before any output is begun.
 */
#include "IcoFile.h"

#include <QBuffer>

namespace {

constexpr int headerSize = 6;
constexpr int entrySize = 16;
constexpr int largestSide = 256;

void putU8(QByteArray& out, int v)
{
    out.append(static_cast<char>(v & 0xff));
}

void putU16(QByteArray& out, quint32 v)
{
    putU8(out, static_cast<int>(v & 0xff));
    putU8(out, static_cast<int>((v >> 8) & 0xff));
}

void putU32(QByteArray& out, quint32 v)
{
    putU16(out, v & 0xffff);
    putU16(out, v >> 16);
}

// An empty result means the encoding failed, and makes icoFromImages give up on the whole file.
QByteArray png(const QImage& image)
{
    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    return data;
}

} // namespace

QByteArray icoFromImages(const QList<QImage>& images)
{
    // The count is stored in 16 bits.
    if (images.isEmpty() || images.size() > 0xffff)
        return {};
    QList<QByteArray> pngs;
    for (const QImage& image : images) {
        if (image.width() != image.height() || image.width() < 1 || image.width() > largestSide)
            return {};
        // 32-bit colour with alpha, whatever the image's own format.
        pngs.append(png(image.convertToFormat(QImage::Format_ARGB32)));
        if (pngs.last().isEmpty())
            return {};
    }

    QByteArray out;
    putU16(out, 0); // reserved
    putU16(out, 1); // an icon, not a cursor
    putU16(out, static_cast<quint32>(images.size()));
    // The first image starts right after the directory: with 8 images, at 6 + 16 * 8 = 134.
    auto offset = static_cast<quint32>(headerSize + entrySize * images.size());
    for (qsizetype i = 0; i < images.size(); ++i) {
        const int side = images[i].width();
        putU8(out, side == largestSide ? 0 : side); // 0 stands for 256
        putU8(out, side == largestSide ? 0 : side);
        putU8(out, 0);  // no palette
        putU8(out, 0);  // reserved
        putU16(out, 1); // colour planes
        putU16(out, 32);
        putU32(out, static_cast<quint32>(pngs[i].size()));
        putU32(out, offset);
        offset += static_cast<quint32>(pngs[i].size());
    }
    // Same order as the entries, or their offsets would point at the wrong images.
    for (const QByteArray& data : pngs)
        out.append(data);
    return out;
}
