/*
 * Runs the fileops calls on real files in a temporary folder and compares the bytes and names left
 * on disk with what each call reported. Success has two forms here: appendWhole gives nullopt,
 * while replaceWhole, copyToNewFile and rewind give an empty string; a failure carries its reason
 * as text. The tests write their inputs with put(), read results back with contents(), and use
 * namesIn() to catch leftover files. The replace tests also rely on FileHold and the mark
 * functions, whose meaning depends on the platform.
 */
#include "FileOps.h"
#include "FileHold.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string utf8(const fs::path& p)
{
    // u8string() yields char8_t, which does not convert to std::string, so the bytes are copied
    // one by one.
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

std::string contents(const fs::path& p)
{
    // Binary mode keeps "\r\n" as two bytes on Windows too, so the comparisons see what is on
    // disk.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path& p, const std::string& text)
{
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // next line of a test uses it. Existing content is replaced.
    std::ofstream(p, std::ios::binary) << text;
}

// Gives each test a folder of its own, made before the body and removed after it. The random
// suffix keeps runs at the same time apart.
class FileOpsTest : public ::testing::Test {
protected:
    FileOpsTest()
        : dir_(fs::temp_directory_path() /
               ("fileops-test-" + std::to_string(std::random_device{}())))
    {
        fs::create_directories(dir_);
    }
    ~FileOpsTest() override
    {
        // The overload with an error code does not throw on a failed removal, which in a
        // destructor would end the program.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    fs::path at(const std::string& name) const { return dir_ / name; }

    fs::path dir_;
};

TEST_F(FileOpsTest, AppendsWholeRecordsCreatingTheFile)
{
    // The empty record must succeed and change nothing; the 70000-character one checks that a long
    // record arrives in one piece.
    const std::vector<std::string> records = {"0.000,12.50\r\n", "1.000,12.49\r\n", "",
                                              std::string(70000, 'x') + "\r\n"};
    std::string expected;
    for (const std::string& r : records) {
        SCOPED_TRACE(r.size());
        EXPECT_EQ(fileops::appendWhole(utf8(at("volts.txt")), r), std::nullopt);
        expected += r;
        // Comparing with everything so far shows that an append also leaves the earlier records as
        // they were.
        EXPECT_EQ(contents(at("volts.txt")), expected);
    }
}

TEST_F(FileOpsTest, AppendSaysWhyAndMakesNothingWhereNoFileCanBe)
{
    // One path lacks its parent folder, the other is itself a folder.
    for (const fs::path& p : {at("missing") / "volts.txt", dir_}) {
        SCOPED_TRACE(utf8(p));
        const auto failure = fileops::appendWhole(utf8(p), "1.000,12.49\r\n");
        ASSERT_TRUE(failure.has_value());
        EXPECT_FALSE(failure->empty());
    }
    EXPECT_FALSE(fs::exists(at("missing")));
}

TEST_F(FileOpsTest, OpensRegularFilesOnlyAndCallsTheRestMissing)
{
    put(at("plain.txt"), "data");
    fs::create_directories(at("folder"));
    struct Case {
        fs::path path;
        bool opens;
    };
    for (const Case& c : {Case{at("plain.txt"), true}, Case{at("folder"), false},
                          Case{at("none.txt"), false}, Case{at("none") / "x.txt", false}}) {
        SCOPED_TRACE(utf8(c.path));
        const fileops::Opened opened = fileops::openRegularFile(utf8(c.path));
        EXPECT_EQ(opened.fd >= 0, c.opens);
        // A folder or an absent path counts as missing with no error text, so a caller must look
        // at the flag and not only at the error.
        EXPECT_EQ(opened.missing, !c.opens);
        EXPECT_TRUE(opened.error.empty());
        if (opened.fd >= 0)
            fileops::closeFile(opened.fd);
    }
}

TEST_F(FileOpsTest, CopiesToANewFileOnlyAndKnowsItAgain)
{
    const std::string text = "0.000,12.50\r\n1.000,12.49\r\n";
    put(at("volts.txt"), text);
    put(at("taken.$tmp"), "someone else's");
    const fileops::Opened in = fileops::openRegularFile(utf8(at("volts.txt")));
    ASSERT_GE(in.fd, 0);

    fileops::Identity made;
    EXPECT_EQ(fileops::copyToNewFile(in.fd, utf8(at("volts.txt.$tmp")), &made), "");
    EXPECT_EQ(contents(at("volts.txt.$tmp")), text);
    // The identity carries the byte count of the copy, here 26: two records of 13 bytes each.
    EXPECT_EQ(made.size, static_cast<long long>(text.size()));
    // Once closed, the copy is still the file the copy made, and not its original.
    EXPECT_EQ(fileops::regularFileIdentity(utf8(at("volts.txt.$tmp"))), made);
    EXPECT_NE(fileops::regularFileIdentity(utf8(at("volts.txt"))), made);

    // An existing name is not written through.
    ASSERT_EQ(fileops::rewind(in.fd), "");
    // The input was rewound first, so it has its whole text to give and only the taken name can
    // stop this copy.
    fileops::Identity other;
    EXPECT_NE(fileops::copyToNewFile(in.fd, utf8(at("taken.$tmp")), &other), "");
    EXPECT_EQ(contents(at("taken.$tmp")), "someone else's");

    // From the start again after a rewind.
    ASSERT_EQ(fileops::rewind(in.fd), "");
    EXPECT_EQ(fileops::copyToNewFile(in.fd, utf8(at("again.$tmp")), &other), "");
    EXPECT_EQ(contents(at("again.$tmp")), text);
    fileops::closeFile(in.fd);

    EXPECT_TRUE(fileops::removeFile(utf8(at("volts.txt.$tmp"))));
    EXPECT_FALSE(fs::exists(at("volts.txt.$tmp")));
    // A second removal finds no file and reports false.
    EXPECT_FALSE(fileops::removeFile(utf8(at("volts.txt.$tmp"))));
}

TEST_F(FileOpsTest, OnlyRegularFilesHaveAnIdentity)
{
    fs::create_directories(at("folder"));
    for (const fs::path& p : {at("folder"), at("none.txt")}) {
        SCOPED_TRACE(utf8(p));
        EXPECT_EQ(fileops::regularFileIdentity(utf8(p)), std::nullopt);
    }
}

TEST(FileOpsNames, OneComponentHoldsAtMost255Characters)
{
    struct Case {
        std::size_t length;
        bool tooLong;
    };
    // 255 and 256 sit on either side of the limit.
    for (const Case& c : {Case{1, false}, Case{255, false}, Case{256, true}, Case{1000, true}}) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(fileops::nameTooLong(std::string(c.length, 'a')), c.tooLong);
    }
}

// The names in the folder: a replace leaves none of its own behind.
std::vector<std::string> namesIn(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(utf8(entry.path().filename()));
    // The directory iterator gives names in no set order, so they are sorted before a comparison.
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(FileOpsTest, ReplaceWritesWholeAndKeepsTheOldFilesMark)
{
    const std::string path = utf8(at("report.pdf"));
    // A new name, then one that is there, bigger and smaller.
    for (const std::string& bytes : {std::string("new"), std::string(300000, 'p'), std::string()}) {
        // The sizes run 3, 300000, 0: the last shows that no tail of a longer old file survives,
        // even when the new content is empty.
        SCOPED_TRACE(bytes.size());
        EXPECT_EQ(fileops::replaceWhole(path, bytes), "");
        EXPECT_EQ(contents(at("report.pdf")), bytes);
        // A temporary file left beside the target would show up here as a second name.
        EXPECT_EQ(namesIn(dir_), std::vector<std::string>{"report.pdf"});
    }
    ASSERT_TRUE(fileopstest::markFile(path)) << fileopstest::markName();
    EXPECT_EQ(fileops::replaceWhole(path, "again"), "");
    EXPECT_EQ(contents(at("report.pdf")), "again");
    EXPECT_TRUE(fileopstest::isMarked(path)) << "the replacement lost " << fileopstest::markName();
}

TEST_F(FileOpsTest, ReplaceSaysWhyAndLeavesTheFileWhereItCannotBe)
{
    put(at("old.png"), "old");
    for (const fs::path& p : {at("missing") / "new.png", dir_}) {
        SCOPED_TRACE(utf8(p));
        EXPECT_NE(fileops::replaceWhole(utf8(p), "new"), "");
    }
    // This covers three things at once: the missing folder was not created, no temporary file
    // stayed behind, and the old file kept its name.
    EXPECT_EQ(namesIn(dir_), std::vector<std::string>{"old.png"});
}

// Another program holds the file (a viewer): the replace tries again for about a second,
// then says why and that the file may be open elsewhere, and the old file is untouched;
// let go of within that time, the replace succeeds.
TEST_F(FileOpsTest, ReplaceOfAFileAnotherProgramHoldsWaitsThenSaysSo)
{
    // An empty reason means that this platform can hold files, so the test runs.
    if (const std::string why = fileopstest::FileHold::unavailable(); !why.empty())
        GTEST_SKIP() << why;
    struct Case {
        const char* name;
        // Counts from 1: with 3, the hold ends inside the third wait callback and the next try
        // should succeed. The count is at least 1 when compared, so 0 never matches.
        int releaseAtWait; // 0: never
    };
    for (const Case c : {Case{"held throughout", 0}, Case{"let go of at the first wait", 1},
                         Case{"let go of at the third wait", 3}}) {
        SCOPED_TRACE(c.name);
        const std::string path = utf8(at("report.pdf"));
        put(at("report.pdf"), "old");
        fileopstest::FileHold hold(path);
        ASSERT_TRUE(hold.held());
        std::vector<unsigned> waits;
        // The callback notes the requested milliseconds and returns without sleeping itself, so
        // the length of the waiting is checked from the recorded numbers and not from a clock.
        const std::string error = fileops::replaceWhole(path, "new", [&](unsigned ms) {
            waits.push_back(ms);
            if (static_cast<int>(waits.size()) == c.releaseAtWait)
                hold.release();
        });
        hold.release();
        if (c.releaseAtWait == 0) {
            EXPECT_NE(error.find("The file may be open in another program."), std::string::npos)
                << error;
            // The system's reason comes first.
            EXPECT_GT(error.find("The file may be open"), 0u) << error;
            EXPECT_EQ(contents(at("report.pdf")), "old");
            unsigned total = 0;
            for (const unsigned ms : waits)
                total += ms;
            // Three waits are the least that lets the third case happen. Four waits of 250 ms,
            // 1000 in total, would pass; two of 500 would fail on the count.
            EXPECT_GE(waits.size(), 3u);
            EXPECT_GE(total, 800u);
            EXPECT_LE(total, 1500u);
        } else {
            EXPECT_EQ(error, "");
            EXPECT_EQ(contents(at("report.pdf")), "new");
            // The replace must stop waiting as soon as the file is free, with no wait after the
            // one that released it.
            EXPECT_EQ(waits.size(), static_cast<std::size_t>(c.releaseAtWait));
        }
        EXPECT_EQ(namesIn(dir_), std::vector<std::string>{"report.pdf"});
    }
}

} // namespace
