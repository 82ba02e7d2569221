#pragma once
// "Test Record" of the graph window's report: what a shop files beyond the measurement, asked
// before the save dialog. Every field may stay empty.

#include "Records.h"
#include "TestReport.h"

#include <QDialog>

#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TestRecordDialog : public QDialog {
    Q_OBJECT
public:
    // Modal over `above` (the graph window), its fields set from `start`; `known`: the
    // store's packs, which the serial completes from and whose record is shown under it.
    TestRecordDialog(QWidget* above, const report::Request& start,
                     std::vector<records::Pack> known);

    // The fields as typed; its ambient is the number typed, none while the field is empty.
    report::Request request() const;
    // The ambient typed is empty or a number.
    bool ambientValid() const;

    QLineEdit* Lab_Edit;
    QPlainTextEdit* LabAddress_Edit;
    QLineEdit* Customer_Edit;
    QLineEdit* Pack_Edit;
    QLabel* Pack_StaticText; // what the store has of the pack typed
    QLineEdit* Condition_Edit;
    QLineEdit* Reason_Edit;
    QLineEdit* Method_Edit;
    QLineEdit* Deviation_Edit;
    QLineEdit* Ambient_Edit;
    QLabel* Ambient_StaticText; // says a bad number
    QComboBox* Disposition_ComboBox;
    QLineEdit* Operator_Edit;
    QLineEdit* Reviewer_Edit;
    QPushButton* OK_Button;
    QPushButton* Cancel_Button;

private:
    const records::Pack* knownPack() const;
    void packChanged();
    void ambientChanged();
    std::optional<double> ambient() const;

    std::vector<records::Pack> known_;
    bool customerTyped_ = false; // the customer follows the pack's owner until typed
};
