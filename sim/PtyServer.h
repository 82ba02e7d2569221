#pragma once

#include "DeviceModel.h"
#include "SimCommandLine.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <string>

namespace sim {

// The simulated cycler on a pseudo-terminal, in real time: reads commands from the master
// side, feeds them to the model and writes the answers back at 2400 baud pace.
class PtyServer {
public:
    explicit PtyServer(const SimConfig& config);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Creates the terminal and the link; false with a message on failure.
    bool start(std::string& error);
    const std::string& slavePath() const { return slavePath_; }

    // Serves until stopFd becomes readable or the device vanishes; returns the exit status.
    int run(int stopFd);

private:
    using Clock = std::chrono::steady_clock;
    struct OutByte {
        Clock::time_point due;
        char byte;
        bool last; // last byte of an answer
    };

    std::int64_t modelNowMs() const;
    void handleInput(const char* data, std::size_t size);
    void schedule(const Reply& reply);
    void writeDue();
    void vanish();
    void closeAll();
    void trace(const std::string& what);

    SimConfig config_;
    DeviceModel model_;
    Clock::time_point start_;
    int master_ = -1;
    int slave_ = -1; // held open so the terminal survives the tool closing and reopening it
    std::string slavePath_;
    bool linked_ = false;
    std::FILE* trace_ = nullptr;
    std::deque<OutByte> out_;
    std::deque<std::string> answersInFlight_;
    Clock::time_point txFree_;
    int servedForVanish_ = 0;
    bool vanishPending_ = false;
    Clock::time_point vanishSince_{};
    bool vanished_ = false;
};

} // namespace sim
