/*
 * No hold exists here, so the test that needs one skips; the mark is a mode of exactly 0640.
 */
#include "FileHold.h"

#include <sys/stat.h>

namespace fileopstest {

FileHold::FileHold(const std::string&) {}
FileHold::~FileHold() = default;
void FileHold::release() {}

std::string FileHold::unavailable()
{
    return "an open file does not keep another name from replacing it on Linux";
}

const char* markName()
{
    return "permissions 0640";
}

bool markFile(const std::string& path)
{
    return ::chmod(path.c_str(), 0640) == 0;
}

bool isMarked(const std::string& path)
{
    struct stat st {};
    // The mask drops the file type bits, so a regular file's 0100640 compares as 0640.
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 07777) == 0640;
}

} // namespace fileopstest
