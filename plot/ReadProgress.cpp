/*
 * A framed strip that shows a running read as text beside a Cancel button. It starts hidden;
 * showRead lays it out, rewrites the text from the CurveRead and shows the strip if needed, while
 * a click on the button calls the cancelled callback if one is set. Nothing here hides it again,
 * so that is left to its user.
 */
#include "ReadProgress.h"

#include "CurveRead.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

namespace {
constexpr int kButtonWidth = 52;
}

ReadProgress::ReadProgress(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("Read_Progress"));
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setAutoFillBackground(true);
    text = new QLabel(this);
    text->setObjectName(QStringLiteral("Read_Progress_Text"));
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("Read_Progress_Cancel"));
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        if (cancelled)
            cancelled();
    });
    hide();
}

void ReadProgress::showRead(const CurveRead& read)
{
    arrange(); // a hidden frame has not been laid out
    // The name's end tells capture files apart; the whole path is the hint.
    const QString name = QFileInfo(read.file()).fileName();
    const QString percent = QStringLiteral(" %1 %").arg(read.percent());
    // The name gets the room the fixed words leave: 110 in a label 200 wide whose words take 90.
    const QFontMetrics metrics(text->font());
    const int room =
        text->width() - metrics.horizontalAdvance(QStringLiteral("Reading ") + percent);
    text->setText(QStringLiteral("Reading ") + metrics.elidedText(name, Qt::ElideLeft, room) +
                  percent);
    text->setToolTip(QDir::toNativeSeparators(read.file()));
    setAccessibleName(QStringLiteral("Reading ") + name + percent);
    if (!isVisible()) {
        show();
        raise();
    }
}

void ReadProgress::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    arrange();
}

// At a width of 300 the text runs from 4 to 242 and the button from 246 to 298.
void ReadProgress::arrange()
{
    const int h = height() - 4;
    text->setGeometry(4, 2, width() - kButtonWidth - 10, h);
    cancelButton->setGeometry(width() - kButtonWidth - 2, 2, kButtonWidth, h);
}
