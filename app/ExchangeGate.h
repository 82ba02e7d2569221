#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

// While the UI thread waits for the cycler the event loop runs (so the windows repaint and
// answer the desktop), which lets timer ticks and close requests arrive in the middle of an
// exchange. The gate keeps every handler out of a running exchange: what arrives is held
// and handed on once the exchange has ended, in the order it came, ticks before closes.
class ExchangeGate {
public:
    // Marks one handler that talks to the cycler; nested scopes count as one exchange.
    class Scope {
    public:
        explicit Scope(ExchangeGate& gate);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        ExchangeGate& gate_;
    };

    bool busy() const { return depth_ > 0; }

    // A timer's tick: run now, or once after the running exchange. Several ticks of one
    // timer held are one, as a coalesced timer message would be.
    void tick(const void* timer, std::function<void()> handler);

    // A timer restarted during the exchange: a tick of its old count that is held is
    // dropped, as a restart drops a timer message not yet delivered.
    void dropHeldTick(const void* timer);

    // A close request of `window`: true when it was held (the caller ignores the request
    // now; the window is asked to close again after the exchange, and its own rules
    // decide then).
    bool holdClose(QWidget* window);

private:
    void leave();

    struct HeldTick {
        const void* timer;
        std::function<void()> handler;
    };

    int depth_ = 0;
    std::vector<HeldTick> ticks_;
    std::vector<QPointer<QWidget>> closes_;
};
