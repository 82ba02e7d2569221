#pragma once

#include "Prompts.h"

// Message boxes and the file dialog of the desktop.
class QtPrompts : public cyclerlink::Prompts {
public:
    Answer warningAbortRetry(const std::string& text) override;
    void message(const std::string& text) override;
    std::optional<std::string> openFile(const std::string& title, const std::string& filter,
                                        const std::string& defaultSuffix,
                                        const std::string& directory) override;
};
