/*
 * Asks which pack a set of files belongs to and stores them there, in two halves joined by a plain
 * answer struct: the dialog does not touch the store, and the storing function does not touch a
 * widget. Each edit of the serial looks it up in the list of packs given at construction, which
 * decides the open fields, the status text and whether OK can be pressed. OK passes the answer to
 * a callback that must be set before then; without one it just closes. The storing function turns
 * an answer into an import request and the result into a message.
 */
#include "AddToPackDialog.h"

#include "PackImport.h"
#include "PackStore.h"

#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWindow>

AddToPackDialog::AddToPackDialog(QWidget* above, const QStringList& files,
                                 std::vector<records::Pack> known, std::optional<int> ratedMah)
    : QDialog(nullptr), above_(above), known_(std::move(known))
{
    setObjectName(QStringLiteral("Add_To_Pack_Form"));
    setWindowTitle(QStringLiteral("Add to Pack"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Its graph window waits for it; the main window does not.
    setWindowModality(Qt::WindowModal);
    // Closing deletes the dialog, so it must be created with new, and a pointer kept to it must
    // not be used after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(QFont(QStringLiteral("Arial"), 8));

    Files_ListBox = new QListWidget(this);
    Files_ListBox->setObjectName(QStringLiteral("Files_ListBox"));
    for (const QString& f : files)
        Files_ListBox->addItem(QDir::toNativeSeparators(f));
    // Tall enough for up to four rows, the rest scroll: six files get the height of four. With no
    // files the row count is 0 and only the frame and margin remain.
    Files_ListBox->setFixedHeight(Files_ListBox->sizeHintForRow(0) *
                                      std::min<int>(files.size(), 4) +
                                  2 * Files_ListBox->frameWidth() + 4);

    Pack_Serial_Edit = new QLineEdit(this);
    Pack_Serial_Edit->setObjectName(QStringLiteral("Pack_Serial_Edit"));
    QStringList serials;
    for (const records::Pack& p : known_)
        serials << p.serial;
    // Case matters here because knownPack() compares exactly: a completion offered for the wrong
    // case would suggest a match that the typed text does not have.
    auto* completer = new QCompleter(serials, Pack_Serial_Edit);
    completer->setCaseSensitivity(Qt::CaseSensitive);
    Pack_Serial_Edit->setCompleter(completer);
    Pack_Serial_Edit->setToolTip(
        QStringLiteral("The serial or label on the pack; a barcode scanner types it here"));

    Pack_StaticText = new QLabel(this);
    Pack_StaticText->setObjectName(QStringLiteral("Pack_StaticText"));

    Rated_Capacity_Edit = new QLineEdit(this);
    Rated_Capacity_Edit->setObjectName(QStringLiteral("Rated_Capacity_Edit"));
    Rated_Capacity_Edit->setValidator(new QIntValidator(1, 1000000, Rated_Capacity_Edit));
    Rated_Capacity_Edit->setPlaceholderText(QStringLiteral("not known"));
    if (ratedMah && *ratedMah > 0)
        Rated_Capacity_Edit->setText(QString::number(*ratedMah));

    Cells_SpinBox = new QSpinBox(this);
    Cells_SpinBox->setObjectName(QStringLiteral("Cells_SpinBox"));
    Cells_SpinBox->setRange(1, 99);
    Cells_SpinBox->setValue(records::Pack{}.cells);

    Pass_Mark_SpinBox = new QDoubleSpinBox(this);
    Pass_Mark_SpinBox->setObjectName(QStringLiteral("Pass_Mark_SpinBox"));
    // The C locale keeps the decimal separator a point, whatever the system's language.
    Pass_Mark_SpinBox->setLocale(QLocale::c());
    Pass_Mark_SpinBox->setDecimals(1);
    Pass_Mark_SpinBox->setRange(1, 100);
    Pass_Mark_SpinBox->setSuffix(QStringLiteral(" %"));
    Pass_Mark_SpinBox->setValue(packs::kDefaultPassMark);

    auto* buttons = new QDialogButtonBox(this);
    OK_Button = buttons->addButton(QDialogButtonBox::Ok);
    OK_Button->setObjectName(QStringLiteral("OK_Button"));
    Cancel_Button = buttons->addButton(QDialogButtonBox::Cancel);
    Cancel_Button->setObjectName(QStringLiteral("Cancel_Button"));
    // The scanner's Enter after the serial is OK.
    OK_Button->setDefault(true);

    auto* form = new QFormLayout;
    form->addRow(files.size() > 1 ? QStringLiteral("Files:") : QStringLiteral("File:"),
                 Files_ListBox);
    form->addRow(QStringLiteral("Pack serial:"), Pack_Serial_Edit);
    form->addRow(QString(), Pack_StaticText);
    form->addRow(QStringLiteral("Rated capacity (mAh):"), Rated_Capacity_Edit);
    form->addRow(QStringLiteral("Cells:"), Cells_SpinBox);
    form->addRow(QStringLiteral("Pass mark:"), Pass_Mark_SpinBox);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(420);

    connect(Pack_Serial_Edit, &QLineEdit::textChanged, this, &AddToPackDialog::serialChanged);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // The answer and the callback are taken into locals first, since accept() schedules the
        // dialog's deletion; nothing after it may use a member.
        const AddToPackAnswer a = answer();
        auto then = std::move(accepted);
        accept(); // closed, and deleted later, before the store's work and its message
        if (then)
            then(a);
    });
    // No text has changed yet, so no signal has come: this first call sets the prompt and disables
    // OK for the empty serial.
    serialChanged();
    Pack_Serial_Edit->setFocus();
}

