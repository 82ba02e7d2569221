#pragma once

#include "SerialBackend.h"

#include <functional>
#include <memory>
#include <string>

namespace cyclerlink {

class Prompts;

enum class THandshake { hsNone = 0, hsHardware = 1 };

// The serial port component: owns one numbered COM port, writes whole strings, reads what
// has arrived or waits for an end-of-response text, and reports failures in message boxes
// when ShowErrors is set. It knows nothing of the cycler.
class TQCCom32 {
public:
    struct Environment {
        // "COM" n -> device; unset, only a CYCLER_COM<n> override names one.
        std::function<std::string(int port)> devicePath;
        std::function<long long()> tickMs;   // millisecond clock for deadlines
        std::function<void()> processEvents; // runs pending UI events once
        // Optional brief pause between two polls of the waiting mode and of a send waiting
        // for its bytes to leave, so a real clock is not spun on; tests advance their
        // virtual clock here. Unset: poll continuously.
        std::function<void()> betweenPolls;
    };

    TQCCom32(std::unique_ptr<SerialBackend> backend, Prompts& prompts, Environment env);
    ~TQCCom32();
    TQCCom32(const TQCCom32&) = delete;
    TQCCom32& operator=(const TQCCom32&) = delete;

    bool Open();
    void Close();
    void Purge();
    bool Send(const std::string& text);
    std::string ReadResponse();
    void DoTimeout();

    bool AllowEvents() const { return allowEvents_; }
    void SetAllowEvents(bool v) { allowEvents_ = v; }
    int Baud() const { return baud_; }
    void SetBaud(int v);
    const std::string& EndOfResponse() const { return endOfResponse_; }
    void SetEndOfResponse(const std::string& v);
    const std::string& MatchText() const { return matchText_; }
    THandshake Handshaking() const { return handshaking_; }
    void SetHandshaking(THandshake v);
    int InCount() const;
    bool InUse() const { return inUse_; }
    int ResponseTime() const { return responseTime_; }
    void SetResponseTime(int v) { responseTime_ = v; }
    std::function<void(TQCCom32&)> OnTimeout;
    bool Opened() const;
    int Port() const { return port_; }
    void SetPort(int v);
    bool ShowErrors() const { return showErrors_; }
    void SetShowErrors(bool v) { showErrors_ = v; }
    bool TimedOut() const { return timedOut_; }
    const std::string& Version() const { return version_; }
    void SetVersion(const std::string&) {}

    SerialBackend& backend() { return *backend_; }

private:
    void reopenIfOpen();
    void waitUntilSent(long long bytes);

    std::unique_ptr<SerialBackend> backend_;
    Prompts& prompts_;
    Environment env_;

    bool allowEvents_ = false;
    int baud_ = 9600;
    std::string endOfResponse_;
    std::string matchText_;
    THandshake handshaking_ = THandshake::hsNone;
    bool inUse_ = false;
    int responseTime_ = 1000;
    int port_ = 1;
    bool showErrors_ = true;
    bool timedOut_ = false;
    std::string version_ = "1.4.0";
};

// Decodes an EndOfResponse text with "#" character-code escapes into its match text.
std::string decodeEndOfResponse(const std::string& text);

} // namespace cyclerlink
