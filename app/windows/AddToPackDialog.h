#pragma once
// "Add to Pack..." of the graph window: which pack the shown files are tests of, and what
// storing them does.

#include "Records.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

namespace records {
class PackStore;
}

// What the user said in the dialog.
struct AddToPackAnswer {
    QString serial;
    int ratedMah = 0; // for a pack not yet known; 0: not known
    int cells = 1;    // for a pack not yet known
    double passMarkPercent = 80;
};

// Modeless with no widget parent, kept above `above` (the graph window), whose input it
// blocks while it is up. OK runs `accepted` once the dialog has closed.
class AddToPackDialog : public QDialog {
    Q_OBJECT
public:
    // `ratedMah`: the rated capacity offered for a pack not yet known.
    AddToPackDialog(QWidget* above, const QStringList& files, std::vector<records::Pack> known,
                    std::optional<int> ratedMah);

    AddToPackAnswer answer() const;
    // The pack of the serial typed, when it is known.
    const records::Pack* knownPack() const;

    std::function<void(const AddToPackAnswer&)> accepted;

    QListWidget* Files_ListBox;
    QLineEdit* Pack_Serial_Edit;
    QLabel* Pack_StaticText;
    QLineEdit* Rated_Capacity_Edit;
    QSpinBox* Cells_SpinBox;
    QDoubleSpinBox* Pass_Mark_SpinBox;
    QPushButton* OK_Button;
    QPushButton* Cancel_Button;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void serialChanged();

    QWidget* above_;
    std::vector<records::Pack> known_;
};

// What OK does: every file measured and judged before anything is stored (a file that
// cannot be read or whose name is not a capture's stores nothing, nor registers the pack),
// the pack registered when new, the tests stored.
struct AddToPackOutcome {
    QString message;
    long long packId = 0; // the pack the files were added to; 0 when nothing was
    int added = 0;
};
AddToPackOutcome addFilesToPack(records::PackStore& store, const QStringList& files,
                                const AddToPackAnswer& answer);
