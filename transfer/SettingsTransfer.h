#pragma once

#include "Protocol.h"

#include <functional>
#include <string>

namespace cyclerlink {
class TQCCom32;
}

namespace transfer {

// Called where the procedure advances the transfer progress bar.
using ProgressStep = std::function<void()>;

// The settings read's exchange: Open, Purge, send S, step, wait, read, Close.
// Returns whatever arrived; the caller tests it.
std::string readStatusForSettings(cyclerlink::TQCCom32& com, const cyclerlink::Pause& pause,
                                  const ProgressStep& step);

// The settings write's exchange: Open; R, wait; the upload frame; step, wait; R; step, wait;
// Purge; S; step, wait; read; step; R; Close. Returns the read-back for verification.
std::string writeSettingsAndReadBack(cyclerlink::TQCCom32& com, const cyclerlink::Pause& pause,
                                     const std::string& uploadFrame, const ProgressStep& step);

} // namespace transfer
