#pragma once

// A serial line for fuzzing the procedures: every command line written is answered with the
// next answer taken from the fuzzer's bytes, all there at once. Time is virtual: pauses and
// polls move it, so no target waits for real.

#include "Prompts.h"
#include "Protocol.h"
#include "QCCom32.h"
#include "SerialBackend.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace fuzzline {

// Aborts with a message, so a broken invariant stops the fuzzer in release builds too.
#define FUZZ_ASSERT(condition)                                                                     \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "invariant broken: %s (%s:%d)\n", #condition, __FILE__,           \
                         __LINE__);                                                                \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

struct LineState {
    long long now = 0;
    bool open = false;
    int opens = 0;
    std::string input;
    std::vector<std::string> writes;
};

class FuzzBackend : public cyclerlink::SerialBackend {
public:
    FuzzBackend(LineState& line, FuzzedDataProvider& data) : line_(line), data_(data) {}

    bool open(const std::string&) override
    {
        // A port that will not open is one of the inputs too.
        if (data_.remaining_bytes() > 0 && data_.ConsumeIntegralInRange<int>(0, 15) == 0)
            return false;
        ++line_.opens;
        return line_.open = true;
    }
    bool configure(const cyclerlink::LineSettings&) override { return line_.open; }
    void drainOutput() override {}
    void close() override
    {
        line_.open = false;
        line_.input.clear();
    }
    bool isOpen() const override { return line_.open; }
    long long write(std::string_view bytes) override
    {
        FUZZ_ASSERT(line_.open);
        line_.writes.emplace_back(bytes);
        if (!bytes.empty() && bytes.back() == '\n')
            line_.input += data_.ConsumeRandomLengthString(200);
        return static_cast<long long>(bytes.size());
    }
    int queued() override { return static_cast<int>(line_.input.size()); }
    std::string read(int maxBytes) override
    {
        FUZZ_ASSERT(maxBytes >= 0);
        std::string out = line_.input.substr(0, static_cast<std::size_t>(maxBytes));
        line_.input.erase(0, out.size());
        return out;
    }
    void purge() override { line_.input.clear(); }

private:
    LineState& line_;
    FuzzedDataProvider& data_;
};

// Message boxes answered from the fuzzer's bytes; Retry is bounded so every run ends.
class FuzzPrompts : public cyclerlink::Prompts {
public:
    explicit FuzzPrompts(FuzzedDataProvider& data) : data_(data) {}
    Answer warningAbortRetry(const std::string&) override
    {
        if (++warnings > 3 || data_.remaining_bytes() == 0)
            return Answer::Abort;
        return data_.ConsumeBool() ? Answer::Retry : Answer::Abort;
    }
    void message(const std::string&) override { ++messages; }
    std::optional<std::string> openFile(const std::string&, const std::string&, const std::string&,
                                        const std::string&) override
    {
        return std::nullopt;
    }
    int warnings = 0;
    int messages = 0;

private:
    FuzzedDataProvider& data_;
};

// The serial component on a fuzzed line, COM1 selected, with a pause that moves time.
struct Rig {
    explicit Rig(FuzzedDataProvider& d)
        : data(d), prompts(d),
          com(std::make_unique<FuzzBackend>(line, d), prompts,
              cyclerlink::TQCCom32::Environment{
                  [](int port) { return "/dev/fuzz" + std::to_string(port); },
                  [this] { return line.now; }, [] {}, [this] { line.now += 1; }})
    {
        com.SetPort(1);
    }
    cyclerlink::Pause pause()
    {
        return [this](int ms) {
            FUZZ_ASSERT(ms >= 0);
            line.now += ms;
        };
    }

    FuzzedDataProvider& data;
    LineState line;
    FuzzPrompts prompts;
    cyclerlink::TQCCom32 com;
};

} // namespace fuzzline
