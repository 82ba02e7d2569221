// Real serial I/O over a pseudo-terminal: the test holds the master side, the component
// opens the slave through QtSerialBackend like any COM port.
#include "FakeSerial.h"

#include "Protocol.h"
#include "QCCom32.h"
#include "QtSerialBackend.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

using cyclerlink::QtSerialBackend;

// How many of this process's descriptors are open on `path`.
int descriptorsOn(const std::string& path)
{
    int n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        if (std::filesystem::read_symlink(entry.path(), error) == path)
            ++n;
    }
    return n;
}
using cyclerlink::TQCCom32;

constexpr int kLimitMs = 5000; // only bounds a broken run; nothing waits this long normally

// A far end that writes as fast as the line takes it, `budget` bytes in all, from its own
// thread, to a non-blocking master side.
class Flood {
public:
    Flood(int fd, std::size_t budget) : thread_([this, fd, budget] { run(fd, budget); }) {}
    ~Flood()
    {
        stop_ = true;
        thread_.join();
    }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;

    bool done() const { return done_; }

private:
    void run(int fd, std::size_t budget)
    {
        const std::string chunk(4096, 'x');
        std::size_t written = 0;
        while (!stop_ && written < budget) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 10) <= 0)
                continue;
            const ssize_t n = ::write(fd, chunk.data(), std::min(chunk.size(), budget - written));
            if (n > 0)
                written += static_cast<std::size_t>(n);
        }
        done_ = true;
    }

    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

class PtyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        int slave = -1;
        char name[256] = {};
        ASSERT_EQ(::openpty(&master_, &slave, name, nullptr, nullptr), 0);
        slaveName_ = name;
        // The component opens its own descriptor; keeping none here lets a closed master
        // look to it like a far end that went away.
        ::close(slave);
        termios raw{};
        ASSERT_EQ(::tcgetattr(master_, &raw), 0);
        ::cfmakeraw(&raw);
        ASSERT_EQ(::tcsetattr(master_, TCSANOW, &raw), 0);

        TQCCom32::Environment env;
        env.devicePath = [this](int) { return slaveName_; };
        env.processEvents = [this] {
            if (onEvents_)
                onEvents_();
        };
        com_ = std::make_unique<TQCCom32>(std::make_unique<QtSerialBackend>(), prompts_, env);
        com_->SetBaud(2400);
        com_->SetShowErrors(false);
    }

    void TearDown() override
    {
        com_.reset();
        closeMaster();
    }

    void closeMaster()
    {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

    void farEndWrites(const std::string& bytes)
    {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // What the component sent, as far as it has reached the master side.
    std::string farEndReads(std::size_t count)
    {
        std::string got;
        while (got.size() < count) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, kLimitMs) <= 0)
                break;
            char buf[256];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, static_cast<std::size_t>(n));
        }
        return got;
    }

    // The kernel hands pty bytes over asynchronously: wait until they are queued.
    bool waitForQueued(int count)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
        while (com_->InCount() < count) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            ::usleep(1000);
        }
        return true;
    }

    int master_ = -1;
    std::string slaveName_;
    std::function<void()> onEvents_;
    linktest::FakePrompts prompts_;
    std::unique_ptr<TQCCom32> com_;
};

TEST_F(PtyTest, StatusRoundTrip)
{
    ASSERT_TRUE(com_->Open());
    com_->Purge();
    ASSERT_TRUE(com_->Send(cyclerlink::frameCommand(cyclerlink::kStatusCommand)));
    EXPECT_EQ(farEndReads(3), "S\r\n");

    const std::string status = "P" + std::string(42, '0') + "\r\n";
    farEndWrites(status);
    ASSERT_TRUE(waitForQueued(static_cast<int>(status.size())));
    const std::string response = com_->ReadResponse();
    EXPECT_EQ(response, status);
    EXPECT_TRUE(cyclerlink::lengthMarkerOk(response, cyclerlink::kStatusLfPosition));
    EXPECT_EQ(com_->InCount(), 0);
    EXPECT_TRUE(prompts_.warnings.empty());
}

// The order write, drain, close is checked at the backend interface (a pseudo-terminal
// has no speed); here the real port shows the last command still arrives and the port is
// released.
TEST_F(PtyTest, LastCommandBeforeCloseArrivesAndThePortCloses)
{
    ASSERT_TRUE(com_->Open());
    com_->Purge();
    ASSERT_TRUE(com_->Send(cyclerlink::frameCommand(cyclerlink::kClearLogCommand)));
    com_->Close();
    EXPECT_FALSE(com_->Opened());
    EXPECT_EQ(farEndReads(3), "C\r\n");
    QtSerialBackend next; // the lock is gone with the port
    EXPECT_TRUE(next.open(slaveName_));
}

