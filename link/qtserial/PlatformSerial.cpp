#include "PlatformSerial.h"

#include "QtSerialBackend.h"

namespace cyclerlink {

std::unique_ptr<SerialBackend> makePlatformSerial()
{
    return std::make_unique<QtSerialBackend>();
}

std::string defaultDevicePath(int comNumber)
{
    // The first PC serial port, COM1, is ttyS0.
    return "/dev/ttyS" + std::to_string(comNumber - 1);
}

} // namespace cyclerlink
