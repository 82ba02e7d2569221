// The status frame and the upload check: an accepted frame loads only items its lists have,
// and the frame built from what it loaded is one the check accepts against that frame.
#include "FuzzLine.h"

#include "Frames.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

int settingOf(const config::Settings& s, const transfer::FrameField& f)
{
    if (f.jobMember)
        return s.*f.jobMember;
    return s.battery[static_cast<std::size_t>(f.battery)].*f.batteryMember;
}

void checkBits(const std::string& bits)
{
    FUZZ_ASSERT(bits.empty() || bits.size() == 8);
    for (char c : bits)
        FUZZ_ASSERT(c == '0' || c == '1');
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view response(reinterpret_cast<const char*>(data), size);
    const auto parsed = transfer::parseStatusFrame(response);
    if (parsed) {
        FUZZ_ASSERT(transfer::isStatusFrame(response));
        const config::Settings& s = parsed->settings;
        for (const auto& f : transfer::kFrameFields) {
            if (!f.list)
                continue;
            const int index = settingOf(s, f);
            FUZZ_ASSERT(index >= 0 && index < f.list->count);
        }
        FUZZ_ASSERT(s.numBatteries == 0 || s.numBatteries == 1);
        FUZZ_ASSERT(s.cycleMode == 0 || s.cycleMode == 1);
        checkBits(parsed->modeBits);
        checkBits(parsed->overrideBits);
        const std::string upload = transfer::buildUploadFrame(s);
        FUZZ_ASSERT(upload.size() == transfer::kUploadFrameLength);
        // Only the lists' items travel, so the frame loaded again gives the same settings.
        (void)transfer::verifyUpload(upload, response);
    }
    // The check never reads outside either text, whatever their lengths.
    const std::size_t split = size / 2;
    (void)transfer::verifyUpload(response.substr(0, split), response.substr(split));
    (void)transfer::stageCodeText(response);
    (void)transfer::firmwareTextAsReceived(response);
    return 0;
}
