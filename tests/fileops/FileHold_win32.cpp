/*
 * Opens the file without delete sharing, so a rename over it or a deletion fails until the handle
 * closes; the mark is the hidden attribute. Paths pass through wide() first, as the W calls take
 * UTF-16.
 */
#include "FileHold.h"

#include <windows.h>

#include <string>

namespace fileopstest {

namespace {

std::wstring wide(const std::string& utf8)
{
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    // With length -1 the count includes the terminating null: "a.txt" gives 6, and the resize
    // below leaves 5. A failed conversion gives 0 and ends as an empty string.
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), n);
    out.resize(out.size() - 1);
    return out;
}

} // namespace

FileHold::FileHold(const std::string& path)
{
    // Read and write sharing, no delete sharing: as a viewer holds its document.
    const HANDLE h =
        ::CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE)
        handle_ = h;
}

FileHold::~FileHold()
{
    release();
}

void FileHold::release()
{
    if (handle_)
        ::CloseHandle(static_cast<HANDLE>(handle_));
    // A later release(), such as the destructor's, then does nothing.
    handle_ = nullptr;
}

std::string FileHold::unavailable()
{
    return {};
}

const char* markName()
{
    return "the hidden attribute";
}

bool markFile(const std::string& path)
{
    return ::SetFileAttributesW(wide(path).c_str(),
                                FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE) != 0;
}

bool isMarked(const std::string& path)
{
    const DWORD a = ::GetFileAttributesW(wide(path).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing file would
    // count as hidden.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_HIDDEN);
}

} // namespace fileopstest
