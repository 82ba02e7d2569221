// cycler-sim over a real pseudo-terminal, driven with plain POSIX calls.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#ifndef CYCLER_SIM_PATH
#error "CYCLER_SIM_PATH must name the cycler-sim binary"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Zero once the deadline has passed, because a negative timeout would make poll wait without end.
// Fractions are cut off, so 0.4 ms left counts as 0.
int msLeft(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// The simulator as a child process; its first line of output is the terminal's path.
class SimProcess {
public:
    // When pipe or fork fails, pid_ is -1; started() then answers false and the destructor has no
    // child to kill.
    explicit SimProcess(const std::vector<std::string>& args)
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            const int devNull = open("/dev/null", O_WRONLY);
            dup2(devNull, STDERR_FILENO);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            std::string program = CYCLER_SIM_PATH;
            argv.push_back(program.data());
            // execv wants writable char pointers. They are taken once copy has its final size, so
            // no reallocation can move the strings under them.
            std::vector<std::string> copy = args;
            for (auto& a : copy)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            // Reached when execv fails. _exit skips the test runner's exit handlers and unflushed
            // buffers, which fork has duplicated into the child.
            _exit(127);
        }
        // The parent must give up its write end, or read would see no end of file when the child
        // exits and firstLine would sit out its whole timeout.
        close(out[1]);
        stdout_ = out[0];
    }
    ~SimProcess()
    {
        // The pid of a reaped child may already belong to another process, so it must not be
        // signalled. SIGKILL can't be caught, which lets the waitpid without a time limit end.
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (stdout_ >= 0)
            close(stdout_);
    }

    // The first line, or empty when none came within the time.
    std::string firstLine(int timeoutMs = 5000)
    {
        std::string line;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (line.find('\n') == std::string::npos) {
            pollfd p{stdout_, POLLIN, 0};
            if (poll(&p, 1, msLeft(deadline)) <= 0)
                return {};
            char c;
            // One byte at a time, so nothing past the newline is taken from the pipe. End of file,
            // when the child quits before finishing a line, also gives an empty result.
            if (read(stdout_, &c, 1) != 1)
                return {};
            line += c;
        }
        line.pop_back();
        return line;
    }

    // Waits for the child to end; its exit code, or -1 (killed by a signal, or too slow).
    int wait(int timeoutMs = 5000)
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (msLeft(deadline) == 0)
                return -1;
            pollfd none{-1, 0, 0};
            poll(&none, 0, 10); // the child gives no descriptor to wait on
        }
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // A simulator that handles the signal and exits normally gives its exit code; one that dies
    // from the signal gives -1.
    int stop(int signal = SIGTERM)
    {
        kill(pid_, signal);
        return wait();
    }
    // Tells that pipe and fork worked, not that the program ran: a failed execv shows up later as
    // an empty firstLine().
    bool started() const { return pid_ > 0 && stdout_ >= 0; }

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
    bool reaped_ = false;
};

int openRaw(const std::string& path)
{
    // O_NOCTTY keeps the terminal from becoming the test's controlling one. With O_NONBLOCK a read
    // that finds nothing returns at once instead of outlasting the deadline.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return fd;
    termios tio{};
    tcgetattr(fd, &tio);
    // In its usual mode the terminal would echo, turn CR into LF and hold input back until a line
    // end, which would upset the byte counts and the checks for '\r'.
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    return fd;
}

// Writes a command and collects what comes back until `want` bytes or the deadline.
std::string exchange(int fd, const std::string& command, std::size_t want, int timeoutMs)
{
    // A short write counts as a failure. The 14 characters returned match neither 45 nor 9 and
    // don't start with 'P', so the callers' checks fail on them.
    if (write(fd, command.data(), command.size()) != static_cast<ssize_t>(command.size()))
        return "<write failed>";
    std::string answer;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // An answer may come in pieces. One read takes up to 128 bytes, so the result can be longer
    // than `want`; after a timeout or hang-up it is whatever came before.
    while (answer.size() < want) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, msLeft(deadline)) <= 0)
            break;
        char buffer[128];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    return answer;
}

std::string tempDir()
{
    // mkdtemp overwrites the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char pattern[] = "/tmp/sim_pty_test_XXXXXX";
    const char* dir = mkdtemp(pattern);
    return dir ? dir : "";
}

