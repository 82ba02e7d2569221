#pragma once
// What the replace tests do to a file that differs between the platforms.

#include <string>

namespace fileopstest {

// Another program's open of `path` that allows no deletion nor rename (a PDF viewer's),
// until release() or the end. Only Windows has such opens: elsewhere nothing is held and
// `unavailable()` says why.
class FileHold {
public:
    explicit FileHold(const std::string& path);
    ~FileHold();
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;
    bool held() const { return handle_ != nullptr; }
    void release();
    static std::string unavailable();

private:
    void* handle_ = nullptr;
};

// A mark of the file's own that a replacement must keep: on Linux its permissions (0640),
// on Windows its hidden attribute. `markFile` is false when it could not be set.
const char* markName();
bool markFile(const std::string& path);
bool isMarked(const std::string& path);

} // namespace fileopstest
