#pragma once

#include "CurveScan.h"

#include <QStringList>

#include <deque>
#include <future>
#include <utility>

class WorkingCopies;

// Reads the files of a report ahead, a few at a time on worker threads, and hands each scan
// over when the plot asks for its file. A file asked for that is not being read ahead is read
// then. Two reads of one working copy never run at once, by whatever path they name it.
class CurvePrefetch {
public:
    CurvePrefetch(WorkingCopies& copies, QStringList files, int ahead);
    ~CurvePrefetch();
    CurvePrefetch(const CurvePrefetch&) = delete;
    CurvePrefetch& operator=(const CurvePrefetch&) = delete;

    CurveScan take(const QString& file);
    // Until every read started has ended, so that all the copies it made are known.
    void wait();

private:
    void startMore();

    WorkingCopies& copies_;
    const QStringList files_;
    const int ahead_;
    qsizetype next_ = 0; // the next of files_ to start
    std::deque<std::pair<QString, std::future<CurveScan>>> running_;
};