TEST(PseudoTerminal, AnswersStatusWithAWholeFrameWithinASecond)
{
    SimProcess sim({});
    ASSERT_TRUE(sim.started());
    const std::string path = sim.firstLine();
    ASSERT_FALSE(path.empty());
    const int fd = openRaw(path);
    ASSERT_GE(fd, 0) << path;

    const std::string s = exchange(fd, "S\r\n", 45, 1000);
    ASSERT_EQ(s.size(), 45u) << s;
    EXPECT_EQ(s[0], 'P');
    EXPECT_EQ(s[43], '\r');
    EXPECT_EQ(s[44], '\n');

    // The tool closes and reopens the port between procedures.
    close(fd);
    const int again = openRaw(path);
    ASSERT_GE(again, 0);
    // Nine characters: "K ", five hex digits, CR and LF.
    const std::string k = exchange(again, "K\r\n", 9, 1000);
    EXPECT_EQ(k.size(), 9u);
    EXPECT_EQ(k[0], 'K');
    EXPECT_EQ(k[8], '\n');
    close(again);
    EXPECT_EQ(sim.stop(SIGINT), 0);
}

TEST(PseudoTerminal, ShortMisbehaviourCutsTheAnswer)
{
    SimProcess sim({"--misbehave", "short:S"});
    const std::string path = sim.firstLine();
    ASSERT_FALSE(path.empty());
    const int fd = openRaw(path);
    ASSERT_GE(fd, 0);
    const std::string s = exchange(fd, "S\r\n", 45, 1000); // all that comes within a second
    EXPECT_LT(s.size(), 45u);
    EXPECT_GT(s.size(), 0u);
    EXPECT_EQ(s[0], 'P');
    EXPECT_EQ(exchange(fd, "K\r\n", 9, 1000).size(), 9u); // other commands unchanged
    close(fd);
    EXPECT_EQ(sim.stop(), 0);
}

TEST(PseudoTerminal, LinkPointsAtTheTerminalAndGoesAtExit)
{
    const std::string dir = tempDir();
    ASSERT_FALSE(dir.empty());
    const std::string link = dir + "/cycler";
    ASSERT_EQ(symlink("/nonexistent", link.c_str()), 0); // an old link is replaced
    {
        SimProcess sim({"--link", link});
        const std::string path = sim.firstLine();
        ASSERT_FALSE(path.empty());
        char target[256] = {};
        // readlink adds no terminator; the zeroed buffer and the one byte held back supply it.
        ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
        EXPECT_EQ(std::string(target), path);
        const int fd = openRaw(link);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(exchange(fd, "S\r\n", 45, 1000).size(), 45u);
        close(fd);
        EXPECT_EQ(sim.stop(SIGTERM), 0);
    }
    struct stat st {};
    // lstat looks at the link itself. stat would follow it and also fail on a leftover link whose
    // terminal is gone, hiding the leftover.
    EXPECT_NE(lstat(link.c_str(), &st), 0);
    rmdir(dir.c_str());
}

TEST(PseudoTerminal, RefusesToReplaceAnythingButALink)
{
    const std::string dir = tempDir();
    ASSERT_FALSE(dir.empty());
    const std::string file = dir + "/precious";
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the simulator starts.
    std::ofstream(file) << "keep me";
    SimProcess sim({"--link", file});
    // No path is announced, and the end of file on the pipe ends the read early if the simulator
    // quits at once.
    EXPECT_EQ(sim.firstLine(), "");
    EXPECT_NE(sim.wait(), 0);
    std::ifstream in(file);
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "keep me");
    unlink(file.c_str());
    rmdir(dir.c_str());
}

TEST(PseudoTerminal, SpeedRunsTheModelFasterThanTheWall)
{
    SimProcess sim({"--speed", "36000"}); // ten hours a second
    const std::string path = sim.firstLine();
    ASSERT_FALSE(path.empty());
    const int fd = openRaw(path);
    ASSERT_GE(fd, 0);
    // Within three seconds of wall time the default pack is empty and charging.
    std::string stage;
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    while (stage != "04" && msLeft(deadline) > 0) {
        const std::string s = exchange(fd, "S\r\n", 45, 1000);
        // The stage code is the last two characters before CR LF, at 41 and 42. An incomplete
        // frame clears the stage, so the loop asks again.
        stage = s.size() == 45 ? s.substr(41, 2) : "";
    }
    EXPECT_EQ(stage, "04");
    const std::string k = exchange(fd, "K\r\n", 9, 1000);
    ASSERT_EQ(k.size(), 9u);
    // The count is in two-minute units: 120 of them are 240 minutes.
    EXPECT_GT(std::stoi(k.substr(2, 5), nullptr, 16), 120); // more than four model hours
    close(fd);
    EXPECT_EQ(sim.stop(), 0);
}

