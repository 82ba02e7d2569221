#pragma once
// A pack's record, its tests newest first with a plot of each, the chart of its whole
// discharges with the trend and when it crosses the pass mark, and its numbered reports
// with a reprint of each. A window of its own, like a
// graph window; the main window keeps one per pack.

#include "CurveScan.h"
#include "HistoryChart.h"
#include "Records.h"

#include <QWidget>

#include <QColor>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class CurveRead;
class QCustomPlot;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;
class PackEditDialog;
class ReadProgress;
class TMain_Form;

class PackHistoryWindow : public QWidget {
    Q_OBJECT
public:
    // The pack as the store has it; shows nothing until load().
    PackHistoryWindow(TMain_Form& form, records::Pack pack);
    ~PackHistoryWindow() override;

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
    // One graph window of the pack's newest whole discharges on the charge axis, oldest to
    // newest in one colour scale; greyed while none is stored or while their files are read.
    QPushButton* Plot_All_Discharges_Button;
    static constexpr int kMostDischarges = 10;
    // The curve colours of `count` discharges, oldest first: light blue to dark violet, each
    // darker than the one before.
    static std::vector<QColor> dischargeColours(int count);
    // The discharges' files being read for "Plot All Discharges", one at a time, and what
    // shows the read with its Cancel.
    CurveRead* dischargesRead() const { return dischargesRead_; }
    ReadProgress* dischargesProgress() const { return dischargesProgress_; }
    // The reports, newest first: number, made, and a "Reprint" button.
    QTableWidget* Reports_Table;
    static constexpr int kReprintColumn = 2;
    // Asks where a reprint goes, offering `proposed`; the desktop's dialog unless replaced.
    std::function<QString(const QString& proposed)> askReprintPath;

    const packs::HistoryChart& chart() const { return chart_; }
    const std::vector<records::PackTest>& tests() const { return tests_; }
    const std::vector<packs::TestDiagnosis>& diagnoses() const { return diagnoses_; }
    // While the discharges' files are read for their weak-cell flags, on a worker.
    bool diagnosing() const { return diagnosing_; }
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
    void showDiagnosis(int row);
    void diagnose();
    void diagnosed(unsigned long long generation, std::vector<packs::TestDiagnosis> found);
    void allDischargesClick();
    void readNextDischarge();
    void dischargeRead(CurveScan scan);
    void dischargesEnded(bool cancelled);
    void showAllDischargesButton();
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

    // The diagnosis worker's way back: the window while it lives (see diagnose()).
    struct Mailbox;
    std::shared_ptr<Mailbox> mailbox_;
    unsigned long long generation_ = 0; // of the tests shown; a worker's older result is dropped
    std::vector<bool> toDiagnose_;      // rows whose flag the worker still reads
    bool diagnosing_ = false;

    // "Plot All Discharges" under way: the files in order, their scans read so far, and the
    // files left out (gone, or unreadable) to be said once at the end.
    struct Overlay {
        QStringList files;
        QStringList plotted;
        std::vector<CurveScan> scans;
        QStringList leftOut;
        int skipped = 0; // of `files`, not read after all
        QString title;
    };
    std::unique_ptr<Overlay> overlay_;
    CurveRead* dischargesRead_ = nullptr;
    ReadProgress* dischargesProgress_ = nullptr;
};
