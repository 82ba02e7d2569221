#pragma once

#include <string>
#include <string_view>

namespace cyclerlink {

// Line parameters the component applies at Open. Only the fields the cycler's
// line needs are modelled: 8 data bits, no parity and one stop bit are fixed.
struct LineSettings {
    int baud = 2400;
    bool hardwareHandshake = false; // false: no flow control, DTR and RTS held inactive
};

// One serial device, reduced to the operations the serial component needs.
// The real implementation wraps QSerialPort; tests plug in the simulated cycler.
class SerialBackend {
public:
    virtual ~SerialBackend() = default;

    // Opens the device for exclusive reading and writing; false when it cannot be opened,
    // also when another program holds it.
    virtual bool open(const std::string& devicePath) = 0;
    // Why the last open() failed, in words for the user (the system's reason, what keeps
    // the port); empty when nothing is known.
    virtual std::string openFailure() const { return {}; }
    // Applies the line parameters, once the output has left (see drainOutput); false when
    // the configuration could not be applied (the port stays open with whatever the driver
    // has).
    virtual bool configure(const LineSettings& settings) = 0;
    // Waits until every byte written has left the port. At 2400 baud a command is still on
    // the wire for milliseconds after write() returns; closing or changing the line before
    // then sends its tail at the wrong speed.
    virtual void drainOutput() = 0;
    // Releases the port. Callers drain first: bytes still leaving may be lost.
    virtual void close() = 0;
    // True from a successful open until close(), also after the device has gone (lost()).
    virtual bool isOpen() const = 0;
    // True once the device has gone away while the port is held: it stays held, as a handle
    // stays held until it is closed, but every write fails and nothing arrives, at once and
    // quietly, until close().
    virtual bool lost() const { return false; }
    // Hands all bytes to the driver; returns the count taken, -1 when none could be. The
    // bytes may still be queued for the line when it returns (see outputQueued).
    virtual long long write(std::string_view bytes) = 0;
    // Bytes written that have not yet left for the line: polled after a write, so that the
    // pause after a command starts once the command is on the wire. 0 for a line that takes
    // its output at once.
    virtual int outputQueued() { return 0; }
    // Bytes waiting in the input queue now.
    virtual int queued() = 0;
    // Reads at most maxBytes of what is queued, never waiting for more.
    virtual std::string read(int maxBytes) = 0;
    // Discards both queues.
    virtual void purge() = 0;
};

} // namespace cyclerlink
