#include "SimPlatform.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <gtest/gtest.h>

#include <algorithm>

namespace simtest {

// A closed line returns -1 and records nothing. Only a write ending in a newline takes an answer,
// so a command sent in pieces gets one answer, after its last piece. The answer is appended behind
// any bytes still unread.
long long ScriptedSerialBackend::write(std::string_view bytes)
{
    if (!open_)
        return -1;
    writes.emplace_back(bytes);
    if (!bytes.empty() && bytes.back() == '\n' && !answers.empty()) {
        input_ += answers.front();
        answers.pop_front();
    }
    return static_cast<long long>(bytes.size());
}

std::string ScriptedSerialBackend::read(int maxBytes)
{
    // A negative count would become a huge size; clamped to 0 it reads nothing.
    std::string out = input_.substr(0, static_cast<std::size_t>(std::max(0, maxBytes)));
    input_.erase(0, out.size());
    return out;
}

Platform SimPlatform::platform(const QString& dir)
{
    Platform p;
    // The callbacks hold this object's address, and options are read when a backend is made, so
    // changes before that moment still count.
    p.makeSerial = [this]() -> std::unique_ptr<cyclerlink::SerialBackend> {
        ++backendsMade;
        if (otherBackend) {
            serial = nullptr;
            return otherBackend();
        }
        auto backend = std::make_unique<sim::SimSerialBackend>(clock, options);
        serial = backend.get();
        return backend;
    };
    p.prompts = prompts;
    p.pause = [this](int ms) {
        // The hook runs before the clock moves, so it sees the time at which the pause began.
        if (onPause)
            onPause(ms);
        pauses.push_back(ms);
        clock.advance(ms);
    };
    p.tickMs = [this] { return static_cast<long long>(clock.now()); };
    // The local date and time move with the virtual clock, from a fixed start.
    p.now = [this] { return startTime.addMSecs(clock.now()); };
    p.devicePath = &SimPlatform::devicePathOf;
    p.programDir = dir;
    p.workingDir = dir;
    return p;
}

void SimPlatform::clearRecords()
{
    pauses.clear();
    // No simulated backend exists before the first is made, or while otherBackend supplies one.
    if (serial)
        serial->clearTrace();
}

std::string uploadLine(const sim::UploadFields& fields)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string line = "U";
    for (const std::uint8_t f : fields) {
        // High digit first: 0x2D becomes "2D".
        line += kDigits[f >> 4];
        line += kDigits[f & 0xF];
    }
    return line + "\r\n";
}

sim::UploadFields twoBatteryPeriodicJob()
{
    // Fields not assigned below stay zero.
    sim::UploadFields f{};
    field(f, sim::kFieldMode) = 0x02;
    field(f, sim::kFieldCyclePeriod) = 1;
    field(f, sim::kFieldChrgDuration1) = 0x01; // 1.0 h
    field(f, sim::kFieldChrgDuration2) = 0x00; // 0.5 h
    field(f, sim::kFieldChrgCurrent1) = 0x0F;
    field(f, sim::kFieldChrgCurrent2) = 0x05;
    field(f, sim::kFieldDischCurrent1) = 0x23; // 400 mA
    field(f, sim::kFieldDischCurrent2) = 0x2D; // 500 mA
    field(f, sim::kFieldDischVolt1) = 0x10;
    field(f, sim::kFieldDischVolt2) = 0x10;
    field(f, sim::kFieldNumCycles) = 1;
    field(f, sim::kFieldCapacity1) = 0x14;
    field(f, sim::kFieldCapacity2) = 0x05;
    field(f, sim::kFieldCells1) = 6;
    field(f, sim::kFieldCells2) = 1;
    field(f, sim::kFieldDischLimit1) = 1;
    field(f, sim::kFieldDischLimit2) = 2;
    return f;
}

void putSettings(sim::SimSerialBackend& serial, const sim::UploadFields& fields)
{
    sim::DeviceModel& model = serial.model();
    // Handed straight to the model at the current virtual time, without the backend's open or
    // write.
    model.receive(uploadLine(fields), serial.clock().now());
}

std::uint8_t& field(sim::UploadFields& fields, int number)
{
    return fields[static_cast<std::size_t>(number - 1)];
}

std::uint8_t field(const sim::UploadFields& fields, int number)
{
    return fields[static_cast<std::size_t>(number - 1)];
}

sim::MisbehaviourSet misbehaviours(const std::vector<const char*>& texts)
{
    sim::MisbehaviourSet set;
    for (const char* text : texts) {
        std::string error;
        const auto rule = sim::parseMisbehaviour(text, &error);
        // A bad rule is reported and skipped; the remaining texts are still parsed.
        EXPECT_TRUE(rule.has_value()) << text << ": " << error;
        if (rule)
            set.add(*rule);
    }
    return set;
}

namespace {

using Kind = sim::TraceEvent::Kind;

std::vector<std::string> traceData(const sim::SimSerialBackend& serial, Kind kind, bool okOnly)
{
    std::vector<std::string> data;
    for (const sim::TraceEvent& e : serial.trace())
        if (e.kind == kind && (e.ok || !okOnly))
            data.push_back(e.data);
    return data;
}

} // namespace

std::vector<std::string> openedPaths(const sim::SimSerialBackend& serial)
{
    return traceData(serial, Kind::Open, true);
}

int closeCount(const sim::SimSerialBackend& serial)
{
    // The cycler records a close only where there was an open port to close.
    return static_cast<int>(traceData(serial, Kind::Close, false).size());
}

std::vector<std::string> commandsSent(const sim::SimSerialBackend& serial)
{
    return traceData(serial, Kind::Write, false);
}

} // namespace simtest
