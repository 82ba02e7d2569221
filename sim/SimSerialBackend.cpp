/*
 * Plays a serial line with a device at its far end, on virtual time. A write becomes a pending
 * command with a computed arrival time; sync hands the commands that are due to the device model
 * and lays out each answer byte by byte with arrival times of its own, which queued compares with
 * the clock. Nothing happens between calls, so operations that depend on the line's state call
 * sync first, before they change open_ or the queues. SimSerialBackend passes the program's calls
 * on to a SimCycler, whose trace collects the events.
 */
#include "SimSerialBackend.h"

#include "TraceText.h"

#include <algorithm>

namespace sim {

namespace {

const char* kindName(TraceEvent::Kind kind)
{
    switch (kind) {
    case TraceEvent::Kind::Open:
        return "open";
    case TraceEvent::Kind::Configure:
        return "configure";
    case TraceEvent::Kind::Drain:
        return "drain";
    case TraceEvent::Kind::Close:
        return "close";
    case TraceEvent::Kind::Purge:
        return "purge";
    case TraceEvent::Kind::Write:
        return "write";
    case TraceEvent::Kind::Read:
        return "read";
    }
    return "?";
}

} // namespace

std::string toString(const TraceEvent& event)
{
    std::string text = std::to_string(event.timeMs) + " " + kindName(event.kind);
    // Reads and writes show their data even when it is empty, so a read that found nothing appears
    // as: 1000 read "".
    if (!event.data.empty() || event.kind == TraceEvent::Kind::Read ||
        event.kind == TraceEvent::Kind::Write)
        text += " \"" + escapeBytes(event.data) + "\"";
    if (!event.ok)
        text += " failed";
    return text;
}

std::int64_t sendingMs(std::size_t chars)
{
    // Adding 999 before the division rounds up: three characters take 12500 us, and 13499 / 1000
    // gives 13.
    return (charsToMicros(static_cast<std::int64_t>(chars)) + 999) / 1000;
}

SimCycler::SimCycler(VirtualClock& clock, DeviceOptions options)
    : clock_(clock), model_(std::move(options), clock.now())
{
}

// cycler_ refers to *owned_, so owned_ must stay declared before it in the class: members are
// initialised in that order.
SimSerialBackend::SimSerialBackend(VirtualClock& clock, DeviceOptions options)
    : owned_(std::make_unique<SimCycler>(clock, std::move(options))), cycler_(*owned_)
{
}

SimSerialBackend::SimSerialBackend(SimCycler& cycler) : cycler_(cycler) {}

SimSerialBackend::~SimSerialBackend()
{
    // Draining first marks the written bytes as sent, so that close does not drop them. Both calls
    // do nothing on a closed port.
    cycler_.drainOutput();
    cycler_.close();
}

void SimCycler::record(TraceEvent::Kind kind, std::string data, bool ok)
{
    trace_.push_back({clock_.now(), kind, std::move(data), ok});
}

// Delivers the commands that have reached the device by now, in order and each at its own
// arrival time, and schedules their answers; then runs the job up to now.
void SimCycler::sync()
{
    const std::int64_t now = nowUs();
    while (!toDevice_.empty() && toDevice_.front().arrivalUs <= now) {
        const Pending command = std::move(toDevice_.front());
        toDevice_.pop_front();
        for (const Reply& reply : model_.receive(command.bytes, command.arrivalUs / 1000)) {
            if (reply.answer.empty() || !open_)
                continue; // an answer to a closed port is lost
            // With a turnaround of 5 ms and no extra delay, a command arriving at 1012.5 ms is
            // answered from 1017.5 ms, or from rxFreeUs_ if an earlier answer is still going out.
            // This keeps fromDevice_ sorted by arrival time.
            const std::int64_t start = std::max(
                command.arrivalUs + (turnaroundMs_ + reply.extraDelayMs) * std::int64_t{1000},
                rxFreeUs_);
            for (std::size_t k = 0; k < reply.answer.size(); ++k)
                fromDevice_.push_back(
                    {start + charsToMicros(static_cast<std::int64_t>(k) + 1), reply.answer[k]});
            rxFreeUs_ = start + charsToMicros(static_cast<std::int64_t>(reply.answer.size()));
        }
    }
    model_.advanceTo(clock_.now());
}

DeviceModel& SimCycler::model()
{
    sync();
    return model_;
}

bool SimCycler::open(const std::string& devicePath)
{
    // Commands due while the port was closed must be delivered before open_ changes, or their lost
    // answers would be queued after all.
    sync();
    opens_.push_back(devicePath);
    const bool ok = !open_ && !deviceMissing_ && (devicePath_.empty() || devicePath == devicePath_);
    if (ok) {
        open_ = true;
        lineSettings_ = {};
    }
    record(TraceEvent::Kind::Open, devicePath, ok);
    return ok;
}

bool SimCycler::configure(const cyclerlink::LineSettings& settings)
{
    if (open_) {
        drainedUs_ = txFreeUs_;
        lineSettings_ = settings;
    }
    record(TraceEvent::Kind::Configure, std::to_string(settings.baud), open_);
    return open_;
}

void SimCycler::drainOutput()
{
    sync();
    if (!open_)
        return;
    drainedUs_ = txFreeUs_;
    record(TraceEvent::Kind::Drain, {});
}

void SimCycler::close()
{
    sync();
    if (!open_)
        return;
    open_ = false;
    fromDevice_.clear();
    std::string lost;
    // Arrival times never fall along toDevice_, so the undrained writes sit at its end. Taking
    // them from the back and inserting at the front keeps lost in written order.
    while (!toDevice_.empty() && toDevice_.back().arrivalUs > drainedUs_) {
        lost.insert(0, toDevice_.back().bytes);
        toDevice_.pop_back();
    }
    record(TraceEvent::Kind::Close, lost, lost.empty());
}

long long SimCycler::write(std::string_view bytes)
{
    sync();
    if (!open_) {
        record(TraceEvent::Kind::Write, std::string(bytes), false);
        return -1;
    }
    // Writes queue up behind each other: two of three characters at 1000 ms arrive at 1012.5 and
    // 1025 ms.
    const std::int64_t start = std::max(nowUs(), txFreeUs_);
    txFreeUs_ = start + charsToMicros(static_cast<std::int64_t>(bytes.size()));
    toDevice_.push_back({txFreeUs_, std::string(bytes)});
    record(TraceEvent::Kind::Write, std::string(bytes));
    sync();
    return static_cast<long long>(bytes.size());
}

int SimCycler::queued()
{
    sync();
    if (!open_)
        return 0;
    const std::int64_t now = nowUs();
    const auto arrived = std::find_if(fromDevice_.begin(), fromDevice_.end(),
                                      [now](const Arriving& a) { return a.arrivalUs > now; });
    return static_cast<int>(arrived - fromDevice_.begin());
}

std::string SimCycler::read(int maxBytes)
{
    const int available = queued();
    // queued syncs and gives 0 on a closed port, so the clamp then yields an empty read; a
    // negative maxBytes does too.
    const int n = std::clamp(maxBytes, 0, available);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        bytes += fromDevice_.front().byte;
        fromDevice_.pop_front();
    }
    if (open_)
        record(TraceEvent::Kind::Read, bytes);
    return bytes;
}

void SimCycler::purge()
{
    // Answers to commands that have already arrived must be queued first, or they would turn up
    // after the purge.
    sync();
    fromDevice_.clear();
    record(TraceEvent::Kind::Purge, {});
}

void SimCycler::runUntilSent()
{
    if (!open_)
        return;
    // Rounded up as sendingMs is: each write starts at a whole millisecond.
    const std::int64_t sentMs = (txFreeUs_ + 999) / 1000;
    if (sentMs > clock_.now())
        clock_.advance(sentMs - clock_.now());
}

std::string SimCycler::traceText() const
{
    std::string text;
    for (const auto& event : trace_)
        text += toString(event) + "\n";
    return text;
}

} // namespace sim
