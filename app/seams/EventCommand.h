#pragma once

#include "CaptureEvent.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>

class QProcess;

// Runs the program the user named for each capture event: the program itself, never a
// shell, with the event's kind as its one argument and its fields in CYCLER_EVENT,
// CYCLER_PORT, CYCLER_BATTERY, CYCLER_PACK, CYCLER_STAGE and CYCLER_FILE. Nothing waits for
// it: one run at a time, the events that come meanwhile wait in a queue of kMaxWaiting
// (beyond that they are dropped, so a program that hangs holds no more than that), and a
// run that has not ended after the timeout is killed. A failure (it cannot start, ends with
// a non-zero status, is killed, events dropped) is told to `onFailure` once; further
// failures stay quiet until a run succeeds or the program changes. Nothing is retried.
class EventCommand : public QObject {
public:
    static constexpr int kDefaultTimeoutMs = 30'000;
    static constexpr std::size_t kMaxWaiting = 16;

    explicit EventCommand(std::function<void(const QString&)> onFailure,
                          int timeoutMs = kDefaultTimeoutMs, QObject* parent = nullptr);
    ~EventCommand() override;
    EventCommand(const EventCommand&) = delete;
    EventCommand& operator=(const EventCommand&) = delete;

    // Empty: no program, events run nothing.
    void setProgram(const QString& program);
    QString program() const { return program_; }
    void run(const CaptureEvent& event);
    // A run going or waiting.
    bool busy() const { return process_ != nullptr || !waiting_.empty(); }

private:
    void startNext();
    void finished(const QString& failure);
    void fail(const QString& failure);

    std::function<void(const QString&)> onFailure_;
    int timeoutMs_;
    QString program_;
    std::deque<CaptureEvent> waiting_;
    QProcess* process_ = nullptr;
    bool failureTold_ = false;
};
