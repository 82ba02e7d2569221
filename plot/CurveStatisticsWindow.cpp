/*
 * Builds a window around one string, the tab-separated statistics text. The constructor makes that
 * string first, splits it into a read-only table and then fixes the table's size to its contents.
 * The Copy button and the copy shortcut both lead to copy(), which puts the stored string on the
 * clipboard. The curves are read only during construction, so an open window keeps the figures it
 * started with.
 */
#include "CurveStatisticsWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>

CurveStatisticsWindow::CurveStatisticsWindow(const std::vector<plot::NamedStatistics>& curves,
                                             QWidget* parent)
    : QWidget(parent, Qt::Window), text_(QString::fromStdString(plot::statisticsTable(curves)))
{
    setObjectName(QStringLiteral("Curve_Statistics_Form"));
    setWindowTitle(QStringLiteral("Curve Statistics"));
    // Closing deletes the window, so it must be created with new, and a pointer kept past the
    // close dangles.
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(QFont(QStringLiteral("Arial"), 8));

    // The cells are the copied text itself, so what is seen is what is copied.
    QStringList rows = text_.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Taking the header out first leaves only data lines to count: four lines give three table
    // rows. Empty text gives no rows and no columns.
    const QStringList header = rows.isEmpty() ? QStringList() : rows.takeFirst().split('\t');
    table_ = new QTableWidget(static_cast<int>(rows.size()), static_cast<int>(header.size()), this);
    table_->setObjectName(QStringLiteral("Statistics_Table"));
    table_->setHorizontalHeaderLabels(header);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setFocusPolicy(Qt::NoFocus);
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList cells = rows[r].split(QLatin1Char('\t'));
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // The curve's name reads from the left, the figures line up on their digits.
            item->setTextAlignment(c == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                          : Qt::AlignRight | Qt::AlignVCenter);
            // The table owns the item from here on.
            table_->setItem(r, c, item);
        }
    }
    for (int c = 1; c < table_->columnCount(); ++c)
        if (auto* h = table_->horizontalHeaderItem(c))
            h->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Has to follow the filling, since the widths and heights set here are summed below.
    table_->resizeColumnsToContents();
    table_->resizeRowsToContents();

    copy_ = new QPushButton(QStringLiteral("Copy"), this);
    copy_->setObjectName(QStringLiteral("Copy_Button"));
    connect(copy_, &QPushButton::clicked, this, &CurveStatisticsWindow::copy);
    auto* shortcut = new QShortcut(QKeySequence::Copy, this);
    connect(shortcut, &QShortcut::activated, this, &CurveStatisticsWindow::copy);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(copy_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addLayout(buttons);

    // Every cell seen whole, without scrolling, up to the ten curves a chart holds.
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The frame counts on both sides: a frame of 1 with columns of 80 and 40 gives 2 + 120 = 122.
    int width = 2 * table_->frameWidth();
    for (int c = 0; c < table_->columnCount(); ++c)
        width += table_->columnWidth(c);
    int height = 2 * table_->frameWidth() + table_->horizontalHeader()->sizeHint().height();
    for (int r = 0; r < table_->rowCount(); ++r)
        height += table_->rowHeight(r);
    table_->setFixedSize(width, height);
    adjustSize();
}

void CurveStatisticsWindow::copy()
{
    QApplication::clipboard()->setText(text_);
}
