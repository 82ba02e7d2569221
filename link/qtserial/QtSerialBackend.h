#pragma once

#include "PortClaim.h"
#include "SerialBackend.h"

#include <QSerialPort>

namespace cyclerlink {

// The serial backend over QSerialPort. Counts first move what the kernel holds into Qt's
// buffer, as the component may ask without an event loop having run. The device is
// claimed against other programs (PortClaim) for as long as the port is held.
class QtSerialBackend : public SerialBackend {
public:
    // Most input bytes held at any time: far above the longest answer of the protocol (45
    // characters), small enough that a device that never stops sending costs nothing.
    // What does not fit stays with the kernel, whose queue is bounded too: a serial line
    // drops what overflows it, a pseudo-terminal makes the sender wait.
    static constexpr int kInputBound = 4096;

    explicit QtSerialBackend(std::vector<std::string> lockDirectories = defaultLockDirectories());
    ~QtSerialBackend() override;
    QtSerialBackend(const QtSerialBackend&) = delete;
    QtSerialBackend& operator=(const QtSerialBackend&) = delete;

    bool open(const std::string& devicePath) override;
    bool configure(const LineSettings& settings) override;
    void drainOutput() override;
    void close() override;
    bool isOpen() const override;
    bool lost() const override { return lost_; }
    long long write(std::string_view bytes) override;
    int outputQueued() override;
    int queued() override;
    std::string read(int maxBytes) override;
    void purge() override;
    std::string openFailure() const override { return openFailure_; }

private:
    void takeKernelInput();
    bool loseIfGone();
    void lose();

    QSerialPort port_;
    PortClaim claim_;
    bool lost_ = false;
    std::string openFailure_;
    unsigned opens_ = 0; // tells a late error report of an earlier open from the present one
};

} // namespace cyclerlink
