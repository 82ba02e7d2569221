// The port is not shared: another program's lock file or flock keeps it from being opened,
// and the tool deletes no lock it did not make. Over a real pseudo-terminal, with lock
// files in the system's lock directory and a second process holding the device.
#include "FakeSerial.h"

#include "PortClaim.h"
#include "QCCom32.h"
#include "QtSerialBackend.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using cyclerlink::QtSerialBackend;

// --- The lock file's form --------------------------------------------------------------

struct PidCase {
    const char* text;
    std::optional<long long> pid;
};

TEST(LockFilePid, ReadsTheUsualFormsAndNothingElse)
{
    const PidCase cases[] = {
        {"      1234\n", 1234},                // ten characters, right-aligned, and a newline
        {"1234\ncycler-config\nhost\n", 1234}, // the port library's own form
        {"  4194304\n", 4194304},
        {"1234", 1234},
        {"      1234 \r\n", 1234},
        {"", std::nullopt},
        {"\n", std::nullopt},
        {"          \n", std::nullopt},
        {"0000000000\n", std::nullopt},
        {"12a4\n", std::nullopt},
        {"-1234\n", std::nullopt},
        {"99999999999\n", std::nullopt},
        {"\xd2\x04\x00\x00", std::nullopt}, // a binary PID: not ours to judge
    };
    for (const auto& c : cases)
        EXPECT_EQ(cyclerlink::lockFilePid(c.text), c.pid) << testing::PrintToString(c.text);
}

TEST(LockFileName, IsTheDevicePathUnderDevWithSlashesMadeUnderscores)
{
    EXPECT_EQ(cyclerlink::lockFileName("/dev/ttyS0"), "LCK..ttyS0");
    EXPECT_EQ(cyclerlink::lockFileName("/dev/ttyUSB1"), "LCK..ttyUSB1");
    EXPECT_EQ(cyclerlink::lockFileName("/dev/pts/7"), "LCK..pts_7");
}

// --- Over a pseudo-terminal ------------------------------------------------------------

// A second process: it lives until told to go, holding an exclusive flock on `flockPath`
// when one is given. It dies with the test, whatever way the test ends.
class OtherProgram {
public:
    explicit OtherProgram(const std::string& flockPath = {})
    {
        int ready[2];
        int stop[2];
        if (::pipe(ready) != 0 || ::pipe(stop) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::close(ready[0]);
            ::close(stop[1]);
            char ok = 'y';
            if (!flockPath.empty()) {
                const int fd = ::open(flockPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
                if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0)
                    ok = 'n';
            }
            (void)!::write(ready[1], &ok, 1);
            char c;
            (void)!::read(stop[0], &c, 1); // until the test closes its end
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(stop[0]);
        stop_ = stop[1];
        char ok = 'n';
        ready_ = ::read(ready[0], &ok, 1) == 1 && ok == 'y';
        ::close(ready[0]);
    }
    ~OtherProgram() { end(); }
    OtherProgram(const OtherProgram&) = delete;
    OtherProgram& operator=(const OtherProgram&) = delete;

    bool ready() const { return pid_ > 0 && ready_; }
    pid_t pid() const { return pid_; }
    void end()
    {
        if (stop_ >= 0)
            ::close(stop_);
        stop_ = -1;
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int stop_ = -1;
    bool ready_ = false;
};

std::string tenCharacterLock(long long pid)
{
    char text[16];
    std::snprintf(text, sizeof text, "%10lld\n", pid);
    return text;
}

std::optional<std::string> fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class PortClaimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::access("/run/lock", W_OK) != 0)
            GTEST_SKIP() << "the lock directory is not writable here";
        int slave = -1;
        char name[256] = {};
        ASSERT_EQ(::openpty(&master_, &slave, name, nullptr, nullptr), 0);
        ::close(slave);
        device_ = name;
        lockPath_ = "/run/lock/" + cyclerlink::lockFileName(device_);
        ASSERT_FALSE(fileText(lockPath_)) << "a lock of someone else's " << lockPath_;
    }
    void TearDown() override
    {
        // Only a lock this test wrote goes; the port's own went with the port.
        if (written_ && fileText(lockPath_) == written_)
            ::unlink(lockPath_.c_str());
        if (master_ >= 0)
            ::close(master_);
    }

    void writeLock(const std::string& text)
    {
        std::ofstream(lockPath_, std::ios::binary) << text;
        written_ = text;
        ASSERT_EQ(fileText(lockPath_), text);
    }

    // Whether another descriptor gets the exclusive flock now (it lets go at once).
    bool flockFree() const
    {
        const int fd = ::open(device_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return false;
        const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        return free;
    }

    int master_ = -1;
    std::string device_;
    std::string lockPath_;
    std::optional<std::string> written_;
};

