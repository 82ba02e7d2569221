/*
 * Builds a modal form that starts from a given report request, lets the user change its
 * laboratory, pack, test and outcome fields, and gives them back as a new request. Two fields are
 * watched as their text changes. The pack serial is looked up among the packs handed in, which
 * refreshes the line under it and may fill in the customer. The ambient text is parsed, and a bad
 * one shows a message and disables OK. The caller runs the dialog and, once it is accepted, calls
 * request(), which reads the widgets directly; no copy of the typed values is kept elsewhere.
 */
#include "TestRecordDialog.h"

#include "PackFigures.h"

#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

using report::Disposition;

// In the order the list offers them; the empty first item chooses none.
constexpr Disposition kDispositions[] = {Disposition::None, Disposition::Serviceable,
                                         Disposition::Recondition, Disposition::Replace};

// The object name and the tooltip are read as Latin-1, so literals passed here must stay within
// it. Rows added to a form later move the field to its group box, which then owns it.
QLineEdit* lineEdit(QWidget* parent, const char* name, const QString& text, const char* hint)
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setToolTip(QString::fromLatin1(hint));
    return e;
}

// The group box is made without a parent and gets one from addWidget(), because `into` is already
// the dialog's layout. The form returned belongs to the group box.
QFormLayout* groupForm(QVBoxLayout* into, const QString& title)
{
    auto* group = new QGroupBox(title);
    auto* form = new QFormLayout(group);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    into->addWidget(group);
    return form;
}

} // namespace

