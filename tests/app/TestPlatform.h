#pragma once

#include "Platform.h"
#include "Prompts.h"
#include "SerialBackend.h"

#include <QDateTime>
#include <QString>

#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace apptest {

// What the fake serial device saw and will do. Owned by the test, so it outlives the window
// that owns the backend.
struct FakeSerialState {
    std::set<std::string> unopenable; // device paths whose open fails
    int openFailures = 0;             // the next this many opens fail, whatever the path

    std::vector<std::string> openAttempts; // every path asked for, in order
    std::vector<std::string> opened;       // the paths that did open
    int closes = 0;
    std::vector<std::string> writes;
    std::string input; // bytes waiting to be read
    bool open = false;
};

class FakeSerialBackend : public cyclerlink::SerialBackend {
public:
    explicit FakeSerialBackend(FakeSerialState& state) : state_(state) {}

    bool open(const std::string& devicePath) override
    {
        state_.openAttempts.push_back(devicePath);
        if (state_.openFailures > 0) {
            --state_.openFailures;
            return false;
        }
        if (state_.unopenable.count(devicePath) != 0)
            return false;
        state_.opened.push_back(devicePath);
        state_.open = true;
        return true;
    }
    bool configure(const cyclerlink::LineSettings&) override { return true; }
    void close() override
    {
        ++state_.closes;
        state_.open = false;
    }
    bool isOpen() const override { return state_.open; }
    long long write(std::string_view bytes) override
    {
        state_.writes.emplace_back(bytes);
        return static_cast<long long>(bytes.size());
    }
    int queued() override { return static_cast<int>(state_.input.size()); }
    std::string read(int maxBytes) override
    {
        std::string out = state_.input.substr(0, static_cast<std::size_t>(maxBytes));
        state_.input.erase(0, out.size());
        return out;
    }
    void purge() override { state_.input.clear(); }

private:
    FakeSerialState& state_;
};

// Scripted answers; every box asked for is recorded. With the script used up a warning is
// answered Abort, so a short script ends a retry loop instead of hanging the test.
class ScriptedPrompts : public cyclerlink::Prompts {
public:
    std::deque<Answer> answers;
    std::vector<std::string> warnings;
    std::vector<std::string> messages;
    std::deque<std::optional<std::string>> fileAnswers;
    std::vector<std::string> fileTitles;

    Answer warningAbortRetry(const std::string& text) override
    {
        warnings.push_back(text);
        if (answers.empty())
            return Answer::Abort;
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    void message(const std::string& text) override { messages.push_back(text); }
    std::optional<std::string> openFile(const std::string& title, const std::string&,
                                        const std::string&, const std::string&) override
    {
        fileTitles.push_back(title);
        if (fileAnswers.empty())
            return std::nullopt;
        auto answer = fileAnswers.front();
        fileAnswers.pop_front();
        return answer;
    }
};

// Time that moves only when the program pauses.
struct VirtualClock {
    long long nowMs = 0;
    std::vector<int> pauses;
};

// Everything a test needs to build the windows without touching the machine: COM n is
// "/dev/fakecomN", pauses advance the virtual clock, the date is fixed.
struct TestRig {
    FakeSerialState serial;
    std::shared_ptr<ScriptedPrompts> prompts = std::make_shared<ScriptedPrompts>();
    VirtualClock clock;
    int serialBackendsMade = 0;

    static std::string devicePathOf(int port) { return "/dev/fakecom" + std::to_string(port); }

    Platform platform(const QString& dir)
    {
        Platform p;
        p.makeSerial = [this] {
            ++serialBackendsMade;
            return std::make_unique<FakeSerialBackend>(serial);
        };
        p.prompts = prompts;
        p.pause = [this](int ms) {
            clock.pauses.push_back(ms);
            clock.nowMs += ms;
        };
        p.tickMs = [this] { return clock.nowMs; };
        p.now = [] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); };
        p.devicePath = &TestRig::devicePathOf;
        p.programDir = dir;
        p.workingDir = dir;
        return p;
    }
};

} // namespace apptest
