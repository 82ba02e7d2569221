// The Win32 backend's order of operations on a line in virtual time (Win32Line): when its
// calls return, what the output count says, and that the line keeps its settings until the
// last bit has left.
#include "Win32Line.h"

#include "Protocol.h"
#include "QCCom32.h"
#include "ScriptedPrompts.h"
#include "Win32SerialBackend.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace cyclerlink {
namespace {

using win32test::Win32Line;

constexpr const char* kCom1 = R"(\\.\COM1)";
const std::string kUploadFrame(41, 'U'); // the longest command: 171 ms at 2400 baud

struct DriverCase {
    const char* name;
    Win32Line::Driver driver;
};
const DriverCase kDrivers[] = {{"Uart", Win32Line::Driver::Uart},
                               {"UsbAdapter", Win32Line::Driver::TakesAtOnce}};

class Win32Order : public ::testing::TestWithParam<DriverCase> {
protected:
    void SetUp() override { line.driver = GetParam().driver; }
    Win32Line line;
};

std::string driverName(const ::testing::TestParamInfo<DriverCase>& info)
{
    return info.param.name;
}

// A write hands the bytes over and returns: the UI thread is not held for their line time,
// and the output count holds them until they are on the wire.
TEST_P(Win32Order, AWriteReturnsAtOnceAndIsCountedUntilItHasLeft)
{
    Win32SerialBackend port(line);
    ASSERT_TRUE(port.open(kCom1));
    ASSERT_TRUE(port.configure({2400, false}));
    const long long before = line.nowUs;
    EXPECT_EQ(port.write(kUploadFrame), static_cast<long long>(kUploadFrame.size()));
    EXPECT_EQ(line.nowUs, before) << "the write held the caller for the line time";
    EXPECT_GT(port.outputQueued(), 0) << "the bytes still leaving are not counted";
    line.nowUs = line.handedUs() + 1;
    EXPECT_EQ(port.outputQueued(), 0);
    EXPECT_EQ(line.faults, std::vector<std::string>{});
}

struct EndCase {
    const char* name;
    void (*end)(Win32SerialBackend&);
};
const EndCase kEnds[] = {
    {"Close", [](Win32SerialBackend& p) { p.close(); }},
    {"Reconfigure",
     [](Win32SerialBackend& p) {
         p.configure({9600, false});
     }},
    {"DrainThenClose",
     [](Win32SerialBackend& p) {
         p.drainOutput();
         p.close();
     }},
};

// The erase's "C" and the write's final "R" are the last bytes before the port is closed:
// the line's settings stay until their last bit has left, however the driver reports them.
TEST_P(Win32Order, TheLineKeepsItsSettingsUntilTheLastBitHasLeft)
{
    for (const EndCase& c : kEnds) {
        for (const std::string& last : {frameCommand(kClearLogCommand), kUploadFrame}) {
            SCOPED_TRACE(std::string(c.name) + " after " + std::to_string(last.size()));
            Win32Line fresh;
            fresh.driver = line.driver;
            Win32SerialBackend port(fresh);
            ASSERT_TRUE(port.open(kCom1));
            ASSERT_TRUE(port.configure({2400, false}));
            ASSERT_EQ(port.write(last), static_cast<long long>(last.size()));
            c.end(port);
            const auto changes = fresh.changesAfterWrites();
            ASSERT_FALSE(changes.empty());
            for (const Win32Line::Change& change : changes)
                EXPECT_GE(change.atUs, change.wireEndUs)
                    << change.what << " " << (change.wireEndUs - change.atUs) / 1000
                    << " ms before the last bit left";
            EXPECT_EQ(fresh.faults, std::vector<std::string>{});
        }
    }
}

// Through the component as the procedures use it: the pause after a command starts once
// the command is on the wire, waited out in the caller's pauses (the windows paint), and
// the close gives the port its old speed back only after the last bit.
TEST_P(Win32Order, ASendEndsWhenTheCommandIsOnTheWireAndTheCloseAfterItsLastBit)
{
    auto backend = std::make_unique<Win32SerialBackend>(line);
    simtest::ScriptedPrompts prompts;
    TQCCom32::Environment env;
    env.devicePath = [](int) { return std::string(kCom1); };
    env.tickMs = [this] { return static_cast<long long>(line.tickMs()); };
    int pauses = 0;
    env.betweenPolls = [&] {
        ++pauses;
        line.nowUs += 1000;
    };
    TQCCom32 com(std::move(backend), prompts, env);
    com.SetBaud(2400);
    ASSERT_TRUE(com.Open());
    ASSERT_TRUE(com.Send(kUploadFrame));
    EXPECT_GE(line.nowUs, line.handedUs()) << "the pause would start with the command unsent";
    EXPECT_GT(pauses, 0);
    EXPECT_EQ(line.blockedUs, 0) << "a call held the UI thread";
    ASSERT_TRUE(com.Send(frameCommand(kClearLogCommand)));
    com.Close();
    EXPECT_FALSE(com.Opened());
    ASSERT_FALSE(line.changes.empty());
    EXPECT_EQ(line.changes.back().what, "close");
    for (const Win32Line::Change& change : line.changesAfterWrites())
        EXPECT_GE(change.atUs, change.wireEndUs) << change.what;
    EXPECT_EQ(line.faults, std::vector<std::string>{});
    EXPECT_TRUE(prompts.warnings.empty());
}

INSTANTIATE_TEST_SUITE_P(Drivers, Win32Order, ::testing::ValuesIn(kDrivers), driverName);

// The far end holds CTS: the write returns at once all the same, the bytes stay counted, and
// the close gives up on them within the write timeout, collecting the write before the port
// and its buffers go.
TEST(Win32Handshake, AHeldLineNeitherHoldsTheWriteNorHangsTheClose)
{
    Win32Line line;
    line.ctsHeld = true;
    Win32SerialBackend port(line);
    ASSERT_TRUE(port.open(kCom1));
    ASSERT_TRUE(port.configure({2400, true}));
    EXPECT_EQ(port.write(kUploadFrame), static_cast<long long>(kUploadFrame.size()));
    EXPECT_EQ(line.blockedUs, 0) << "the write held the caller";
    EXPECT_GT(port.outputQueued(), 0);
    const long long before = line.nowUs;
    port.close();
    EXPECT_FALSE(port.isOpen());
    ASSERT_FALSE(line.changes.empty());
    EXPECT_EQ(line.changes.back().what, "close");
    EXPECT_LE(line.nowUs - before,
              1000LL * (win32serial::timeouts().WriteTotalTimeoutConstant + 1000));
    EXPECT_EQ(line.faults, std::vector<std::string>{});
}

// Reads return at once with what has arrived, also when the driver answers "pending".
TEST(Win32Read, TakesWhatHasArrivedWithoutWaiting)
{
    for (const bool pends : {false, true}) {
        SCOPED_TRACE(pends);
        Win32Line line;
        line.readsPend = pends;
        Win32SerialBackend port(line);
        ASSERT_TRUE(port.open(kCom1));
        EXPECT_EQ(port.read(10), "");
        line.input = "P0123\r\n";
        EXPECT_EQ(port.queued(), 7);
        EXPECT_EQ(port.read(4), "P012");
        EXPECT_EQ(port.read(100), "3\r\n");
        EXPECT_EQ(line.blockedUs, 0);
        port.close();
        EXPECT_EQ(line.faults, std::vector<std::string>{});
    }
}

struct LostCase {
    DWORD error;
    bool lost;
};
// A USB adapter pulled answers with any of the first ones until its handle is closed.
const LostCase kLostCases[] = {
    {ERROR_ACCESS_DENIED, true},
    {ERROR_BAD_COMMAND, true},
    {ERROR_DEVICE_REMOVED, true},
    {ERROR_OPERATION_ABORTED, true},
    {ERROR_NOT_READY, true},
    {ERROR_INVALID_HANDLE, true},
    {ERROR_GEN_FAILURE, true},
    {ERROR_DEVICE_NOT_CONNECTED, true},
    {win32serial::kErrorNoSuchDevice, true},
    {ERROR_TIMEOUT, false},
    {ERROR_INVALID_PARAMETER, false},
    {ERROR_NOT_SUPPORTED, false},
};

struct CallSite {
    const char* name;
    void (*call)(Win32SerialBackend&);
};
const CallSite kCallSites[] = {
    {"count", [](Win32SerialBackend& p) { p.queued(); }},
    {"write", [](Win32SerialBackend& p) { p.write("S\r\n"); }},
    {"read", [](Win32SerialBackend& p) { p.read(10); }},
};

TEST(Win32Lost, AGoneDeviceIsLetGoAtOnceWhateverCallMeetsIt)
{
    for (const LostCase& c : kLostCases) {
        for (const CallSite& site : kCallSites) {
            SCOPED_TRACE(std::to_string(c.error) + " at " + site.name);
            Win32Line line;
            Win32SerialBackend port(line);
            ASSERT_TRUE(port.open(kCom1));
            line.lostError = c.error;
            site.call(port);
            EXPECT_EQ(port.lost(), c.lost);
            EXPECT_TRUE(port.isOpen());
            if (!c.lost)
                continue;
            const std::size_t calls = line.calls.size();
            EXPECT_EQ(port.write("S\r\n"), -1);
            EXPECT_EQ(port.queued(), 0);
            EXPECT_EQ(port.read(10), "");
            EXPECT_EQ(line.calls.size(), calls) << "a call went to the closed handle";
            port.close();
            EXPECT_FALSE(port.isOpen());
            EXPECT_EQ(line.faults, std::vector<std::string>{});
        }
    }
}

// The adapter pulled while the component waits for an answer: the wait ends at once, and
// no box asks about it (the next open reports the port).
TEST(Win32Lost, AnAdapterPulledDuringAWaitFailsQuietly)
{
    for (const DWORD error : std::initializer_list<DWORD>{ERROR_INVALID_HANDLE, ERROR_GEN_FAILURE,
                                                          ERROR_DEVICE_NOT_CONNECTED,
                                                          win32serial::kErrorNoSuchDevice}) {
        SCOPED_TRACE(error);
        Win32Line line;
        simtest::ScriptedPrompts prompts;
        TQCCom32::Environment env;
        env.devicePath = [](int) { return std::string(kCom1); };
        env.tickMs = [&] { return static_cast<long long>(line.tickMs()); };
        env.betweenPolls = [&] { line.nowUs += 1000; };
        TQCCom32 com(std::make_unique<Win32SerialBackend>(line), prompts, env);
        com.SetBaud(2400);
        com.SetShowErrors(true);
        com.SetEndOfResponse("#10");
        com.SetResponseTime(1000);
        ASSERT_TRUE(com.Open());
        line.input = "P01";
        line.lostError = error;
        const long long before = line.nowUs;
        EXPECT_EQ(com.ReadResponse(), "");
        EXPECT_LT(line.nowUs - before, 1000LL * com.ResponseTime()) << "the timeout was waited out";
        EXPECT_EQ(prompts.warnings, std::vector<std::string>{});
        EXPECT_TRUE(com.backend().lost());
    }
}

} // namespace
} // namespace cyclerlink
