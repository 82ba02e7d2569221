#pragma once

#include "DeviceModel.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace devtest {

// 1-based positions, as the frames are described; -1 when a character is not a hex digit.
inline long hexAt(std::string_view text, std::size_t first, std::size_t width)
{
    if (first < 1 || first - 1 + width > text.size())
        return -1;
    long value = 0;
    for (std::size_t i = first - 1; i < first - 1 + width; ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

inline char at(std::string_view text, std::size_t position)
{
    return text.at(position - 1);
}

// A "U" line from 19 field values, written the way the tool writes it.
inline std::string uploadLine(const sim::UploadFields& fields)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string line = "U";
    for (auto f : fields) {
        line += kHex[f >> 4];
        line += kHex[f & 0xF];
    }
    return line + "\r\n";
}

// One command line to the model, its single reply's answer back.
inline std::string ask(sim::DeviceModel& model, std::string_view line, std::int64_t nowMs)
{
    const auto replies = model.receive(line, nowMs);
    return replies.empty() ? std::string("<no reply>") : replies.front().answer;
}

struct StageSpan {
    std::uint8_t code;
    std::int64_t startMs; // first sample at which the stage was seen
    std::int64_t lastMs;  // last sample still in it
};

// Runs the model in steps of stepMs up to untilMs and records each stage it passes through.
inline std::vector<StageSpan> runStages(sim::DeviceModel& model, std::int64_t untilMs,
                                        std::int64_t stepMs)
{
    std::vector<StageSpan> spans;
    for (std::int64_t t = model.now(); t <= untilMs; t += stepMs) {
        model.advanceTo(t);
        const std::uint8_t code = model.stageCode();
        if (spans.empty() || spans.back().code != code)
            spans.push_back({code, t, t});
        else
            spans.back().lastMs = t;
    }
    return spans;
}

inline std::vector<std::uint8_t> codes(const std::vector<StageSpan>& spans)
{
    std::vector<std::uint8_t> out;
    for (const auto& s : spans)
        out.push_back(s.code);
    return out;
}

constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

} // namespace devtest
