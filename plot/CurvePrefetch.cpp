#include "CurvePrefetch.h"

#include <QFileInfo>

#include <algorithm>

CurvePrefetch::CurvePrefetch(WorkingCopies& copies, QStringList files, int ahead)
    : copies_(copies), files_(std::move(files)), ahead_(std::max(ahead, 1))
{
    startMore();
}

CurvePrefetch::~CurvePrefetch() = default; // the futures wait for their reads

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

void CurvePrefetch::startMore()
{
    while (next_ < files_.size() && static_cast<int>(running_.size()) < ahead_) {
        const QString& file = files_[next_];
        // The same copy again waits until its earlier read is taken.
        const QString place = copyPlace(file);
        if (std::any_of(running_.begin(), running_.end(),
                        [&](const auto& r) { return copyPlace(r.first) == place; }))
            return;
        running_.emplace_back(file, std::async(std::launch::async,
                                               [this, file] { return scanCurve(copies_, file); }));
        ++next_;
    }
}

CurveScan CurvePrefetch::take(const QString& file)
{
    const auto found = std::find_if(running_.begin(), running_.end(),
                                    [&](const auto& r) { return r.first == file; });
    if (found == running_.end())
        return scanCurve(copies_, file);
    CurveScan scan = found->second.get();
    running_.erase(found);
    startMore();
    return scan;
}

void CurvePrefetch::wait()
{
    for (const auto& r : running_)
        r.second.wait();
}
