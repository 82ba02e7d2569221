#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace cyclerlink {

class TQCCom32;

// The fixed wait of an exchange. Real: a sleep on the UI thread; tests: a virtual clock.
using Pause = std::function<void(int ms)>;

// Command letters. Every command is the letter, an optional payload and CR LF.
inline constexpr char kStatusCommand = 'S';   // answered by the 45-character status frame
inline constexpr char kUploadCommand = 'U';   // carries the settings upload frame; no answer read
inline constexpr char kResetCommand = 'R';    // frames a settings upload; no answer read
inline constexpr char kLogCommand = 'L';      // answered by the 45-character log
inline constexpr char kTimerCommand = 'K';    // answered by the 9-character timer value
inline constexpr char kClearLogCommand = 'C'; // erases the log; no answer read
inline constexpr char kReadingCommand = 'V';  // answered by a voltage and current reading

// Responses are accepted by the LF that ends them at a fixed 1-based position, and some
// by their first letter.
inline constexpr std::size_t kStatusLfPosition = 45;
inline constexpr std::size_t kLogLfPosition = 45;
inline constexpr std::size_t kTimerLfPosition = 9;
inline constexpr char kStatusFirstLetter = 'P';
inline constexpr char kLogFirstLetter = 'L';
inline constexpr char kTimerFirstLetter = 'K';

// The waits of each procedure, in milliseconds, in the order the procedure sends.
// The program reads once, without waiting for an end marker, so each answer must be
// complete within its pause: at 2400 baud a character takes about 4.2 ms, a 45-character
// frame about 190 ms. After R and after the upload frame the cycler needs the time to
// take the new settings before the next command.
struct ReadSettingsPauses {
    int status = 1000;
};
struct WriteSettingsPauses {
    int reset = 1000;
    int upload = 1000;
    int resetAgain = 1000;
    int status = 1000;
};
struct ReadLogPauses {
    int log = 500;
    int status = 500;
    int timer = 500;
};
struct ReadingPauses {
    int status = 500;
    int voltage = 150;
    int voltageReadings = 30; // V commands per averaged reading
};
struct CapturePauses {
    int status = 500; // then, when a file is written, a whole V/I reading
};
struct ExchangePauses {
    ReadSettingsPauses readSettings;
    WriteSettingsPauses writeSettings;
    ReadLogPauses readLog;
    ReadingPauses reading;
    CapturePauses capture;
};
inline constexpr ExchangePauses kPauses{};

// The bytes of one command: letter, payload, CR LF.
std::string frameCommand(char letter, std::string_view payload = {});

// True when the response has LF at the 1-based `position`; shorter responses fail, bytes
// after the position are not looked at.
bool lengthMarkerOk(std::string_view response, std::size_t position);

// True when the response begins with `letter`.
bool firstLetterIs(std::string_view response, char letter);

// One command with an answer: Send the framed command, wait waitMs, take what has arrived
// with one ReadResponse. Opening, purging and closing are the procedure's steps.
std::string exchange(TQCCom32& com, const Pause& pause, char letter, int waitMs,
                     std::string_view payload = {});

// One command whose answer is not read: Send it, then wait waitMs (no wait when 0).
void sendOnly(TQCCom32& com, const Pause& pause, char letter, int waitMs = 0,
              std::string_view payload = {});

} // namespace cyclerlink
