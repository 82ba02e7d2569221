#include "SettingsTransfer.h"

#include "QCCom32.h"

namespace transfer {

using namespace cyclerlink;

std::string readStatusForSettings(TQCCom32& com, const Pause& pause, const ProgressStep& step)
{
    com.Open();
    com.Purge();
    com.Send(frameCommand(kStatusCommand));
    step();
    pause(kPauses.readSettings.status);
    std::string response = com.ReadResponse();
    com.Close();
    return response;
}

std::string writeSettingsAndReadBack(TQCCom32& com, const Pause& pause,
                                     const std::string& uploadFrame, const ProgressStep& step)
{
    const WriteSettingsPauses& waits = kPauses.writeSettings;
    com.Open();
    sendOnly(com, pause, kResetCommand, waits.reset);
    // The upload frame is the whole "U" line, its own CR LF included.
    com.Send(uploadFrame);
    step();
    pause(waits.upload);
    com.Send(frameCommand(kResetCommand));
    step();
    pause(waits.resetAgain);
    // Whatever the cycler said to R and U is not read: the purge drops it before S.
    com.Purge();
    com.Send(frameCommand(kStatusCommand));
    step();
    pause(waits.status);
    std::string response = com.ReadResponse();
    step();
    sendOnly(com, pause, kResetCommand);
    com.Close();
    return response;
}

} // namespace transfer
