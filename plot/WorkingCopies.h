#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <mutex>
#include <optional>

// The copies the plot reads instead of the chosen files, made by this run and deleted by it.
// make() may be called from several threads at once, for different files.
class WorkingCopies {
public:
    WorkingCopies();
    ~WorkingCopies();

    // Copies `file` to its working copy, next to it as the name with ".$tmp" appended, or in
    // a folder of this run when it cannot be made there. Returns the copy's path, or the
    // reason the file could not be copied.
    struct Made {
        QString path;
        QString error;
    };
    Made make(const QString& file);

    // Deletes the copies this run made that still exist, nothing else; a copy that cannot
    // be deleted is left.
    void deleteAll();
    // Deletes one copy make() returned, and forgets it.
    void deleteCopy(const QString& path);
    QStringList paths() const;

private:
    // Empty, or why the copy could not be made.
    static QString copyOver(const QString& from, const QString& to);
    void remember(const QString& path);

    mutable std::mutex mutex_; // over what follows
    QStringList paths_;
    std::unique_ptr<QTemporaryDir> fallback_;
    int fallbackCount_ = 0;
};
