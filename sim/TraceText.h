#pragma once

#include <string>
#include <string_view>

namespace sim {

// Bytes made visible for a trace: CR as \r, LF as \n, other control and non-ASCII bytes
// as \xHH, a backslash as \\ and a quote as \".
std::string escapeBytes(std::string_view bytes);

} // namespace sim
