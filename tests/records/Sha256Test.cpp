// The SHA-256 of the CPU's instructions and of Qt's code: the published vectors, bytes given
// in pieces across every block edge, and files of every size up to a few blocks.
#include "FileHash.h"
#include "StoreFixture.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <random>
#include <vector>

namespace {

using records::Sha256;
using records::Sha256Engine;

std::string nameOf(Sha256Engine engine)
{
    return engine == Sha256Engine::Cpu ? "cpu" : "qt";
}

// Qt's always; the CPU's where this CPU has the instructions, checked to be the one used.
std::vector<Sha256Engine> engines()
{
    std::vector<Sha256Engine> all{Sha256Engine::Qt};
    if (records::fastestSha256Engine() == Sha256Engine::Cpu)
        all.push_back(Sha256Engine::Cpu);
    return all;
}

QString qtHash(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QByteArray randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
    for (char& c : bytes)
        c = static_cast<char>(random() & 0xff);
    return bytes;
}

TEST(Sha256Test, EachEngineIsTheOneAsked)
{
    EXPECT_EQ(Sha256(Sha256Engine::Qt).engine(), Sha256Engine::Qt);
    const Sha256Engine fastest = records::fastestSha256Engine();
    EXPECT_EQ(Sha256().engine(), fastest);
    // Asked for the CPU's on a CPU without the instructions, Qt's does the work.
    EXPECT_EQ(Sha256(Sha256Engine::Cpu).engine(), fastest);
    std::cout << "this CPU's SHA-256 engine: " << nameOf(fastest) << '\n';
}

TEST(Sha256Test, PublishedVectors)
{
    const struct Case {
        const char* name;
        QByteArray bytes;
        const char* sha256;
    } cases[] = {
        {"empty", QByteArray(), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"896 bits",
         "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
         "lmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {"a million a", QByteArray(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Sha256Engine engine : engines())
        for (const Case& c : cases) {
            SCOPED_TRACE(nameOf(engine) + ": " + c.name);
            Sha256 hash(engine);
            hash.add(
                std::string_view(c.bytes.constData(), static_cast<std::size_t>(c.bytes.size())));
            EXPECT_EQ(hash.hex(), QString::fromLatin1(c.sha256));
        }
}

// Pieces of every size around a block's 64 bytes, so that a block is completed from held
// bytes, run straight from the piece, and left waiting, in every order.
TEST(Sha256Test, PiecesOfAnySize)
{
    const QByteArray bytes = randomBytes(5000, 7);
    const QString expected = qtHash(bytes);
    for (const Sha256Engine engine : engines())
        for (std::size_t piece : {1, 3, 55, 56, 63, 64, 65, 119, 120, 128, 129, 1000, 4999}) {
            SCOPED_TRACE(nameOf(engine) + ": pieces of " + std::to_string(piece));
            Sha256 hash(engine);
            for (std::size_t at = 0; at < static_cast<std::size_t>(bytes.size()); at += piece)
                hash.add(
                    std::string_view(bytes.constData() + at,
                                     std::min(piece, static_cast<std::size_t>(bytes.size()) - at)));
            EXPECT_EQ(hash.hex(), expected);
        }
}

// Files of every size up to a few blocks, so that the padding falls at every place of the
// last block or spills into one more, and large ones over several read chunks.
TEST(Sha256Test, FilesOfEverySize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<std::size_t> sizes;
    for (std::size_t n = 0; n <= 200; ++n)
        sizes.push_back(n);
    for (std::size_t edge : {std::size_t{1} << 16, std::size_t{3} << 20})
        for (std::size_t n = edge - 65; n <= edge + 65; n += 13)
            sizes.push_back(n);
    for (const std::size_t size : sizes) {
        const QString path = dir.filePath(QStringLiteral("f%1").arg(size));
        const QByteArray bytes = randomBytes(size, static_cast<unsigned>(size));
        recordstest::writeFile(path, bytes);
        const QString expected = qtHash(bytes);
        for (const Sha256Engine engine : engines()) {
            SCOPED_TRACE(nameOf(engine) + ": " + std::to_string(size) + " bytes");
            const auto hash = records::sha256OfFile(path, -1, engine);
            ASSERT_TRUE(hash.ok()) << hash.error().toStdString();
            EXPECT_EQ(*hash, expected);
        }
    }
}

} // namespace
