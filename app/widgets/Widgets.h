#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

// Small builders for the fixed-position controls of the windows.
namespace widgets {

inline const QColor kNavy{0, 0, 128};
inline const QColor kMaroon{128, 0, 0};
inline const QColor kTeal{0, 128, 128};
inline const QColor kPurple{128, 0, 128};
inline const QColor kBlue{0, 0, 255};
inline const QColor kRed{255, 0, 0};
inline const QColor kBlack{0, 0, 0};

// Arial 8 pt, for the window and for the tabs' contents.
QFont formFont(int pointSize = 8, bool bold = false);
QFont tabFont(int pointSize = 8, bool bold = false);

void setTextColour(QWidget* w, const QColor& colour);
void setBackground(QWidget* w, const QColor& colour);

QLabel* label(QWidget* parent, const QString& name, const QString& text, const QRect& geometry,
              bool bold = false, const QColor& colour = kBlack, int pointSize = 8);
QPushButton* button(QWidget* parent, const QString& name, const QString& text,
                    const QRect& geometry);

} // namespace widgets
