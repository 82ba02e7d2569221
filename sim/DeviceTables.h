#pragma once

#include <array>
#include <cstdint>

// What the simulated cycler knows about itself: frame layouts, codes and the meaning of the
// uploaded settings. Written from the device's side, independently of the tool's parsers,
// so the two check each other.
namespace sim {

inline constexpr std::uint8_t kFirmwareVersion = 0x0C;

// Line timing: 2400 baud, 10 bits per character (start, 8 data, stop).
inline constexpr int kBaud = 2400;
inline constexpr int kBitsPerChar = 10;
// Time on the wire of n characters, in microseconds (n x 4166.67 us).
constexpr std::int64_t charsToMicros(std::int64_t n)
{
    return n * kBitsPerChar * 1'000'000 / kBaud;
}

// The timer and the log's times count units of two minutes; fields hold five hex digits.
inline constexpr std::int64_t kTimeUnitMs = 120'000;
inline constexpr std::uint32_t kMaxTimeUnits = 0xFFFFF;

// Upload line: "U", 19 two-digit fields, CR LF. Field numbers below count from 1.
inline constexpr int kUploadFieldCount = 19;
inline constexpr int kUploadLineLength = 1 + 2 * kUploadFieldCount + 2; // 41
using UploadFields = std::array<std::uint8_t, kUploadFieldCount>;

enum UploadField : int {
    kFieldMode = 1,
    kFieldAlarmPlace = 2, // always 00 from the tool; the device keeps its own alarms
    kFieldCyclePeriod = 3,
    kFieldChrgDuration1 = 4,
    kFieldChrgDuration2 = 5,
    kFieldChrgCurrent1 = 6,
    kFieldChrgCurrent2 = 7,
    kFieldDischCurrent1 = 8,
    kFieldDischCurrent2 = 9,
    kFieldDischVolt1 = 10,
    kFieldDischVolt2 = 11,
    kFieldNumCycles = 12,
    kFieldCapacity1 = 13,
    kFieldCapacity2 = 14,
    kFieldCells1 = 15,
    kFieldCells2 = 16,
    kFieldOverride = 17,
    kFieldDischLimit1 = 18,
    kFieldDischLimit2 = 19,
};

// Mode byte bits.
inline constexpr std::uint8_t kModeRestoration = 0x01;
inline constexpr std::uint8_t kModeTwoBatteries = 0x02;

// Status frame, 45 characters (positions from 1): "P", firmware (2-3), mode byte (4-5),
// alarm flags (6-7), upload fields 3..19 (8-41), stage code (42-43), CR (44), LF (45).
inline constexpr int kStatusFrameLength = 45;
inline constexpr char kStatusMark = 'P';

// Log answer: "L", seven records of one event digit and five time digits, CR, LF.
inline constexpr int kLogRecords = 7;
inline constexpr int kLogFrameLength = 45;
// Timer answer: "K", a blank, five time digits, CR, LF. Positions 2 and 8 are not read by
// the tool; a blank and CR keep the answer printable and line-ended like the others.
inline constexpr int kTimerFrameLength = 9;
// Reading answer: "V", count A (4 digits), count B (4 digits), CR, LF.
inline constexpr int kReadingFrameLength = 11;

// Reading conversion: one count of B is 20/1024 V; B - A counts 3.90625 mA each.
inline constexpr double kVoltsPerCount = 0.01953125;
inline constexpr double kMilliampsPerCount = 3.90625;

// The discharge path: the current flows through a 5 ohm sense resistor (count B - count A
// is the drop across it) and needs 0.65 V left over the regulator. A pack too low for the
// set current gets only what this allows, and the device raises the discharge alarm.
inline constexpr double kSenseOhms = 5.0;
inline constexpr double kHeadroomVolts = 0.65;

// Stage codes reported at status positions 42-43.
inline constexpr std::uint8_t kStageIdle = 0x01; // Periodic job waiting for its next period
inline constexpr std::uint8_t kStageDischarge1 = 0x02;
inline constexpr std::uint8_t kStageCharge1 = 0x04;
inline constexpr std::uint8_t kStageDischarge2 = 0x08;
inline constexpr std::uint8_t kStageCharge2 = 0x10;
inline constexpr std::uint8_t kStageOff = 0x20;    // no job: restoration finished or not started
inline constexpr std::uint8_t kStageFlag40 = 0x40; // optional marker beside a battery stage

// Log event codes.
enum class Event : std::uint8_t {
    None = 0,
    Discharging1 = 1,
    Charging1 = 2,
    Discharging2 = 3,
    Charging2 = 4,
    Idle = 5,
    Off = 6,
    EndOfCycle = 7,
};

// Alarm flag bits; battery b (0 or 1) uses bit (base << 4 * b).
inline constexpr std::uint8_t kAlarmDischargeCurrent = 0x01;
inline constexpr std::uint8_t kAlarmDischargeDuration = 0x02;
inline constexpr std::uint8_t kAlarmChargeCurrent = 0x04;
inline constexpr std::uint8_t kAlarmIdleVoltage = 0x08;
constexpr std::uint8_t alarmBit(std::uint8_t base, int battery)
{
    return static_cast<std::uint8_t>(base << (4 * battery));
}

// What the device makes of the index-coded fields. Out-of-range indexes are held to the
// ends of the lists, as a device clamps a setpoint it cannot produce.
struct IndexedList {
    int count;
    int first;
    int step;
};
inline constexpr IndexedList kCurrentListMa{46, 50, 10};          // charge and discharge
inline constexpr IndexedList kVoltLimitListCentivolts{27, 20, 5}; // per cell
inline constexpr IndexedList kChrgDurationListMinutes{72, 30, 30};

constexpr int listValue(const IndexedList& list, int index)
{
    const int i = index < 0 ? 0 : (index >= list.count ? list.count - 1 : index);
    return list.first + list.step * i;
}

// The settings a device fresh from the factory holds: Periodic, one battery, 21 days,
// 2 cycles, each battery 2000 mAh, 6 cells, 400 mA / 1.00 V per cell, 200 mA for 12.0 h,
// discharge limit 8 h.
inline constexpr UploadFields kFactorySettings{0x00, 0x00, 0x15, 0x17, 0x17, 0x0F, 0x0F,
                                               0x23, 0x23, 0x10, 0x10, 0x02, 0x14, 0x14,
                                               0x06, 0x06, 0x00, 0x08, 0x08};

} // namespace sim
