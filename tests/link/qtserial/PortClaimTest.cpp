// The port is not shared: another program's lock file or flock keeps it from being opened,
// and the tool deletes no lock it did not make unless the lock's process is gone. Over a
// real pseudo-terminal, with real lock files in a lock folder of the test's own, and other
// processes holding the device or named by the locks.
#include "FakeSerial.h"

#include "PortClaim.h"
#include "QCCom32.h"
#include "QtSerialBackend.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/prctl.h>
#include <sys/stat.h>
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

// The system's table of locks, as /proc/locks has it: only a holder of an flock on the
// very file counts, not a waiter, nor a lock of another kind or on another file.
TEST(FlockHolder, IsTheHolderOfAnFlockOnTheFile)
{
    const char* table = "1: POSIX  ADVISORY  WRITE 700 00:1e:3 0 EOF\n"
                        "2: FLOCK  ADVISORY  WRITE 800 00:1e:4 0 EOF\n"
                        "3: FLOCK  ADVISORY  WRITE 900 fe:01:3 0 EOF\n"
                        "4: FLOCK  ADVISORY  READ  1000 00:1e:3 0 EOF\n"
                        "4: -> FLOCK  ADVISORY  WRITE 1100 00:1e:3 0 EOF\n";
    EXPECT_EQ(cyclerlink::flockHolder(table, 0x00, 0x1e, 3), 1000);
    EXPECT_EQ(cyclerlink::flockHolder(table, 0xfe, 0x01, 3), 900);
    EXPECT_EQ(cyclerlink::flockHolder(table, 0x00, 0x1e, 5), std::nullopt);
    EXPECT_EQ(
        cyclerlink::flockHolder("1: -> FLOCK  ADVISORY  WRITE 1100 00:1e:3 0 EOF\n", 0, 0x1e, 3),
        std::nullopt);
}

// --- Processes and files of the tests --------------------------------------------------

std::optional<std::string> fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string firstLineOf(const std::string& path)
{
    const std::string text = fileText(path).value_or("");
    return text.substr(0, text.find('\n'));
}

std::string hostName()
{
    char host[HOST_NAME_MAX + 1] = {};
    ::gethostname(host, sizeof host - 1);
    return host;
}

std::string bootId()
{
    return firstLineOf("/proc/sys/kernel/random/boot_id");
}

std::string thisProgram()
{
    return std::filesystem::read_symlink("/proc/self/exe").filename().string();
}

std::string tenCharacterLock(long long pid)
{
    char text[16];
    std::snprintf(text, sizeof text, "%10lld\n", pid);
    return text;
}

