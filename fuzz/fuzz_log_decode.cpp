// The log, alarm and timer decoders: every line is one the cycler's texts allow.
#include "FuzzLine.h"

#include "LogDecode.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

bool endsWith(const std::string& s, std::string_view end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto records = cyclerlog::decodeLogRecords(text);
    FUZZ_ASSERT(records.size() <= cyclerlog::kRecordCount);
    for (const auto& line : records) {
        // A record whose digits are not hexadecimal stands as the error line.
        if (line == cyclerlog::kErrorLine)
            continue;
        FUZZ_ASSERT(line.rfind("LOG: ", 0) == 0);
        FUZZ_ASSERT(std::any_of(cyclerlog::kEventTexts.begin(), cyclerlog::kEventTexts.end(),
                                [&](std::string_view e) { return endsWith(line, e); }));
    }

    const auto alarms = cyclerlog::decodeAlarms(text);
    FUZZ_ASSERT(alarms.size() <= cyclerlog::kAlarmLines.size());
    for (const auto& line : alarms)
        FUZZ_ASSERT(std::find(cyclerlog::kAlarmLines.begin(), cyclerlog::kAlarmLines.end(), line) !=
                    cyclerlog::kAlarmLines.end());

    if (const auto timer = cyclerlog::decodeTimer(text)) {
        FUZZ_ASSERT(*timer == cyclerlog::kErrorLine ||
                    (timer->rfind("TMR: ", 0) == 0 && endsWith(*timer, cyclerlog::kTimerLineEnd)));
    }

    // Any count of seconds renders, negative and huge ones included.
    if (size >= sizeof(long long)) {
        long long seconds = 0;
        std::memcpy(&seconds, data, sizeof seconds);
        FUZZ_ASSERT(!cyclerlog::FormatElapsedTime(seconds).empty());
    }
    return 0;
}
