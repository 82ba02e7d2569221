#include "ExchangeGate.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>

#include <algorithm>
#include <deque>
#include <utility>

namespace {

int busyGates = 0;

bool isUserInput(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::Shortcut:    // sent by the shortcut map, never spontaneous
    case QEvent::InputMethod: // sent by the input method, never spontaneous
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        // What code sends is not the user's; what the window system sends is.
        return event->spontaneous();
    default:
        return false;
    }
}

// The parts of a click that come before its release.
bool beforeRelease(QEvent::Type t)
{
    return t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick ||
           t == QEvent::MouseMove;
}

} // namespace

// Judges the user's input while an exchange runs, where the window hands it to a widget:
// the widget under the pointer (or the one the press grabbed), the focus widget for keys.
// A message box the exchange shows takes its input at once: it waits for the user.
class ExchangeGate::InputHold : public QObject {
public:
    void start()
    {
        modalAtStart_ = QApplication::activeModalWidget();
        qApp->installEventFilter(this);
        QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
    }

    void stop()
    {
        qApp->removeEventFilter(this);
        for (std::size_t i = 0; i < boxes_.size(); ++i)
            QGuiApplication::restoreOverrideCursor();
        boxes_.clear();
        QGuiApplication::restoreOverrideCursor();
    }

    // Sends the first event held, if any; false when none was left.
    bool deliverFirst()
    {
        while (!held_.empty()) {
            Held h = std::move(held_.front());
            held_.pop_front();
            if (h.target) {
                QCoreApplication::sendEvent(h.target, h.event.get());
                return true;
            }
        }
        return false;
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        auto* w = qobject_cast<QWidget*>(receiver);
        if (!w)
            return false; // the window's own events: judged once it names the widget
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
            watchBox(w, event->type() == QEvent::Show);
            return false;
        }
        if (!isUserInput(event) || inBox(w))
            return false;
        if (!w->isEnabled()) {
            // A click is one: a press held waits for no release that was dropped.
            if (event->type() == QEvent::MouseButtonRelease)
                forgetClick(w);
            return true;
        }
        if (event->type() == QEvent::MouseMove && !held_.empty() && held_.back().target == w &&
            held_.back().event->type() == QEvent::MouseMove) {
            held_.back().event.reset(event->clone()); // moves coalesce, as the desktop's do
            return true;
        }
        held_.push_back({w, std::unique_ptr<QEvent>(event->clone())});
        return true;
    }

private:
    // A modal window shown during the exchange is a box of its own: the normal arrow while
    // it waits for the user.
    void watchBox(QWidget* w, bool shown)
    {
        if (!w->isWindow())
            return;
        const auto at = std::find(boxes_.begin(), boxes_.end(), w);
        if (shown && at == boxes_.end() && w->isModal() && w != modalAtStart_) {
            boxes_.emplace_back(w);
            QGuiApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
        } else if (!shown && at != boxes_.end()) {
            boxes_.erase(at);
            QGuiApplication::restoreOverrideCursor();
        }
    }

    bool inBox(QWidget* w) const
    {
        for (QWidget* p = w->window(); p;
             p = p->parentWidget() ? p->parentWidget()->window() : nullptr)
            if (std::find(boxes_.begin(), boxes_.end(), p) != boxes_.end())
                return true;
        return false;
    }

    void forgetClick(QWidget* w)
    {
        held_.erase(std::remove_if(held_.begin(), held_.end(),
                                   [w](const Held& h) {
                                       return h.target == w && beforeRelease(h.event->type());
                                   }),
                    held_.end());
    }

    struct Held {
        QPointer<QWidget> target;
        std::unique_ptr<QEvent> event;
    };

    std::deque<Held> held_;
    QPointer<QWidget> modalAtStart_;
    std::vector<QPointer<QWidget>> boxes_; // each with an arrow pushed over the busy pointer
};

ExchangeGate::ExchangeGate() : input_(std::make_unique<InputHold>()) {}

ExchangeGate::~ExchangeGate()
{
    if (busy()) {
        --busyGates;
        input_->stop();
    }
}

bool ExchangeGate::anyBusy()
{
    return busyGates > 0;
}

ExchangeGate::Scope::Scope(ExchangeGate& gate) : gate_(gate)
{
    gate_.enter();
}

ExchangeGate::Scope::~Scope()
{
    gate_.leave();
}

void ExchangeGate::tick(const void* timer, std::function<void()> handler)
{
    holdTick(timer, nullptr, std::move(handler));
}

void ExchangeGate::tick(const QTimer* timer, std::function<void()> handler)
{
    holdTick(timer, timer, std::move(handler));
}

void ExchangeGate::holdTick(const void* timer, const QTimer* qtimer, std::function<void()> handler)
{
    if (!busy()) {
        handler();
        return;
    }
    const bool held = std::any_of(ticks_.begin(), ticks_.end(),
                                  [timer](const HeldTick& t) { return t.timer == timer; });
    if (!held)
        ticks_.push_back({timer, qtimer != nullptr, qtimer, std::move(handler)});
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

void ExchangeGate::enter()
{
    if (depth_++ > 0)
        return;
    ++busyGates;
    input_->start();
}

void ExchangeGate::leave()
{
    if (--depth_ > 0)
        return;
    --busyGates;
    input_->stop();
    // What is handed on may run an exchange of its own, which holds again what comes
    // meanwhile and hands it on at its end; each item is taken out before it runs. Input
    // goes first, as a desktop delivers it before timer messages.
    while (!busy()) {
        if (input_->deliverFirst())
            continue;
        if (!ticks_.empty()) {
            HeldTick t = std::move(ticks_.front());
            ticks_.erase(ticks_.begin());
            const bool stopped =
                t.isQTimer && (!t.qtimer || (!t.qtimer->isSingleShot() && !t.qtimer->isActive()));
            if (!stopped)
                t.handler();
            continue;
        }
        if (closes_.empty())
            break;
        QPointer<QWidget> w = closes_.front();
        closes_.erase(closes_.begin());
        if (w)
            w->close();
    }
}