// The port library's form: PID, program, host, machine id, boot id.
std::string libraryLock(long long pid, const std::string& program, const std::string& host,
                        const std::string& boot)
{
    return std::to_string(pid) + "\n" + program + "\n" + host +
           "\n0123456789abcdef0123456789abcdef\n" + boot + "\n";
}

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
                const int fd = ::open(flockPath.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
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

// A process of another program, sleep, that lives as long as this object.
class Sleeper {
public:
    Sleeper()
    {
        // The end of the pipe the child holds closes at its exec: once the read sees the end,
        // the child runs sleep.
        int started[2];
        if (::pipe2(started, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::execlp("sleep", "sleep", "1000", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(started[1]);
        char c;
        while (::read(started[0], &c, 1) == -1 && errno == EINTR) {
        }
        ::close(started[0]);
    }
    ~Sleeper()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Sleeper(const Sleeper&) = delete;
    Sleeper& operator=(const Sleeper&) = delete;
    bool running() const
    {
        return pid_ > 0 && firstLineOf("/proc/" + std::to_string(pid_) + "/comm") == "sleep";
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// A PID whose process has ended.
pid_t goneProcess()
{
    OtherProgram other;
    const pid_t pid = other.pid();
    other.end();
    return pid;
}

// The opens of one device node from now on.
class OpenWatch {
public:
    explicit OpenWatch(const std::string& path)
        : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          watching_(fd_ >= 0 && ::inotify_add_watch(fd_, path.c_str(), IN_OPEN) >= 0)
    {
    }
    ~OpenWatch()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;
    bool watching() const { return watching_; }
    // The open events since the last call; an open's event is queued before it returns.
    int opens()
    {
        int n = 0;
        alignas(inotify_event) char buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(fd_, buffer, sizeof buffer)) > 0)
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                n += (event->mask & IN_OPEN) != 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        return n;
    }

private:
    int fd_;
    bool watching_;
};

// A pseudo-terminal and a lock folder of the test's own, which the claim is given.
class PortClaimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int slave = -1;
        char name[256] = {};
        ASSERT_EQ(::openpty(&master_, &slave, name, nullptr, nullptr), 0);
        ::close(slave);
        device_ = name;
        char dirTemplate[] = "/tmp/portclaimXXXXXX";
        ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
        lockDir_ = dirTemplate;
        lockPath_ = lockDir_ + "/" + cyclerlink::lockFileName(device_);
    }
    void TearDown() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(lockDir_, ignored);
        if (master_ >= 0)
            ::close(master_);
    }

    std::vector<std::string> lockDirs() const { return {lockDir_}; }

    void writeLock(const std::string& text)
    {
        std::ofstream(lockPath_, std::ios::binary) << text;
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
    std::string lockDir_;
    std::string lockPath_;
};

// --- Whose lock it is ------------------------------------------------------------------

// A lock keeps the port while its process runs the program it names on this system since
// it last started; otherwise it is stale and is taken over. Each lock names a real process.
TEST_F(PortClaimTest, ALockKeepsThePortWhileItsProcessIsItsMaker)
{
    Sleeper sleeper;
    ASSERT_TRUE(sleeper.running());
    const pid_t gone = goneProcess();
    const pid_t self = ::getpid();
    const std::string host = hostName();
    const std::string boot = bootId();
    ASSERT_FALSE(boot.empty());
    const std::string otherBoot = "11111111-2222-3333-4444-555555555555";
    ASSERT_NE(boot, otherBoot);
    const struct {
        const char* name;
        std::string lock;
        bool keeps;
        std::string why; // in the reason when it keeps the port
    } cases[] = {
        {"TenCharactersOfARunningProcess", tenCharacterLock(sleeper.pid()), true,
         "process " + std::to_string(sleeper.pid())},
        {"ItsProgramRunsUnderItsPid", libraryLock(sleeper.pid(), "sleep", host, boot), true,
         "process " + std::to_string(sleeper.pid()) + " (sleep) holds it"},
        {"ThisProgramNow", libraryLock(self, thisProgram(), host, boot), true,
         "(" + thisProgram() + ") holds it"},
        {"MadeOnAnotherHost", libraryLock(gone, "minicom", "elsewhere", otherBoot), true,
         "made on the host elsewhere"},
        {"NamingNoProcess", "", true, "it names no process"},
        {"ItsPidNowRunsAnotherProgram", libraryLock(sleeper.pid(), "minicom", host, boot), false,
         ""},
        {"MadeBeforeTheSystemStarted", libraryLock(self, thisProgram(), host, otherBoot), false,
         ""},
        {"ItsProcessEnded", libraryLock(gone, "minicom", host, boot), false, ""},
        {"TenCharactersOfAnEndedProcess", tenCharacterLock(gone), false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(writeLock(c.lock));
        QtSerialBackend backend(lockDirs());
        const bool opened = backend.open(device_);
        EXPECT_EQ(opened, !c.keeps);
        if (c.keeps) {
            EXPECT_EQ(fileText(lockPath_), c.lock) << "another program's lock was touched";
            EXPECT_NE(backend.openFailure().find(lockPath_), std::string::npos)
                << backend.openFailure();
            EXPECT_NE(backend.openFailure().find(c.why), std::string::npos)
                << backend.openFailure();
            EXPECT_TRUE(flockFree()) << "nothing holds the device after the refusal";
        } else {
            EXPECT_FALSE(fileText(lockPath_)) << "the stale lock is still there";
            EXPECT_TRUE(backend.openFailure().empty());
        }
    }
}

// The lock QSerialPort makes for the port is read as this program's, running: one format,
// written by the port library and read here.
TEST_F(PortClaimTest, ThePortsOwnLockIsReadAsThisProgramsAndGoesWithThePort)
{
    if (::access("/run/lock", W_OK) != 0)
        GTEST_SKIP() << "the port library's lock folder /run/lock is not writable here";
    const std::string ownLock = "/run/lock/" + cyclerlink::lockFileName(device_);
    ASSERT_FALSE(fileText(ownLock)) << "a lock of someone else's " << ownLock;
    QtSerialBackend backend;
    ASSERT_TRUE(backend.open(device_)) << backend.openFailure();
    const auto held = fileText(ownLock);
    ASSERT_TRUE(held);
    const cyclerlink::LockRecord record = cyclerlink::parseLockFile(*held);
    EXPECT_EQ(record.pid, ::getpid());
    EXPECT_EQ(record.program, thisProgram());
    EXPECT_EQ(record.host, hostName());
    EXPECT_EQ(record.bootId, bootId());

    QtSerialBackend second;
    EXPECT_FALSE(second.open(device_));
    EXPECT_NE(second.openFailure().find("(" + thisProgram() + ") holds it"), std::string::npos)
        << second.openFailure();
    backend.close();
    EXPECT_FALSE(fileText(ownLock));
}

// The component's open-failure box keeps its text; the reason goes with it as its details.
TEST_F(PortClaimTest, TheComponentsBoxGivesTheReasonAsItsDetails)
{
    Sleeper sleeper;
    ASSERT_TRUE(sleeper.running());
    ASSERT_NO_FATAL_FAILURE(writeLock(tenCharacterLock(sleeper.pid())));
    linktest::FakePrompts prompts;
    cyclerlink::TQCCom32::Environment env;
    env.devicePath = [this](int) { return device_; };
    cyclerlink::TQCCom32 com(std::make_unique<QtSerialBackend>(lockDirs()), prompts, env);
    EXPECT_FALSE(com.Open());
    EXPECT_EQ(prompts.warnings, std::vector<std::string>{"Error opening COM1: "});
    ASSERT_EQ(prompts.warningDetails.size(), 1u);
    EXPECT_EQ(prompts.warningDetails[0], "The lock file " + lockPath_ +
                                             " keeps the port: process " +
                                             std::to_string(sleeper.pid()) + " (sleep) holds it.");
}

TEST_F(PortClaimTest, ADeviceThatIsNotThereIsSaidSo)
{
    const std::string missing = lockDir_ + "/no-such-port";
    QtSerialBackend backend(lockDirs());
    EXPECT_FALSE(backend.open(missing));
    EXPECT_EQ(backend.openFailure(), missing + ": " + std::strerror(ENOENT));
}

// --- Taking a stale lock over ----------------------------------------------------------

// A stale lock of another user: removed where the system lets this user remove it (a
// folder it may write that is not sticky); in a sticky folder it stays, and the reason
// names the file, the process and what to do. The claim runs as another user than the
// file's, in a process of its own.
TEST_F(PortClaimTest, AnotherUsersStaleLockIsTakenOverWhereTheSystemAllows)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a lock file of another user can only be made by root";
    constexpr uid_t kOwner = 65534; // the file's user
    constexpr uid_t kUser = 65533;  // the claim's, neither the file's nor the folder's
    const pid_t gone = goneProcess();
    const struct {
        const char* name;
        mode_t folderMode;
        bool removed;
    } cases[] = {
        {"StickyFolder", 01777, false},
        {"FolderWithoutStickyBit", 0777, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(::chmod(lockDir_.c_str(), c.folderMode), 0);
        const std::string lock = tenCharacterLock(gone);
        ASSERT_NO_FATAL_FAILURE(writeLock(lock));
        ASSERT_EQ(::chown(lockPath_.c_str(), kOwner, kOwner), 0);
        ASSERT_EQ(::chmod(lockPath_.c_str(), 0644), 0);

        int result[2];
        ASSERT_EQ(::pipe(result), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(result[0]);
            std::string said = "cannot become another user";
            if (::setgid(kUser) == 0 && ::setuid(kUser) == 0) {
                const cyclerlink::PortClaim claim(lockDirs());
                said = claim.check(device_).value_or("");
            }
            (void)!::write(result[1], said.data(), said.size());
            ::_exit(0);
        }
        ::close(result[1]);
        std::string said;
        char buffer[512];
        ssize_t n = 0;
        while ((n = ::read(result[0], buffer, sizeof buffer)) > 0)
            said.append(buffer, static_cast<std::size_t>(n));
        ::close(result[0]);
        ::waitpid(child, nullptr, 0);

        if (c.removed) {
            EXPECT_EQ(said, "");
            EXPECT_FALSE(fileText(lockPath_));
        } else {
            const passwd* owner = ::getpwuid(kOwner);
            const std::string ownerName = owner ? owner->pw_name : std::to_string(kOwner);
            EXPECT_EQ(said, "The lock file " + lockPath_ + " keeps the port, though process " +
                                std::to_string(gone) +
                                " no longer runs. This user may not remove it (" +
                                std::strerror(EPERM) + "; it belongs to " + ownerName +
                                "). Its owner or an administrator can: sudo rm " + lockPath_);
            EXPECT_EQ(fileText(lockPath_), lock);
        }
    }
}

// Root may remove anyone's file in a sticky folder: the same lock is taken over.
TEST_F(PortClaimTest, AStaleLockOfAnotherUserIsTakenOverByRoot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a lock file of another user can only be made by root";
    ASSERT_EQ(::chmod(lockDir_.c_str(), 01777), 0);
    ASSERT_NO_FATAL_FAILURE(writeLock(tenCharacterLock(goneProcess())));
    ASSERT_EQ(::chown(lockPath_.c_str(), 65534, 65534), 0);
    QtSerialBackend backend(lockDirs());
    EXPECT_TRUE(backend.open(device_)) << backend.openFailure();
    EXPECT_FALSE(fileText(lockPath_));
}

// Between the judgement and the removal another program removes the stale lock and makes
// its own: the new lock is judged, not removed by path.
TEST_F(PortClaimTest, ALockMadeInPlaceOfTheStaleOneIsNotRemoved)
{
    Sleeper sleeper;
    ASSERT_TRUE(sleeper.running());
    ASSERT_NO_FATAL_FAILURE(writeLock(tenCharacterLock(goneProcess())));
    const std::string fresh = libraryLock(sleeper.pid(), "sleep", hostName(), bootId());
    cyclerlink::PortClaim claim(lockDirs());
    int judged = 0;
    claim.beforeRemovingStale = [&](const std::string& path) {
        ++judged;
        ASSERT_EQ(path, lockPath_);
        ASSERT_EQ(::unlink(path.c_str()), 0);
        ASSERT_NO_FATAL_FAILURE(writeLock(fresh));
    };
    const auto refusal = claim.check(device_);
    EXPECT_EQ(judged, 1);
    EXPECT_EQ(fileText(lockPath_), fresh) << "the new lock was removed";
    EXPECT_EQ(refusal, "The lock file " + lockPath_ + " keeps the port: process " +
                           std::to_string(sleeper.pid()) + " (sleep) holds it.");
}

// The port library takes an flock on a lock file while it makes or removes it: a stale
// lock another program holds so is left to it.
TEST_F(PortClaimTest, AStaleLockAnotherProgramHoldsIsLeftToIt)
{
    const std::string lock = tenCharacterLock(goneProcess());
    ASSERT_NO_FATAL_FAILURE(writeLock(lock));
    {
        OtherProgram remover(lockPath_);
        ASSERT_TRUE(remover.ready());
        QtSerialBackend backend(lockDirs());
        EXPECT_FALSE(backend.open(device_));
        EXPECT_EQ(backend.openFailure(),
                  "The lock file " + lockPath_ + " keeps the port: another program is using it.");
        EXPECT_EQ(fileText(lockPath_), lock);
    }
    QtSerialBackend backend(lockDirs()); // the other program has let go
    EXPECT_TRUE(backend.open(device_)) << backend.openFailure();
}

// --- The device's flock, and the line of a held device ---------------------------------

TEST_F(PortClaimTest, AnExclusiveFlockHeldElsewhereKeepsThePort)
{
    {
        OtherProgram other(device_);
        ASSERT_TRUE(other.ready());
        QtSerialBackend backend(lockDirs());
        EXPECT_FALSE(backend.open(device_));
        EXPECT_EQ(backend.openFailure(), "Process " + std::to_string(other.pid()) + " (" +
                                             thisProgram().substr(0, 15) + ") holds " + device_ +
                                             " with an flock.");
        EXPECT_FALSE(fileText(lockPath_)) << "no lock is left behind by the refusal";
    }
    QtSerialBackend backend(lockDirs()); // the other program has let go
    EXPECT_TRUE(backend.open(device_)) << backend.openFailure();
}

// Opening a serial device raises its DTR and RTS on the line of whoever holds it, so a
// held device is not opened at all. A free one is opened by the port, which shows that the
// watch sees the opens (it tells none from some, not how many: the system merges repeated
// events that have not been read).
TEST_F(PortClaimTest, AHeldDeviceIsNotOpened)
{
    Sleeper sleeper;
    ASSERT_TRUE(sleeper.running());
    const struct {
        const char* name;
        bool flocked;
        bool locked;
        bool opened;
    } cases[] = {
        {"HeldWithFlock", true, false, false},
        {"HeldWithLockFile", false, true, false},
        {"Free", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<OtherProgram> other;
        if (c.flocked) {
            other.emplace(device_);
            ASSERT_TRUE(other->ready());
        }
        if (c.locked) {
            ASSERT_NO_FATAL_FAILURE(writeLock(tenCharacterLock(sleeper.pid())));
        }
        OpenWatch watch(device_);
        ASSERT_TRUE(watch.watching());
        QtSerialBackend backend(lockDirs());
        EXPECT_EQ(backend.open(device_), c.opened) << backend.openFailure();
        EXPECT_EQ(watch.opens() > 0, c.opened);
        backend.close();
        ::unlink(lockPath_.c_str());
    }
}

TEST_F(PortClaimTest, WhileThePortIsHeldTheDeviceIsFlocked)
{
    QtSerialBackend backend(lockDirs());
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
    const std::string link = lockDir_ + "/cycler";
    ASSERT_EQ(::symlink(device_.c_str(), link.c_str()), 0);
    Sleeper sleeper;
    ASSERT_TRUE(sleeper.running());
    const std::string lock = tenCharacterLock(sleeper.pid());
    ASSERT_NO_FATAL_FAILURE(writeLock(lock));
    QtSerialBackend backend(lockDirs());
    EXPECT_FALSE(backend.open(link));
    EXPECT_EQ(fileText(lockPath_), lock);
}

} // namespace
