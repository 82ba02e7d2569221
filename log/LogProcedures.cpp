#include "LogProcedures.h"

#include "Hex.h"
#include "LogDecode.h"
#include "QCCom32.h"

namespace cyclerlog {

using namespace cyclerlink;

std::vector<std::string> readCyclerLog(TQCCom32& com, const Pause& pause, Prompts& prompts)
{
    const ReadLogPauses& waits = kPauses.readLog;
    std::vector<std::string> lines;
    com.Open();
    com.Purge();
    const std::string log = exchange(com, pause, kLogCommand, waits.log);
    if (!isLogResponse(log)) {
        lines.emplace_back(kErrorLine);
    } else {
        for (auto& line : decodeLogRecords(log))
            lines.push_back(std::move(line));
        const std::string status = exchange(com, pause, kStatusCommand, waits.status);
        if (isAlarmStatus(status)) {
            for (auto& line : alarmLines(HexDigitsToBits(alarmFieldText(status), prompts)))
                lines.push_back(std::move(line));
        }
        const std::string timer = exchange(com, pause, kTimerCommand, waits.timer);
        if (auto line = decodeTimer(timer))
            lines.push_back(std::move(*line));
    }
    lines.emplace_back(kSeparatorLine);
    com.Close();
    return lines;
}

void eraseCyclerLog(TQCCom32& com)
{
    com.Open();
    com.Purge();
    com.Send(frameCommand(kClearLogCommand));
    com.Close();
}

} // namespace cyclerlog
