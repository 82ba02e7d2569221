#pragma once

#include "CurveScan.h"

#include <QStringList>

#include <atomic>
#include <deque>
#include <future>
#include <memory>
#include <mutex>

class WorkingCopies;

// Reads the files of a report ahead, a few at a time on worker threads, and hands each scan
// over when the plot asks for its file. A file asked for that is not being read ahead is read
// then. Two reads of one working copy never run at once, by whatever path they name it.
// The wait for a scan runs the application's event loop, when there is one, so that what
// ends the program from outside is heard meanwhile and can cancel().
class CurvePrefetch {
public:
    CurvePrefetch(WorkingCopies& copies, QStringList files, int ahead);
    ~CurvePrefetch();
    CurvePrefetch(const CurvePrefetch&) = delete;
    CurvePrefetch& operator=(const CurvePrefetch&) = delete;

    CurveScan take(const QString& file);
    // Until every read started has ended, so that all the copies it made are known.
    void wait();
    // Every read stops at its next chunk and deletes its copy; none starts any more: what
    // is taken from now on is a cancelled scan. Any thread.
    void cancel();

private:
    struct Read {
        QString file;
        std::shared_ptr<ScanControl> control;
        std::future<CurveScan> scan;
        std::future<void> worker; // ends after `scan` is ready and the waiter is woken
    };
    void startMore();
    Read start(const QString& file);
    static CurveScan waitFor(Read& read);

    WorkingCopies& copies_;
    const QStringList files_;
    const int ahead_;
    qsizetype next_ = 0; // the next of files_ to start
    std::deque<Read> running_;
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_; // over the controls in running_, for cancel() from another thread
};
