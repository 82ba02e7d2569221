/*
 * Runs the device model behind a pseudo-terminal in a single-threaded poll loop. Bytes read from
 * the master go to the model, and its replies are queued as single bytes, each with the moment it
 * is due; the loop writes them when that moment comes. The model's clock is wall time since
 * start() multiplied by the configured speed, while answer timing stays in real time. start() must
 * succeed before run(), since it opens the descriptors and sets the clock origin. Closing can be
 * repeated, so the vanish path, the end of run() and the destructor all use it.
 */
#include "PtyServer.h"

#include "TraceText.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

// Reads errno, so it has to be called before anything else can overwrite the failed call's code.
std::string errnoText(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// Days, then hours, minutes and seconds: 90,061,000 ms gives "1d01:01:01".
std::string modelTimeText(std::int64_t ms)
{
    const std::int64_t s = ms / 1000;
    char text[48];
    std::snprintf(text, sizeof text, "%lldd%02lld:%02lld:%02lld", static_cast<long long>(s / 86400),
                  static_cast<long long>(s / 3600 % 24), static_cast<long long>(s / 60 % 60),
                  static_cast<long long>(s % 60));
    return text;
}

const char* stageName(Stage stage)
{
    switch (stage) {
    case Stage::Off:
        return "off";
    case Stage::Idle:
        return "idle";
    case Stage::Discharge:
        return "discharge";
    case Stage::Charge:
        return "charge";
    }
    return "?";
}

} // namespace

PtyServer::PtyServer(const SimConfig& config) : config_(config), model_(config.device, 0) {}

// Also cleans up after a start() that failed halfway, which leaves its descriptors open. stderr is
// not ours to close.
PtyServer::~PtyServer()
{
    closeAll();
    if (trace_ && trace_ != stderr)
        std::fclose(trace_);
}

bool PtyServer::start(std::string& error)
{
    if (!config_.traceFile.empty()) {
        trace_ = config_.traceFile == "-" ? stderr : std::fopen(config_.traceFile.c_str(), "w");
        if (!trace_) {
            error = errnoText("cannot open trace file " + config_.traceFile);
            return false;
        }
    }
    // O_NOCTTY keeps the terminal from becoming this process's controlling terminal. The slave can
    // be opened only after grantpt and unlockpt.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        error = errnoText("cannot create a pseudo-terminal");
        return false;
    }
    const char* name = ptsname(master_);
    if (!name) {
        error = errnoText("ptsname");
        return false;
    }
    // Copied because ptsname returns a buffer that a later call may overwrite.
    slavePath_ = name;
    slave_ = open(slavePath_.c_str(), O_RDWR | O_NOCTTY);
    if (slave_ < 0) {
        error = errnoText("cannot open " + slavePath_);
        return false;
    }
    termios tio{};
    if (tcgetattr(slave_, &tio) == 0) {
        // Raw mode turns off echo and line translation. With echo on, the answers written to the
        // master would come back as input; with translation on, CR and LF would not arrive
        // unchanged.
        cfmakeraw(&tio);
        cfsetispeed(&tio, B2400);
        cfsetospeed(&tio, B2400);
        tcsetattr(slave_, TCSANOW, &tio);
    }
    const int flags = fcntl(master_, F_GETFL);
    // A full terminal queue then makes write fail with EAGAIN instead of stalling the whole loop.
    fcntl(master_, F_SETFL, flags | O_NONBLOCK);

    if (!config_.linkPath.empty()) {
        struct stat st {};
        // lstat looks at the link itself, so a dangling link from an earlier run is found and
        // replaced, while a real file or directory at that path is left alone.
        if (lstat(config_.linkPath.c_str(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                error = "refusing to replace " + config_.linkPath + ": not a symbolic link";
                return false;
            }
            if (unlink(config_.linkPath.c_str()) != 0) {
                error = errnoText("cannot remove old link " + config_.linkPath);
                return false;
            }
        }
        if (symlink(slavePath_.c_str(), config_.linkPath.c_str()) != 0) {
            error = errnoText("cannot create link " + config_.linkPath);
            return false;
        }
        linked_ = true;
    }
    start_ = Clock::now();
    txFree_ = start_;
    // With "vanish-after=0" no command has to be counted, so the countdown starts as soon as run()
    // does.
    if (const auto rule = config_.device.misbehaviours.vanishRule(); rule && rule->value == 0)
        vanishPending_ = true;
    trace("start " + slavePath_ + (linked_ ? " link " + config_.linkPath : std::string()));
    return true;
}

std::int64_t PtyServer::modelNowMs() const
{
    const auto wall = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
    // At speed 60, two wall seconds are 120,000 model ms, one unit of the device timer.
    return static_cast<std::int64_t>(wall * config_.speed);
}

void PtyServer::trace(const std::string& what)
{
    if (!trace_)
        return;
    const double wall = std::chrono::duration<double>(Clock::now() - start_).count();
    std::fprintf(trace_, "%10.3f [%s %s %02X] %s\n", wall, modelTimeText(model_.now()).c_str(),
                 stageName(model_.stage()), model_.stageCode(), what.c_str());
    std::fflush(trace_);
}

void PtyServer::handleInput(const char* data, std::size_t size)
{
    const std::string_view bytes(data, size);
    // The model runs first, so the RX trace line shows the time and stage after these bytes were
    // handled.
    const auto replies = model_.receive(bytes, modelNowMs());
    trace("RX \"" + escapeBytes(bytes) + "\"");
    const auto vanishRule = config_.device.misbehaviours.vanishRule();
    for (const Reply& reply : replies) {
        if (!reply.accepted)
            trace(std::string("   not understood, no answer"));
        else if (reply.answer.empty())
            trace(std::string("   ") + reply.command + " carried out, no answer");
        schedule(reply);
        // The count goes up only for matching commands, as the letter test comes first: with
        // "vanish-after=2:S" the second S sets the flag. Its answer is already queued by then, and
        // run() empties the queue before it vanishes.
        if (vanishRule && (vanishRule->letter == 0 || vanishRule->letter == reply.command) &&
            ++servedForVanish_ >= vanishRule->value)
            vanishPending_ = true;
    }
}

