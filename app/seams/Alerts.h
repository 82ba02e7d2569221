#pragma once

#include "CaptureEvent.h"
#include "EventCommand.h"
#include "Notifier.h"

#include <functional>
#include <memory>

// A capture's events as the shop sees them: one desktop notification each, and one run of
// the event command when one is set.
class Alerts {
public:
    // `notifier` may be null: no notifications. `onCommandFailure` is told each failure of
    // the command once (EventCommand).
    Alerts(std::unique_ptr<Notifier> notifier, std::function<void(const QString&)> onCommandFailure,
           int commandTimeoutMs = EventCommand::kDefaultTimeoutMs);

    void setProgram(const QString& program) { command_.setProgram(program); }
    QString program() const { return command_.program(); }
    void raise(const CaptureEvent& event);
    EventCommand& command() { return command_; }

private:
    std::unique_ptr<Notifier> notifier_;
    EventCommand command_;
};
