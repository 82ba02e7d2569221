#pragma once

#include "Prompts.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace simtest {

// Scripted message boxes: every text asked is recorded; warnings are answered from the
// queue, then Abort, so a retry loop ends instead of hanging the test. Header-only, so
// tests that link no windows can use it too.
class ScriptedPrompts : public cyclerlink::Prompts {
public:
    std::deque<Answer> answers;
    std::vector<std::string> warnings;
    // The details of each warning, by its index in `warnings` (empty where none were given).
    std::vector<std::string> warningDetails;
    // Runs as each warning is asked, before it is answered: the user mending the line
    // before answering Retry.
    std::function<void(const std::string& text)> onWarning;
    std::vector<std::string> messages;
    // Runs as each plain message is shown, before it is dismissed.
    std::function<void(const std::string& text)> onMessage;
    // Questions asked, answered from the queue, then No.
    std::vector<std::string> questions;
    std::deque<bool> questionAnswers;
    std::deque<std::optional<std::string>> fileAnswers;
    std::vector<std::string> fileTitles;

    Answer warningAbortRetry(const std::string& text) override
    {
        return warningAbortRetryWithDetails(text, {});
    }
    Answer warningAbortRetryWithDetails(const std::string& text,
                                        const std::string& details) override
    {
        warnings.push_back(text);
        warningDetails.push_back(details);
        if (onWarning)
            onWarning(text);
        if (answers.empty())
            return Answer::Abort;
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    void message(const std::string& text) override
    {
        messages.push_back(text);
        if (onMessage)
            onMessage(text);
    }
    bool question(const std::string& text) override
    {
        questions.push_back(text);
        if (questionAnswers.empty())
            return false;
        const bool yes = questionAnswers.front();
        questionAnswers.pop_front();
        return yes;
    }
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

} // namespace simtest