// Trims the typed text only, so " A7 " finds "A7" but "a7" does not; the first match wins. The
// pointer leads into known_, so it is valid only as long as the dialog.
const records::Pack* AddToPackDialog::knownPack() const
{
    const QString serial = Pack_Serial_Edit->text().trimmed();
    for (const records::Pack& p : known_)
        if (p.serial == serial)
            return &p;
    return nullptr;
}

void AddToPackDialog::serialChanged()
{
    const QString serial = Pack_Serial_Edit->text().trimmed();
    const records::Pack* pack = knownPack();
    // A known pack keeps its capacity and cells: they are edited on the pack, not here.
    Rated_Capacity_Edit->setEnabled(pack == nullptr);
    Cells_SpinBox->setEnabled(pack == nullptr);
    if (serial.isEmpty())
        Pack_StaticText->setText(QStringLiteral("Type or scan the pack's serial."));
    else if (!pack)
        Pack_StaticText->setText(QStringLiteral("A new pack: registered with the capacity and "
                                                "cells below."));
    else if (pack->ratedMah > 0)
        Pack_StaticText->setText(QStringLiteral("A known pack: %1 mAh rated, %2.")
                                     .arg(pack->ratedMah)
                                     .arg(packs::cellsText(pack->cells)));
    else
        Pack_StaticText->setText(QStringLiteral("A known pack: rated capacity not known, %1.")
                                     .arg(packs::cellsText(pack->cells)));
    // The serial is tested after trimming, so one of spaces only keeps OK disabled, and Enter with
    // it.
    OK_Button->setEnabled(!serial.isEmpty());
}

AddToPackAnswer AddToPackDialog::answer() const
{
    AddToPackAnswer a;
    a.serial = Pack_Serial_Edit->text().trimmed();
    a.ratedMah = Rated_Capacity_Edit->text().toInt(); // 0 when empty: not known
    a.cells = Cells_SpinBox->value();
    a.passMarkPercent = Pass_Mark_SpinBox->value();
    return a;
}

void AddToPackDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Done after the base handler because a window handle exists only once the native window does.
    // The transient parent ties the dialog to the graph window, which window modality needs as
    // there is no widget parent.
    if (above_ && windowHandle() && above_->windowHandle())
        windowHandle()->setTransientParent(above_->windowHandle());
    if (above_) {
        // Frame sizes include the title bar, and move() places the frame's corner, so the two
        // agree: a 420 x 300 dialog over an 800 x 600 window at (100, 100) lands at (290, 250).
        QRect frame = frameGeometry();
        frame.moveCenter(above_->frameGeometry().center());
        move(frame.topLeft());
    }
    raise();
    activateWindow();
}

AddToPackOutcome addFilesToPack(records::PackStore& store, const QStringList& files,
                                const AddToPackAnswer& answer)
{
    packs::ImportRequest request;
    request.pack.serial = answer.serial;
    request.pack.ratedMah = answer.ratedMah;
    request.pack.cells = answer.cells;
    request.passMarkPercent = answer.passMarkPercent;
    const auto imported = packs::importFiles(store, files, request);
    // The id and the count keep their defaults of 0, which tells the caller that nothing was
    // stored.
    if (!imported)
        return {QStringLiteral("%1\nNothing was added to pack %2.")
                    .arg(imported.error(), answer.serial)};
    AddToPackOutcome outcome{{}, imported->pack.id, imported->added()};
    // Everything not added counts as already there, tests held by another pack included: five
    // files with three added give "2 already there".
    const auto already = static_cast<int>(imported->files.size()) - outcome.added;
    outcome.message = QStringLiteral("Pack %1: %2 added, %3 already there.")
                          .arg(imported->pack.serial, packs::testsText(outcome.added))
                          .arg(already);
    // A test whose pack id differs from the import's pack stayed with its earlier pack, so it gets
    // a line of its own naming that pack.
    for (const packs::ImportedFile& f : imported->files)
        if (f.test.packId != imported->pack.id)
            outcome.message += QStringLiteral("\n%1 is a test of pack %2 already: left there.")
                                   .arg(QFileInfo(f.test.filePath).fileName(), f.packSerial);
    return outcome;
}
