/*
 * Polls one file on a timer and compares its size and modification time with those last accepted.
 * A difference goes to onChanged, and without one for idleLimit_ the polling ends through stop().
 */
#include "FileFollower.h"

#include <QFileInfo>

FileFollower::FileFollower(QObject* parent)
    : QObject(parent), now_([] { return std::chrono::steady_clock::now(); })
{
    timer_.setInterval(kInterval);
    connect(&timer_, &QTimer::timeout, this, &FileFollower::check);
}

void FileFollower::setInterval(std::chrono::milliseconds interval)
{
    timer_.setInterval(interval);
}

std::chrono::milliseconds FileFollower::interval() const
{
    return timer_.intervalAsDuration();
}

FileFollower::Seen FileFollower::look() const
{
    const QFileInfo info(path_);
    if (!info.isFile())
        return {};
    return {info.size(), info.lastModified()};
}

void FileFollower::start(const QString& path)
{
    path_ = path;
    const Seen now = look();
    // A missing file is taken as size -1, so its first appearance counts as a change.
    start(path, now.size, now.modified);
}

void FileFollower::start(const QString& path, qint64 size, const QDateTime& modified)
{
    path_ = path;
    seen_ = {size, modified};
    lastChange_ = now_();
    following_ = true;
    timer_.start();
}

void FileFollower::stop()
{
    if (!following_)
        return;
    // Cleared before the signal, so a slot already sees following() as false and may start again.
    following_ = false;
    timer_.stop();
    emit stopped();
}

void FileFollower::check()
{
    if (!following_)
        return;
    const Seen now = look();
    // A file that is gone for a moment (moved, replaced) is no news: the idle time runs on.
    if (now.size >= 0 && !(now == seen_)) {
        if (onChanged && !onChanged())
            return;
        // This look was taken before onChanged ran, so data appended meanwhile still differs at
        // the next check.
        seen_ = now;
        lastChange_ = now_();
        return;
    }
    if (now_() - lastChange_ >= idleLimit_)
        stop();
}
