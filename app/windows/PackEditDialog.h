#pragma once
// The fields of a pack's record, edited: what the store keeps of it but its retirement.

#include "Records.h"

#include <QDialog>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

class PackEditDialog : public QDialog {
    Q_OBJECT
public:
    // Window-modal over `parent`; gone once closed.
    PackEditDialog(const records::Pack& pack, QWidget* parent);

    // Stores the edited record; true when it was stored. The dialog closes only then: a
    // refused change leaves the user's text there to mend.
    std::function<bool(const records::Pack&)> save;
    // Says why the fields cannot be stored as they are.
    std::function<void(const QString&)> tell;

    QLineEdit* Serial_Edit;
    QLineEdit* Description_Edit;
    QComboBox* Chemistry_ComboBox;
    QSpinBox* Cells_SpinBox;
    QSpinBox* Rated_SpinBox;
    QLineEdit* Owner_Edit;
    QLineEdit* InService_Edit; // ISO date, or empty when not known
    QPlainTextEdit* Notes_Edit;
    QPushButton* OK_Button;
    QPushButton* Cancel_Button;

    // The record as the fields hold it; empty when a field holds what cannot be stored, with
    // the reason in `why`.
    std::optional<records::Pack> edited(QString* why) const;

private:
    void okClick();
    records::Pack pack_;
};