// The weak cell of --weak-cell 0.2 is spent after 54 model minutes at 400 mA. Each reading
// is bracketed by two timer answers, so whatever the pace of the exchanges, a reading known
// to be taken before that is the sound pack's and one known to be after shows the fall.
TEST(PseudoTerminal, WeakCellFallsAtItsFractionOfTheDischargeAtAnySpeed)
{
    SimProcess sim({"--weak-cell", "0.2", "--speed", "1800"}); // half an hour a second
    const std::string path = sim.firstLine();
    ASSERT_FALSE(path.empty());
    const int fd = openRaw(path);
    ASSERT_GE(fd, 0);
    auto timerMinutes = [fd] {
        const std::string k = exchange(fd, "K\r\n", 9, 1000);
        return k.size() == 9 ? 2 * std::stoi(k.substr(2, 5), nullptr, 16) : -1;
    };
    auto volts = [fd] {
        const std::string v = exchange(fd, "V\r\n", 11, 1000);
        return v.size() == 11 ? std::stoi(v.substr(5, 4), nullptr, 16) * 0.01953125 : -1.0;
    };
    constexpr int kSpentMinute = 54;
    int before = 0;
    int after = 0;
    double soundVolts = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    int from = timerMinutes();
    // The discharge goes on with one cell fewer for two hours more; an hour of it is read.
    while (from >= 0 && from < kSpentMinute + 60 && msLeft(deadline) > 0) {
        const double v = volts();
        const int to = timerMinutes();
        ASSERT_GT(v, 0);
        ASSERT_GE(to, 0);
        // The timer counts whole two-minute units; the collapse takes 40 s.
        if (to + 2 < kSpentMinute) {
            EXPECT_GT(v, 7.1) << "between minutes " << from << " and " << to;
            soundVolts = v;
            ++before;
        } else if (from > kSpentMinute + 1) {
            EXPECT_LT(v, soundVolts - 0.8 * 1.2) << "between minutes " << from << " and " << to;
            EXPECT_GT(v, 5.9) << "between minutes " << from << " and " << to;
            ++after;
        }
        from = to;
    }
    EXPECT_GT(before, 0);
    EXPECT_GT(after, 0);
    close(fd);
    EXPECT_EQ(sim.stop(), 0);
}

TEST(PseudoTerminal, TraceShowsCommandsAndAnswersEscaped)
{
    const std::string dir = tempDir();
    ASSERT_FALSE(dir.empty());
    // The trace is read back after the simulator has exited, when nothing of it can still sit in
    // that process's buffers.
    const std::string file = dir + "/trace.txt";
    {
        SimProcess sim({"--trace", file});
        const std::string path = sim.firstLine();
        ASSERT_FALSE(path.empty());
        const int fd = openRaw(path);
        ASSERT_GE(fd, 0);
        const std::string s = exchange(fd, "S\r\n", 45, 1000);
        ASSERT_EQ(s.size(), 45u);
        close(fd);
        EXPECT_EQ(sim.stop(), 0);
    }
    std::ifstream in(file);
    // Without the extra parentheses this would declare a function instead of a string.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("RX \"S\\r\\n\""), std::string::npos) << text;
    EXPECT_NE(text.find("TX \"P0C"), std::string::npos) << text;
    // The CR LF of the answer appears as backslash escapes before the closing quote; the last
    // newline is a real one and ends the trace line.
    EXPECT_NE(text.find("\\r\\n\"\n"), std::string::npos) << text;
    unlink(file.c_str());
    rmdir(dir.c_str());
}

TEST(PseudoTerminal, VanishingDeviceHangsUpTheTerminal)
{
    SimProcess sim({"--misbehave", "vanish-after=1"});
    const std::string path = sim.firstLine();
    ASSERT_FALSE(path.empty());
    const int fd = openRaw(path);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(exchange(fd, "S\r\n", 45, 1000).size(), 45u);
    pollfd p{fd, POLLIN, 0};
    // Hang-up and error are reported by poll although only POLLIN was asked for.
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    EXPECT_NE(p.revents & (POLLHUP | POLLERR), 0);
    // No signal is sent here: the simulator has to end by itself once the device has vanished.
    EXPECT_EQ(sim.wait(), 0);
    char c;
    EXPECT_LE(read(fd, &c, 1), 0); // end of file or EIO
    close(fd);
}

} // namespace
