#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The copies the plot reads instead of the chosen files, made by this run and deleted by it.
// make() may be called from several threads at once, for different files.
class WorkingCopies {
public:
    WorkingCopies();
    ~WorkingCopies();

    // Copies `file` to its working copy, next to it as the name with ".$tmp" appended, or in
    // a folder of this run when it cannot be made there. Returns the copy's path, or the
    // reason the file could not be copied: fileNotFound() when it is no regular file.
    struct Made {
        QString path;
        QString error;
    };
    Made make(const QString& file);

    // Deletes the copies this run made that are still the files it made, nothing else: a
    // copy since replaced (by another instance plotting the same file) is that instance's.
    // A copy that cannot be deleted is left.
    void deleteAll();
    // Deletes one copy make() returned, and forgets it.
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
    };
    // Copies the rest of the open file `in` to `to`; empty, or why the copy could not be
    // made.
    static QString copyOver(int in, const QString& to, Identity* made);
    Made makeFrom(int in, const QString& file);
    void remember(const QString& path, const Identity& made);
    // Deletes `c` while it is still the file this run made.
    static void removeIfMade(const Copy& c);

    mutable std::mutex mutex_; // over what follows
    std::vector<Copy> copies_;
    std::unique_ptr<QTemporaryDir> fallback_;
    int fallbackCount_ = 0;
};
