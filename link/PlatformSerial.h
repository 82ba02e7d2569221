/*
 * Supplies the platform's serial backend, owned by the caller, and its device names.
 */
#pragma once

#include "SerialBackend.h"

#include <memory>
#include <string>

namespace cyclerlink {

std::unique_ptr<SerialBackend> makePlatformSerial();
std::string defaultDevicePath(int comNumber);

} // namespace cyclerlink
