#pragma once

#include <functional>
#include <optional>
#include <string>

namespace cyclerlink {

using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;
using DeviceNaming = std::function<std::string(int port)>;

// "COM" n: the path in CYCLER_COM<n> when that variable is set and not empty, else the
// platform's own name for it (`platformDefault`, e.g. defaultDevicePath of PlatformSerial.h).
std::string comDevicePath(int port, const EnvLookup& env, const DeviceNaming& platformDefault);

// The same, reading the process environment.
std::string comDevicePath(int port, const DeviceNaming& platformDefault);

} // namespace cyclerlink
