#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

// Watches one file that another program appends to, by its size and modification time,
// and stops by itself once the file has rested long enough. The clock and the interval are
// injectable so that a test can drive check() on virtual time.
class FileFollower : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    static constexpr std::chrono::milliseconds kInterval{5000};
    static constexpr std::chrono::milliseconds kIdleLimit{10 * 60 * 1000};

    explicit FileFollower(QObject* parent = nullptr);

    void setClock(Clock now) { now_ = std::move(now); }
    void setInterval(std::chrono::milliseconds interval);
    void setIdleLimit(std::chrono::milliseconds limit) { idleLimit_ = limit; }
    std::chrono::milliseconds interval() const;

    // Takes the file as it is now as seen; only later changes count.
    void start(const QString& path);
    // Takes the file as seen with `size` and `modified`, as it was when last read: a change
    // since then counts at the first check.
    void start(const QString& path, qint64 size, const QDateTime& modified);
    void stop();
    bool following() const { return following_; }
    const QString& path() const { return path_; }

    // Runs when the file changed; returns false when the change cannot be taken now, so
    // the next check offers it again.
    std::function<bool()> onChanged;

    // One look at the file, what the timer runs.
    void check();

signals:
    // Following ended by itself (the file rested) or by stop().
    void stopped();

private:
    struct Seen {
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const Seen&) const = default;
    };
    Seen look() const;

    Clock now_;
    QTimer timer_;
    std::chrono::milliseconds idleLimit_ = kIdleLimit;
    QString path_;
    Seen seen_;
    std::chrono::steady_clock::time_point lastChange_{};
    bool following_ = false;
};
