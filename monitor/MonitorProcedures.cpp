/*
 * Fetches the cycler's status and, while a stage runs, a series of voltage and current samples.
 * Both entry points start with statusExchange, whose purge clears old input before the status
 * command. The answers are judged and averaged by the functions of Reading.
 */
#include "MonitorProcedures.h"

#include "QCCom32.h"

namespace monitor {

using namespace cyclerlink;

namespace {

std::string statusExchange(TQCCom32& com, const Pause& pause, int waitMs)
{
    com.Open();
    com.Purge();
    return exchange(com, pause, kStatusCommand, waitMs);
}

} // namespace

ReadingResult takeReading(TQCCom32& com, const Pause& pause, const BeforeAveraging& beforeAveraging)
{
    const ReadingPauses& waits = kPauses.reading;
    ReadingResult result;
    result.status = readingStatus(statusExchange(com, pause, waits.status));
    if (result.status != ReadingStatus::InStage)
        return result;

    // The hook may be left empty, and calling an empty std::function throws.
    if (beforeAveraging)
        beforeAveraging();
    // No purge between the V commands: an answer that arrives late is read with the next.
    result.means = meansOfAnswers(waits.voltageReadings, [&] {
        return exchange(com, pause, kReadingCommand, waits.voltage);
    });
    return result;
}

std::string captureStatus(TQCCom32& com, const Pause& pause)
{
    return statusExchange(com, pause, kPauses.capture.status);
}

} // namespace monitor