// A device that never stops sending: every count, read and purge returns, and the port
// never holds more than its bound, with or without an event loop running meanwhile.
TEST_F(PtyTest, AFloodingFarEndIsHeldToTheInputBound)
{
    constexpr int kBound = QtSerialBackend::kInputBound;
    ASSERT_TRUE(com_->Open());
    ASSERT_NE(::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK), -1);
    int mostQueued = 0;
    std::size_t mostRead = 0;
    {
        Flood flood(master_, 64 * std::size_t{kBound});
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (int round = 1; !flood.done() && std::chrono::steady_clock::now() < end; ++round) {
            if (round % 2 == 0)
                QCoreApplication::processEvents(); // the port's notifier reads too
            mostQueued = std::max(mostQueued, com_->InCount());
            mostRead = std::max(mostRead, com_->ReadResponse().size());
            if (round % 4 == 0)
                com_->Purge();
        }
        EXPECT_TRUE(flood.done()) << "the flood stalled: input was not taken";
    }
    EXPECT_GT(mostQueued, 0);
    EXPECT_LE(mostQueued, kBound);
    EXPECT_LE(mostRead, static_cast<std::size_t>(kBound));
    EXPECT_TRUE(com_->Opened());
}

TEST_F(PtyTest, LineSettingsApplyOnAPseudoTerminal)
{
    // The pty has no DTR or RTS; refusing them must not count as a failed configuration.
    QtSerialBackend backend;
    ASSERT_TRUE(backend.open(slaveName_));
    EXPECT_TRUE(backend.configure({2400, false}));
    EXPECT_TRUE(backend.isOpen());
}

TEST_F(PtyTest, WriteToAFarEndThatWentAwayFails)
{
    ASSERT_TRUE(com_->Open());
    closeMaster();
    EXPECT_FALSE(com_->Send("S\r\n"));
}

TEST_F(PtyTest, SecondOpenOfTheSameDeviceFails)
{
    ASSERT_TRUE(com_->Open());
    QtSerialBackend other;
    EXPECT_FALSE(other.open(slaveName_));
}

TEST_F(PtyTest, PurgeDiscardsStaleBytes)
{
    ASSERT_TRUE(com_->Open());
    farEndWrites("stale");
    ASSERT_TRUE(waitForQueued(5));
    com_->Purge();
    EXPECT_EQ(com_->InCount(), 0);

    farEndWrites("K0000001\n");
    ASSERT_TRUE(waitForQueued(9));
    EXPECT_EQ(com_->ReadResponse(), "K0000001\n");
}

TEST_F(PtyTest, WaitingModeFindsTheEndMarker)
{
    com_->SetEndOfResponse("#13#10");
    ASSERT_TRUE(com_->Open());
    farEndWrites("V12,34\r\nrest");
    EXPECT_EQ(com_->ReadResponse().substr(0, 8), "V12,34\r\n");
    EXPECT_FALSE(com_->TimedOut());
}

// The descriptor goes on the read error instead of being spun on, but the port counts as
// held until it is closed: the rest of the exchange fails at once and reopens nothing.
TEST_F(PtyTest, FarEndGoneDoesNotHangOrSpin)
{
    com_->SetShowErrors(true);
    ASSERT_TRUE(com_->Open());
    closeMaster();
    EXPECT_EQ(com_->InCount(), 0);
    EXPECT_TRUE(com_->Opened());
    EXPECT_TRUE(com_->backend().lost());
    EXPECT_EQ(descriptorsOn(slaveName_), 0);
    EXPECT_EQ(com_->ReadResponse(), "");

    com_->SetEndOfResponse("#10");
    com_->SetResponseTime(100);
    int timeouts = 0;
    com_->OnTimeout = [&](TQCCom32&) { ++timeouts; };
    EXPECT_EQ(com_->ReadResponse(), ""); // nothing can come: no wait at all
    EXPECT_EQ(timeouts, 0);
    EXPECT_FALSE(com_->Send("S\r\n"));
    EXPECT_TRUE(prompts_.warnings.empty());

    com_->Close();
    EXPECT_FALSE(com_->Opened());
    EXPECT_FALSE(com_->Open()); // the next exchange reports the lost port
    EXPECT_EQ(prompts_.warnings, std::vector<std::string>{"Error opening COM1: "});
}

// During a pause the event loop runs and the port's notifier meets the hang-up first.
TEST_F(PtyTest, FarEndGoneWhileTheEventLoopRunsLetsGoOfTheDeviceAtOnce)
{
    ASSERT_TRUE(com_->Open());
    ASSERT_EQ(descriptorsOn(slaveName_), 1); // the port's, which carries the flock
    closeMaster();
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
    while (!com_->backend().lost() && std::chrono::steady_clock::now() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(com_->backend().lost());
    EXPECT_TRUE(com_->Opened());
    EXPECT_EQ(descriptorsOn(slaveName_), 0);
}

TEST_F(PtyTest, FarEndGoneDuringAWaitEndsWithTheTimeout)
{
    com_->SetEndOfResponse("#13#10");
    com_->SetResponseTime(200);
    com_->SetAllowEvents(true);
    ASSERT_TRUE(com_->Open());
    farEndWrites("P01");
    // The far end hangs up while the component waits for the rest of the frame.
    onEvents_ = [this] { closeMaster(); };
    int timeouts = 0;
    com_->OnTimeout = [&](TQCCom32&) { ++timeouts; };
    const std::string got = com_->ReadResponse();
    EXPECT_EQ(got, std::string("P01").substr(0, got.size()));
    EXPECT_TRUE(com_->TimedOut());
    EXPECT_EQ(timeouts, 1);
    EXPECT_TRUE(com_->backend().lost());
}

} // namespace
