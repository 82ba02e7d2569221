#include "Widgets.h"

#include <QLabel>
#include <QPalette>
#include <QPushButton>

namespace widgets {

QFont formFont(int pointSize, bool bold)
{
    QFont f(QStringLiteral("Arial"), pointSize);
    f.setBold(bold);
    return f;
}

QFont tabFont(int pointSize, bool bold)
{
    // fontconfig answers "MS Sans Serif" with the wider DejaVu Sans, which the fixed layout
    // was not drawn for; Arial (Liberation Sans) keeps the designed metrics.
    return formFont(pointSize, bold);
}

void setTextColour(QWidget* w, const QColor& colour)
{
    // The designed colour is for an enabled control only: a disabled one keeps the style's
    // disabled colours, or it would not look locked.
    QPalette p = w->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive})
        for (const auto role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
            p.setColor(group, role, colour);
    w->setPalette(p);
}

void setBackground(QWidget* w, const QColor& colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

QLabel* label(QWidget* parent, const QString& name, const QString& text, const QRect& geometry,
              bool bold, const QColor& colour, int pointSize)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setGeometry(geometry);
    QFont f = parent->font();
    f.setPointSize(pointSize);
    f.setBold(bold);
    l->setFont(f);
    setTextColour(l, colour);
    return l;
}

QPushButton* button(QWidget* parent, const QString& name, const QString& text,
                    const QRect& geometry)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setGeometry(geometry);
    return b;
}

} // namespace widgets
