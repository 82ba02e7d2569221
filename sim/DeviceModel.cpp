#include "DeviceModel.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

// Battery stages are integrated in steps of this length, so a discharge ends within
// five seconds of the battery reaching its end voltage.
constexpr std::int64_t kStepMs = 5000;
constexpr std::int64_t kMsPerMinute = 60'000;
constexpr std::int64_t kMsPerHour = 3'600'000;
constexpr std::int64_t kMsPerDay = 86'400'000;
// Input without a line end is not kept without bound.
constexpr std::size_t kMaxLine = 256;

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Fills from the right with leading zeros; digits that do not fit are dropped from the top, so
// 0x123 in two digits gives "23".
std::string hex(unsigned value, int digits)
{
    std::string out(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i) {
        out[static_cast<std::size_t>(i)] = kHexDigits[value & 0xF];
        value >>= 4;
    }
    return out;
}

// Lower-case digits are refused like any other character, with -1, which makes parseUploadLine
// reject the whole line.
int upperHexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Clamps while still a long, so the narrowing to int cannot change the value.
int clampInt(long value, int low, int high)
{
    return static_cast<int>(std::clamp<long>(value, low, high));
}

} // namespace

DeviceModel::DeviceModel(DeviceOptions options, std::int64_t nowMs)
    : options_(std::move(options)), stored_(options_.settings), job_(options_.settings),
      alarms_(options_.alarmsAtPowerUp), nowMs_(nowMs), jobStartMs_(nowMs)
{
    for (int b = 0; b < 2; ++b) {
        BatteryParams p;
        p.ratedMah = std::max(1, field(kFieldCapacity1 + b)) * 100;
        p.cells = std::clamp(field(kFieldCells1 + b), 1, 10);
        p.capacityFactor = options_.capacityFactor[static_cast<std::size_t>(b)];
        p.cellResistanceOhm = options_.cellResistanceOhm;
        p.selfDischargePerDay = options_.selfDischargePerDay;
        p.initialStateOfCharge = options_.initialStateOfCharge;
        p.weakCellAt = b == 0 ? options_.weakCellFraction : 0.0;
        batteries_[static_cast<std::size_t>(b)] = BatteryModel(p);
    }
    if (options_.jobRunsAtPowerUp)
        restartJob();
}

// A new job may name other packs; a pack that stays the same keeps its charge.
void DeviceModel::configureBatteries()
{
    for (int b = 0; b < 2; ++b) {
        auto& battery = batteries_[static_cast<std::size_t>(b)];
        BatteryParams p = battery.params();
        const int rated = std::max(1, field(kFieldCapacity1 + b)) * 100;
        const int cells = std::clamp(field(kFieldCells1 + b), 1, 10);
        // Skipping an unchanged pack also keeps its overcharge, which a newly built BatteryModel
        // starts at zero.
        if (p.ratedMah == rated && p.cells == cells)
            continue;
        p.ratedMah = rated;
        p.cells = cells;
        // The charge carries over as a fraction, not in mAh: a half-full 2000 mAh pack becomes a
        // half-full 3000 mAh one. A pack driven below empty starts again at 0.
        p.initialStateOfCharge = std::clamp(battery.stateOfCharge(), 0.0, 1.0);
        battery = BatteryModel(p);
    }
}

void DeviceModel::restartJob()
{
    // From here the uploaded settings take effect. The log and the alarms survive a restart;
    // command C clears them.
    job_ = stored_;
    configureBatteries();
    // Both starts must be set before the first stage is entered, because logEvent() stamps its
    // record with the time since jobStartMs_; the first record of a job is thus at 0.
    jobStartMs_ = nowMs_;
    periodStartMs_ = nowMs_;
    cyclesDone_ = 0;
    startBatteryWork(0);
}

// One cycle is discharge and charge of Battery #1, then of Battery #2 when connected.
void DeviceModel::startBatteryWork(int workIndex)
{
    workIndex_ = workIndex;
    // Even indexes discharge and odd ones charge; half the index is the battery. Index 3 is
    // therefore the charge of the second battery.
    enterStage(workIndex % 2 == 0 ? Stage::Discharge : Stage::Charge, workIndex / 2);
}

