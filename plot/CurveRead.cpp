#include "CurveRead.h"

#include "WorkingCopies.h"

#include <QPointer>

#include <algorithm>

CurveRead::CurveRead(WorkingCopies& copies, QString file, std::function<void()> beforeChunk,
                     QObject* parent)
    : QObject(parent), copies_(copies), file_(std::move(file))
{
    control_.beforeChunk = std::move(beforeChunk);
    future_ = std::async(std::launch::async, [this] {
        CurveScan scan = scanCurve(copies_, file_, &control_);
        // This object outlives the call (its destruction waits for the worker), and an event
        // posted to it goes with it.
        workerDone_ = true;
        QMetaObject::invokeMethod(this, &CurveRead::poll, Qt::QueuedConnection);
        return scan;
    });
    started_.start();
    // The progress is polled: the worker touches no widget.
    poll_.setInterval(100);
    connect(&poll_, &QTimer::timeout, this, &CurveRead::poll);
    poll_.start();
}

CurveRead::~CurveRead()
{
    control_.cancel = true;
    if (future_.valid()) {
        const CurveScan scan = future_.get();
        if (!scan.cancelled && !scan.copy.isEmpty())
            copies_.deleteCopy(scan.copy); // read, but never plotted
    }
}

void CurveRead::cancel()
{
    control_.cancel = true;
}

int CurveRead::percent() const
{
    const qint64 total = control_.total;
    return total > 0 ? static_cast<int>(std::min<qint64>(100, 100 * control_.done / total)) : 0;
}

void CurveRead::poll()
{
    // Once the worker is done, it is only returning its scan.
    if (!workerDone_) {
        if (progress && started_.elapsed() >= kProgressDelayMs)
            progress();
        return;
    }
    poll_.stop();
    if (handed_)
        return;
    handed_ = true;
    const QPointer<CurveRead> self(this);
    const auto apply = [self] {
        if (self)
            self->end();
    };
    if (handOn)
        handOn(this, apply);
    else
        apply();
}

void CurveRead::end()
{
    CurveScan scan = future_.get();
    // Cancelled after the worker ended: what it read is dropped all the same.
    if (control_.cancel && !scan.cancelled) {
        scan.cancelled = true;
        scan.points = {};
        scan.charge = {};
        if (!scan.copy.isEmpty())
            copies_.deleteCopy(scan.copy);
    }
    ended_ = true;
    if (finished)
        finished(std::move(scan));
}
