// The log download over a line that answers with fuzzed bytes: the block ends with the
// separator, holds only lines the log may hold, and the port is closed after it.
#include "FuzzLine.h"

#include "LogDecode.h"
#include "LogProcedures.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    fuzzline::Rig rig(in);
    rig.com.SetResponseTime(1000);
    rig.com.SetShowErrors(true);
    std::vector<std::string> lines;
    cyclerlog::readCyclerLog(rig.com, rig.pause(), rig.prompts,
                             [&](const std::string& l) { lines.push_back(l); });
    FUZZ_ASSERT(!rig.com.Opened());
    FUZZ_ASSERT(!lines.empty() && lines.back() == cyclerlog::kSeparatorLine);
    // Seven records, eight alarms and a timer at most.
    FUZZ_ASSERT(lines.size() <= cyclerlog::kRecordCount + cyclerlog::kAlarmLines.size() + 2);
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string& l = lines[i];
        FUZZ_ASSERT(l.rfind("LOG: ", 0) == 0 || l.rfind("ALM: ", 0) == 0 ||
                    l.rfind("TMR: ", 0) == 0 || l == cyclerlog::kErrorLine);
    }
    // The erase too leaves the port closed.
    cyclerlog::eraseCyclerLog(rig.com);
    FUZZ_ASSERT(!rig.com.Opened());
    return 0;
}
