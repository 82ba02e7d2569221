/*
 * Edits a copy of a pack's record in a window-modal form and hands the result to its owner. The
 * constructor fills the fields from the pack, and OK runs edited(), which turns them back into a
 * record or gives a reason why it cannot. The owner supplies two callbacks after construction:
 * `tell` shows that reason, and `save` stores the record and decides whether the dialog closes.
 */
#include "PackEditDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The order of the list box: edited() uses the chosen position as an index into this array, so
// both sides follow a change made here.
constexpr records::Chemistry kChemistries[] = {records::Chemistry::NiCd, records::Chemistry::NiMH,
                                               records::Chemistry::Other};

QLineEdit* lineEdit(const char* name, const QString& text)
{
    auto* e = new QLineEdit(text);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QSpinBox* spinBox(const char* name, int low, int high, int value)
{
    auto* s = new QSpinBox;
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(low, high);
    s->setValue(value);
    return s;
}

} // namespace

// The dialog deletes itself when closed, so it must be created with new and not be touched after
// closing.
PackEditDialog::PackEditDialog(const records::Pack& pack, QWidget* parent)
    : QDialog(parent), pack_(pack)
{
    setObjectName(QStringLiteral("Pack_Edit_Dialog"));
    setWindowTitle(QStringLiteral("Edit Pack - %1").arg(pack.serial));
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);

    Serial_Edit = lineEdit("Serial_Edit", pack.serial);
    Description_Edit = lineEdit("Description_Edit", pack.description);
    Chemistry_ComboBox = new QComboBox;
    Chemistry_ComboBox->setObjectName(QStringLiteral("Chemistry_ComboBox"));
    for (records::Chemistry c : kChemistries) {
        Chemistry_ComboBox->addItem(records::chemistryText(c));
        // The item just added is the last one, so its position is count() - 1.
        if (c == pack.chemistry)
            Chemistry_ComboBox->setCurrentIndex(Chemistry_ComboBox->count() - 1);
    }
    // A spin box forces its value into the range: a record with 0 cells would open showing 1.
    Cells_SpinBox = spinBox("Cells_SpinBox", 1, 99, pack.cells);
    // 0: not known, as the store keeps it.
    Rated_SpinBox = spinBox("Rated_SpinBox", 0, 1000000, pack.ratedMah);
    // Qt shows this text in place of the minimum, so a stored 0 reads "not known" and value()
    // still returns 0.
    Rated_SpinBox->setSpecialValueText(QStringLiteral("not known"));
    Owner_Edit = lineEdit("Owner_Edit", pack.owner);
    // An unknown date is a null QDate, which formats as an empty string; edited() turns the empty
    // field back into a null date.
    InService_Edit = lineEdit("InService_Edit", pack.inServiceSince.toString(Qt::ISODate));
    InService_Edit->setPlaceholderText(QStringLiteral("YYYY-MM-DD, or empty"));
    Notes_Edit = new QPlainTextEdit(pack.notes);
    Notes_Edit->setObjectName(QStringLiteral("Notes_Edit"));

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("Serial:"), Serial_Edit);
    fields->addRow(QStringLiteral("Description:"), Description_Edit);
    fields->addRow(QStringLiteral("Chemistry:"), Chemistry_ComboBox);
    fields->addRow(QStringLiteral("Cells:"), Cells_SpinBox);
    fields->addRow(QStringLiteral("Rated mAh:"), Rated_SpinBox);
    fields->addRow(QStringLiteral("Owner:"), Owner_Edit);
    fields->addRow(QStringLiteral("In service since:"), InService_Edit);
    fields->addRow(QStringLiteral("Notes:"), Notes_Edit);

    OK_Button = new QPushButton(QStringLiteral("OK"));
    OK_Button->setObjectName(QStringLiteral("OK_Button"));
    OK_Button->setDefault(true);
    Cancel_Button = new QPushButton(QStringLiteral("Cancel"));
    Cancel_Button->setObjectName(QStringLiteral("Cancel_Button"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OK_Button);
    buttons->addWidget(Cancel_Button);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);

    connect(OK_Button, &QPushButton::clicked, this, &PackEditDialog::okClick);
    connect(Cancel_Button, &QPushButton::clicked, this, &QDialog::reject);
}

// Checks the serial first, then the date, and stops at the first problem, so `why` holds one
// reason. `why` must not be null and is left untouched on success.
std::optional<records::Pack> PackEditDialog::edited(QString* why) const
{
    // Starting from the original keeps what the form does not show, such as the id and the
    // retirement.
    records::Pack p = pack_;
    p.serial = Serial_Edit->text().trimmed();
    if (p.serial.isEmpty()) {
        *why = QStringLiteral("A pack needs a serial.");
        return std::nullopt;
    }
    const QString since = InService_Edit->text().trimmed();
    p.inServiceSince = since.isEmpty() ? QDate() : QDate::fromString(since, Qt::ISODate);
    if (!since.isEmpty() && !p.inServiceSince.isValid()) {
        *why = QStringLiteral("\"%1\" is not a date: write it as YYYY-MM-DD, or leave it empty.")
                   .arg(since);
        return std::nullopt;
    }
    p.description = Description_Edit->text().trimmed();
    // With nothing selected the index is -1; the lower bound of 0 then picks the first chemistry.
    p.chemistry = kChemistries[std::max(Chemistry_ComboBox->currentIndex(), 0)];
    p.cells = Cells_SpinBox->value();
    p.ratedMah = Rated_SpinBox->value();
    p.owner = Owner_Edit->text().trimmed();
    p.notes = Notes_Edit->toPlainText();
    return p;
}

void PackEditDialog::okClick()
{
    QString why;
    const std::optional<records::Pack> p = edited(&why);
    if (!p) {
        if (tell)
            tell(why);
        return;
    }
    // Without a `save` callback, or when it returns false, the dialog stays open.
    if (save && save(*p))
        accept();
}
