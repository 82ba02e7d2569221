#pragma once

#include <optional>
#include <string>

namespace cyclerlink {

// Message boxes and the file dialog, behind one seam so tests can script the answers.
class Prompts {
public:
    enum class Answer { Abort, Retry, Closed };

    virtual ~Prompts() = default;

    // Warning box with the buttons Abort and Retry.
    virtual Answer warningAbortRetry(const std::string& text) = 0;
    // The same box with `details` beside its text, which stays as it is (the system's
    // reason for a failure the text names). Where details cannot be shown, the box alone.
    virtual Answer warningAbortRetryWithDetails(const std::string& text, const std::string& details)
    {
        (void)details;
        return warningAbortRetry(text);
    }
    // Plain message box with an OK button.
    virtual void message(const std::string& text) = 0;
    // A question with the buttons Yes and No; closing the box answers No.
    virtual bool question(const std::string& text)
    {
        (void)text;
        return false;
    }
    // File-open dialog; empty when the user cancels.
    virtual std::optional<std::string> openFile(const std::string& title, const std::string& filter,
                                                const std::string& defaultSuffix,
                                                const std::string& directory) = 0;
};

} // namespace cyclerlink
