#pragma once

#include <functional>
#include <optional>
#include <string>

namespace cyclerlink {

using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

// "COM" n on Linux: the path in CYCLER_COM<n> when that variable is set and not empty,
// else /dev/ttyS<n-1> (the first PC serial port is ttyS0).
std::string comDevicePath(int port, const EnvLookup& env);

// The same, reading the process environment.
std::string comDevicePath(int port);

} // namespace cyclerlink
