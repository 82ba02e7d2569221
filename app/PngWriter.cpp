/*
 * Encodes an image as a PNG wholly in memory and hands the bytes to replaceFile only when they are
 * complete. An empty text means success in the checks here; otherwise the reason is returned.
 */
#include "PngWriter.h"

#include "ImageFile.h"

#include <QByteArray>
#include <QImage>

#include <zlib.h>

#include <cstdint>

namespace {

// 3780, which is 0x0EC4, becomes the bytes 00 00 0E C4 on any machine.
void appendBigEndian(QByteArray& out, std::uint32_t v)
{
    const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 8), static_cast<char>(v)};
    out.append(bytes, 4);
}

void appendChunk(QByteArray& out, const char* type, const QByteArray& data)
{
    appendBigEndian(out, static_cast<std::uint32_t>(data.size()));
    // Taken after the length, because the checksum covers the type and the data but not the length
    // field.
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data);
    const auto* typeAndData = reinterpret_cast<const Bytef*>(out.constData() + start);
    appendBigEndian(out, static_cast<std::uint32_t>(
                             crc32(0, typeAndData, static_cast<uInt>(out.size() - start))));
}

} // namespace

QString writePng(const QImage& image, const QString& path)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        return QStringLiteral("no image to write");
    // Counts pixels only: QImage pads its lines to 4 bytes, so at width 5 a line takes 16 bytes
    // and 15 are copied.
    const auto rowBytes = static_cast<qsizetype>(rgb.width()) * 3;
    // Each row starts with its filter type, 0: none.
    QByteArray raw;
    raw.reserve((rowBytes + 1) * rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
        raw.append('\0');
        raw.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), rowBytes);
    }
    // Holds the worst-case size going in; compress2 replaces it with the real one, to which the
    // buffer is then cut.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    QByteArray packed(static_cast<qsizetype>(packedSize), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(raw.constData()), static_cast<uLong>(raw.size()),
                  Z_BEST_SPEED) != Z_OK)
        return QStringLiteral("cannot compress the image");
    packed.truncate(static_cast<qsizetype>(packedSize));

    QByteArray header;
    appendBigEndian(header, static_cast<std::uint32_t>(rgb.width()));
    appendBigEndian(header, static_cast<std::uint32_t>(rgb.height()));
    // The explicit length is needed, as the zero bytes would otherwise end the string early.
    header.append("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, filters, no interlace
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    QByteArray density; // 96 dots an inch, as the screen's images say
    // 96 / 0.0254 is 3779.5 dots a metre, rounded up; once for each axis.
    appendBigEndian(density, 3780);
    appendBigEndian(density, 3780);
    density.append('\x01'); // the unit: metres
    appendChunk(png, "pHYs", density);
    appendChunk(png, "IDAT", packed);
    appendChunk(png, "IEND", {});

    return replaceFile(path, png);
}