// Widgets are made and filled first and the signals connected afterwards, so setting the start
// values triggers no slot; packChanged() and ambientChanged() are then called once by hand to
// bring the messages and OK in line with those values.
TestRecordDialog::TestRecordDialog(QWidget* above, const report::Request& start,
                                   std::vector<records::Pack> known)
    : QDialog(above), known_(std::move(known))
{
    setObjectName(QStringLiteral("Test_Record_Form"));
    setWindowTitle(QStringLiteral("Test Record"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Its graph window waits for it; the main window and the other graph windows do not.
    setWindowModality(Qt::WindowModal);
    // Set before any child exists, since the address box's height is worked out below from the
    // font it inherits from the dialog.
    setFont(QFont(QStringLiteral("Arial"), 8));
    const report::TestRecord& r = start.record;

    auto* layout = new QVBoxLayout(this);
    QFormLayout* shop = groupForm(layout, QStringLiteral("Laboratory"));
    Lab_Edit = lineEdit(this, "Lab_Edit", r.lab, "The laboratory or shop that tested the pack");
    LabAddress_Edit = new QPlainTextEdit(r.labAddress, this);
    LabAddress_Edit->setObjectName(QStringLiteral("LabAddress_Edit"));
    LabAddress_Edit->setToolTip(QStringLiteral("Its address, on a few lines"));
    // Tab leaves the field, as in every other field of the dialog.
    LabAddress_Edit->setTabChangesFocus(true);
    // Room for three lines of text plus 12 pixels for frame and margins: a line spacing of 14
    // gives 54.
    LabAddress_Edit->setFixedHeight(LabAddress_Edit->fontMetrics().lineSpacing() * 3 + 12);
    shop->addRow(QStringLiteral("Name:"), Lab_Edit);
    shop->addRow(QStringLiteral("Address:"), LabAddress_Edit);

    QFormLayout* pack = groupForm(layout, QStringLiteral("Pack"));
    Customer_Edit =
        lineEdit(this, "Customer_Edit", r.customer, "The customer, or the pack's owner");
    Pack_Edit = lineEdit(this, "Pack_Edit", start.packSerial,
                         "The pack's serial; empty: the pack the files are tests of, if any");
    // Taken from known_, as the parameter `known` was moved from in the initializer list and must
    // not be read here.
    QStringList serials;
    for (const records::Pack& p : known_)
        serials << p.serial;
    auto* completer = new QCompleter(serials, Pack_Edit);
    // Suggestions ignore case, while knownPack() compares exactly: typing "ab" offers "AB-1", and
    // choosing it puts in the stored spelling, which then matches.
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    Pack_Edit->setCompleter(completer);
    Pack_StaticText = new QLabel(this);
    Pack_StaticText->setObjectName(QStringLiteral("Pack_StaticText"));
    Pack_StaticText->setWordWrap(true);
    Condition_Edit =
        lineEdit(this, "Condition_Edit", r.condition, "The pack's condition on arrival");
    Reason_Edit = lineEdit(this, "Reason_Edit", r.reason, "Why the pack is tested");
    pack->addRow(QStringLiteral("Customer:"), Customer_Edit);
    pack->addRow(QStringLiteral("Pack serial:"), Pack_Edit);
    pack->addRow(QString(), Pack_StaticText);
    pack->addRow(QStringLiteral("Condition on arrival:"), Condition_Edit);
    pack->addRow(QStringLiteral("Reason for the test:"), Reason_Edit);

    QFormLayout* test = groupForm(layout, QStringLiteral("Test"));
    Method_Edit = lineEdit(this, "Method_Edit", r.method,
                           "The method's reference: a standard's clause or a manual's section");
    Deviation_Edit =
        lineEdit(this, "Deviation_Edit", r.deviation, "Where this test departed from the method");
    // Written in the C locale because ambient() parses in it: 21.5 appears with a point on every
    // desktop and reads back as a number. No temperature leaves the field empty, which counts as
    // valid.
    Ambient_Edit =
        lineEdit(this, "Ambient_Edit",
                 r.ambientCelsius ? QLocale::c().toString(*r.ambientCelsius, 'g', 6) : QString(),
                 "The ambient temperature during the test, in degrees Celsius");
    Ambient_Edit->setMaximumWidth(80);
    Ambient_StaticText = new QLabel(this);
    Ambient_StaticText->setObjectName(QStringLiteral("Ambient_StaticText"));
    Ambient_StaticText->setStyleSheet(QStringLiteral("color: red"));
    auto* ambient = new QHBoxLayout;
    ambient->addWidget(Ambient_Edit);
    ambient->addWidget(new QLabel(QStringLiteral("°C")));
    ambient->addWidget(Ambient_StaticText, 1);
    test->addRow(QStringLiteral("Method:"), Method_Edit);
    test->addRow(QStringLiteral("Deviation:"), Deviation_Edit);
    test->addRow(QStringLiteral("Ambient:"), ambient);

    QFormLayout* outcome = groupForm(layout, QStringLiteral("Outcome"));
    Disposition_ComboBox = new QComboBox(this);
    Disposition_ComboBox->setObjectName(QStringLiteral("Disposition_ComboBox"));
    Disposition_ComboBox->setToolTip(QStringLiteral("What becomes of the pack"));
    for (const Disposition d : kDispositions) {
        // The enum value travels as the item's data, so request() doesn't depend on the order of
        // the list.
        Disposition_ComboBox->addItem(report::dispositionText(d), static_cast<int>(d));
        // The item just added is the last one, hence count() - 1. With no match the combo box
        // stays on its first item, Disposition::None.
        if (d == r.disposition)
            Disposition_ComboBox->setCurrentIndex(Disposition_ComboBox->count() - 1);
    }
    Operator_Edit = lineEdit(this, "Operator_Edit", r.operatorName, "Who ran the test");
    Reviewer_Edit =
        lineEdit(this, "Reviewer_Edit", r.reviewer, "Who checked the report, if anyone");
    outcome->addRow(QStringLiteral("Disposition:"), Disposition_ComboBox);
    outcome->addRow(QStringLiteral("Operator:"), Operator_Edit);
    outcome->addRow(QStringLiteral("Reviewer:"), Reviewer_Edit);

    // One column of captions through every group, so the fields line up.
    int captions = 0;
    // Each form lays out its own caption column, so the widest caption has to be found across all
    // four before a width can be set: with captions of 60 and 120 pixels, both end up at 120. The
    // row of Pack_StaticText has an empty caption and so no label item, which the null check
    // passes over.
    const QFormLayout* forms[] = {shop, pack, test, outcome};
    for (const QFormLayout* f : forms)
        for (int row = 0; row < f->rowCount(); ++row)
            if (QLayoutItem* item = f->itemAt(row, QFormLayout::LabelRole); item && item->widget())
                captions = std::max(captions, item->widget()->sizeHint().width());
    for (const QFormLayout* f : forms)
        for (int row = 0; row < f->rowCount(); ++row)
            if (QLayoutItem* item = f->itemAt(row, QFormLayout::LabelRole); item && item->widget())
                item->widget()->setMinimumWidth(captions);

    auto* buttons = new QDialogButtonBox(this);
    OK_Button = buttons->addButton(QDialogButtonBox::Ok);
    OK_Button->setObjectName(QStringLiteral("OK_Button"));
    Cancel_Button = buttons->addButton(QDialogButtonBox::Cancel);
    Cancel_Button->setObjectName(QStringLiteral("Cancel_Button"));
    OK_Button->setDefault(true);
    layout->addWidget(buttons);
    setMinimumWidth(440);

    // Top to bottom, as the fields read.
    QWidget* order[] = {Lab_Edit,       LabAddress_Edit,      Customer_Edit, Pack_Edit,
                        Condition_Edit, Reason_Edit,          Method_Edit,   Deviation_Edit,
                        Ambient_Edit,   Disposition_ComboBox, Operator_Edit, Reviewer_Edit,
                        OK_Button,      Cancel_Button};
    // Each call links one neighbouring pair, so the loop starts at 1. A new field must be put into
    // the array at its place, or Tab will not follow the visible order.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(Pack_Edit, &QLineEdit::textChanged, this, &TestRecordDialog::packChanged);
    // textEdited fires only for the user's typing, not for setText(). With textChanged, the owner
    // filled in by packChanged() would count as typed and the customer would stop following the
    // serial.
    connect(Customer_Edit, &QLineEdit::textEdited, this, [this] { customerTyped_ = true; });
    connect(Ambient_Edit, &QLineEdit::textChanged, this, &TestRecordDialog::ambientChanged);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The box's accepted signal leads to accept() only through this check, so the dialog can't
    // close with OK on an unreadable temperature, even apart from the disabled button.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (ambientValid())
            accept();
    });
    // A customer given at the start is kept: the pack's owner fills only an empty one.
    customerTyped_ = !r.customer.isEmpty();
    // Must follow the setting of customerTyped_: packChanged() overwrites the customer while that
    // flag is false, which would lose the one given at the start.
    packChanged();
    ambientChanged();
    Lab_Edit->setFocus();
}

