#include "PlatformSerial.h"

#include "Win32SerialBackend.h"

namespace cyclerlink {

std::unique_ptr<SerialBackend> makePlatformSerial()
{
    return std::make_unique<Win32SerialBackend>();
}

std::string defaultDevicePath(int comNumber)
{
    // The device namespace: "COM10" and above exist only there, and no file of that name in
    // the working directory can stand in for a port.
    return "\\\\.\\COM" + std::to_string(comNumber);
}

} // namespace cyclerlink
