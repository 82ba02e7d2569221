#pragma once

#include "Prompts.h"

#include <QPointer>

#include <functional>
#include <vector>

class QDialog;

// Message boxes and the file dialog of the desktop.
class QtPrompts : public cyclerlink::Prompts {
public:
    Answer warningAbortRetry(const std::string& text) override;
    // The details are the box's informative text, shown under its text at once.
    Answer warningAbortRetryWithDetails(const std::string& text,
                                        const std::string& details) override;
    void message(const std::string& text) override;
    bool question(const std::string& text) override;
    std::optional<std::string> openFile(const std::string& title, const std::string& filter,
                                        const std::string& defaultSuffix,
                                        const std::string& directory) override;

    // The program is ending: nobody is left to answer. Every box or dialog that is up is
    // answered as its Abort, OK, No or Cancel would be, and any asked later gets that answer
    // at once, unshown, so a procedure waiting on one ends in its own failure outcome.
    void endAll();
    bool ending() const { return ending_; }

private:
    // A box or dialog up, innermost last, with how the end answers it.
    struct Shown {
        QPointer<QDialog> dialog;
        std::function<void()> answer;
    };
    int runShown(QDialog& dialog, std::function<void()> answer);

    std::vector<Shown> shown_;
    bool ending_ = false;
};