void DeviceModel::enterStage(Stage stage, int battery)
{
    stage_ = stage;
    battery_ = battery;
    // The duration limits in stageEnded() are measured from this moment, so each entry starts a
    // full new limit.
    stageStartMs_ = nowMs_;
    switch (stage) {
    case Stage::Discharge:
        logEvent(battery == 0 ? Event::Discharging1 : Event::Discharging2);
        break;
    case Stage::Charge:
        logEvent(battery == 0 ? Event::Charging1 : Event::Charging2);
        break;
    case Stage::Idle:
        logEvent(Event::Idle);
        break;
    case Stage::Off:
        logEvent(Event::Off);
        break;
    }
}

void DeviceModel::finishWork()
{
    // With one battery the work ends after index 1, with two after index 3.
    if (workIndex_ + 1 < 2 * batteryCount()) {
        startBatteryWork(workIndex_ + 1);
        return;
    }
    ++cyclesDone_;
    // Restoration runs its cycles back to back and then switches off for good, until a restart.
    // The other modes have no cycle limit here and wait in Idle for the next period.
    if (restoration()) {
        if (cyclesDone_ < cycleCount()) {
            startBatteryWork(0);
        } else {
            logEvent(Event::EndOfCycle);
            enterStage(Stage::Off, 0);
        }
        return;
    }
    const std::int64_t nextPeriod = periodStartMs_ + periodMs();
    if (nowMs_ >= nextPeriod) {
        // The work took longer than the period: the next cycle starts at once.
        periodStartMs_ = nowMs_;
        startBatteryWork(0);
    } else {
        enterStage(Stage::Idle, 0);
    }
}

void DeviceModel::logEvent(Event event)
{
    // The new record goes in first and the oldest ones make room, so the log holds the latest
    // kLogRecords events in time order.
    log_.push_back({event, timerUnits()});
    while (log_.size() > kLogRecords)
        log_.pop_front();
}

// Moves on to the next stage when the current one is over, and returns true exactly when it did
// so. It takes no simulated time, so callers can repeat it until the stage lasts.
bool DeviceModel::stageEnded()
{
    auto& battery = batteries_[static_cast<std::size_t>(battery_)];
    switch (stage_) {
    case Stage::Discharge:
        // The voltage is judged under load, which is lower than at rest. It is tested before the
        // time limit, so a pack that meets both at once raises no duration alarm.
        if (battery.terminalVoltage(-actualDischargeCurrentMa(battery_)) <= endVoltage(battery_)) {
            finishWork();
            return true;
        }
        if (nowMs_ - stageStartMs_ >= dischargeLimitMs(battery_)) {
            alarms_ |= alarmBit(kAlarmDischargeDuration, battery_);
            finishWork();
            return true;
        }
        return false;
    case Stage::Charge:
        if (nowMs_ - stageStartMs_ >= chargeDurationMs(battery_)) {
            finishWork();
            return true;
        }
        return false;
    case Stage::Idle:
        if (nowMs_ >= periodStartMs_ + periodMs()) {
            // Advancing by the period keeps the cycles on a fixed grid from the last period start.
            periodStartMs_ += periodMs();
            startBatteryWork(0);
            return true;
        }
        return false;
    case Stage::Off:
        return false;
    }
    return false;
}

