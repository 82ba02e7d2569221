#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The copies the plot reads instead of the chosen files, made by this run and deleted by it.
// make() may be called from several threads at once, for the same file too: each read has a
// copy of its own.
class WorkingCopies {
public:
    WorkingCopies();
    ~WorkingCopies();

    // Asked between the chunks of a copy with the bytes copied so far: false stops it.
    using KeepCopying = std::function<bool(qint64 copied)>;

    // Copies `file` to its working copy, next to it as the name with ".$tmp" appended (with
    // ".1.$tmp", ".2.$tmp"... instead while a read of this run still reads that one), or in
    // a folder of this run when it cannot be made there. Returns the copy's path, or the
    // reason the file could not be copied: fileNotFound() when it is no regular file. A copy
    // stopped by `keepCopying` leaves no file and says `stopped`.
    struct Made {
        QString path;
        QString error;
        bool stopped = false;
    };
    Made make(const QString& file, const KeepCopying& keepCopying = {});
    // The read of a copy make() returned has ended: a later copy of the file may take its
    // name (the copy itself stays until it is deleted).
    void doneReading(const QString& path);

    // Deletes the copies this run made that are still the files it made, nothing else: a
    // copy since replaced (by another instance plotting the same file) is that instance's.
    // Returns the copies that could not be deleted; they are tried again at the next call.
    QStringList deleteAll();
    // Deletes one copy make() returned, and forgets it; one that cannot be deleted is kept
    // for deleteAll() to try again.
    void deleteCopy(const QString& path);
    QStringList paths() const;

    // Which file a copy is: what another instance's replacement of it does not share, even
    // when it gets the inode number this run's copy freed.
    struct Identity {
        unsigned long long device = 0;
        unsigned long long inode = 0;
        long long size = -1;
        long long modifiedNs = 0;
        bool operator==(const Identity&) const = default;
    };

private:
    struct Copy {
        QString path;
        Identity made;
        bool reading = false; // its name is not taken by another copy meanwhile
    };
    // Copies the rest of the open file `in` to `to`; empty, or why the copy could not be
    // made.
    static QString copyOver(int in, const QString& to, Identity* made,
                            const KeepCopying& keepCopying);
    Made makeFrom(int in, const QString& file, const KeepCopying& keepCopying);
    // The first of the names beside `file` that no read of this run holds, held from now on.
    QString reserveBeside(const QString& file);
    void remember(const QString& path, const Identity& made);
    // Deletes `c` while it is still the file this run made. False when it is that file but
    // could not be deleted.
    static bool removeIfMade(const Copy& c);

    mutable std::mutex mutex_; // over what follows
    std::vector<Copy> copies_;
    std::unique_ptr<QTemporaryDir> fallback_;
    int fallbackCount_ = 0;
};
