#pragma once

#include "SerialBackend.h"

#include <QSerialPort>

namespace cyclerlink {

// The serial backend over QSerialPort. The component reads without an event loop (the
// program pauses with the UI thread blocked), so every count first drains the kernel
// queue into Qt's buffer.
class QtSerialBackend : public SerialBackend {
public:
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
    void drain();
    bool closeIfGone();

    QSerialPort port_;
};

} // namespace cyclerlink
