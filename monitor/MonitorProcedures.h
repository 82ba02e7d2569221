#pragma once

#include "Protocol.h"
#include "Reading.h"

#include <functional>
#include <optional>
#include <string>

namespace cyclerlink {
class TQCCom32;
}

namespace monitor {

// Called once a whole status frame names a stage, right before the first V: the window
// shows "Averaging...", repaints and disables the controls there.
using BeforeAveraging = std::function<void()>;

struct ReadingResult {
    ReadingStatus status = ReadingStatus::CommunicationError;
    // With InStage: the means of all samples, or none when an answer to V was garbled, cut
    // short of count B's last digit or missing (the reading is void). Empty otherwise, since no V
    // was sent.
    std::optional<Means> means;
};

// The averaged reading: Open, Purge, S, wait, read and test; when a stage runs, the hook,
// then 30 times V, wait, read. All 30 V are sent even after a garbled answer, so the
// exchange always takes the same time. The port is left open.
ReadingResult takeReading(cyclerlink::TQCCom32& com, const cyclerlink::Pause& pause,
                          const BeforeAveraging& beforeAveraging);

// A capture tick's own status exchange: Open, Purge, S, wait, read. Returns what arrived
// (decideCapture tests it). The port is left open; the reading that follows reopens it.
std::string captureStatus(cyclerlink::TQCCom32& com, const cyclerlink::Pause& pause);

} // namespace monitor
