#include "Hints.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

namespace {
constexpr const char* kStateTip = "cyclerStateTip";
}

Hints::Hints(QObject* parent) : QObject(parent) {}

void Hints::markAsState(QWidget* widget)
{
    widget->setProperty(kStateTip, true);
}

bool Hints::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QObject::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // A control shows its own hint or none; no hint is borrowed from a parent.
    const bool state = widget && widget->property(kStateTip).toBool();
    if ((showHint_ || state) && widget && !widget->toolTip().isEmpty()) {
        auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), widget->toolTip(), widget, QRect(), hidePauseMs_);
        shownHint_ = widget->toolTip();
    } else if (QToolTip::isVisible() && QToolTip::text() == shownHint_) {
        // Only a hint goes: a tip a control shows by itself, as the chart's pointer readout,
        // stays while the pointer rests on it.
        QToolTip::hideText();
    }
    return true;
}
