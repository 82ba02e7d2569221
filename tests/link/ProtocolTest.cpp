/*
 * Checks how a command is framed, how a reply is judged complete, and how the two are joined by a
 * pause. The frame tests are plain calls on strings, while the exchange tests run the component
 * over the fake line. There the pause function moves the virtual clock, and the reply is scheduled
 * character by character at the moment of the write. What a read returns therefore follows from
 * the length of the pause.
 */
#include "FakeSerial.h"

#include "Protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace cyclerlink;

TEST(ProtocolTest, FrameCommand)
{
    EXPECT_EQ(frameCommand(kStatusCommand), "S\r\n");
    EXPECT_EQ(frameCommand(kResetCommand), "R\r\n");
    EXPECT_EQ(frameCommand(kUploadCommand, "0A1B"), "U0A1B\r\n");
    EXPECT_EQ(frameCommand(kTimerCommand, ""), "K\r\n");
}

// Builds a frame of zeros behind the first letter, with LF at the 1-based position lfAt; 0 means
// no LF. framed(9, 9, 'K') is K, seven zeros and LF.
std::string framed(std::size_t length, std::size_t lfAt, char first = 'P')
{
    std::string s(length, '0');
    if (length > 0)
        s[0] = first;
    if (lfAt >= 1 && lfAt <= length)
        s[lfAt - 1] = '\n';
    return s;
}

TEST(ProtocolTest, LengthMarker)
{
    struct Case {
        const char* name;
        std::string response;
        std::size_t position;
        bool ok;
    };
    std::string crAt45 = framed(45, 0);
    // Index 44 is position 45, where a lone CR must not pass for the LF.
    crAt45[44] = '\r';
    // The LF must stand exactly at the position, and whatever follows it is ignored; a shorter
    // reply fails even if it ends in LF.
    const Case cases[] = {
        {"45 with LF at 45", framed(45, 45), kStatusLfPosition, true},
        {"46 with LF at 45", framed(46, 45), kStatusLfPosition, true},
        {"60 with LF at 45", framed(60, 45), kStatusLfPosition, true},
        {"44 with LF at 44", framed(44, 44), kStatusLfPosition, false},
        {"CR at 45", crAt45, kStatusLfPosition, false},
        {"LF at 46 only", framed(46, 46), kStatusLfPosition, false},
        {"empty", "", kStatusLfPosition, false},
        {"K with LF at 9", framed(9, 9, 'K'), kTimerLfPosition, true},
        {"K with LF at 9 and more", framed(9, 9, 'K') + "zz\r\n", kTimerLfPosition, true},
        {"K of 8", framed(8, 8, 'K'), kTimerLfPosition, false},
        {"position 0", "\n", 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lengthMarkerOk(c.response, c.position), c.ok) << c.name;
}

TEST(ProtocolTest, FirstLetter)
{
    EXPECT_TRUE(firstLetterIs("L0123", kLogFirstLetter));
    EXPECT_FALSE(firstLetterIs("l0123", kLogFirstLetter));
    EXPECT_FALSE(firstLetterIs("", kTimerFirstLetter));
    EXPECT_FALSE(firstLetterIs("\nP", kStatusFirstLetter));
}

TEST(ProtocolTest, PausesAddUpToTheBlockingTimeOfEachProcedure)
{
    const auto& p = kPauses;
    // The capture procedure includes one whole reading, so its total is this 5000 plus a 500 ms
    // status pause.
    const int reading = p.reading.status + p.reading.voltage * p.reading.voltageReadings;
    EXPECT_EQ(p.readSettings.status, 1000);
    EXPECT_EQ(p.writeSettings.reset + p.writeSettings.upload + p.writeSettings.resetAgain +
                  p.writeSettings.status,
              4000);
    EXPECT_EQ(p.readLog.log + p.readLog.status + p.readLog.timer, 1500);
    EXPECT_EQ(reading, 5000);
    EXPECT_EQ(p.capture.status + reading, 5500);
}

// The cycler answers S one character every 4 ms (about 2400 baud) after the command.
class ExchangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        rig.com->SetBaud(2400);
        rig.backend->onWrite = [this](const std::string& bytes) {
            events.push_back("send " + bytes.substr(0, 1));
            if (bytes == "S\r\n")
                rig.line.replyFromNow(status, 4);
        };
        pause = [this](int ms) {
            events.push_back("pause " + std::to_string(ms));
            // No real time passes; the reply's characters become due because the clock moves.
            rig.line.now += ms;
        };
        rig.com->Open();
    }

    linktest::FakeRig rig;
    std::vector<std::string> events;
    Pause pause;
    const std::string status = framed(45, 45);
};

TEST_F(ExchangeTest, SendsPausesThenReadsWhatArrived)
{
    const std::string response =
        exchange(*rig.com, pause, kStatusCommand, kPauses.readSettings.status);
    EXPECT_EQ(response, status);
    EXPECT_TRUE(lengthMarkerOk(response, kStatusLfPosition));
    EXPECT_EQ(events, (std::vector<std::string>{"send S", "pause 1000"}));
    EXPECT_EQ(rig.line.writes, std::vector<std::string>{"S\r\n"});
}

TEST_F(ExchangeTest, TooShortAPauseGivesAPartialFrameThatFailsItsTest)
{
    // Character n is due at 4n ms, so after 100 ms exactly 25 of the 45 have arrived, the one due
    // at 100 included.
    const std::string response = exchange(*rig.com, pause, kStatusCommand, 100);
    EXPECT_EQ(response, status.substr(0, 25));
    EXPECT_FALSE(lengthMarkerOk(response, kStatusLfPosition));
}

TEST_F(ExchangeTest, SendOnlyWritesThePayloadAndReadsNothing)
{
    sendOnly(*rig.com, pause, kUploadCommand, kPauses.writeSettings.upload, "0A1B");
    // Without a pause argument no pause is made, so "send R" is the last event.
    sendOnly(*rig.com, pause, kResetCommand);
    EXPECT_EQ(rig.line.writes, (std::vector<std::string>{"U0A1B\r\n", "R\r\n"}));
    EXPECT_EQ(events, (std::vector<std::string>{"send U", "pause 1000", "send R"}));
    EXPECT_TRUE(rig.line.readSizes.empty());
}

TEST_F(ExchangeTest, ExchangeOnUnopenablePortGivesEmptyResponse)
{
    rig.com->Close();
    rig.line.openFailures = 100;
    // Keeps each failing open to a single silent attempt, so the count below shows one per call.
    rig.com->SetShowErrors(false);
    const std::string response = exchange(*rig.com, pause, kStatusCommand, 500);
    EXPECT_EQ(response, "");
    EXPECT_FALSE(lengthMarkerOk(response, kStatusLfPosition));
    EXPECT_EQ(rig.line.openAttempts, 3); // the rig's Open, then Send, then ReadResponse
}

} // namespace
