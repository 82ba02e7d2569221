/*
 * Turns each capture event into a titled desktop notification, then hands the same event to the
 * event command.
 */
#include "Alerts.h"

namespace {

QString titleOf(const CaptureEvent& e)
{
    // Indexed by CaptureEvent::Kind, so the titles must keep the order of that enum.
    static const char* const kTitles[] = {"Stage ended", "Cycler alarm", "Voltage file error",
                                          "Cycler not answering"};
    QString title = QString::fromLatin1(kTitles[static_cast<int>(e.kind)]);
    if (!e.port.isEmpty())
        title += " - " + e.port;
    // A stage end on COM1, battery 2, gives "Stage ended - COM1, Battery #2"; battery 0 adds
    // nothing.
    if (e.battery > 0)
        title += QString(", Battery #%1").arg(e.battery);
    return title;
}

} // namespace

Alerts::Alerts(std::unique_ptr<Notifier> notifier,
               std::function<void(const QString&)> onCommandFailure, int commandTimeoutMs)
    : notifier_(std::move(notifier)), command_(std::move(onCommandFailure), commandTimeoutMs)
{
}

void Alerts::raise(const CaptureEvent& event)
{
    if (notifier_)
        notifier_->notify(titleOf(event), event.text);
    command_.run(event);
}
