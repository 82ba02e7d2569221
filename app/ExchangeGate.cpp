#include "ExchangeGate.h"

#include <algorithm>
#include <utility>

ExchangeGate::Scope::Scope(ExchangeGate& gate) : gate_(gate)
{
    ++gate_.depth_;
}

ExchangeGate::Scope::~Scope()
{
    gate_.leave();
}

void ExchangeGate::tick(const void* timer, std::function<void()> handler)
{
    if (!busy()) {
        handler();
        return;
    }
    const bool held = std::any_of(ticks_.begin(), ticks_.end(),
                                  [timer](const HeldTick& t) { return t.timer == timer; });
    if (!held)
        ticks_.push_back({timer, std::move(handler)});
}

void ExchangeGate::dropHeldTick(const void* timer)
{
    ticks_.erase(std::remove_if(ticks_.begin(), ticks_.end(),
                                [timer](const HeldTick& t) { return t.timer == timer; }),
                 ticks_.end());
}

bool ExchangeGate::holdClose(QWidget* window)
{
    if (!busy())
        return false;
    if (std::find(closes_.begin(), closes_.end(), window) == closes_.end())
        closes_.emplace_back(window);
    return true;
}

void ExchangeGate::leave()
{
    if (--depth_ > 0)
        return;
    // A held tick may run an exchange of its own, which holds again what comes meanwhile
    // and hands it on at its end; each item is taken out before it runs.
    while (!busy() && !ticks_.empty()) {
        HeldTick t = std::move(ticks_.front());
        ticks_.erase(ticks_.begin());
        t.handler();
    }
    while (!busy() && ticks_.empty() && !closes_.empty()) {
        QPointer<QWidget> w = closes_.front();
        closes_.erase(closes_.begin());
        if (w)
            w->close();
    }
}