void DeviceModel::advanceStep(std::int64_t targetMs)
{
    // A stage may already be over, for example after a restart with an empty pack. Then only the
    // stage changes and no time passes; the loop in advanceTo() calls again.
    if (stageEnded())
        return;
    std::int64_t stepEnd = targetMs;
    double current = 0; // of the active battery, + charging, - discharging
    switch (stage_) {
    case Stage::Discharge:
        // The step is cut at the stage's own limit, so a timed end falls on its exact millisecond,
        // whereas the end voltage is noticed only at a step boundary.
        stepEnd =
            std::min({targetMs, nowMs_ + kStepMs, stageStartMs_ + dischargeLimitMs(battery_)});
        // Taken once and held for the whole step, though the pack's voltage sinks meanwhile;
        // kStepMs bounds that error.
        current = -actualDischargeCurrentMa(battery_);
        // Half a milliampere short is rounding; more is a current the pack cannot give.
        if (-current < dischargeCurrentMa(battery_) - 0.5)
            alarms_ |= alarmBit(kAlarmDischargeCurrent, battery_);
        break;
    case Stage::Charge:
        stepEnd =
            std::min({targetMs, nowMs_ + kStepMs, stageStartMs_ + chargeDurationMs(battery_)});
        current = chargeCurrentMa(battery_);
        break;
    case Stage::Idle:
        stepEnd = std::min(targetMs, periodStartMs_ + periodMs());
        break;
    case Stage::Off:
        break;
    }
    const bool working = stage_ == Stage::Discharge || stage_ == Stage::Charge;
    const std::int64_t dt = stepEnd - nowMs_;
    // Both packs are stepped, also one that is idle or not connected, so that self-discharge goes
    // on for it.
    for (int b = 0; b < 2; ++b)
        batteries_[static_cast<std::size_t>(b)].step(working && b == battery_ ? current : 0, dt);
    nowMs_ = stepEnd;
    // At rest the open-circuit voltage is compared with the discharge end voltage, for connected
    // batteries only. The alarm bit stays set after the voltage recovers.
    if (stage_ == Stage::Idle) {
        for (int b = 0; b < batteryCount(); ++b)
            if (batteries_[static_cast<std::size_t>(b)].openCircuitVoltage() < endVoltage(b))
                alarms_ |= alarmBit(kAlarmIdleVoltage, b);
    }
    stageEnded();
}

void DeviceModel::advanceTo(std::int64_t nowMs)
{
    // Each pass either moves the clock or changes the stage. A time earlier than nowMs_ skips the
    // loop and leaves the clock alone.
    while (nowMs_ < nowMs)
        advanceStep(nowMs);
    // Settle stages that end exactly now; every chain of them reaches a stage that lasts.
    while (stageEnded()) {
    }
}

std::vector<Reply> DeviceModel::receive(std::string_view bytes, std::int64_t nowMs)
{
    // Must precede the commands, so that they see the state at the time of arrival; all the lines
    // in one call share that time.
    advanceTo(nowMs);
    std::vector<Reply> replies;
    for (char c : bytes) {
        // The buffer outlives the call, so a command may arrive in pieces. The line end is kept,
        // as the parsers check for it.
        lineBuffer_ += c;
        if (c == '\n') {
            replies.push_back(execute(lineBuffer_));
            lineBuffer_.clear();
        } else if (lineBuffer_.size() > kMaxLine) {
            // Keeps the latest kMaxLine bytes. The leftover still precedes the next line end, so
            // that line fails its length check.
            lineBuffer_.erase(0, lineBuffer_.size() - kMaxLine);
        }
    }
    return replies;
}

Reply DeviceModel::execute(std::string_view line)
{
    Reply reply;
    // A lone line feed has no letter and gets 0, which matches no command.
    reply.command = line.size() > 1 ? line[0] : 0;
    // Returns before the command is carried out: a deaf R does not restart the job.
    if (options_.misbehaviours.has(MisbehaviourKind::Deaf, reply.command))
        return reply;
    std::string answer = answerFor(reply.command, line, reply.accepted);
    if (!reply.accepted)
        return reply;
    // Shaping touches only the answer; the command has already had its effect on the model.
    ShapedAnswer shaped = options_.misbehaviours.shape(reply.command, std::move(answer));
    reply.answer = std::move(shaped.bytes);
    reply.extraDelayMs = shaped.extraDelayMs;
    return reply;
}

