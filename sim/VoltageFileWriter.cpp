#include "VoltageFileWriter.h"

#include "Protocol.h"
#include "Reading.h"
#include "RecordAppend.h"
#include "RecordWriter.h"
#include "VoltageFile.h"
#include "VoltageFileName.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace sim {

namespace {

// The capture timer's interval; its first tick comes one interval after it is switched on.
constexpr std::int64_t kTickMs = 30'000;
// A job that has not ended after this long is not captured further.
constexpr std::int64_t kLongestJobMs = 400LL * 24 * 3'600'000;

voltagefile::LocalDateTime localTime(std::time_t start, std::int64_t ms)
{
    const std::time_t t = start + static_cast<std::time_t>(ms / 1000);
    // One thread writes the files; std::localtime is what both platforms' libraries have.
    const std::tm tm = *std::localtime(&t);
    return {tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// One command as the tool sends it, and the device's answer as far as it gives one.
std::string exchange(DeviceModel& device, char command, std::int64_t atMs)
{
    const std::string line{command, '\r', '\n'};
    const std::vector<Reply> replies = device.receive(line, atMs);
    return replies.empty() ? std::string() : replies.front().answer;
}

} // namespace

VoltageFilesResult writeVoltageFiles(const DeviceOptions& options, const std::string& folder,
                                     std::time_t start)
{
    VoltageFilesResult result;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        result.error = folder + ": " + ec.message();
        return result;
    }
    std::string prefix = folder;
    if (prefix.empty() || prefix.back() != '/')
        prefix += '/';

    const cyclerlink::ExchangePauses& pauses = cyclerlink::kPauses;
    DeviceModel device(options, 0);
    std::string currentFile(voltagefile::kNoVoltageFile);
    std::int64_t fileStartMs = 0;
    for (std::int64_t tick = kTickMs; tick <= kLongestJobMs; tick += kTickMs) {
        std::int64_t now = tick;
        const std::string status = exchange(device, cyclerlink::kStatusCommand, now);
        now += pauses.capture.status;
        const monitor::CaptureDecision decision =
            monitor::decideCapture(status, currentFile, prefix);
        switch (decision.kind) {
        case monitor::CaptureDecision::Kind::CommunicationError:
            continue;
        case monitor::CaptureDecision::Kind::NoStage:
            return result; // idle until the next period, or off: the job is done
        case monitor::CaptureDecision::Kind::NewFile:
            currentFile =
                voltagefile::voltageFileName(prefix, decision.prefix, localTime(start, now));
            fileStartMs = now;
            if (std::filesystem::exists(currentFile, ec)) {
                result.error = currentFile + ": exists already; not written";
                return result;
            }
            result.files.push_back({currentFile, 0});
            break;
        case monitor::CaptureDecision::Kind::ContinueFile:
            break;
        }

        // The averaged reading, as the "Manual V/I Read" button takes it.
        const std::string readingStatus = exchange(device, cyclerlink::kStatusCommand, now);
        now += pauses.reading.status;
        std::optional<monitor::Means> means;
        if (monitor::readingStatus(readingStatus) == monitor::ReadingStatus::InStage)
            means = monitor::meansOfAnswers(pauses.reading.voltageReadings, [&] {
                const std::string answer = exchange(device, cyclerlink::kReadingCommand, now);
                now += pauses.reading.voltage;
                return answer;
            });
        const monitor::ReadingTexts texts = monitor::readingTexts(means);
        const std::string record = voltagefile::voltageRecord(
            voltagefile::elapsedSeconds(now - fileStartMs), texts.volts, texts.milliamps);
        if (const auto failure = monitor::appendRecord(currentFile, record)) {
            result.error = currentFile + ": " + *failure;
            return result;
        }
        ++result.files.back().records;
    }
    result.error = "the job did not end within 400 days; the files hold its start";
    return result;
}

} // namespace sim
