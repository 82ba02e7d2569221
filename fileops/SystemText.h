#pragma once

#include <string>

// Windows only: text between UTF-8 and the system's UTF-16, and the system's own words for
// an error code, as the other Windows seams report them.
namespace fileops {

std::wstring wideFromUtf8(const std::string& utf8);
std::string utf8FromWide(const std::wstring& wide);
// The system's message for a GetLastError() code, without its trailing line break; the
// code in figures when the system has none.
std::string systemErrorText(unsigned long code);

} // namespace fileops
