// Writing the settings over a line that answers with fuzzed bytes: the port is closed at the
// end, and the check accepts only an answer to S that repeats the upload.
#include "FuzzLine.h"

#include "Frames.h"
#include "SettingsTransfer.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    // Settings as a fuzzed status frame loads them, else the start-up ones.
    config::Settings settings;
    if (const auto parsed = transfer::parseStatusFrame(in.ConsumeBytesAsString(45)))
        settings = parsed->settings;
    const std::string upload = transfer::buildUploadFrame(settings);

    fuzzline::Rig rig(in);
    rig.com.SetResponseTime(1000);
    rig.com.SetShowErrors(true);
    const std::string response =
        transfer::writeSettingsAndReadBack(rig.com, rig.pause(), upload, [] {});
    FUZZ_ASSERT(!rig.com.Opened());
    FUZZ_ASSERT(!rig.com.InUse());
    // The purge before S drops earlier answers, so an accepted answer is S's. (Whether U went
    // out cannot be told: this line may repeat settings it never received, as a cycler that
    // held them already would.)
    bool statusSent = false;
    for (const auto& w : rig.line.writes)
        statusSent = statusSent || w == "S\r\n";
    if (transfer::verifyUpload(upload, response)) {
        FUZZ_ASSERT(statusSent);
        FUZZ_ASSERT(response.substr(transfer::kVerifyStatusPos - 1, transfer::kVerifyLength) ==
                    upload.substr(transfer::kVerifyUploadPos - 1, transfer::kVerifyLength));
    }
    return 0;
}
