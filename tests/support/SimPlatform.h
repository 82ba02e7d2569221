#pragma once

#include "Platform.h"
#include "Prompts.h"
#include "ScriptedPrompts.h"

#include "DeviceModel.h"
#include "SimSerialBackend.h"
#include "VirtualClock.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace simtest {

// A line whose far end answers every command line at once with the next scripted answer
// (nothing once they are used up): for frames the simulated cycler never sends.
class ScriptedSerialBackend : public cyclerlink::SerialBackend {
public:
    explicit ScriptedSerialBackend(std::deque<std::string> script = {}) : answers(std::move(script))
    {
    }

    bool open(const std::string&) override { return open_ = true; }
    bool configure(const cyclerlink::LineSettings&) override { return open_; }
    void drainOutput() override {} // its bytes arrive as they are written
    void close() override
    {
        open_ = false;
        input_.clear();
    }
    bool isOpen() const override { return open_; }
    long long write(std::string_view bytes) override;
    int queued() override { return static_cast<int>(input_.size()); }
    std::string read(int maxBytes) override;
    void purge() override { input_.clear(); }

    std::deque<std::string> answers; // one per command line, in order
    std::vector<std::string> writes;

private:
    std::string input_;
    bool open_ = false;
};

// The windows' platform on the in-process cycler: the serial backend is a SimSerialBackend
// on one shared virtual clock, every pause advances that clock, COM n is "/dev/sim<n>".
// Owned by the test and outliving the windows, whose serial component owns the backend.
class SimPlatform {
public:
    sim::VirtualClock clock;
    sim::DeviceOptions options; // for the next backend made
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    std::vector<int> pauses;                 // every pause, in order
    std::function<void(int ms)> onPause;     // runs at the start of each pause
    sim::SimSerialBackend* serial = nullptr; // the last backend made (owned by the window)
    // When set, the windows get this backend instead of the simulated cycler (serial null).
    std::function<std::unique_ptr<cyclerlink::SerialBackend>()> otherBackend;
    int backendsMade = 0;
    // The local date and time at virtual time 0.
    QDateTime startTime{QDate(2024, 3, 5), QTime(14, 7, 9)};

    static std::string devicePathOf(int port) { return "/dev/sim" + std::to_string(port); }

    Platform platform(const QString& dir);

    // The pauses and the trace from here on.
    void clearRecords();
};

// The "U" line of a device's settings: "U", 19 fields as two upper-case hex digits, CR LF.
// Written here from the device's field table, not with the tool's frame builder.
std::string uploadLine(const sim::UploadFields& fields);

// Makes the cycler hold `fields`, as if the tool had uploaded them (any values, also those
// the tool's lists lack). The job is not restarted.
void putSettings(sim::SimSerialBackend& serial, const sim::UploadFields& fields);

// Periodic, one day, two batteries. Battery #1 (6 cells, 2000 mAh, 400 mA) reaches its
// one-hour discharge limit; Battery #2, one cell asked for 500 mA, cannot give the current
// and reaches its two-hour limit. Every field inside the tool's lists.
sim::UploadFields twoBatteryPeriodicJob();

// Field `number` (counted from 1, as the device's field table does) of a settings line.
std::uint8_t& field(sim::UploadFields& fields, int number);
std::uint8_t field(const sim::UploadFields& fields, int number);

// Misbehaviour rules in cycler-sim's command-line form ("silent:S", "late=700:S"); a text
// that does not parse fails the test.
sim::MisbehaviourSet misbehaviours(const std::vector<const char*>& texts);

// Read from the line's trace since it was last cleared: the paths that opened, in order;
// how often the open port was closed; the bytes of every write, sent or refused.
std::vector<std::string> openedPaths(const sim::SimSerialBackend& serial);
int closeCount(const sim::SimSerialBackend& serial);
std::vector<std::string> commandsSent(const sim::SimSerialBackend& serial);

} // namespace simtest

namespace sim {
// Readable trace events in failure messages.
inline void PrintTo(const TraceEvent& event, std::ostream* os)
{
    *os << toString(event);
}
} // namespace sim
