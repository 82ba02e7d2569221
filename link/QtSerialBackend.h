#pragma once

#include "SerialBackend.h"

#include <QSerialPort>

namespace cyclerlink {

// The serial backend over QSerialPort. Counts first move what the kernel holds into Qt's
// buffer, as the component may ask without an event loop having run.
class QtSerialBackend : public SerialBackend {
public:
    // Most input bytes held at any time: far above the longest answer of the protocol (45
    // characters), small enough that a device that never stops sending costs nothing.
    // What does not fit stays with the kernel, whose queue is bounded too: a serial line
    // drops what overflows it, a pseudo-terminal makes the sender wait.
    static constexpr int kInputBound = 4096;

    QtSerialBackend();
    ~QtSerialBackend() override;
    QtSerialBackend(const QtSerialBackend&) = delete;
    QtSerialBackend& operator=(const QtSerialBackend&) = delete;

    bool open(const std::string& devicePath) override;
    bool configure(const LineSettings& settings) override;
    void drainOutput() override;
    void close() override;
    bool isOpen() const override;
    long long write(std::string_view bytes) override;
    int queued() override;
    std::string read(int maxBytes) override;
    void purge() override;

private:
    void takeKernelInput();
    bool closeIfGone();

    QSerialPort port_;
};

} // namespace cyclerlink
