#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

// While the UI thread waits for the cycler the event loop runs (so the windows repaint and
// answer the desktop), which lets timer ticks, close requests and the user's input arrive
// in the middle of an exchange. The gate keeps every handler out of a running exchange:
// input aimed at a disabled control or window is dropped as it arrives, the rest is held
// and handed on once the exchange has ended, in the order it came: input, then ticks, then
// closes. The pointer shows busy meanwhile.
class ExchangeGate {
public:
    ExchangeGate();
    ~ExchangeGate();
    ExchangeGate(const ExchangeGate&) = delete;
    ExchangeGate& operator=(const ExchangeGate&) = delete;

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

    // True while some gate's exchange runs: a pause may then take the user's input in, for
    // the gate judges it as it arrives.
    static bool anyBusy();

    // A timer's tick: run now, or once after the running exchange. Several ticks of one
    // timer held are one, as a coalesced timer message would be.
    void tick(const void* timer, std::function<void()> handler);
    // The same for a QTimer; a held tick of one stopped before it is handed on is dropped,
    // as a stop drops a timer message not yet delivered.
    void tick(const QTimer* timer, std::function<void()> handler);

    // A timer restarted during the exchange: a tick of its old count that is held is
    // dropped, as a restart drops a timer message not yet delivered.
    void dropHeldTick(const void* timer);

    // A close request of `window`: true when it was held (the caller ignores the request
    // now; the window is asked to close again after the exchange, and its own rules
    // decide then).
    bool holdClose(QWidget* window);

private:
    class InputHold;

    void enter();
    void leave();
    void holdTick(const void* timer, const QTimer* qtimer, std::function<void()> handler);

    struct HeldTick {
        const void* timer;
        bool isQTimer;
        QPointer<const QTimer> qtimer;
        std::function<void()> handler;
    };

    int depth_ = 0;
    std::unique_ptr<InputHold> input_;
    std::vector<HeldTick> ticks_;
    std::vector<QPointer<QWidget>> closes_;
};
