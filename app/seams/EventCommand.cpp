/*
 * Runs an outside program for capture events, one process at a time, while the caller carries on.
 * run() queues the event and startNext() turns the oldest one into a QProcess with a kill timer.
 * However that run ends, finished() clears process_ and schedules the next start, so the queue
 * advances only while the event loop runs. fail() passes on a failure only while failureTold_ is
 * unset.
 */
#include "EventCommand.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

namespace {

QProcessEnvironment eventEnvironment(const CaptureEvent& e)
{
    // Starts from this process's own environment, so the program still finds PATH and the rest.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("CYCLER_EVENT", captureEventKindName(e.kind));
    env.insert("CYCLER_PORT", e.port);
    env.insert("CYCLER_BATTERY", e.battery > 0 ? QString::number(e.battery) : QString());
    env.insert("CYCLER_PACK", e.pack);
    env.insert("CYCLER_STAGE", e.stage);
    env.insert("CYCLER_FILE", e.file);
    return env;
}

} // namespace

EventCommand::EventCommand(std::function<void(const QString&)> onFailure, int timeoutMs,
                           QObject* parent)
    : QObject(parent), onFailure_(std::move(onFailure)), timeoutMs_(timeoutMs)
{
}

EventCommand::~EventCommand()
{
    // A run still going is not waited for: it is killed with its QProcess.
    if (process_) {
        // Disconnected before the kill, or the process's end would call finished() on an object
        // being destroyed.
        process_->disconnect(this);
        process_->kill();
        process_->waitForFinished(1000);
    }
}

void EventCommand::setProgram(const QString& program)
{
    if (program == program_)
        return;
    program_ = program;
    failureTold_ = false;
    // Events queued under the old program are not handed to the new one; a run already going
    // continues.
    waiting_.clear();
}

void EventCommand::run(const CaptureEvent& event)
{
    if (program_.isEmpty())
        return;
    // With one run going and 16 events waiting, the next event is the one dropped; those queued
    // keep their places.
    if (waiting_.size() >= kMaxWaiting) {
        fail(QString("%1: events dropped while it has not ended").arg(program_));
        return;
    }
    waiting_.push_back(event);
    if (!process_)
        startNext();
}

void EventCommand::startNext()
{
    if (waiting_.empty() || program_.isEmpty())
        return;
    const CaptureEvent event = waiting_.front();
    waiting_.pop_front();

    auto* p = new QProcess(this);
    process_ = p;
    p->setProcessEnvironment(eventEnvironment(event));
    p->setStandardInputFile(QProcess::nullDevice());
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardErrorFile(QProcess::nullDevice());
    auto* timer = new QTimer(p);
    timer->setSingleShot(true);
    auto killedByTimer = std::make_shared<bool>(false);
    connect(timer, &QTimer::timeout, p, [p, killedByTimer] {
        *killedByTimer = true;
        p->kill();
    });
    // Kept by value: setProgram() may change program_ before this run ends, and the message must
    // name what ran.
    const QString name = program_;
    // Only a failed start is taken here, as no finished signal follows it; a crash or a kill is
    // reported by the handler below.
    connect(p, &QProcess::errorOccurred, this, [this, p, name](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finished(QString("%1 could not be started: %2").arg(name, p->errorString()));
    });
    connect(
        p, &QProcess::finished, this,
        [this, name, killedByTimer, timeoutMs = timeoutMs_](int code, QProcess::ExitStatus status) {
            if (*killedByTimer)
                finished(QString("%1 did not end within %2 s and was stopped")
                             .arg(name)
                             .arg(timeoutMs / 1000.0));
            else if (status == QProcess::CrashExit)
                finished(QString("%1 ended abnormally").arg(name));
            else if (code != 0)
                finished(QString("%1 ended with status %2").arg(name).arg(code));
            else
                finished({});
        });
    p->start(program_, {captureEventKindName(event.kind)}, QIODevice::NotOpen);
    // A failed start may be signalled inside start(), and finished() has then already cleared
    // process_: no timer is needed.
    if (process_ == p)
        timer->start(timeoutMs_);
}

void EventCommand::finished(const QString& failure)
{
    // A run of a program since replaced says nothing of the new one.
    const bool current = process_ && process_->program() == program_;
    if (process_) {
        process_->disconnect(this);
        process_->deleteLater();
        process_ = nullptr;
    }
    if (current && failure.isEmpty())
        failureTold_ = false;
    else if (current)
        fail(failure);
    // Later, not inside the finished process's signal.
    QTimer::singleShot(0, this, [this] {
        // An event raised since process_ was cleared may have started a run of its own.
        if (!process_)
            startNext();
    });
}

void EventCommand::fail(const QString& failure)
{
    if (failureTold_)
        return;
    failureTold_ = true;
    if (onFailure_)
        onFailure_(failure);
}