std::string DeviceModel::answerFor(char letter, std::string_view line, bool& accepted)
{
    accepted = false;
    if (letter == 'U') {
        UploadFields fields{};
        if (!parseUploadLine(line, fields))
            return {};
        // Only stored_ changes; the running job keeps its settings until R.
        stored_ = fields;
        accepted = true;
        return {};
    }
    // Every other command is its letter and CR LF, nothing more.
    if (line.size() != 3 || line[1] != '\r' || line[2] != '\n')
        return {};
    accepted = true;
    switch (letter) {
    case 'S':
        return statusFrame();
    case 'R':
        restartJob();
        return {};
    case 'L':
        return logFrame();
    case 'K':
        return timerFrame();
    case 'C':
        log_.clear();
        alarms_ = 0;
        return {};
    case 'V':
        return readingFrame();
    default:
        accepted = false;
        return {};
    }
}

bool DeviceModel::parseUploadLine(std::string_view line, UploadFields& fields)
{
    if (line.size() != static_cast<std::size_t>(kUploadLineLength) || line[0] != 'U' ||
        line[kUploadLineLength - 2] != '\r' || line[kUploadLineLength - 1] != '\n')
        return false;
    UploadFields parsed{};
    // Field i sits at characters 1 + 2i and 2 + 2i, after the letter: the first at 1 and 2, the
    // second at 3 and 4.
    for (int i = 0; i < kUploadFieldCount; ++i) {
        const int high = upperHexValue(line[static_cast<std::size_t>(1 + 2 * i)]);
        const int low = upperHexValue(line[static_cast<std::size_t>(2 + 2 * i)]);
        if (high < 0 || low < 0)
            return false;
        parsed[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(high * 16 + low);
    }
    // Assigned only once every digit is valid, so a bad line leaves the caller's fields as they
    // were.
    fields = parsed;
    return true;
}

std::uint8_t DeviceModel::stageCode() const
{
    switch (stage_) {
    case Stage::Off:
        return kStageOff;
    case Stage::Idle:
        return kStageIdle;
    case Stage::Discharge:
        return battery_ == 0 ? kStageDischarge1 : kStageDischarge2;
    case Stage::Charge:
        return battery_ == 0 ? kStageCharge1 : kStageCharge2;
    }
    return kStageOff;
}

std::vector<LogRecord> DeviceModel::log() const
{
    return {log_.begin(), log_.end()};
}

std::uint32_t DeviceModel::timerUnits() const
{
    const std::int64_t units = (nowMs_ - jobStartMs_) / kTimeUnitMs;
    // A long job holds at kMaxTimeUnits instead of wrapping round to small times.
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(units, 0, kMaxTimeUnits));
}

Measurement DeviceModel::measurement() const
{
    const auto& battery = batteries_[static_cast<std::size_t>(battery_)];
    switch (stage_) {
    case Stage::Discharge: {
        // Reports the current the pack really gives, which can be below the configured one.
        // Currents are positive in both directions; only the sign passed to terminalVoltage()
        // differs.
        const double current = actualDischargeCurrentMa(battery_);
        return {battery.terminalVoltage(-current), current};
    }
    case Stage::Charge: {
        const double current = chargeCurrentMa(battery_);
        return {battery.terminalVoltage(current), current};
    }
    case Stage::Idle:
    case Stage::Off:
        break;
    }
    // Without an active battery the reading is the first pack's resting voltage, whichever pack
    // worked last.
    return {batteries_[0].openCircuitVoltage(), 0};
}