void PtyServer::schedule(const Reply& reply)
{
    if (reply.answer.empty())
        return;
    const auto now = Clock::now();
    const auto delay = std::chrono::milliseconds(config_.turnaroundMs + reply.extraDelayMs);
    // An answer starts after its turnaround or when the previous one has left the wire, whichever
    // is later. Two replies from one read therefore follow each other, and out_ stays sorted by
    // due time, which writeDue relies on.
    const auto start = std::max(now + delay, txFree_);
    for (std::size_t k = 0; k < reply.answer.size(); ++k) {
        // A byte is due when its last bit is over: 4166 us for the first, 8333 us for the second.
        // Computing from the start of the answer keeps rounding from adding up; 45 characters end
        // at exactly 187,500 us.
        const auto at =
            start + std::chrono::microseconds(charsToMicros(static_cast<std::int64_t>(k) + 1));
        out_.push_back({at, reply.answer[k], k + 1 == reply.answer.size()});
    }
    txFree_ = start + std::chrono::microseconds(
                          charsToMicros(static_cast<std::int64_t>(reply.answer.size())));
    // One entry per answer, matched by the one byte marked last, so writeDue can trace the answer
    // whole once it is finished.
    answersInFlight_.push_back(reply.answer);
}

// One byte at a time, each when its time on the wire is over. A full terminal queue (no
// reader) loses the byte, as a line does when nobody listens.
void PtyServer::writeDue()
{
    const auto now = Clock::now();
    while (!out_.empty() && out_.front().due <= now) {
        const OutByte b = out_.front();
        out_.pop_front();
        if (::write(master_, &b.byte, 1) != 1 && errno != EAGAIN && errno != EWOULDBLOCK)
            trace(errnoText("write"));
        // Traced when the last byte's turn has come, whether or not the terminal took it.
        if (b.last && !answersInFlight_.empty()) {
            trace("TX \"" + escapeBytes(answersInFlight_.front()) + "\"");
            answersInFlight_.pop_front();
        }
    }
}

void PtyServer::closeAll()
{
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
    // Resetting these and linked_ makes a second call do nothing.
    slave_ = master_ = -1;
    if (linked_) {
        // Only our own link goes; someone may have replaced it meanwhile.
        char target[4096];
        // readlink adds no terminating zero, so the string is built from the returned length.
        const ssize_t n = readlink(config_.linkPath.c_str(), target, sizeof target - 1);
        if (n >= 0 && std::string(target, static_cast<std::size_t>(n)) == slavePath_)
            unlink(config_.linkPath.c_str());
        linked_ = false;
    }
}

void PtyServer::vanish()
{
    trace("vanish: the terminal goes away");
    closeAll();
    vanished_ = true;
    std::fprintf(stderr, "cycler-sim: device vanished as asked\n");
}

int PtyServer::run(int stopFd)
{
    char buffer[512];
    while (!vanished_) {
        // Moves the model on even when no bytes arrive, so the job and its stages keep running
        // between commands.
        model_.advanceTo(modelNowMs());
        writeDue();
        int timeoutMs = 200;
        if (vanishPending_ && out_.empty()) {
            // Closing the master discards what the tool has not read yet; let the last
            // answer be taken first (for a second at most). The kernel hands bytes to the
            // terminal's input queue a little later, so the queue counts only after 100 ms.
            int unread = 0;
            // Set once, when the queue is first found empty with the vanish pending; both limits
            // below count from here.
            if (vanishSince_ == Clock::time_point{})
                vanishSince_ = Clock::now();
            const auto lingered = Clock::now() - vanishSince_;
            // FIONREAD on the slave gives the bytes the tool has not read yet. If the query itself
            // fails, the answer counts as taken rather than holding up the exit.
            const bool taken = lingered > std::chrono::milliseconds(100) &&
                               (ioctl(slave_, FIONREAD, &unread) != 0 || unread == 0);
            if (taken || lingered > std::chrono::seconds(1)) {
                vanish();
                break;
            }
            timeoutMs = 10;
        }
        if (!out_.empty()) {
            // Rounded up so that poll does not wake just before the byte is due and spin with a
            // zero timeout. An overdue byte gives a negative wait, which is clamped to 0.
            const auto wait =
                std::chrono::ceil<std::chrono::milliseconds>(out_.front().due - Clock::now());
            timeoutMs = static_cast<int>(std::clamp<std::int64_t>(wait.count(), 0, 200));
        }
        pollfd fds[2] = {{master_, POLLIN, 0}, {stopFd, POLLIN, 0}};
        const int n = poll(fds, 2, timeoutMs);
        if (n < 0) {
            // A signal only interrupts the wait; the next pass works out time and timeout afresh.
            if (errno == EINTR)
                continue;
            std::fprintf(stderr, "cycler-sim: %s\n", errnoText("poll").c_str());
            return 1;
        }
        // Any event on stopFd ends the loop, a hang-up included, and it is tested before input, so
        // commands waiting at that moment are not read.
        if (fds[1].revents != 0) {
            trace("stop");
            break;
        }
        if (fds[0].revents & POLLIN) {
            const ssize_t got = ::read(master_, buffer, sizeof buffer);
            if (got > 0)
                handleInput(buffer, static_cast<std::size_t>(got));
        }
    }
    closeAll();
    return 0;
}

} // namespace sim
