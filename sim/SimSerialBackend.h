#pragma once

#include "DeviceModel.h"
#include "VirtualClock.h"

#include "SerialBackend.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// One thing that happened on the simulated port, at its virtual time.
struct TraceEvent {
    enum class Kind { Open, Configure, Drain, Close, Purge, Write, Read };
    std::int64_t timeMs = 0;
    Kind kind = Kind::Open;
    // Open: the path; Configure: the baud rate; Write/Read: the bytes; Close: the bytes
    // lost because they were still travelling, undrained.
    std::string data;
    bool ok = true; // Open/Configure: the result; Write: false on a closed port; Close:
                    // false when bytes were lost

    bool operator==(const TraceEvent&) const = default;
};

std::string toString(const TraceEvent& event); // "1000 read \"P0C...\\r\\n\"" and the like

// The whole milliseconds a write of `chars` characters takes to leave the in-process line
// (at 2400 baud, rounded up): the time the program's wait for its output takes, after which
// its pause starts. 13 for a three-character command, 171 for the 41 of "U".
std::int64_t sendingMs(std::size_t chars);

// The cycler in process at the far end of a simulated line, on virtual time. It holds the
// device, the bytes travelling both ways, the switches and the trace; SimSerialBackend is
// its serial backend face. A test that hands the backend to a window which owns it keeps
// the SimCycler itself, so the device and the trace outlive the window.
//
// Timing on the wire at 2400 baud (10 bits, 4.1667 ms per character):
// - write() returns at once and does not move the clock; its bytes reach the device
//   len x 4.1667 ms after the later of now and the end of the previous write, so the
//   clock stays exactly the sum of the caller's pauses.
// - the device takes a command when its LF has arrived; the answer starts a turnaround
//   (default 5 ms, plus any "late" misbehaviour) later, after any answer still going
//   out, and its byte k (counting from 1) has arrived k x 4.1667 ms after that start.
// - queued() and read() see only bytes whose arrival time is <= clock.now().
// - purge() and close() drop received and still travelling answer bytes.
// - drainOutput() does not move the clock (the caller's pauses alone make time pass); it
//   marks every byte written so far as sent whole. close() loses the bytes written after
//   the last drain that have not reached the device yet, as a real line does when its
//   settings are restored under them; configure() waits for the output like a drain.
// - the backend's outputQueued() is the one place the line's own time passes: the program
//   polls it after each write until the command has left, so the clock moves on to the
//   moment the last byte written has reached the device (whole milliseconds), and the
//   count is 0. The pause that follows starts there, as on a real line.
class SimCycler {
public:
    explicit SimCycler(VirtualClock& clock, DeviceOptions options = {});

    // The serial operations, as SimSerialBackend passes them on.

    bool open(const std::string& devicePath);
    bool configure(const cyclerlink::LineSettings& settings);
    void drainOutput();
    void close();
    bool isOpen() const { return open_; }
    long long write(std::string_view bytes);
    int queued();
    std::string read(int maxBytes);
    void purge();
    // Moves the clock on to the moment the last byte written has reached the device.
    void runUntilSent();

    // The device, with its job run up to the clock and every command that has reached it
    // by now delivered.
    DeviceModel& model();
    VirtualClock& clock() { return clock_; }

    // Switches.
    void setDeviceMissing(bool missing) { deviceMissing_ = missing; }
    // When set, only this path opens (any path opens while it is empty).
    void setDevicePath(std::string path) { devicePath_ = std::move(path); }
    void setTurnaroundMs(int ms) { turnaroundMs_ = ms; }

    // Records.
    const std::vector<std::string>& opens() const { return opens_; }
    const std::vector<TraceEvent>& trace() const { return trace_; }
    void clearTrace() { trace_.clear(); }
    std::string traceText() const; // one event per line, for failure messages
    const cyclerlink::LineSettings& lineSettings() const { return lineSettings_; }

private:
    struct Pending {
        std::int64_t arrivalUs;
        std::string bytes;
    };
    struct Arriving {
        std::int64_t arrivalUs;
        char byte;
    };

    std::int64_t nowUs() const { return clock_.now() * 1000; }
    void sync();
    void record(TraceEvent::Kind kind, std::string data, bool ok = true);

    VirtualClock& clock_;
    DeviceModel model_;
    bool open_ = false;
    bool deviceMissing_ = false;
    std::string devicePath_;
    int turnaroundMs_ = 5;
    cyclerlink::LineSettings lineSettings_;
    std::deque<Pending> toDevice_;
    std::deque<Arriving> fromDevice_;
    std::int64_t txFreeUs_ = 0;  // when the host's last byte is on the wire
    std::int64_t rxFreeUs_ = 0;  // when the device's last byte is on the wire
    std::int64_t drainedUs_ = 0; // host bytes arriving up to then survive a close
    std::vector<std::string> opens_;
    std::vector<TraceEvent> trace_;
};

// The serial backend over a SimCycler, owned (first constructor) or the caller's (second).
// Destroying it drains and closes the port, as destroying the program's backend does.
class SimSerialBackend : public cyclerlink::SerialBackend {
public:
    explicit SimSerialBackend(VirtualClock& clock, DeviceOptions options = {});
    explicit SimSerialBackend(SimCycler& cycler);
    ~SimSerialBackend() override;
    SimSerialBackend(const SimSerialBackend&) = delete;
    SimSerialBackend& operator=(const SimSerialBackend&) = delete;

    bool open(const std::string& devicePath) override { return cycler_.open(devicePath); }
    bool configure(const cyclerlink::LineSettings& s) override { return cycler_.configure(s); }
    void drainOutput() override { cycler_.drainOutput(); }
    void close() override { cycler_.close(); }
    bool isOpen() const override { return cycler_.isOpen(); }
    long long write(std::string_view bytes) override { return cycler_.write(bytes); }
    int outputQueued() override
    {
        cycler_.runUntilSent();
        return 0;
    }
    int queued() override { return cycler_.queued(); }
    std::string read(int maxBytes) override { return cycler_.read(maxBytes); }
    void purge() override { cycler_.purge(); }

    SimCycler& cycler() { return cycler_; }
    // Shortcuts to the cycler.
    DeviceModel& model() { return cycler_.model(); }
    VirtualClock& clock() { return cycler_.clock(); }
    void setDeviceMissing(bool missing) { cycler_.setDeviceMissing(missing); }
    void setDevicePath(std::string path) { cycler_.setDevicePath(std::move(path)); }
    void setTurnaroundMs(int ms) { cycler_.setTurnaroundMs(ms); }
    const std::vector<std::string>& opens() const { return cycler_.opens(); }
    const std::vector<TraceEvent>& trace() const { return cycler_.trace(); }
    void clearTrace() { cycler_.clearTrace(); }
    std::string traceText() const { return cycler_.traceText(); }
    const cyclerlink::LineSettings& lineSettings() const { return cycler_.lineSettings(); }

private:
    std::unique_ptr<SimCycler> owned_;
    SimCycler& cycler_;
};

} // namespace sim