std::string DeviceModel::statusFrame()
{
    std::uint8_t stage = stageCode();
    const bool batteryStage = stage_ == Stage::Discharge || stage_ == Stage::Charge;
    if (batteryStage) {
        const bool flag = options_.stageFlag40 == StageFlag40::Always ||
                          (options_.stageFlag40 == StageFlag40::Alternate && flagPhase_);
        if (flag)
            stage |= kStageFlag40;
    }
    // Flips on every status frame, outside battery stages too, so asking for the status changes
    // the model's state.
    if (options_.stageFlag40 == StageFlag40::Alternate)
        flagPhase_ = !flagPhase_;

    std::string frame(1, kStatusMark);
    frame += hex(options_.firmwareVersion, 2);
    // The settings come from stored_, so an upload shows here before R applies it, while the stage
    // is that of the running job. Field numbers start at 1, hence the - 1.
    frame += hex(stored_[kFieldMode - 1], 2);
    frame += hex(alarms_, 2);
    for (int f = kFieldCyclePeriod; f <= kUploadFieldCount; ++f)
        frame += hex(stored_[static_cast<std::size_t>(f - 1)], 2);
    frame += hex(stage, 2);
    frame += "\r\n";
    return frame;
}

// Unused records read as event 0 at time 0.
std::string DeviceModel::logFrame() const
{
    std::string frame = "L";
    // The frame has a fixed length: six digits for each of kLogRecords records, oldest first.
    for (std::size_t i = 0; i < kLogRecords; ++i) {
        const LogRecord record = i < log_.size() ? log_[i] : LogRecord{};
        frame += hex(static_cast<unsigned>(record.event), 1);
        frame += hex(record.timeUnits, 5);
    }
    frame += "\r\n";
    return frame;
}

std::string DeviceModel::timerFrame() const
{
    return "K " + hex(timerUnits(), 5) + "\r\n";
}

std::string DeviceModel::readingFrame() const
{
    const Measurement m = measurement();
    const int countB = clampInt(std::lround(m.volts / kVoltsPerCount), 0, 0xFFFF);
    // The current is encoded as the difference of the two counts: B - A, times kMilliampsPerCount.
    // When A is clamped at 0, the difference shows less than the real current.
    const int countA = clampInt(countB - std::lround(m.milliamps / kMilliampsPerCount), 0, 0xFFFF);
    return "V" + hex(static_cast<unsigned>(countA), 4) + hex(static_cast<unsigned>(countB), 4) +
           "\r\n";
}

double DeviceModel::dischargeCurrentMa(int b) const
{
    return listValue(kCurrentListMa, field(kFieldDischCurrent1 + b));
}

double DeviceModel::actualDischargeCurrentMa(int b) const
{
    const auto& battery = batteries_[static_cast<std::size_t>(b)];
    const double cells = battery.params().cells;
    const double emf = battery.openCircuitVoltage();
    // Ohm's law over the sense resistor and the cells in series; six cells of 0.030 ohm add 0.18
    // ohm. A pack below the headroom gives a negative result, which the clamp turns into no
    // current.
    const double maxMa =
        (emf - kHeadroomVolts) / (kSenseOhms + cells * battery.params().cellResistanceOhm) * 1000.0;
    return std::clamp(maxMa, 0.0, dischargeCurrentMa(b));
}

double DeviceModel::chargeCurrentMa(int b) const
{
    return listValue(kCurrentListMa, field(kFieldChrgCurrent1 + b));
}

double DeviceModel::endVoltage(int b) const
{
    // The list holds hundredths of a volt per cell: an entry of 100 with 6 cells ends at 6.0 V for
    // the pack.
    return listValue(kVoltLimitListCentivolts, field(kFieldDischVolt1 + b)) / 100.0 *
           batteries_[static_cast<std::size_t>(b)].params().cells;
}

std::int64_t DeviceModel::chargeDurationMs(int b) const
{
    return listValue(kChrgDurationListMinutes, field(kFieldChrgDuration1 + b)) * kMsPerMinute;
}

std::int64_t DeviceModel::dischargeLimitMs(int b) const
{
    // A field of 0 hours ends the discharge at its first check, with the duration alarm unless the
    // end voltage is already reached.
    return field(kFieldDischLimit1 + b) * kMsPerHour;
}

std::int64_t DeviceModel::periodMs() const
{
    // A field of 0 counts as one day, so a period always has a length.
    return std::max(1, field(kFieldCyclePeriod)) * kMsPerDay;
}

int DeviceModel::cycleCount() const
{
    return std::max(1, field(kFieldNumCycles));
}

} // namespace sim
