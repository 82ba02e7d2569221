/*
 * Turns a port number into a device path, with an environment variable taking precedence over the
 * platform's name. The lookup is a parameter, so both overloads share one rule.
 */
#include "ComPort.h"

#include <cstdlib>

namespace cyclerlink {

std::string comDevicePath(int port, const EnvLookup& env, const DeviceNaming& platformDefault)
{
    const std::string name = "CYCLER_COM" + std::to_string(port);
    if (env) {
        // An empty variable counts as unset.
        if (auto value = env(name); value && !value->empty())
            return *value;
    }
    return platformDefault(port);
}

std::string comDevicePath(int port, const DeviceNaming& platformDefault)
{
    return comDevicePath(
        port,
        [](const std::string& name) -> std::optional<std::string> {
            if (const char* v = std::getenv(name.c_str()))
                return std::string(v);
            return std::nullopt;
        },
        platformDefault);
}

} // namespace cyclerlink
