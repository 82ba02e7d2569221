// The end-of-response text and ReadResponse over a line that answers with fuzzed bytes:
// what it returns is what arrived, it stops at its match or its deadline, and it is never
// left in use.
#include "FuzzLine.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::string end = in.ConsumeRandomLengthString(16);
    const std::string match = cyclerlink::decodeEndOfResponse(end);
    // A code stands for one byte, so the decoded text is never longer than the typed one.
    FUZZ_ASSERT(match.size() <= end.size());

    fuzzline::Rig rig(in);
    rig.com.SetEndOfResponse(end);
    FUZZ_ASSERT(rig.com.MatchText() == match);
    rig.com.SetResponseTime(in.ConsumeIntegralInRange<int>(0, 2000));
    rig.com.SetShowErrors(in.ConsumeBool());
    const int rounds = in.ConsumeIntegralInRange<int>(1, 4);
    for (int i = 0; i < rounds; ++i) {
        rig.com.Open();
        rig.com.Send("S\r\n");
        const std::string arrived = rig.line.input;
        const long long started = rig.line.now;
        const std::string got = rig.com.ReadResponse();
        FUZZ_ASSERT(!rig.com.InUse());
        FUZZ_ASSERT(arrived.compare(0, got.size(), got) == 0);
        if (!match.empty() && rig.com.Opened() && !rig.com.TimedOut())
            FUZZ_ASSERT(got.find(match) != std::string::npos);
        // At most one poll per millisecond of each wait, and at most three retried waits.
        FUZZ_ASSERT(rig.line.now - started <= 4LL * (rig.com.ResponseTime() + 2));
    }
    rig.com.Close();
    FUZZ_ASSERT(!rig.com.Opened());
    return 0;
}
