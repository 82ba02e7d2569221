#pragma once

#include "SerialBackend.h"

#include <memory>
#include <string>

namespace cyclerlink {

// What the serial backend library chosen at build time provides (one per platform), so
// that the program names no backend of its own.

// A new, closed serial port of this platform.
std::unique_ptr<SerialBackend> makePlatformSerial();

// The device this platform calls "COM" n, before any CYCLER_COM<n> override (see ComPort.h).
std::string defaultDevicePath(int comNumber);

} // namespace cyclerlink
