#pragma once

#include <QString>

#include <array>
#include <string_view>

// What a capture tells the shop about: a stage that ended, an alarm the cycler raised, a
// voltage file that could not be written, a cycler that stopped answering.
struct CaptureEvent {
    enum class Kind { StageEnd, Alarm, FileError, CyclerLost };
    Kind kind = Kind::StageEnd;
    QString port;    // "COM1"
    int battery = 0; // 1 or 2; 0: the event is the cycler's, not a battery's
    QString pack;    // the pack's serial on that battery; empty: none
    QString stage;   // "Dsch", "Chrg"; empty: none
    QString file;    // the voltage file concerned; empty: none
    QString text;    // one line for a person
};

// The kind as the event command receives it, in CYCLER_EVENT and as its argument.
inline constexpr std::array<std::string_view, 4> kCaptureEventKindNames{
    "stage-end", "alarm", "file-error", "cycler-lost"};

inline QString captureEventKindName(CaptureEvent::Kind kind)
{
    const std::string_view name = kCaptureEventKindNames[static_cast<std::size_t>(kind)];
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}
