// Reading the settings over a line that answers with fuzzed bytes: the port is closed at the
// end, and only an answer that passes as a status frame loads anything.
#include "FuzzLine.h"

#include "Frames.h"
#include "SettingsTransfer.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    fuzzline::Rig rig(in);
    rig.com.SetBaud(2400);
    rig.com.SetResponseTime(1000);
    rig.com.SetShowErrors(true);
    int steps = 0;
    const std::string response =
        transfer::readStatusForSettings(rig.com, rig.pause(), [&] { ++steps; });
    FUZZ_ASSERT(!rig.com.Opened());
    FUZZ_ASSERT(!rig.com.InUse());
    FUZZ_ASSERT(steps == 1);
    if (transfer::parseStatusFrame(response))
        FUZZ_ASSERT(transfer::isStatusFrame(response) && rig.line.opens > 0);
    return 0;
}
