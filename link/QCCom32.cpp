#include "QCCom32.h"

#include "ComPort.h"
#include "Prompts.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace cyclerlink {

namespace {

constexpr const char* kPortInUseMessage = "Port is in use -- operation aborted";
constexpr const char* kTimeoutMessage = "Timeout waiting for response.";

// InUse is cleared on every way out of ReadResponse, also when a callback throws.
class InUseScope {
public:
    explicit InUseScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~InUseScope() { flag_ = false; }
    InUseScope(const InUseScope&) = delete;
    InUseScope& operator=(const InUseScope&) = delete;

private:
    bool& flag_;
};

bool isBlank(char c)
{
    return c == ' ';
}

int digitValue(char c, int base)
{
    int v = -1;
    if (c >= '0' && c <= '9')
        v = c - '0';
    else if (c >= 'A' && c <= 'F')
        v = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f')
        v = c - 'a' + 10;
    return v < base ? v : -1;
}

// The integer reader the escapes were written for: leading blanks, then an optional sign
// and decimal digits, or "$" and hexadecimal digits of either case, and nothing after.
// Values must fit a 32-bit integer (a hexadecimal one may use all 32 bits).
std::optional<std::int64_t> parsePlatformInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    int base = 10;
    std::int64_t limit = 0x7FFFFFFF;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        limit = 0xFFFFFFFF;
        ++i;
    } else if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        if (negative)
            limit = 0x80000000;
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const int d = digitValue(text[i], base);
        if (d < 0)
            return std::nullopt;
        value = value * base + d;
        if (value > limit)
            return std::nullopt;
    }
    return negative ? -value : value;
}

char lowByte(std::int64_t value)
{
    return static_cast<char>(static_cast<unsigned char>(value & 0xFF));
}

} // namespace

std::string decodeEndOfResponse(const std::string& text)
{
    std::string match;
    std::string number;
    bool inCode = false;
    auto appendCode = [&]() {
        const auto value = parsePlatformInteger(number);
        if (!value)
            return false;
        match.push_back(lowByte(*value));
        number.clear();
        return true;
    };
    for (char c : text) {
        if (c == '#') {
            if (inCode && !appendCode())
                return text;
            inCode = true;
        } else if (inCode) {
            number.push_back(c);
        } else {
            match.push_back(c);
        }
    }
    // A "#" at the very end leaves an empty code behind, which adds nothing.
    if (!number.empty() && !appendCode())
        return text;
    return match;
}

TQCCom32::TQCCom32(std::unique_ptr<SerialBackend> backend, Prompts& prompts, Environment env)
    : backend_(std::move(backend)), prompts_(prompts), env_(std::move(env))
{
    // The platform's names are the backend library's (PlatformSerial.h), out of reach here.
    if (!env_.devicePath)
        env_.devicePath = [](int port) {
            return comDevicePath(port, [](int) { return std::string(); });
        };
    if (!env_.tickMs)
        env_.tickMs = [] {
            using namespace std::chrono;
            return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
        };
}

TQCCom32::~TQCCom32()
{
    Close();
}

bool TQCCom32::Open()
{
    if (Opened())
        Close();
    for (;;) {
        if (backend_->open(env_.devicePath(port_)))
            break;
        if (!showErrors_)
            break;
        const auto answer = prompts_.warningAbortRetryWithDetails(
            "Error opening COM" + std::to_string(port_) + ": ", backend_->openFailure());
        if (answer == Prompts::Answer::Abort)
            break;
    }
    if (!Opened())
        return false;
    // A configuration the driver refuses is not reported; the port stays usable.
    backend_->configure(LineSettings{baud_, handshaking_ == THandshake::hsHardware});
    return Opened();
}

void TQCCom32::Close()
{
    if (!backend_->isOpen())
        return;
    // The last command (the erase's C, the write's final R) is still leaving at line speed.
    backend_->drainOutput();
    backend_->close();
}

void TQCCom32::Purge()
{
    if (Opened())
        backend_->purge();
}

bool TQCCom32::Send(const std::string& text)
{
    if (!Opened() && !Open())
        return false;
    const long long written = backend_->write(text);
    if (written > 0)
        waitUntilSent(written);
    return written == static_cast<long long>(text.size());
}

// The write is synchronous in the sense the callers rely on: the pause after a command
// starts when its last byte leaves, not when the driver took it. At 2400 baud the 41
// characters of "U" need 171 ms on the wire, which would otherwise come off the cycler's
// 1000 ms before the next "R". The count is polled with the caller's pause between polls,
// so the windows keep painting; a line held by its handshake ends the wait at the limit.
void TQCCom32::waitUntilSent(long long bytes)
{
    constexpr long long kBitsPerChar = 10; // start bit, 8 data bits, stop bit
    const long long lineMs = bytes * kBitsPerChar * 1000 / std::max(baud_, 1);
    const long long deadline = env_.tickMs() + 2 * lineMs + 1000;
    while (backend_->outputQueued() > 0 && env_.tickMs() <= deadline) {
        if (env_.betweenPolls)
            env_.betweenPolls();
    }
}

std::string TQCCom32::ReadResponse()
{
    std::string result;
    if (inUse_) {
        if (showErrors_)
            prompts_.message(kPortInUseMessage);
        return result;
    }
    if (!Opened() && !Open())
        return result;
    // A device gone within the exchange: nothing can come, and no box may ask about it;
    // the caller's test of the answer reports the failure, the next Open the lost port.
    if (backend_->lost())
        return result;

    InUseScope inUse(inUse_);

    auto takeQueued = [&]() {
        const int n = InCount();
        if (n > 0)
            result += backend_->read(n);
    };

    if (matchText_.empty()) {
        takeQueued();
        return result;
    }

    long long deadline = env_.tickMs() + responseTime_;
    timedOut_ = false;
    bool found = false;
    for (;;) {
        while (!found && !timedOut_) {
            takeQueued();
            if (result.find(matchText_) != std::string::npos) {
                found = true;
                break;
            }
            if (env_.tickMs() > deadline || backend_->lost())
                timedOut_ = true;
            if (allowEvents_ && env_.processEvents)
                env_.processEvents();
            if (!timedOut_ && env_.betweenPolls)
                env_.betweenPolls();
        }
        if (timedOut_) {
            DoTimeout();
            if (showErrors_ && !backend_->lost() &&
                prompts_.warningAbortRetry(kTimeoutMessage) == Prompts::Answer::Retry) {
                timedOut_ = false;
                deadline = env_.tickMs() + responseTime_;
            }
        }
        if (found || timedOut_)
            break;
    }
    return result;
}

void TQCCom32::DoTimeout()
{
    if (OnTimeout)
        OnTimeout(*this);
}

void TQCCom32::SetBaud(int v)
{
    if (v == baud_)
        return;
    baud_ = v;
    reopenIfOpen();
}

void TQCCom32::SetEndOfResponse(const std::string& v)
{
    endOfResponse_ = v;
    matchText_ = decodeEndOfResponse(v);
}

void TQCCom32::SetHandshaking(THandshake v)
{
    if (v == handshaking_)
        return;
    handshaking_ = v;
    reopenIfOpen();
}

int TQCCom32::InCount() const
{
    return Opened() ? backend_->queued() : 0;
}

bool TQCCom32::Opened() const
{
    return backend_->isOpen();
}

void TQCCom32::SetPort(int v)
{
    if (v == port_)
        return;
    port_ = v;
    reopenIfOpen();
}

void TQCCom32::reopenIfOpen()
{
    if (!Opened())
        return;
    Close();
    Open();
}

} // namespace cyclerlink
