#include "CurvePrefetch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QThread>

#include <algorithm>

CurvePrefetch::CurvePrefetch(WorkingCopies& copies, QStringList files, int ahead)
    : copies_(copies), files_(std::move(files)), ahead_(std::max(ahead, 1))
{
    startMore();
}

CurvePrefetch::~CurvePrefetch() = default; // the workers' futures wait for their reads

namespace {

// Where a file's working copy goes beside it, whatever links the path takes: two files of
// one copy are never read at once.
QString copyPlace(const QString& file)
{
    const QFileInfo info(file);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + QLatin1Char('/') + info.fileName();
}

} // namespace

CurvePrefetch::Read CurvePrefetch::start(const QString& file)
{
    Read read{file, std::make_shared<ScanControl>(), {}, {}};
    read.control->cancel = cancelled_.load();
    std::promise<CurveScan> made;
    read.scan = made.get_future();
    read.worker = std::async(
        std::launch::async, [this, file, control = read.control, made = std::move(made)]() mutable {
            try {
                made.set_value(scanCurve(copies_, file, control.get()));
            } catch (...) {
                made.set_exception(std::current_exception());
            }
            // After the scan is ready: a waiter woken before would sleep on.
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app, [] {}, Qt::QueuedConnection);
        });
    return read;
}

void CurvePrefetch::startMore()
{
    while (next_ < files_.size() && static_cast<int>(running_.size()) < ahead_) {
        const QString& file = files_[next_];
        // The same copy again waits until its earlier read is taken.
        const QString place = copyPlace(file);
        if (std::any_of(running_.begin(), running_.end(),
                        [&](const Read& r) { return copyPlace(r.file) == place; }))
            return;
        Read read = start(file);
        const std::lock_guard lock(mutex_);
        running_.push_back(std::move(read));
        ++next_;
    }
}

CurveScan CurvePrefetch::waitFor(Read& read)
{
    // On the application's thread the wait is its event loop, woken by the worker's end.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        while (read.scan.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    CurveScan scan = read.scan.get();
    read.worker.wait();
    return scan;
}

CurveScan CurvePrefetch::take(const QString& file)
{
    const auto found = std::find_if(running_.begin(), running_.end(),
                                    [&](const Read& r) { return r.file == file; });
    if (found == running_.end()) {
        Read read = start(file);
        {
            const std::lock_guard lock(mutex_);
            running_.push_back(std::move(read));
        }
        return take(file);
    }
    CurveScan scan = waitFor(*found);
    {
        const std::lock_guard lock(mutex_);
        running_.erase(std::find_if(running_.begin(), running_.end(),
                                    [&](const Read& r) { return r.file == file; }));
    }
    startMore();
    return scan;
}

void CurvePrefetch::wait()
{
    for (Read& r : running_)
        r.worker.wait();
}

void CurvePrefetch::cancel()
{
    cancelled_ = true;
    const std::lock_guard lock(mutex_);
    for (const Read& r : running_)
        r.control->cancel = true;
}
