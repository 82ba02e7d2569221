// What the main window gives a test report of the run: its settings, firmware and log; the
// "Test Record" asked before it, and the store that numbers and keeps it.
#include "Bat_Charge_Config_Main.h"

#include "PackReport.h"
#include "PackStore.h"
#include "RadioGroup.h"
#include "StoreUrl.h"
#include "TestRecordDialog.h"
#include "TestReport.h"

#include "Lists.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRadioButton>

namespace {

// A radio item's text without the arrow that points at its list.
QString itemText(const RadioGroup* group)
{
    // With no item chosen the index matches no button, so the null check yields an empty text
    // instead of a crash.
    const QRadioButton* b = group->button(group->itemIndex());
    QString text = b ? b->text() : QString();
    // Everything from the first "--" on is cut, and the trim below removes the space left before
    // it: "Two -->" becomes "Two". A text with no "--" is kept whole.
    const qsizetype arrow = text.indexOf(QStringLiteral("--"));
    if (arrow >= 0)
        text.truncate(arrow);
    return text.trimmed();
}

// Joins the item shown in the list and its unit with one space, so "5" and "Days" give "5 Days".
QString withUnit(const QComboBox* list, const QString& unit)
{
    return list->currentText() + QLatin1Char(' ') + unit;
}

} // namespace

report::RunContext TMain_Form::reportRunContext() const
{
    report::RunContext r;
    const bool restoration = Cycle_Mode_RadioGroup->itemIndex() == 1;
    report::Table job{QStringLiteral("Job settings"), {}, {}};
    job.rows.push_back(
        {QStringLiteral("Number of Batteries Connected"), itemText(Number_Batt_RadioGroup)});
    job.rows.push_back({QStringLiteral("Cycle Mode"), itemText(Cycle_Mode_RadioGroup)});
    if (restoration)
        job.rows.push_back({QStringLiteral("Num. of Discharge/Charge"),
                            withUnit(NumCycles_ComboBox, QStringLiteral("Cycles"))});
    else
        job.rows.push_back({QStringLiteral("Overall Cycle Period"),
                            withUnit(Cycle_Duration_ComboBox, QStringLiteral("Days"))});
    r.settings.push_back(job);

    // Battery 2 is on its tab only while two batteries are connected; a capacity is shown
    // only while its battery's defaults are not overridden.
    const int batteries = Number_Batt_RadioGroup->itemIndex() == 1 ? 2 : 1;
    report::Table bat{QStringLiteral("Battery settings"), {QStringLiteral("Setting")}, {}};
    std::vector<QStringList> rows(7);
    const QString names[] = {
        "Battery Capacity",  "Number of Cells",          "Override Calculated Defaults",
        "Discharge Current", "Discharged Voltage Limit", "Charge Current",
        "Charge Duration"};
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] << names[i];
    for (int b = 0; b < batteries; ++b) {
        const BatteryControls& c = battery[static_cast<std::size_t>(b)];
        bat.header << QStringLiteral("Battery %1").arg(b + 1);
        const bool capacityShown = !c.override->isChecked();
        if (capacityShown)
            r.capacityMah[static_cast<std::size_t>(b)] =
                config::capacityMah(c.capacity->currentIndex());
        // The tab shows the end voltage and the cells whether or not they are overridden.
        r.endVoltsPerCell[static_cast<std::size_t>(b)] =
            config::scaledValue(config::kDischVoltList, c.dischVolt->currentIndex()) /
            static_cast<double>(config::kDischVoltList.scale);
        r.cells[static_cast<std::size_t>(b)] =
            config::scaledValue(config::kCellsList, c.cells->currentIndex());
        rows[0] << (capacityShown ? withUnit(c.capacity, QStringLiteral("mAH"))
                                  : QStringLiteral("-"));
        rows[1] << c.cells->currentText();
        rows[2] << (c.override->isChecked() ? QStringLiteral("Yes") : QStringLiteral("No"));
        rows[3] << withUnit(c.dischCurrent, QStringLiteral("mA"));
        rows[4] << withUnit(c.dischVolt, QStringLiteral("V/Cell"));
        rows[5] << withUnit(c.chrgCurrent, QStringLiteral("mA"));
        rows[6] << withUnit(c.chrgDuration, QStringLiteral("Hour(s)"));
    }
    bat.rows = rows;
    r.settings.push_back(bat);

    const QString firmware = Label29->text().trimmed();
    if (!firmware.isEmpty() && firmware != QLatin1String("Unknown"))
        r.firmware = firmware;
    r.lastTransfer = lastTransfer_;
    r.log = Log_TMemo->toPlainText();
    return r;
}

namespace {

// What a shop types once and keeps: the laboratory, the method, who tests and who reviews.
report::TestRecord remembered(const report::TestRecord& from)
{
    report::TestRecord r;
    r.lab = from.lab;
    r.labAddress = from.labAddress;
    r.method = from.method;
    r.operatorName = from.operatorName;
    r.reviewer = from.reviewer;
    return r;
}

} // namespace

std::optional<report::Request> TMain_Form::askTestRecord(QWidget* graph, const QStringList& files)
{
    report::Request start;
    std::vector<records::Pack> known;
    // A store not made yet knows nothing; the report's numbering makes it.
    records::PackStore* store =
        packStoreTried_ || records::storeIsThere(packStorePath()) ? packStore() : nullptr;
    if (store) {
        if (auto packs = store->packs())
            known = std::move(packs.value());
        if (!lastTestRecord_)
            if (auto last = store->lastReport(); last && last.value())
                if (const auto d = report::documentFromInputs(last.value()->inputs))
                    start.record = remembered(d->record);
    }
    if (lastTestRecord_)
        start.record = remembered(*lastTestRecord_);
    for (const QString& f : files)
        if (const auto serial = packOfFile(f)) {
            start.packSerial = *serial;
            break;
        }
    if (start.packSerial.isEmpty() && !files.isEmpty())
        if (const auto b = report::batteryOfFile(files.front()))
            start.packSerial = packSerialOf(*b);

    // The customer starts as the pack's owner: the dialog fills it from the pack's record.
    TestRecordDialog dialog(graph, start, std::move(known));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const report::Request asked = dialog.request();
    lastTestRecord_ = asked.record;
    return asked;
}

QString TMain_Form::recordReport(report::Document& document, const report::Request& request)
{
    records::PackStore* store = packStore();
    report::Request asked = request;
    // Without a store no pack's record can be read: the report is made of the files alone.
    if (!store)
        asked.packSerial.clear();
    auto done = packs::recordReport(store, document, asked);
    if (!done)
        return done.error();
    document = std::move(done.value());
    if (!store || document.record.number.isEmpty())
        return {};
    // Its tests may have been added with it: the pack's line and history show them.
    readKnownPacks();
    if (auto stored = store->report(document.record.number); stored && stored.value())
        packTestsChanged(stored.value()->packId);
    return {};
}
