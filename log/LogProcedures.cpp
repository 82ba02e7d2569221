/*
 * Runs the log exchanges over a port that each procedure opens, purges and closes itself. Reading
 * passes each answer through the decoders and hands the lines to the caller's append. Erasing
 * sends its command and reads no answer.
 */
#include "LogProcedures.h"

#include "Hex.h"
#include "LogDecode.h"
#include "QCCom32.h"

namespace cyclerlog {

using namespace cyclerlink;

void readCyclerLog(TQCCom32& com, const Pause& pause, Prompts& prompts, const AppendLine& append)
{
    const ReadLogPauses& waits = kPauses.readLog;
    com.Open();
    com.Purge();
    const std::string log = exchange(com, pause, kLogCommand, waits.log);
    if (!isLogResponse(log)) {
        append(std::string(kErrorLine));
    } else {
        for (const auto& line : decodeLogRecords(log))
            append(line);
        const std::string status = exchange(com, pause, kStatusCommand, waits.status);
        if (isAlarmStatus(status)) {
            for (const auto& line : alarmLines(HexDigitsToBits(alarmFieldText(status), prompts)))
                append(line);
        }
        // Asked for even when the status answer was refused, so a bad status costs only the alarm
        // lines.
        const std::string timer = exchange(com, pause, kTimerCommand, waits.timer);
        if (auto line = decodeTimer(timer))
            append(*line);
    }
    append(std::string(kSeparatorLine));
    com.Close();
}

void eraseCyclerLog(TQCCom32& com)
{
    com.Open();
    com.Purge();
    com.Send(frameCommand(kClearLogCommand));
    com.Close();
}

} // namespace cyclerlog
