// The in-process cycler behind the serial backend interface, on virtual time.

#include "SimSerialBackend.h"
#include "SimTestSupport.h"

#include <gtest/gtest.h>

namespace {

using Kind = sim::TraceEvent::Kind;

// Time stands still unless a test advances the clock, so the results don't depend on the machine's
// speed. The clock is declared before the port that refers to it, and so outlives it.
class Backend : public testing::Test {
protected:
    sim::VirtualClock clock;
    sim::SimSerialBackend port{clock};

    // A failed ASSERT leaves this helper but not the test that called it; the test goes on with a
    // closed port.
    void openAndPurge()
    {
        ASSERT_TRUE(port.open("/dev/ttyS0"));
        port.purge();
    }
    // Asks for more than any test here has queued, so it empties the queue of what has arrived.
    std::string readAll() { return port.read(1000); }
};

// "S" CR LF takes 12.5 ms to the device; the 45 answer characters start 5 ms later and
// arrive one per 4.1667 ms, the last at 205 ms.
TEST_F(Backend, TooShortAPauseYieldsAPartialFrame)
{
    openAndPurge();
    ASSERT_EQ(port.write("S\r\n"), 3);
    // The count is the whole characters since 17.5 ms. At 100 ms, 82.5 / 4.1667 = 19.8 gives 19;
    // at 204 ms, 44.8 gives 44.
    const struct {
        std::int64_t atMs;
        int queued;
    } cases[] = {{0, 0}, {17, 0}, {22, 1}, {100, 19}, {204, 44}, {205, 45}, {1000, 45}};
    for (const auto& c : cases) {
        // The times are absolute but advance takes a step, so the cases must stay in ascending
        // order.
        clock.advance(c.atMs - clock.now());
        EXPECT_EQ(port.queued(), c.queued) << "at " << c.atMs << " ms";
    }
}

TEST_F(Backend, ReadTakesOnlyWhatHasArrived)
{
    openAndPurge();
    port.write("S\r\n");
    clock.advance(100);
    const std::string first = readAll();
    EXPECT_EQ(first.size(), 19u);
    EXPECT_EQ(first.front(), 'P');
    EXPECT_EQ(port.queued(), 0);

    // The 26 characters still travelling after the first read arrive now; reading early must
    // neither lose nor repeat any.
    clock.advance(900);
    const std::string rest = readAll();
    const std::string frame = first + rest;
    ASSERT_EQ(frame.size(), 45u);
    EXPECT_EQ(frame[44], '\n');
    EXPECT_EQ(frame, sim::DeviceModel().statusFrame()); // same as a fresh device's
}

TEST_F(Backend, ALongEnoughPauseYieldsTheWholeFrame)
{
    const struct {
        const char* command;
        std::size_t length;
        std::int64_t pauseMs;
    } cases[] = {{"S\r\n", 45, 500}, {"L\r\n", 45, 500}, {"K\r\n", 9, 500}, {"V\r\n", 11, 150}};
    for (const auto& c : cases) {
        openAndPurge();
        port.write(c.command);
        clock.advance(c.pauseMs);
        const std::string answer = readAll();
        EXPECT_EQ(answer.size(), c.length) << c.command;
        EXPECT_EQ(answer.back(), '\n') << c.command;
        // The status command is answered with 'P'; the other three answers begin with their own
        // command letter.
        EXPECT_EQ(answer.front(), c.command[0] == 'S' ? 'P' : c.command[0]);
        // The next round opens the port again, and opening an open port fails.
        port.close();
    }
}

TEST_F(Backend, PurgeDropsArrivedAndTravellingBytes)
{
    openAndPurge();
    port.write("S\r\n");
    clock.advance(100);
    ASSERT_GT(port.queued(), 0);
    // At this point 19 characters have arrived and 26 are still on their way. Both groups have to
    // go, so the later second of waiting brings nothing.
    port.purge();
    EXPECT_EQ(port.queued(), 0);
    clock.advance(1000);
    EXPECT_EQ(port.queued(), 0);
    EXPECT_EQ(readAll(), "");
}

TEST_F(Backend, AnswersQueueBehindEachOtherAndAreNotPurgedBetweenCommands)
{
    openAndPurge();
    port.write("K\r\n");
    port.write("V\r\n"); // the device gets it after K, its answer follows K's
    // The 20 answer characters need about 83 ms on the line, so 150 ms covers both answers one
    // after the other.
    clock.advance(150);
    const std::string both = readAll();
    ASSERT_EQ(both.size(), 9u + 11u);
    EXPECT_EQ(both.substr(0, 2), "K ");
    EXPECT_EQ(both[8], '\n');
    EXPECT_EQ(both[9], 'V');
    EXPECT_EQ(both.back(), '\n');
}

TEST_F(Backend, LateAnswerArrivesAfterTheExtraDelay)
{
    // The answer would start at 17.5 ms; with 300 ms more it starts at 317.5 ms and ends at 505
    // ms, which the two steps below straddle.
    port.model().setMisbehaviours({{sim::MisbehaviourKind::Late, 'S', 300}});
    openAndPurge();
    port.write("S\r\n");
    clock.advance(300);
    EXPECT_EQ(port.queued(), 0);
    clock.advance(205); // 205 ms after the usual start
    EXPECT_EQ(port.queued(), 45);
}

TEST_F(Backend, MissingDeviceDoesNotOpenAndEveryOpenIsRecorded)
{
    port.setDeviceMissing(true);
    EXPECT_FALSE(port.open("/dev/ttyS0"));
    EXPECT_FALSE(port.isOpen());
    EXPECT_EQ(port.write("S\r\n"), -1);
    clock.advance(1000);
    EXPECT_EQ(port.queued(), 0);

    port.setDeviceMissing(false);
    // From here the device answers to this path alone, so the old one fails even though the device
    // is back.
    port.setDevicePath("/dev/pts/7");
    EXPECT_FALSE(port.open("/dev/ttyS0"));
    EXPECT_TRUE(port.open("/dev/pts/7"));
    EXPECT_FALSE(port.open("/dev/pts/7")); // already open
    // Failed attempts are listed too, in order: device missing, wrong path, success, already open.
    EXPECT_EQ(port.opens(),
              (std::vector<std::string>{"/dev/ttyS0", "/dev/ttyS0", "/dev/pts/7", "/dev/pts/7"}));
}

TEST_F(Backend, TraceRecordsEveryEventAtItsVirtualTime)
{
    // Taken before the run as the expected text of the read. It still fits a second later because
    // neither the stage nor the settings change in that time.
    const std::string frame = port.model().statusFrame();
    port.clearTrace();
    port.open("/dev/ttyS0");
    port.configure({2400, false});
    port.purge();
    port.write("S\r\n");
    clock.advance(1000);
    port.read(port.queued());
    port.close();
    port.write("R\r\n");

    // Calling queued() leaves no entry. The write after close is kept, with false for its failure.
    const std::vector<sim::TraceEvent> expected = {
        {0, Kind::Open, "/dev/ttyS0", true}, {0, Kind::Configure, "2400", true},
        {0, Kind::Purge, "", true},          {0, Kind::Write, "S\r\n", true},
        {1000, Kind::Read, frame, true},     {1000, Kind::Close, "", true},
        {1000, Kind::Write, "R\r\n", false},
    };
    EXPECT_EQ(port.trace(), expected) << port.traceText();
    EXPECT_EQ(sim::toString(port.trace()[3]), "0 write \"S\\r\\n\"");
    EXPECT_EQ(port.lineSettings().baud, 2400);
}

TEST_F(Backend, AnswersToAClosedPortAreLost)
{
    openAndPurge();
    port.write("S\r\n");
    // By now the device has answered and part of the answer has arrived; closing discards that
    // part as well as the rest, and reopening brings neither back.
    clock.advance(100);
    port.close();
    ASSERT_TRUE(port.open("/dev/ttyS0"));
    clock.advance(1000);
    EXPECT_EQ(port.queued(), 0);
}

TEST_F(Backend, TheJobRunsWithTheClock)
{
    openAndPurge();
    port.write("S\r\n");
    clock.advance(500);
    EXPECT_EQ(readAll().substr(41, 2), "02");

    clock.advance(6 * devtest::kHour); // the default pack is empty after about 4.3 h
    EXPECT_EQ(port.model().stageCode(), sim::kStageCharge1);
    port.write("S\r\n");
    port.write("K\r\n");
    clock.advance(500);
    const std::string answers = readAll();
    EXPECT_EQ(answers.substr(41, 2), "04");
    // The status answer fills 0 to 44 and "K " takes 45 and 46, so the five digits start at 47.
    // Hex B4 is 11 * 16 + 4 = 180.
    EXPECT_EQ(answers.substr(47, 5), "000B4"); // 6 h 0.5 s = 180 two-minute units
}

// Battery #1's weak cell shows in the readings over the line: count B is the pack's voltage
// in steps of 20/1024 V. At 400 mA the cell is spent at 0.2 x 1800 mAh after 54 minutes.
TEST(WeakCellBackend, ReadingsFallByACellOnceItIsSpent)
{
    sim::VirtualClock clock;
    sim::DeviceOptions weakOptions;
    weakOptions.weakCellFraction = 0.2;
    sim::SimSerialBackend sound(clock);
    sim::SimSerialBackend weak(clock, weakOptions);
    auto countB = [&clock](sim::SimSerialBackend& port) {
        port.write("V\r\n");
        clock.advance(150);
        const std::string answer = port.read(100);
        return devtest::hexAt(answer, 6, 4);
    };
    ASSERT_TRUE(sound.open("/dev/ttyS0"));
    ASSERT_TRUE(weak.open("/dev/ttyS0"));
    // Spent, the cell leaves next to nothing of its voltage: the weak pack reads one cell of
    // the sound pack's lower, less what the spent cell still shows.
    const struct {
        std::int64_t atMs;
        bool spent;
    } cases[] = {{10 * devtest::kMinute, false},
                 {53 * devtest::kMinute, false},
                 {56 * devtest::kMinute, true},
                 {90 * devtest::kMinute, true}};
    for (const auto& c : cases) {
        clock.advance(c.atMs - clock.now());
        const long soundCount = countB(sound);
        const long weakCount = countB(weak);
        ASSERT_GT(soundCount, 0) << c.atMs;
        ASSERT_GT(weakCount, 0) << c.atMs;
        const double soundVolts = static_cast<double>(soundCount) * sim::kVoltsPerCount;
        const double fall = c.spent ? soundVolts / 6 - sim::BatteryModel::kSpentCellVolts : 0;
        EXPECT_NEAR(static_cast<double>(soundCount - weakCount) * sim::kVoltsPerCount, fall,
                    2 * sim::kVoltsPerCount)
            << "at " << c.atMs << " ms";
        EXPECT_EQ(weak.model().stageCode(), sim::kStageDischarge1);
    }
}

// The write procedure's line: R, U, R, purge, S; the read-back matches the upload.
TEST_F(Backend, UploadFramedByRestartsIsReportedBack)
{
    // The field constants count from 1, hence the - 1 at each index below.
    sim::UploadFields fields = sim::kFactorySettings;
    fields[sim::kFieldMode - 1] = 0x03;
    fields[sim::kFieldOverride - 1] = 0x03;
    fields[sim::kFieldDischLimit1 - 1] = 0x37;
    fields[sim::kFieldDischLimit2 - 1] = 0x37;
    const std::string upload = devtest::uploadLine(fields);
    port.model().setMisbehaviours({{sim::MisbehaviourKind::Trailing, 'R', -1}});

    ASSERT_TRUE(port.open("/dev/ttyS0"));
    port.write("R\r\n");
    clock.advance(1000);
    port.write(upload);
    clock.advance(1000);
    port.write("R\r\n");
    clock.advance(1000);
    ASSERT_GT(port.queued(), 0); // the trailing bytes after each R
    // Left in the queue, the trailing bytes would come before the status frame and shift the
    // positions checked below.
    port.purge();
    port.write("S\r\n");
    clock.advance(1000);
    const std::string s = readAll();
    ASSERT_EQ(s.size(), 45u);
    // After 'U' and the first two fields, the other 17 fields take 34 digits from position 5; the
    // status frame carries the same digits from position 7. The comparison of jobSettings() below
    // covers all the fields.
    EXPECT_EQ(s.substr(7, 34), upload.substr(5, 34));
    EXPECT_EQ(s.substr(3, 2), "03");
    EXPECT_EQ(port.model().jobSettings(), fields);
}

// A command still on the wire when the port is closed undrained goes out as the line is
// reset under it: the device never gets it. Drained first, or reconfigured (which waits
// for the output), it arrives whole.
TEST(SimLine, TravellingBytesSurviveACloseOnlyWhenDrained)
{
    // 41 characters at 4.1667 ms each.
    const std::string upload = "U" + std::string(38, '1') + "\r\n"; // 171 ms on the wire
    const struct {
        const char* name;
        void (*beforeClose)(sim::SimSerialBackend&);
        bool arrives;
        const char* closeText;
    } cases[] = {
        {"undrained", [](sim::SimSerialBackend&) {}, false,
         "100 close \"U11111111111111111111111111111111111111\\r\\n\" failed"},
        {"drained", [](sim::SimSerialBackend& p) { p.drainOutput(); }, true, "100 close"},
        {"reconfigured",
         [](sim::SimSerialBackend& p) {
             p.configure({2400, false});
         },
         true, "100 close"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::VirtualClock clock;
        sim::SimSerialBackend line(clock);
        ASSERT_TRUE(line.open("/dev/ttyS0"));
        line.write(upload);
        // About 24 of the 41 characters have left by now, so the close falls in the middle of the
        // line.
        clock.advance(100);
        c.beforeClose(line);
        line.close();
        // Draining doesn't move the virtual clock, which is why the close is traced at 100 in all
        // three cases. This step takes the time to 200 ms, past the 171 ms the upload needs.
        clock.advance(100);
        // The first two '1' digits of the upload make 0x11; 0x00 is the value from before it.
        EXPECT_EQ(line.model().settings()[0], c.arrives ? 0x11 : 0x00);
        ASSERT_FALSE(line.trace().empty());
        EXPECT_EQ(sim::toString(line.trace().back()), c.closeText);
    }
}

TEST_F(Backend, DrainIsTracedOnlyOnAnOpenPort)
{
    port.drainOutput();
    ASSERT_TRUE(port.open("/dev/ttyS0"));
    port.write("C\r\n");
    // The command needs 12.5 ms, so at 3 ms it is still on the wire. The drain lets the close
    // below be traced as a success with no lost text.
    clock.advance(3);
    port.drainOutput();
    port.close();
    port.drainOutput();
    // The drains before the open and after the close leave no entry.
    const std::vector<sim::TraceEvent> expected = {{0, Kind::Open, "/dev/ttyS0", true},
                                                   {0, Kind::Write, "C\r\n", true},
                                                   {3, Kind::Drain, "", true},
                                                   {3, Kind::Close, "", true}};
    EXPECT_EQ(port.trace(), expected) << port.traceText();
    EXPECT_EQ(sim::toString(port.trace()[2]), "3 drain");
}

// The window owns its backend; the test keeps the cycler, which outlives it.
TEST(SharedCycler, OutlivesTheBackendsMadeOverIt)
{
    sim::VirtualClock clock;
    sim::SimCycler cycler(clock);
    {
        auto backend = std::make_unique<sim::SimSerialBackend>(cycler);
        ASSERT_TRUE(backend->open("/dev/ttyS0"));
        backend->write("U" + std::string(38, '1') + "\r\n");
        clock.advance(100);
    } // destroyed while open
    // Destroying the backend closes the port. Unlike an undrained close() in SimLine, it doesn't
    // cost the upload, which arrives once the clock passes 171 ms.
    EXPECT_FALSE(cycler.isOpen());
    EXPECT_EQ(cycler.trace().back().kind, Kind::Close);
    // The 41 characters are on the wire for 171 ms and reach the device all the same.
    EXPECT_EQ(cycler.model().settings()[0], 0x00);
    clock.advance(100);
    EXPECT_EQ(cycler.model().settings()[0], 0x11);

    sim::SimSerialBackend again(cycler);
    EXPECT_TRUE(again.open("/dev/ttyS0"));
    // The list belongs to the cycler, so it counts the opens made through both backends.
    EXPECT_EQ(cycler.opens().size(), 2u);
}

} // namespace
