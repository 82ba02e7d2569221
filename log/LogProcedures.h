#pragma once

#include "Protocol.h"

#include <functional>
#include <string>

namespace cyclerlink {
class Prompts;
class TQCCom32;
} // namespace cyclerlink

namespace cyclerlog {

using AppendLine = std::function<void(const std::string& line)>;

// Downloads the log, the alarms and the timer and hands each line for the log window on as
// soon as it is decoded: the log lines (or the error line when L is not answered), the alarm
// lines, the timer line, and always the separator; then the port is closed. S and K are
// sent only after an accepted L, with no purge between them.
void readCyclerLog(cyclerlink::TQCCom32& com, const cyclerlink::Pause& pause,
                   cyclerlink::Prompts& prompts, const AppendLine& append);

// Sends C; nothing is read and nothing waited for.
void eraseCyclerLog(cyclerlink::TQCCom32& com);

} // namespace cyclerlog
