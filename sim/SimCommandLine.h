#pragma once

#include "DeviceModel.h"

#include <string>
#include <vector>

namespace sim {

// How cycler-sim was asked to run.
struct SimConfig {
    DeviceOptions device;
    std::string linkPath;  // --link: stable symbolic link to the pseudo-terminal
    double speed = 1.0;    // --speed: model time runs this many times wall time
    std::string traceFile; // --trace: "-" for standard error
    int turnaroundMs = 5;  // --turnaround: the device's think time before an answer
    bool help = false;
    // --write-voltage-files: write the voltage files of the whole job here and exit
    std::string voltageFilesFolder;
};

struct CommandLineResult {
    SimConfig config;
    std::string error; // empty when the arguments were understood
};

// Arguments after the program name.
CommandLineResult parseCommandLine(const std::vector<std::string>& args);
std::string helpText();

} // namespace sim
