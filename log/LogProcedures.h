#pragma once

#include "Protocol.h"

#include <string>
#include <vector>

namespace cyclerlink {
class Prompts;
class TQCCom32;
} // namespace cyclerlink

namespace cyclerlog {

// Downloads the log, the alarms and the timer and returns the lines for the log window:
// the log lines (or the error line when L is not answered), the alarm lines, the timer
// line, and always the separator. S and K are sent only after an accepted L, with no purge
// between them. The port is closed in every case.
std::vector<std::string> readCyclerLog(cyclerlink::TQCCom32& com, const cyclerlink::Pause& pause,
                                       cyclerlink::Prompts& prompts);

// Sends C; nothing is read and nothing waited for.
void eraseCyclerLog(cyclerlink::TQCCom32& com);

} // namespace cyclerlog
