#pragma once

#include "BatteryModel.h"
#include "DeviceTables.h"
#include "Misbehaviour.h"

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// Whether battery stage codes carry bit 6 (0x40), which the tool must ignore.
enum class StageFlag40 {
    Never,
    Always,
    Alternate, // every other status frame, to show that 0x02 and 0x42 are one stage
};

struct DeviceOptions {
    std::uint8_t firmwareVersion = kFirmwareVersion;
    UploadFields settings = kFactorySettings; // held at power-up
    bool jobRunsAtPowerUp = true;             // false: off until "R"
    std::uint8_t alarmsAtPowerUp = 0;
    StageFlag40 stageFlag40 = StageFlag40::Never;
    // The packs in the two slots; rated capacity and cells come from the settings.
    std::array<double, 2> capacityFactor{0.9, 0.9};
    double cellResistanceOhm = 0.030;
    double selfDischargePerDay = 0.0;
    double initialStateOfCharge = 1.0;
    // Battery #1's pack has a weak cell that is spent at this fraction of each discharge
    // (BatteryParams::weakCellAt); 0: none.
    double weakCellFraction = 0.0;
    MisbehaviourSet misbehaviours;
};

enum class Stage { Off, Idle, Discharge, Charge };

struct LogRecord {
    Event event = Event::None;
    std::uint32_t timeUnits = 0; // two-minute units since the job (re)started
    bool operator==(const LogRecord&) const = default;
};

// One command line as the device took it, and what it sends back.
struct Reply {
    char command = 0;      // first character of the line (0 for an empty line)
    bool accepted = false; // a well-formed command the device carried out
    std::string answer;    // bytes sent back, after any misbehaviour; may be empty
    int extraDelayMs = 0;  // added to the usual turnaround ("late")
};

// What the device measures on the battery it is working on.
struct Measurement {
    double volts = 0;
    double milliamps = 0; // magnitude: positive while discharging and while charging
};

// The cycler as a pure state machine over time it is told: feed it the bytes it receives
// with the time they arrive, and it runs its job up to that time and answers.
class DeviceModel {
public:
    explicit DeviceModel(DeviceOptions options = {}, std::int64_t nowMs = 0);

    // Runs the job up to nowMs (never backwards).
    void advanceTo(std::int64_t nowMs);
    std::int64_t now() const { return nowMs_; }

    // Bytes from the line, arrived at nowMs. Lines end in LF; one reply per line.
    std::vector<Reply> receive(std::string_view bytes, std::int64_t nowMs);

    void setMisbehaviours(MisbehaviourSet set) { options_.misbehaviours = std::move(set); }
    const MisbehaviourSet& misbehaviours() const { return options_.misbehaviours; }
    void setStageFlag40(StageFlag40 mode) { options_.stageFlag40 = mode; }

    // State, for tests and the trace.
    const UploadFields& settings() const { return stored_; }
    const UploadFields& jobSettings() const { return job_; } // taken at the last (re)start
    std::uint8_t alarms() const { return alarms_; }
    Stage stage() const { return stage_; }
    int activeBattery() const { return battery_; } // 0 or 1 during a battery stage
    std::uint8_t stageCode() const;                // without the optional 0x40
    std::vector<LogRecord> log() const;            // oldest first, at most seven
    std::uint32_t timerUnits() const;
    int cyclesCompleted() const { return cyclesDone_; }
    Measurement measurement() const;
    const BatteryModel& battery(int slot) const
    {
        return batteries_[static_cast<std::size_t>(slot)];
    }

    // The sound answers, as the device frames them.
    std::string statusFrame();
    std::string logFrame() const;
    std::string timerFrame() const;
    std::string readingFrame() const;

    // Accepts "U" + 38 upper-case hex digits + CR LF; nothing else.
    static bool parseUploadLine(std::string_view line, UploadFields& fields);

private:
    void restartJob();
    void enterStage(Stage stage, int battery);
    void startBatteryWork(int workIndex);
    void finishWork();
    void logEvent(Event event);
    void advanceStep(std::int64_t targetMs);
    bool stageEnded(); // moves on when the present stage is over; true if it did
    void configureBatteries();
    Reply execute(std::string_view line);
    std::string answerFor(char letter, std::string_view line, bool& accepted);

    // Decoded job settings.
    bool restoration() const { return (job_[kFieldMode - 1] & kModeRestoration) != 0; }
    int batteryCount() const { return (job_[kFieldMode - 1] & kModeTwoBatteries) ? 2 : 1; }
    int field(int number) const { return job_[static_cast<std::size_t>(number - 1)]; }
    double dischargeCurrentMa(int b) const;       // as set
    double actualDischargeCurrentMa(int b) const; // as the pack allows
    double chargeCurrentMa(int b) const;
    double endVoltage(int b) const;
    std::int64_t chargeDurationMs(int b) const;
    std::int64_t dischargeLimitMs(int b) const;
    std::int64_t periodMs() const;
    int cycleCount() const;

    DeviceOptions options_;
    UploadFields stored_;
    UploadFields job_;
    std::uint8_t alarms_ = 0;
    std::int64_t nowMs_ = 0;
    std::int64_t jobStartMs_ = 0;
    std::int64_t periodStartMs_ = 0;
    std::int64_t stageStartMs_ = 0;
    Stage stage_ = Stage::Off;
    int battery_ = 0;
    int workIndex_ = 0; // position in the discharge/charge sequence of one cycle
    int cyclesDone_ = 0;
    std::array<BatteryModel, 2> batteries_;
    std::deque<LogRecord> log_;
    std::string lineBuffer_;
    bool flagPhase_ = false;
};

} // namespace sim
