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
    // Plain message box with an OK button.
    virtual void message(const std::string& text) = 0;
    // File-open dialog; empty when the user cancels.
    virtual std::optional<std::string> openFile(const std::string& title, const std::string& filter,
                                                const std::string& defaultSuffix,
                                                const std::string& directory) = 0;
};

} // namespace cyclerlink