// Returns the first pack whose serial equals the trimmed text, case included, or null. The pointer
// leads into known_, so it holds only while that vector is unchanged.
const records::Pack* TestRecordDialog::knownPack() const
{
    const QString serial = Pack_Edit->text().trimmed();
    for (const records::Pack& p : known_)
        if (p.serial == serial)
            return &p;
    return nullptr;
}

// Runs at each change of the serial, so half-typed serials pass through it too. Going from a known
// "A1" to an unknown "A12" empties a customer that was filled from A1's owner.
void TestRecordDialog::packChanged()
{
    const QString serial = Pack_Edit->text().trimmed();
    const records::Pack* p = knownPack();
    // Done ahead of the early returns below, so that clearing the serial or typing an unknown one
    // also takes back an owner filled in earlier.
    if (!customerTyped_)
        Customer_Edit->setText(p ? p->owner : QString());
    if (serial.isEmpty()) {
        Pack_StaticText->setText(QStringLiteral("No serial: the pack the files are tests of, "
                                                "if they are one's."));
        return;
    }
    if (!p) {
        Pack_StaticText->setText(
            QStringLiteral("Not a known pack: the store has no record of %1, and a report "
                           "names a pack once it is registered.")
                .arg(serial));
        return;
    }
    QStringList parts;
    if (!p->description.isEmpty())
        parts << p->description;
    parts << records::chemistryText(p->chemistry) << packs::cellsText(p->cells);
    // A rating of zero or less stands for an unknown one; 2200 reads "2200 mAh rated".
    parts << (p->ratedMah > 0 ? QStringLiteral("%1 mAh rated").arg(p->ratedMah)
                              : QStringLiteral("rated capacity not known"));
    parts
        << (p->inServiceSince.isValid()
                ? QStringLiteral("in service since %1").arg(p->inServiceSince.toString(Qt::ISODate))
                : QStringLiteral("in service since: not known"));
    if (p->retired())
        parts << QStringLiteral("retired");
    Pack_StaticText->setText(parts.join(QStringLiteral(", ")));
}

// Gives nothing both for an empty field and for text that is no number; ambientValid() tells the
// two apart.
std::optional<double> TestRecordDialog::ambient() const
{
    // "21,5" is no 215: a comma is refused, whatever the group separator's rules.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(Ambient_Edit->text().trimmed(), &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

bool TestRecordDialog::ambientValid() const
{
    return Ambient_Edit->text().trimmed().isEmpty() || ambient().has_value();
}

// Keeps the message and the OK button in step, both from the same ambientValid() result.
void TestRecordDialog::ambientChanged()
{
    const bool valid = ambientValid();
    Ambient_StaticText->setText(valid ? QString()
                                      : QStringLiteral("Not a number: type it as 21.5, or "
                                                       "leave it empty."));
    OK_Button->setEnabled(valid);
}

// Starts from a default Request rather than the one passed to the constructor, so only what is set
// here reaches the caller. Text is trimmed at both ends; line breaks inside the address stay.
report::Request TestRecordDialog::request() const
{
    report::Request q;
    report::TestRecord& r = q.record;
    r.lab = Lab_Edit->text().trimmed();
    r.labAddress = LabAddress_Edit->toPlainText().trimmed();
    r.customer = Customer_Edit->text().trimmed();
    r.condition = Condition_Edit->text().trimmed();
    r.reason = Reason_Edit->text().trimmed();
    r.method = Method_Edit->text().trimmed();
    r.deviation = Deviation_Edit->text().trimmed();
    // After OK, an absent value can only mean an empty field, since bad text keeps the dialog from
    // being accepted.
    r.ambientCelsius = ambient();
    r.disposition = static_cast<Disposition>(Disposition_ComboBox->currentData().toInt());
    r.operatorName = Operator_Edit->text().trimmed();
    r.reviewer = Reviewer_Edit->text().trimmed();
    q.packSerial = Pack_Edit->text().trimmed();
    return q;
}
