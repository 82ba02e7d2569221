#pragma once
// A pack's record, its tests newest first with a plot of each, the chart of its whole
// discharges with the trend and when it crosses the pass mark, and its numbered reports
// with a reprint of each. A window of its own, like a
// graph window; the main window keeps one per pack.

#include "HistoryChart.h"
#include "Records.h"

#include <QWidget>

#include <functional>

#include <vector>

class QCustomPlot;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;
class PackEditDialog;
class TMain_Form;

class PackHistoryWindow : public QWidget {
    Q_OBJECT
public:
    // The pack as the store has it; shows nothing until load().
    PackHistoryWindow(TMain_Form& form, records::Pack pack);

    long long packId() const { return pack_.id; }
    const records::Pack& pack() const { return pack_; }
    // Reads the pack's tests and reports and shows them with `pack`; false when a read
    // failed, which is said: what was shown stays.
    bool load(const records::Pack& pack);
    // The record and the tests read again.
    bool reload();

    // The record.
    QLabel* Serial_Value;
    QLabel* Description_Value;
    QLabel* Chemistry_Value;
    QLabel* Cells_Value;
    QLabel* Rated_Value;
    QLabel* Owner_Value;
    QLabel* InService_Value;
    QLabel* Notes_Value;
    QLabel* Status_Value; // in service, or retired since when
    QPushButton* Edit_Button;
    QPushButton* Retire_Button;
    // The chart and the sentences under it.
    QCustomPlot* Chart;
    QLabel* Outlook_Label;
    // The tests, a "Plot" button in each row's last column.
    QTableWidget* Tests_Table;
    static constexpr int kPlotColumn = packs::HistoryColumns;
    // The reports, newest first: number, made, and a "Reprint" button.
    QTableWidget* Reports_Table;
    static constexpr int kReprintColumn = 2;
    // Asks where a reprint goes, offering `proposed`; the desktop's dialog unless replaced.
    std::function<QString(const QString& proposed)> askReprintPath;

    const packs::HistoryChart& chart() const { return chart_; }
    const std::vector<records::PackTest>& tests() const { return tests_; }
    const std::vector<packs::TestDiagnosis>& diagnoses() const { return diagnoses_; }
    const std::vector<records::Report>& reports() const { return reports_; }
    // The edit dialog while it is open.
    PackEditDialog* editDialog() const { return editDialog_; }

private:
    QHBoxLayout* buildRecord();
    void buildChart();
    void buildTable();
    void showRecord();
    void showTests();
    void showReports();
    void reprintRow(int row);
    void drawChart();
    void plotRow(int row);
    void editClick();
    bool saveEdit(const records::Pack& edited);
    void retireClick();
    void tell(const QString& text);

    TMain_Form& form_;
    records::Pack pack_;
    std::vector<records::PackTest> tests_;
    std::vector<packs::TestDiagnosis> diagnoses_; // one a test
    std::vector<records::Report> reports_;
    packs::HistoryChart chart_;
    PackEditDialog* editDialog_ = nullptr;
};
