#include "FileOps.h"
#include "SystemText.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fileops {

std::wstring wideFromUtf8(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                              n);
    return wide;
}

std::string utf8FromWide(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                              n, nullptr, nullptr);
    return utf8;
}

std::string systemErrorText(unsigned long code)
{
    wchar_t* buffer = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text;
    if (n > 0 && buffer)
        text.assign(buffer, n);
    if (buffer)
        ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' '))
        text.pop_back();
    if (text.empty())
        return "error " + std::to_string(code);
    return utf8FromWide(text);
}

namespace {

std::string lastErrorText()
{
    return systemErrorText(::GetLastError());
}

// Nanoseconds since 1970 from the system's 100 ns ticks since 1601.
long long unixNs(const FILETIME& time)
{
    const long long ticks = static_cast<long long>(
        (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    constexpr long long kTicksTo1970 = 116444736000000000LL;
    return (ticks - kTicksTo1970) * 100;
}

Identity identityOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    return {info.dwVolumeSerialNumber,
            (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow,
            static_cast<long long>((static_cast<unsigned long long>(info.nFileSizeHigh) << 32) |
                                   info.nFileSizeLow),
            unixNs(info.ftLastWriteTime)};
}

bool isMissingError(DWORD error)
{
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH || error == ERROR_DIRECTORY;
}

HANDLE handleOf(int fd)
{
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

} // namespace

Opened openRegularFile(const std::string& path)
{
    const std::wstring name = wideFromUtf8(path);
    // A folder opens only with backup semantics, and then says "access denied": it is asked
    // first, so that it counts as missing as on Linux.
    const DWORD attributes = ::GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (isMissingError(error))
            return {-1, true, {}};
        if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION)
            return {-1, false, systemErrorText(error)};
    } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
        return {-1, true, {}};
    }
    // Shared for writing and deleting: the capture appends to the file the plot follows.
    const HANDLE h = ::CreateFileW(name.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (isMissingError(error))
            return {-1, true, {}};
        return {-1, false, systemErrorText(error)};
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const bool regular = ::GetFileType(h) == FILE_TYPE_DISK &&
                         ::GetFileInformationByHandle(h, &info) &&
                         !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    if (!regular) {
        ::CloseHandle(h);
        return {-1, true, {}};
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        const int error = errno;
        ::CloseHandle(h);
        return {-1, false, std::strerror(error)};
    }
    return {fd, false, {}};
}

void closeFile(int fd)
{
    ::_close(fd);
}

std::string rewind(int fd)
{
    return ::_lseeki64(fd, 0, SEEK_SET) == 0 ? std::string() : std::string(std::strerror(errno));
}

std::string copyToNewFile(int in, const std::string& to, Identity* made,
                          const KeepCopying& keepCopying)
{
    const HANDLE source = handleOf(in);
    if (source == INVALID_HANDLE_VALUE)
        return std::strerror(EBADF);
    const std::wstring name = wideFromUtf8(to);
    // CREATE_NEW: a name that appeared meanwhile is not written through. No security
    // attributes: the copy takes the folder's inherited access, as a new file beside the
    // original would; the fallback folder is in the user's own temporary folder.
    const HANDLE out = ::CreateFileW(name.c_str(), GENERIC_WRITE | FILE_WRITE_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        return lastErrorText();
    std::string error;
    std::vector<char> buffer(256 * 1024);
    long long copied = 0;
    for (;;) {
        if (keepCopying && !keepCopying(copied)) {
            error = systemErrorText(ERROR_CANCELLED);
            break;
        }
        DWORD got = 0;
        if (!::ReadFile(source, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            error = lastErrorText();
            break;
        }
        if (got == 0)
            break;
        DWORD done = 0;
        while (done < got) {
            DWORD put = 0;
            if (!::WriteFile(out, buffer.data() + done, got - done, &put, nullptr) || put == 0) {
                error = lastErrorText();
                break;
            }
            done += put;
        }
        if (!error.empty())
            break;
        copied += got;
    }
    BY_HANDLE_FILE_INFORMATION written{};
    if (error.empty() && !::GetFileInformationByHandle(out, &written))
        error = lastErrorText();
    // The file system may stamp the last write again when the handle closes; set by hand,
    // the time stays what the identity holds.
    if (error.empty() && !::SetFileTime(out, nullptr, nullptr, &written.ftLastWriteTime))
        error = lastErrorText();
    if (!::CloseHandle(out) && error.empty())
        error = lastErrorText();
    if (error.empty()) {
        *made = identityOf(written);
        return {};
    }
    ::DeleteFileW(name.c_str());
    return error;
}

std::optional<Identity> regularFileIdentity(const std::string& path)
{
    // The name itself, not what a link points to.
    const HANDLE h = ::CreateFileW(
        wideFromUtf8(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool regular =
        ::GetFileType(h) == FILE_TYPE_DISK && ::GetFileInformationByHandle(h, &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
    ::CloseHandle(h);
    if (!regular)
        return std::nullopt;
    return identityOf(info);
}

bool removeFile(const std::string& path)
{
    return ::DeleteFileW(wideFromUtf8(path).c_str()) != 0;
}

bool nameTooLong(const std::string& name)
{
    return wideFromUtf8(name).size() > 255;
}

std::optional<std::string> appendWhole(const std::string& path, std::string_view record)
{
    if (record.size() > MAXDWORD)
        return systemErrorText(ERROR_INVALID_PARAMETER);
    const std::wstring name = wideFromUtf8(path);
    // Append-only access: every write goes to the end, whoever else writes the file.
    const HANDLE h =
        ::CreateFileW(name.c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                      kShareAll, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return lastErrorText();
    LARGE_INTEGER before{};
    if (!::GetFileSizeEx(h, &before)) {
        const std::string error = lastErrorText();
        ::CloseHandle(h);
        return error;
    }
    DWORD written = 0;
    std::optional<std::string> failure;
    if (!::WriteFile(h, record.data(), static_cast<DWORD>(record.size()), &written, nullptr))
        failure = lastErrorText();
    else if (written != record.size())
        failure = systemErrorText(ERROR_DISK_FULL);
    if (!::CloseHandle(h) && !failure)
        failure = lastErrorText();
    if (failure && written > 0) {
        // Append-only access cannot cut the file: a second handle takes the part off again.
        // When that fails nothing more can be done: the reason already says why.
        const HANDLE cut = ::CreateFileW(name.c_str(), GENERIC_WRITE, kShareAll, nullptr,
                                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (cut != INVALID_HANDLE_VALUE) {
            if (::SetFilePointerEx(cut, before, nullptr, FILE_BEGIN))
                ::SetEndOfFile(cut);
            ::CloseHandle(cut);
        }
    }
    return failure;
}

namespace {

// Another program's open without delete sharing: a viewer's, or a virus scanner's look at a
// file just made, which ends within a second.
bool heldByAnother(DWORD error)
{
    return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION ||
           error == ERROR_LOCK_VIOLATION || error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

// The waits between the tries: about a second in all.
constexpr unsigned kHeldWaitsMs[] = {100, 200, 300, 400};

DWORD moveOver(const std::wstring& temp, const std::wstring& target)
{
    return ::MoveFileExW(temp.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? ERROR_SUCCESS
               : ::GetLastError();
}

// One try of putting `temp` in the place of `target`. Whether another program holds it is
// asked first, with an open for deletion: a failed ReplaceFileW may leave a file of its own
// (Wine's does). ReplaceFileW keeps what the old file had (its access list, creation time,
// streams); where there is none, or the file system cannot do that, a plain move.
DWORD replaceOnce(const std::wstring& temp, const std::wstring& target)
{
    const HANDLE probe = ::CreateFileW(target.c_str(), DELETE, kShareAll, nullptr, OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return heldByAnother(error) ? error : moveOver(temp, target);
    }
    ::CloseHandle(probe);
    if (::ReplaceFileW(target.c_str(), temp.c_str(), nullptr,
                       REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                       nullptr))
        return ERROR_SUCCESS;
    const DWORD error = ::GetLastError();
    return heldByAnother(error) ? error : moveOver(temp, target);
}

std::string writeAll(HANDLE h, std::string_view bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t left = bytes.size() - done;
        const DWORD chunk = static_cast<DWORD>(left < (1u << 20) ? left : (1u << 20));
        DWORD put = 0;
        if (!::WriteFile(h, bytes.data() + done, chunk, &put, nullptr))
            return lastErrorText();
        if (put == 0)
            return systemErrorText(ERROR_DISK_FULL);
        done += put;
    }
    return ::FlushFileBuffers(h) ? std::string() : lastErrorText();
}

} // namespace

std::string replaceWhole(const std::string& path, std::string_view bytes, const Wait& wait)
{
    const std::wstring target = wideFromUtf8(path);
    std::wstring temp;
    HANDLE h = INVALID_HANDLE_VALUE;
    for (unsigned n = 0; h == INVALID_HANDLE_VALUE && n < 100; ++n) {
        temp =
            target + L".tmp" + std::to_wstring(::GetCurrentProcessId()) + L"-" + std::to_wstring(n);
        h = ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS)
            return lastErrorText();
    }
    if (h == INVALID_HANDLE_VALUE)
        return systemErrorText(ERROR_FILE_EXISTS);
    std::string error = writeAll(h, bytes);
    if (!::CloseHandle(h) && error.empty())
        error = lastErrorText();
    if (!error.empty()) {
        ::DeleteFileW(temp.c_str());
        return error;
    }
    const DWORD attributes = ::GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    // A folder or a read-only file is refused for good: no other program to wait for.
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::DeleteFileW(temp.c_str());
        return systemErrorText(ERROR_ACCESS_DENIED);
    }
    const bool readOnly = exists && (attributes & FILE_ATTRIBUTE_READONLY);
    // The old file's attributes (hidden, system) on the new one: ReplaceFileW keeps only
    // some of them, and a plain move none.
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    if (exists && (attributes & kKept))
        ::SetFileAttributesW(temp.c_str(), attributes & kKept);
    DWORD result = replaceOnce(temp, target);
    for (const unsigned ms : kHeldWaitsMs) {
        if (result == ERROR_SUCCESS || readOnly || !heldByAnother(result))
            break;
        if (wait)
            wait(ms);
        else
            ::Sleep(ms);
        result = replaceOnce(temp, target);
    }
    if (result == ERROR_SUCCESS)
        return {};
    ::DeleteFileW(temp.c_str());
    std::string reason = systemErrorText(result);
    if (!readOnly && heldByAnother(result))
        reason += " The file may be open in another program.";
    return reason;
}

bool programFolderTakesFiles(const std::string& programDir, const std::string&)
{
    // Whether this user may write there is a question of the folder's access list, which
    // only a try answers: a file made and gone again at its close.
    std::wstring probe = wideFromUtf8(programDir);
    if (!probe.empty() && probe.back() != L'\\' && probe.back() != L'/')
        probe += L'\\';
    probe += L".cycler-config-probe-" + std::to_wstring(::GetCurrentProcessId());
    const HANDLE h = ::CreateFileW(
        probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(h);
    return true;
}

} // namespace fileops
