/*
 * Computes a SHA-256 from bytes given in pieces, either through Qt's hash or through the CPU's
 * compression function, the choice being fixed at construction. On the CPU path add() compresses
 * whole 64-byte blocks straight from the caller's bytes and keeps the remainder, and hex() sends
 * the padding through add() before it writes out the state. sha256OfFile() feeds the same object
 * with chunks of a file.
 */
#include "FileHash.h"

#include "Sha256Cpu.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstring>

namespace records {

namespace {

constexpr std::array<std::uint32_t, 8> kInitial = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                                   0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

} // namespace

Sha256Engine fastestSha256Engine()
{
    // Asked once: under a virtual machine each question to the CPU traps to the host.
    static const bool cpu = sha256cpu::available();
    return cpu ? Sha256Engine::Cpu : Sha256Engine::Qt;
}

Sha256::Sha256(Sha256Engine engine) : state_(kInitial)
{
    // A request for Cpu is checked against the hardware here, so the other methods need only look
    // at qt_.
    if (engine == Sha256Engine::Qt || fastestSha256Engine() == Sha256Engine::Qt)
        qt_.emplace(QCryptographicHash::Sha256);
}

void Sha256::add(std::string_view bytes)
{
    if (qt_) {
        qt_->addData(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
        return;
    }
    total_ += bytes.size();
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t size = bytes.size();
    // Bytes left from an earlier call come first in the message, so their block is filled and
    // compressed before anything is taken directly from data.
    if (held_ > 0) {
        const std::size_t take = std::min(size, block_.size() - held_);
        std::memcpy(block_.data() + held_, data, take);
        held_ += take;
        data += take;
        size -= take;
        if (held_ < block_.size())
            return;
        sha256cpu::compress(state_.data(), block_.data(), 1);
        held_ = 0;
    }
    if (const std::size_t blocks = size / 64; blocks > 0) {
        sha256cpu::compress(state_.data(), data, blocks);
        data += blocks * 64;
        size -= blocks * 64;
    }
    std::memcpy(block_.data(), data, size);
    held_ = size;
}

QString Sha256::hex()
{
    if (qt_)
        return QString::fromLatin1(qt_->result().toHex());
    // The padding: a one bit, zeros, and the length in bits, big-endian, ending a block.
    const std::uint64_t bits = total_ * 8;
    unsigned char tail[72] = {0x80};
    // With 55 bytes held, zeros is 1 and the 9-byte tail just fills the block. With 56 held the
    // length no longer fits, so zeros is 64 and the tail is 72 bytes, its largest size.
    const std::size_t zeros = (held_ < 56 ? 56 : 120) - held_;
    for (int i = 0; i < 8; ++i)
        tail[zeros + static_cast<std::size_t>(i)] =
            static_cast<unsigned char>(bits >> (56 - 8 * i));
    // add() counts the padding into total_ as well, which is why bits is worked out before this
    // call.
    add(std::string_view(reinterpret_cast<const char*>(tail), zeros + 8));
    char text[64];
    constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < 32; ++i) {
        // Each state word gives its high byte first: i = 5 takes state_[1] shifted right by 16.
        const auto byte = static_cast<unsigned>(state_[i / 4] >> (24 - 8 * (i % 4))) & 0xff;
        text[2 * i] = kDigits[byte >> 4];
        text[2 * i + 1] = kDigits[byte & 0xf];
    }
    return QString::fromLatin1(text, 64);
}

Result<QString> sha256OfFile(const QString& path, qint64 bytes, Sha256Engine engine)
{
    QFile file(path);
    const QString name = QDir::toNativeSeparators(path);
    if (!file.open(QIODevice::ReadOnly))
        return Result<QString>::failure(
            QStringLiteral("%1 cannot be read: %2").arg(name, file.errorString()));
    Sha256 hash(engine);
    // In chunks: a voltage file of a long capture is many megabytes.
    QByteArray chunk(1 << 16, Qt::Uninitialized);
    // A negative `bytes` becomes -1, which is not counted down, so reading goes on to the end of
    // the file; 0 skips the loop and gives the hash of no bytes.
    for (qint64 left = bytes < 0 ? -1 : bytes; left != 0;) {
        const qint64 want = left < 0 ? chunk.size() : std::min<qint64>(left, chunk.size());
        const qint64 n = file.read(chunk.data(), want);
        if (n < 0)
            return Result<QString>::failure(
                QStringLiteral("%1 cannot be read: %2").arg(name, file.errorString()));
        if (n == 0)
            break;
        hash.add(std::string_view(chunk.constData(), static_cast<std::size_t>(n)));
        if (left > 0)
            left -= n;
    }
    return hash.hex();
}

} // namespace records
