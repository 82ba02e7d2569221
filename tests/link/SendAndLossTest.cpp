// The component over a fake line: a send returns once its bytes have left the line, and a
// device that goes away while the port is held makes the rest of the exchange fail quietly.
#include "FakeSerial.h"

#include "Protocol.h"
#include "QCCom32.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using linktest::FakeRig;

namespace {

constexpr const char* kOpenErrorText = "Error opening COM1: ";
const std::string kUploadPayload(38, '0'); // "U", 38 hex digits, CR LF: 41 characters

struct SendCase {
    const char* name;
    char letter;
    std::string payload;
    long long msPerChar; // how slowly the line takes the bytes
};

void PrintTo(const SendCase& c, std::ostream* os)
{
    *os << c.name;
}

class SendTest : public ::testing::TestWithParam<SendCase> {};

// The order on the line is write, then the pause, and the pause begins when the last
// byte has left: the next command follows it by the full pause, whatever the line speed.
TEST_P(SendTest, ThePauseStartsWhenTheCommandHasLeftTheLine)
{
    const auto& c = GetParam();
    FakeRig rig;
    rig.com->SetBaud(2400);
    ASSERT_TRUE(rig.com->Open());
    rig.line.msPerOutputChar = c.msPerChar;
    rig.line.now = 100;
    rig.line.calls.clear();
    long long pausedAt = -1;
    const cyclerlink::Pause pause = [&](int ms) {
        rig.line.calls.emplace_back("pause");
        pausedAt = rig.line.now;
        rig.line.now += ms;
    };

    cyclerlink::sendOnly(*rig.com, pause, c.letter, 1000, c.payload);
    const long long bytes = static_cast<long long>(c.payload.size()) + 3;
    EXPECT_EQ(pausedAt, 100 + bytes * c.msPerChar);
    EXPECT_EQ(rig.line.calls, (std::vector<std::string>{"write", "pause"}));
    // The wait let the windows paint between polls, and delivered no user input.
    EXPECT_EQ(rig.pollPauses, bytes * c.msPerChar);
    EXPECT_EQ(rig.processedEvents, 0);

    cyclerlink::sendOnly(*rig.com, pause, cyclerlink::kResetCommand);
    EXPECT_EQ(rig.line.now, pausedAt + 1000 + 3 * c.msPerChar);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SendTest,
    ::testing::Values(SendCase{"Status", cyclerlink::kStatusCommand, "", 4},
                      SendCase{"Upload", cyclerlink::kUploadCommand, kUploadPayload, 4},
                      SendCase{"UploadSlowerStill", cyclerlink::kUploadCommand, kUploadPayload, 9},
                      SendCase{"LineThatTakesItAtOnce", cyclerlink::kResetCommand, "", 0}),
    [](const auto& p) { return std::string(p.param.name); });

// A line held by its handshake never takes the bytes: the send still returns, within a
// bound of twice the line time and a second.
TEST(SendTest, OutputThatNeverLeavesEndsTheWaitAtItsLimit)
{
    FakeRig rig;
    rig.com->SetBaud(2400);
    ASSERT_TRUE(rig.com->Open());
    rig.line.outputStuck = true;
    const std::string upload = "U" + kUploadPayload + "\r\n";
    EXPECT_TRUE(rig.com->Send(upload));
    const long long lineMs = 41 * 10 * 1000 / 2400; // 170
    EXPECT_GT(rig.line.now, 1000);
    EXPECT_LE(rig.line.now, 2 * lineMs + 1000 + 1);
}

// --- A device gone while the port is held ---------------------------------------------

class LostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig.com->SetBaud(2400);
        ASSERT_TRUE(rig.com->Open());
        rig.line.arriveAt(0, "P01");
        rig.line.gone = true;
    }
    FakeRig rig;
    cyclerlink::TQCCom32& com = *rig.com;
};

TEST_F(LostTest, SendsAndReadsFailWithoutABoxAndThePortStaysHeld)
{
    for (int i = 0; i < 30; ++i) {
        EXPECT_FALSE(com.Send("V\r\n"));
        EXPECT_EQ(com.ReadResponse(), "");
    }
    com.Purge();
    EXPECT_EQ(com.InCount(), 0);
    EXPECT_TRUE(com.Opened());
    EXPECT_TRUE(rig.prompts.warnings.empty());
    EXPECT_TRUE(rig.prompts.messages.empty());
    EXPECT_EQ(rig.line.openAttempts, 1) << "nothing reopens the port within the exchange";
}

TEST_F(LostTest, TheWaitingModeNeitherWaitsNorAsks)
{
    com.SetEndOfResponse("#10");
    int timeouts = 0;
    com.OnTimeout = [&](cyclerlink::TQCCom32&) { ++timeouts; };
    const long long before = rig.line.now;
    EXPECT_EQ(com.ReadResponse(), "");
    EXPECT_EQ(rig.line.now, before);
    EXPECT_EQ(timeouts, 0);
    EXPECT_TRUE(rig.prompts.warnings.empty());
}

TEST_F(LostTest, GoneDuringAWaitEndsItAsATimeoutWithoutTheBox)
{
    rig.line.gone = false;
    com.SetEndOfResponse("#13#10");
    int timeouts = 0;
    com.OnTimeout = [&](cyclerlink::TQCCom32&) { ++timeouts; };
    rig.line.arriveAt(5, "23");
    int polls = 0;
    rig.onPoll = [&] {
        if (++polls == 10)
            rig.line.gone = true;
    };
    const long long start = rig.line.now;
    EXPECT_EQ(com.ReadResponse(), "P0123");
    EXPECT_TRUE(com.TimedOut());
    EXPECT_EQ(timeouts, 1);
    EXPECT_LT(rig.line.now - start, 100) << "the wait ends once the device has gone";
    EXPECT_TRUE(rig.prompts.warnings.empty());
}

TEST_F(LostTest, TheNextExchangesOpenReportsTheLostPortAndABackDeviceOpens)
{
    EXPECT_FALSE(com.Send("V\r\n"));
    EXPECT_FALSE(com.Open());
    EXPECT_EQ(rig.prompts.warnings, std::vector<std::string>{kOpenErrorText});
    EXPECT_FALSE(com.Opened());

    rig.line.gone = false;
    EXPECT_TRUE(com.Open());
    EXPECT_TRUE(com.Send("S\r\n"));
    EXPECT_EQ(rig.prompts.warnings.size(), 1u);
}

} // namespace
