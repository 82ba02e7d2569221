// The V response, the reading over a fuzzed line, and the capture decision.
#include "FuzzLine.h"

#include "MonitorProcedures.h"
#include "Reading.h"
#include "VoltageFile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::string reply = in.ConsumeRandomLengthString(64);
    // A reply may fail to parse; one that parses is followed through sample, mean and display
    // text.
    if (const auto counts = monitor::parseReading(reply)) {
        FUZZ_ASSERT(counts->a <= 0xFFFF && counts->b <= 0xFFFF);
        const monitor::Sample s = monitor::toSample(*counts);
        FUZZ_ASSERT(std::isfinite(s.volts) && s.volts >= 0);
        monitor::Means m;
        m.add(s);
        const auto texts = monitor::readingTexts(m);
        FUZZ_ASSERT(!texts.volts.empty() && !texts.milliamps.empty());
    }

    const std::string status = in.ConsumeRandomLengthString(64);
    const std::string current = in.ConsumeRandomLengthString(64);
    const auto decision = monitor::decideCapture(status, current, "/data/");
    using Kind = monitor::CaptureDecision::Kind;
    // For these two kinds the prefix must be the one that the stage in the status text selects.
    if (decision.kind == Kind::ContinueFile || decision.kind == Kind::NewFile)
        FUZZ_ASSERT(monitor::prefixForStageText(transfer::stageCodeText(status)) ==
                    decision.prefix);
    FUZZ_ASSERT((decision.kind == Kind::CommunicationError) == !transfer::isStatusFrame(status));
    if (decision.kind == Kind::ContinueFile || decision.kind == Kind::NewFile) {
        // Searching backwards from position 0 is a starts-with test: the current file continues
        // only if its path begins with the folder and the decided prefix, and any other path must
        // give NewFile.
        const bool same = current.rfind("/data/" + std::string(decision.prefix), 0) == 0;
        FUZZ_ASSERT(same == (decision.kind == Kind::ContinueFile));
    }

    // The line answers from the bytes the three texts left over; once they run out the port still
    // opens, but every answer is empty.
    fuzzline::Rig rig(in);
    rig.com.SetResponseTime(1000);
    rig.com.SetShowErrors(true);
    int averaging = 0;
    const auto result = monitor::takeReading(rig.com, rig.pause(), [&] { ++averaging; });
    FUZZ_ASSERT(!rig.com.InUse());
    // The callback must run once when the status is InStage and not at all otherwise.
    FUZZ_ASSERT(averaging == (result.status == monitor::ReadingStatus::InStage ? 1 : 0));
    // Checked one way only: means imply InStage, but InStage need not bring means.
    if (result.means) {
        FUZZ_ASSERT(result.status == monitor::ReadingStatus::InStage);
        FUZZ_ASSERT(std::isfinite(result.means->volts) && std::isfinite(result.means->milliamps));
    }
    (void)monitor::captureStatus(rig.com, rig.pause());
    return 0;
}
