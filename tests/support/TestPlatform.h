#pragma once
// What the tests do to the process and the file system that differs between the platforms,
// one implementation each (TestPlatform_posix.cpp, TestPlatform_win32.cpp). Where a platform
// cannot do a thing, its `...Unavailable` says why, for the test to skip with.

#include <functional>
#include <string>
#include <vector>

namespace testplatform {

// The process's environment as the C library's getenv sees it; an empty value may unset.
void setEnvironment(const char* name, const char* value);
void unsetEnvironment(const char* name);
// The C library reads TZ again.
void timeZoneChanged();
long processId();

// The system's words for a failed file call, for the failure POSIX names `posixErrno`
// (ENOTDIR, EISDIR, ENOENT for a missing folder): what the program reports as the reason.
std::string fileErrorText(int posixErrno);

// How a program's text output (stdout, stderr) ends its lines here.
const char* textLineEnd();

// A FIFO, which holds an open for reading until something writes to it.
std::string fifoUnavailable();
bool makeFifo(const std::string& path);
// Lets an open that waits on the FIFO go.
void releaseFifo(const std::string& path);

// A device that never ends when read, and one that is empty.
std::string endlessDeviceUnavailable();
const char* endlessDevice();
const char* emptyDevice();

// Files whose access is the POSIX mode bits (QFileInfo::permissions tells who may read).
std::string modeBitsUnavailable();

// The tests' PDF readers (pdftotext, pdftoppm, pdfinfo): Linux programs.
std::string pdfToolsUnavailable();

// A second name for a folder.
std::string folderLinkUnavailable();
bool folderLink(const std::string& existing, const std::string& link);

// A second name for the same file.
bool hardLink(const std::string& existing, const std::string& link);

// Runs `run` where this process cannot delete the files `paths` (as an administrator too):
// on Linux on a thread of its own that the kernel refuses every deletion (Landlock); on
// Windows while the files are held open without delete sharing, as a viewer or a scanner
// holds them.
std::string deletionRefusalUnavailable();
void whileDeletionRefused(const std::vector<std::string>& paths, const std::function<void()>& run);

// While one lives, this process's writes beyond `bytes` fail as on a full disk.
std::string fileSizeLimitUnavailable();
class FileSizeLimit {
public:
    explicit FileSizeLimit(long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() const { return set_; }

private:
    bool set_ = false;
    long long old_ = 0;
};

// The ways the system ends a program from outside (Linux: SIGTERM, SIGINT, SIGHUP).
int endingCount();
std::string endingName(int ending);
// Ends this process from outside the `ending` way; the program's quit hooks see it.
std::string endThisProcessUnavailable();
bool endThisProcess(int ending);
// Ends another process from outside the `ending` way.
std::string endOtherProcessUnavailable();
bool endOtherProcess(long pid, int ending);

} // namespace testplatform
