#pragma once

#include "CurveStatistics.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class QPushButton;
class QTableWidget;

// One row per curve: its file's name and what was measured over it, as text that copies.
class CurveStatisticsWindow : public QWidget {
    Q_OBJECT
public:
    explicit CurveStatisticsWindow(const std::vector<plot::NamedStatistics>& curves,
                                   QWidget* parent = nullptr);

    QTableWidget* table() const { return table_; }
    QPushButton* copyButton() const { return copy_; }
    // The whole table, tab-separated, with its header line.
    const QString& text() const { return text_; }
    void copy();

private:
    QString text_;
    QTableWidget* table_;
    QPushButton* copy_;
};