TEST_F(PortClaimTest, ALiveLockOfAnotherProgramKeepsThePortAndStays)
{
    OtherProgram other;
    ASSERT_TRUE(other.ready());
    const std::vector<std::string> locks{tenCharacterLock(other.pid()),
                                         std::to_string(other.pid()) + "\nminicom\nhost\n"};
    for (const auto& lock : locks) {
        ASSERT_NO_FATAL_FAILURE(writeLock(lock));
        QtSerialBackend backend;
        EXPECT_FALSE(backend.open(device_)) << lock;
        EXPECT_FALSE(backend.isOpen());
        EXPECT_EQ(fileText(lockPath_), lock) << "another program's lock was touched";
        EXPECT_TRUE(flockFree()) << "nothing holds the device after the refusal";
    }
}

// The component shows its open-failure box, as for a device that is not there.
TEST_F(PortClaimTest, TheComponentReportsAHeldPortAsOneThatCannotBeOpened)
{
    OtherProgram other;
    ASSERT_TRUE(other.ready());
    ASSERT_NO_FATAL_FAILURE(writeLock(tenCharacterLock(other.pid())));
    linktest::FakePrompts prompts;
    cyclerlink::TQCCom32::Environment env;
    env.devicePath = [this](int) { return device_; };
    cyclerlink::TQCCom32 com(std::make_unique<QtSerialBackend>(), prompts, env);
    EXPECT_FALSE(com.Open());
    EXPECT_EQ(prompts.warnings, std::vector<std::string>{"Error opening COM1: "});
    EXPECT_EQ(fileText(lockPath_), written_);
}

TEST_F(PortClaimTest, AStaleLockIsTakenOverAndThePortsOwnLockGoesWithThePort)
{
    pid_t gone = -1;
    {
        OtherProgram other;
        ASSERT_TRUE(other.ready());
        gone = other.pid();
    }
    ASSERT_NO_FATAL_FAILURE(writeLock(tenCharacterLock(gone)));
    QtSerialBackend backend;
    ASSERT_TRUE(backend.open(device_));
    const auto held = fileText(lockPath_);
    ASSERT_TRUE(held);
    EXPECT_EQ(cyclerlink::lockFilePid(*held), ::getpid()) << "the lock is now the tool's";
    backend.close();
    EXPECT_FALSE(fileText(lockPath_));
}

TEST_F(PortClaimTest, ALockThatNamesNoProcessIsLeftAndKeepsThePort)
{
    ASSERT_NO_FATAL_FAILURE(writeLock(""));
    QtSerialBackend backend;
    EXPECT_FALSE(backend.open(device_));
    EXPECT_EQ(fileText(lockPath_), "");
}

TEST_F(PortClaimTest, AnExclusiveFlockHeldElsewhereKeepsThePort)
{
    {
        OtherProgram other(device_);
        ASSERT_TRUE(other.ready());
        QtSerialBackend backend;
        EXPECT_FALSE(backend.open(device_));
        EXPECT_FALSE(fileText(lockPath_)) << "no lock is left behind by the refusal";
    }
    QtSerialBackend backend; // the other program has let go
    EXPECT_TRUE(backend.open(device_));
}

TEST_F(PortClaimTest, WhileThePortIsHeldTheDeviceIsFlocked)
{
    QtSerialBackend backend;
    ASSERT_TRUE(backend.open(device_));
    EXPECT_FALSE(flockFree());
    {
        OtherProgram other(device_);
        EXPECT_FALSE(other.ready()) << "another program got the flock";
    }
    backend.close();
    EXPECT_TRUE(flockFree());
}

// COM n may name a link (/dev/serial/by-id/...): the lock that counts is the device's.
TEST_F(PortClaimTest, ALinkToTheDeviceFindsTheDevicesLock)
{
    char dirTemplate[] = "/tmp/portclaimXXXXXX";
    ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
    const std::string link = std::string(dirTemplate) + "/cycler";
    ASSERT_EQ(::symlink(device_.c_str(), link.c_str()), 0);
    OtherProgram other;
    ASSERT_TRUE(other.ready());
    ASSERT_NO_FATAL_FAILURE(writeLock(tenCharacterLock(other.pid())));
    QtSerialBackend backend;
    EXPECT_FALSE(backend.open(link));
    EXPECT_EQ(fileText(lockPath_), written_);
    ::unlink(link.c_str());
    ::rmdir(dirTemplate);
}

} // namespace
