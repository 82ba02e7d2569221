#pragma once

#include "StoreResult.h"

#include <QCryptographicHash>
#include <QString>
#include <QtGlobal>

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace records {

// What computes a SHA-256: the CPU's SHA instructions, or Qt's code, which runs anywhere.
enum class Sha256Engine { Cpu, Qt };

// The CPU's where this CPU has them, else Qt's.
Sha256Engine fastestSha256Engine();

// The SHA-256 of bytes given in pieces of any size. The CPU's engine where the CPU lacks
// the instructions is Qt's.
class Sha256 {
public:
    explicit Sha256(Sha256Engine engine = fastestSha256Engine());
    Sha256Engine engine() const { return qt_ ? Sha256Engine::Qt : Sha256Engine::Cpu; }
    void add(std::string_view bytes);
    // Lower-case hexadecimal of all the bytes given; the hash takes no more after it.
    QString hex();

private:
    std::optional<QCryptographicHash> qt_;
    std::array<std::uint32_t, 8> state_{};
    std::array<unsigned char, 64> block_{};
    std::size_t held_ = 0; // bytes of block_ waiting for the rest of their block
    std::uint64_t total_ = 0;
};

// The SHA-256 of a file's bytes in lower-case hexadecimal: what tells a test's file from
// another whatever its name. Of its first `bytes` bytes when 0 or more: what was read of a
// file that has grown since.
Result<QString> sha256OfFile(const QString& path, qint64 bytes = -1,
                             Sha256Engine engine = fastestSha256Engine());

} // namespace records
