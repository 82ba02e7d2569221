#pragma once

#include "CurveScan.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <future>

class WorkingCopies;

// One file read for a curve on a worker thread, as the report reads its files, while the
// windows go on: the thread that started it is told of the end from its event loop.
class CurveRead : public QObject {
    Q_OBJECT
public:
    // `beforeChunk` is called on the worker before each chunk (tests hold the read there).
    CurveRead(WorkingCopies& copies, QString file, std::function<void()> beforeChunk = {},
              QObject* parent = nullptr);
    // Cancels the read and waits for it: the worker stops at its next chunk.
    ~CurveRead() override;
    CurveRead(const CurveRead&) = delete;
    CurveRead& operator=(const CurveRead&) = delete;

    const QString& file() const { return file_; }
    // Nothing of the read is handed on; its copy is deleted.
    void cancel();
    bool cancelled() const { return control_.cancel; }
    // Until the end has been handed on (or dropped, when cancelled).
    bool running() const { return !ended_; }
    // Of the copy and both passes over it.
    int percent() const;
    // The worker has ended; its end may still wait to be handed on.
    bool workerDone() const { return workerDone_; }
    // The end is handed on: applied, or held until the running exchange has ended.
    bool handedOn() const { return handed_; }

    // The end, on this object's thread: the scan, or a cancelled one. Called at most once.
    std::function<void(CurveScan)> finished;
    // Called each time the progress may have changed, once the read has taken half a second.
    std::function<void()> progress;
    // Where the end is handed on: `apply` now, or once the running exchange has ended.
    std::function<void(const void* key, std::function<void()> apply)> handOn;

    static constexpr int kProgressDelayMs = 500;

private:
    void poll();
    void end();

    WorkingCopies& copies_;
    const QString file_;
    ScanControl control_;
    std::future<CurveScan> future_;
    QTimer poll_;
    QElapsedTimer started_;
    std::atomic<bool> workerDone_{false};
    bool ended_ = false;
    bool handed_ = false; // the end is handed on, or held until an exchange has ended
};
