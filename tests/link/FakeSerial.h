#pragma once

#include "Prompts.h"
#include "QCCom32.h"
#include "ScriptedPrompts.h"
#include "SerialBackend.h"

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace linktest {

// What the fake line did and will do. Lives in the test, so it outlasts the component.
struct FakeLine {
    long long now = 0;    // virtual milliseconds; moves only between polls and in pauses
    int openFailures = 0; // the next this many opens fail
    bool configureFails = false;
    int shortWrite = 0; // bytes a write leaves unwritten
    // Virtual ms each written byte takes to leave (0: the output goes at once), and whether
    // it never leaves at all (a line held by its handshake).
    long long msPerOutputChar = 0;
    bool outputStuck = false;
    // The device went away: a held port is lost, and opens fail until it is back.
    bool gone = false;

    int openAttempts = 0;
    std::vector<std::string> openedPaths;
    std::vector<cyclerlink::LineSettings> configured;
    int closes = 0;
    int purges = 0;
    // Every call that acts on the line, in order: "open", "configure", "write", "drain",
    // "close", "purge" (counts and reads left out).
    std::vector<std::string> calls;
    int queuedCalls = 0;
    int outputQueuedCalls = 0;
    long long outputDoneAt = 0; // when the last byte written has left
    long long outputBytes = 0;  // bytes of the last write still leaving then
    std::vector<int> readSizes;
    std::vector<std::string> writes;
    bool open = false;

    // Bytes in the input queue, and bytes still on the wire with their arrival time.
    std::string input;
    std::deque<std::pair<long long, std::string>> arriving;

    // Bytes that arrive at virtual time `at`.
    void arriveAt(long long at, std::string bytes) { arriving.emplace_back(at, std::move(bytes)); }
    // A reply sent from now on, one character every msPerChar, as a real line delivers it.
    void replyFromNow(const std::string& bytes, long long msPerChar)
    {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            arriveAt(now + static_cast<long long>(i + 1) * msPerChar, bytes.substr(i, 1));
    }
    void deliver()
    {
        while (!arriving.empty() && arriving.front().first <= now) {
            if (open)
                input += arriving.front().second;
            arriving.pop_front();
        }
    }
};

class FakeBackend : public cyclerlink::SerialBackend {
public:
    explicit FakeBackend(FakeLine& line) : line_(line) {}

    bool open(const std::string& devicePath) override
    {
        ++line_.openAttempts;
        line_.calls.emplace_back("open");
        if (line_.openFailures > 0 || line_.gone) {
            if (line_.openFailures > 0)
                --line_.openFailures;
            return false;
        }
        line_.openedPaths.push_back(devicePath);
        line_.open = true;
        return true;
    }
    bool configure(const cyclerlink::LineSettings& settings) override
    {
        line_.calls.emplace_back("configure");
        line_.configured.push_back(settings);
        return !line_.configureFails;
    }
    void drainOutput() override { line_.calls.emplace_back("drain"); }
    void close() override
    {
        line_.calls.emplace_back("close");
        ++line_.closes;
        line_.open = false;
        line_.input.clear();
    }
    bool isOpen() const override { return line_.open; }
    bool lost() const override { return line_.open && line_.gone; }
    long long write(std::string_view bytes) override
    {
        line_.calls.emplace_back("write");
        if (lost())
            return -1;
        line_.writes.emplace_back(bytes);
        if (onWrite)
            onWrite(std::string(bytes));
        const long long taken = static_cast<long long>(bytes.size()) - line_.shortWrite;
        line_.outputBytes = taken + outputQueued();
        line_.outputDoneAt = line_.now + line_.outputBytes * line_.msPerOutputChar;
        return taken;
    }
    int outputQueued() override
    {
        ++line_.outputQueuedCalls;
        if (lost())
            return 0;
        if (line_.outputStuck)
            return static_cast<int>(line_.outputBytes);
        const long long left = line_.outputDoneAt - line_.now;
        if (left <= 0 || line_.msPerOutputChar == 0)
            return 0;
        return static_cast<int>((left + line_.msPerOutputChar - 1) / line_.msPerOutputChar);
    }
    int queued() override
    {
        ++line_.queuedCalls;
        if (lost())
            return 0;
        line_.deliver();
        return static_cast<int>(line_.input.size());
    }
    std::string read(int maxBytes) override
    {
        line_.readSizes.push_back(maxBytes);
        std::string out = line_.input.substr(0, static_cast<std::size_t>(maxBytes));
        line_.input.erase(0, out.size());
        return out;
    }
    void purge() override
    {
        line_.calls.emplace_back("purge");
        ++line_.purges;
        line_.input.clear();
    }

    std::function<void(const std::string&)> onWrite;

private:
    FakeLine& line_;
};

using FakePrompts = simtest::ScriptedPrompts;

// A component over the fake line with a virtual clock, COM n mapped to "/dev/fakeN".
struct FakeRig {
    FakeLine line;
    FakePrompts prompts;
    FakeBackend* backend = nullptr;
    int processedEvents = 0;
    int msBetweenPolls = 1; // virtual time that passes between two polls of a wait
    int pollPauses = 0;
    std::function<void()> onPoll; // runs in each pause between polls
    std::unique_ptr<cyclerlink::TQCCom32> com;

    FakeRig()
    {
        auto b = std::make_unique<FakeBackend>(line);
        backend = b.get();
        cyclerlink::TQCCom32::Environment env;
        env.devicePath = [](int port) { return "/dev/fake" + std::to_string(port); };
        env.tickMs = [this] { return line.now; };
        env.processEvents = [this] { ++processedEvents; };
        env.betweenPolls = [this] {
            ++pollPauses;
            line.now += msBetweenPolls;
            if (onPoll)
                onPoll();
        };
        com = std::make_unique<cyclerlink::TQCCom32>(std::move(b), prompts, std::move(env));
    }
};

} // namespace linktest
