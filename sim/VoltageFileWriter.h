#pragma once

#include "DeviceModel.h"

#include <ctime>
#include <string>
#include <vector>

namespace sim {

struct WrittenFile {
    std::string path;
    int records = 0;
};

struct VoltageFilesResult {
    std::vector<WrittenFile> files; // in the order they were started
    std::string error;              // empty when the whole job was captured
};

// The voltage files a capture in real time would write of the job that a device built from
// `options` runs from power-up, the capture switched on at that moment: a tick every 30 s
// of simulated time, each tick the tool's status exchange, file decision, averaged reading
// and record, at the tool's pauses. `folder` is created when missing; `start` is the
// wall-clock instant of power-up, which the file names show in local time. It ends when
// the job does (off after its last cycle) or rests (idle until its next period). A file
// that already exists is not touched: the run stops with an error instead.
VoltageFilesResult writeVoltageFiles(const DeviceOptions& options, const std::string& folder,
                                     std::time_t start);

} // namespace sim
