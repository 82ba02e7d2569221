#pragma once

#include <cstdint>

namespace sim {

// Milliseconds of make-believe time, shared by a test and the in-process cycler: the
// test's Pause advances it, the cycler decides from it which answer bytes have arrived.
class VirtualClock {
public:
    explicit VirtualClock(std::int64_t startMs = 0) : nowMs_(startMs) {}

    std::int64_t now() const { return nowMs_; }
    void advance(std::int64_t ms)
    {
        if (ms > 0)
            nowMs_ += ms;
    }

private:
    std::int64_t nowMs_;
};

} // namespace sim
