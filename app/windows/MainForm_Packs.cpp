// The main window's side of the pack store: the Packs tab and the capture's tests.
#include "Bat_Charge_Config_Main.h"

#include "Lists.h"
#include "PackFigures.h"
#include "PackStore.h"
#include "StoreUrl.h"
#include "VoltageFileName.h"
#include "Widgets.h"

#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStringListModel>

namespace {

// Links the two batteries of the main window to a store of battery packs and their tests. A serial
// typed or scanned on the Packs tab picks a pack, which may offer its capacity and cells to that
// battery's settings. A capture passes through three steps: its settings are noted when its file
// starts, the file is queued when it ends, and the queue is later measured, judged and written to
// the store. The store is opened at first need and tried once; after a failure the functions here
// do without it. The widgets must be built before the handlers are connected or any state is
// shown.
constexpr const char* kStoreFailureHint =
    "The pack store cannot be used in this run: no test is recorded. Every other function "
    "works as before and the voltage files are still written; the store's file is left as "
    "it is.";

// The list item of a value, when the list has one.
std::optional<int> itemOf(const config::ListDef& list, int value)
{
    // Both sides are compared as scaled integers, so no rounding enters. With a scale of 10, a
    // value of 2 matches the item held as 20, and an item of 25 matches no whole value.
    for (int i = 0; i < list.count; ++i)
        if (config::scaledValue(list, i) == value * list.scale)
            return i;
    return std::nullopt;
}

// An empty description is left out rather than joined, so the line never starts with a comma. A
// rated capacity of 0 stands for one not known.
QString packSummary(const records::Pack& p, int tests)
{
    QStringList parts;
    if (!p.description.isEmpty())
        parts << p.description;
    parts << records::chemistryText(p.chemistry) << packs::cellsText(p.cells);
    parts << (p.ratedMah > 0 ? QStringLiteral("%1 mAh").arg(p.ratedMah)
                             : QStringLiteral("rated mAh not known"));
    parts << packs::testsText(tests);
    if (p.retired())
        parts << QStringLiteral("retired");
    return parts.join(QStringLiteral(", "));
}

} // namespace

// A path given by the platform wins; otherwise the store sits in the program's directory. This
// only names the file: nothing is opened or made here.
QString TMain_Form::packStorePath() const
{
    if (!platform_.packStorePath.isEmpty())
        return platform_.packStorePath;
    return QDir(platform_.programDir).filePath(QStringLiteral("packs.sqlite"));
}

records::PackStore* TMain_Form::packStoreOrSay()
{
    // Read before packStore(), which sets the flag and shows its own message on a first failure.
    // Read afterwards, it would make that first failure appear twice.
    const bool saidAlready = packStoreTried_;
    records::PackStore* store = packStore();
    if (!store && saidAlready)
        platform_.prompts->message(packStoreFailure_.toStdString());
    return store;
}

records::PackStore* TMain_Form::packStore()
{
    if (!packStoreTried_) {
        // Set before the attempt, so a failed open is not repeated, and a call that comes in while
        // the message below is open gets null at once.
        packStoreTried_ = true;
        auto opened = records::PackStore::open(packStorePath(),
                                               {.busyTimeoutMs = platform_.packStoreBusyTimeoutMs});
        if (opened) {
            packStore_ = std::move(opened.value());
        } else {
            // Said once: every later use of the store finds it null and says nothing.
            packStoreFailure_ = opened.error();
            // Writes to the label of the Packs tab, so the store must not be opened before
            // buildPacksTab() has made that label.
            showPackStoreState();
            platform_.prompts->message(
                (packStoreFailure_ + QStringLiteral("\n\n") + QLatin1String(kStoreFailureHint))
                    .toStdString());
        }
    }
    return packStore_.get();
}

// A disabled field counts as empty, even when text is left in it. Battery 2's field is disabled
// with its group, so its captures get no serial and are not stored as tests.
QString TMain_Form::packSerialOf(int b) const
{
    const PackControls& c = packControls[static_cast<std::size_t>(b)];
    if (!c.edit->isEnabled())
        return {};
    return c.edit->text().trimmed();
}

// The match is exact, case included, although the completer ignores case. The pointer leads into
// knownPacks_ and is good only until readKnownPacks() replaces that list; null means the serial is
// not known.
const records::Pack* TMain_Form::knownPack(const QString& serial) const
{
    for (const records::Pack& p : knownPacks_)
        if (p.serial == serial)
            return &p;
    return nullptr;
}

void TMain_Form::readKnownPacks()
{
    // A store not made yet knows no pack, and reading it must not make it.
    if (!packStore_ && (packStoreTried_ || !records::storeIsThere(packStorePath())))
        return;
    records::PackStore* store = packStore();
    if (!store)
        return;
    auto packs = store->packs();
    // On a failed read the earlier list and its completions stay in use.
    if (!packs) {
        showPackTestFailure(packs.error());
        return;
    }
    knownPacks_ = std::move(packs.value());
    QStringList serials;
    for (const records::Pack& p : knownPacks_)
        serials << p.serial;
    // Both fields' completers share this one model, so a single update serves the two.
    packSerials_->setStringList(serials);
    for (int b = 0; b < 2; ++b)
        showPackInfo(b);
}

// Takes the field's raw text rather than packSerialOf(), so a disabled field still describes the
// serial it holds. It changes only the line and the history button, which makes it fit to run at
// each keystroke.
void TMain_Form::showPackInfo(int b)
{
    const PackControls& c = packControls[static_cast<std::size_t>(b)];
    const QString serial = c.edit->text().trimmed();
    const records::Pack* pack = serial.isEmpty() ? nullptr : knownPack(serial);
    if (serial.isEmpty())
        c.info->setText(QStringLiteral("no pack: the capture records no test"));
    else if (!pack)
        c.info->setText(QStringLiteral("new pack: registered at its first test"));
    else {
        int tests = 0;
        if (packStore_)
            if (auto t = packStore_->testsOf(pack->id))
                tests = static_cast<int>(t->size());
        c.info->setText(packSummary(*pack, tests));
    }
    c.history->setEnabled(pack != nullptr);
}

// Acts on a finished choice: reloads the packs, compares the chosen one with the battery's
// settings, and offers to change those that differ and have a list item. An empty or unknown
// serial ends after the info line is refreshed.
void TMain_Form::packChosen(int b)
{
    // Enter, the completion and leaving the field may each say the same choice.
    const QString serial = packSerialOf(b);
    QString& chosen = chosenSerials_[static_cast<std::size_t>(b)];
    if (serial == chosen)
        return;
    // Kept before any box is opened, so a repeated signal arriving meanwhile finds the same serial
    // and returns. Going from A to B and back to A counts as a new choice and may ask again.
    chosen = serial;
    readKnownPacks();
    showPackInfo(b);
    const records::Pack* pack = knownPack(serial);
    if (!pack)
        return;
    const BatteryControls& tab = battery[static_cast<std::size_t>(b)];
    const int capacity = config::scaledValue(config::kCapacityList, tab.capacity->currentIndex());
    const int cells = config::scaledValue(config::kCellsList, tab.cells->currentIndex());
    // A pack whose rated capacity is not known never disagrees with the tab, so the capacity is
    // then neither mentioned as missing from the list nor changed.
    const bool capacityDiffers = pack->ratedMah > 0 && pack->ratedMah != capacity;
    if (!capacityDiffers && pack->cells == cells)
        return;
    const std::optional<int> capacityItem =
        capacityDiffers ? itemOf(config::kCapacityList, pack->ratedMah) : std::nullopt;
    const std::optional<int> cellsItem = itemOf(config::kCellsList, pack->cells);
    QString text = QStringLiteral("Pack %1 is %2 with %3; Battery %4 is set to %5 mAh with %6.")
                       .arg(pack->serial,
                            pack->ratedMah > 0 ? QStringLiteral("rated %1 mAh").arg(pack->ratedMah)
                                               : QStringLiteral("of a rated capacity not known"),
                            packs::cellsText(pack->cells))
                       .arg(b + 1)
                       .arg(capacity)
                       .arg(packs::cellsText(cells));
    if (capacityDiffers && !capacityItem)
        text += QStringLiteral(" %1 mAh is not in the capacity list: the capacity stays.")
                    .arg(pack->ratedMah);
    if (pack->cells != cells && !cellsItem)
        text += QStringLiteral(" %1 is not in the cells list: the cells stay.")
                    .arg(packs::cellsText(pack->cells));
    // True when nothing can be set, so the user is told rather than asked. For a pack of 2000 mAh
    // and 6 cells on a tab set to 1800 and 6, it holds only if 2000 is not in the capacity list.
    if (!capacityItem && (pack->cells == cells || !cellsItem)) {
        platform_.prompts->message(text.toStdString());
        return;
    }
    text += QStringLiteral("\n\nSet Battery %1 from the pack?").arg(b + 1);
    if (!platform_.prompts->question(text.toStdString()))
        return;
    // As the user's own choices would: the capacity's rule, then the cells'.
    if (capacityItem) {
        tab.capacity->setCurrentIndex(*capacityItem);
        capacityChange(b);
    }
    if (cellsItem && pack->cells != cells) {
        tab.cells->setCurrentIndex(*cellsItem);
        cellsChange(b);
    }
}

// The order gives the weightiest state: a store that could not be opened hides a failed test, and
// either hides the plain path. Both failure texts must be set before the call.
void TMain_Form::showPackStoreState()
{
    if (!packStoreFailure_.isEmpty()) {
        PackStore_Label->setText(packStoreFailure_);
        PackStore_Label->setToolTip(QLatin1String(kStoreFailureHint));
        widgets::setTextColour(PackStore_Label, widgets::kRed);
    } else if (!packTestFailure_.isEmpty()) {
        PackStore_Label->setText(packTestFailure_);
        PackStore_Label->setToolTip(
            QStringLiteral("The last test could not be stored; its voltage file stays as it was "
                           "written."));
        widgets::setTextColour(PackStore_Label, widgets::kRed);
    } else {
        PackStore_Label->setText(records::shownLocation(packStorePath()));
        PackStore_Label->setToolTip(
            QStringLiteral("The file the packs and their tests are recorded in."));
        widgets::setTextColour(PackStore_Label, widgets::kBlack);
    }
}

// Also used when the list of packs cannot be read. The label keeps the reason until a later test
// is stored, whereas the status line is left to its erase timer.
void TMain_Form::showPackTestFailure(const QString& reason)
{
    packTestFailure_ = reason;
    showPackStoreState();
    showStatus(QStringLiteral("Pack Store Error"), widgets::kRed, reason);
    restartStatusEraseTimer();
}

// Notes the serial and settings as they are now, so changes made on the form during the capture do
// not alter the test stored for it.
void TMain_Form::captureFileStarted(const QString& path)
{
    CaptureFile file;
    file.path = path;
    const auto name = voltagefile::captureNameOf(QFileInfo(path).fileName().toStdString());
    // File names count batteries from 1 and the arrays from 0. A name that cannot be read as a
    // capture's falls to the first battery.
    file.battery = name ? name->battery - 1 : 0;
    file.serial = packSerialOf(file.battery);
    const BatteryControls& tab = battery[static_cast<std::size_t>(file.battery)];
    file.capacityMah = config::scaledValue(config::kCapacityList, tab.capacity->currentIndex());
    file.cells = config::scaledValue(config::kCellsList, tab.cells->currentIndex());
    file.fromTheStart = lastTickSeen_;
    // Set per cell; the file's voltage is the pack's.
    file.endVolts = config::scaledValue(config::kDischVoltList, tab.dischVolt->currentIndex()) /
                    static_cast<double>(config::kDischVoltList.scale) * file.cells;
    captureFile_ = file;
}

void TMain_Form::captureFileEnded(bool whole)
{
    // Only queued here; storeEndedCaptureFiles() does the work. A test is whole only if the
    // capture ended whole and was also followed from its start.
    if (captureFile_.unstored && !captureFile_.serial.isEmpty())
        endedFiles_.push_back({captureFile_, whole && captureFile_.fromTheStart});
    // Cleared even when there is no serial, so a second end of the same capture does not queue it
    // again.
    captureFile_.unstored = false;
}

void TMain_Form::storeEndedCaptureFiles()
{
    // The queue is emptied first, so files that end during this loop wait for the next call. A
    // file that fails below is reported and not queued again, and the remaining ones still get
    // their turn.
    const std::vector<EndedFile> ended = std::exchange(endedFiles_, {});
    for (const EndedFile& e : ended) {
        records::PackStore* store = packStore();
        if (!store)
            return; // said once, when it was first needed
        auto measured = packs::measureFile(e.file.path);
        if (!measured) {
            showPackTestFailure(measured.error());
            continue;
        }
        // These values describe the pack if its serial is new. The judging below uses the rated
        // capacity of the pack the store returns, which may differ from the tab's.
        records::Pack start;
        start.serial = e.file.serial;
        start.cells = e.file.cells;
        start.ratedMah = e.file.capacityMah;
        auto pack = store->findOrRegisterPack(start);
        if (!pack) {
            showPackTestFailure(pack.error());
            continue;
        }
        records::PackTest test = measured.value();
        test.whole = e.whole;
        test.endVolts = e.file.endVolts;
        packs::judge(test, *pack, pack->ratedMah, PassMark_SpinBox->value());
        // A file stored as cut short and then resumed is still one test.
        test.id = e.file.testId;
        auto stored = test.id != 0 ? store->updateTest(test) : store->addTest(test);
        if (!stored) {
            showPackTestFailure(stored.error());
            continue;
        }
        // The current capture may already be another file, which must not inherit this id. If a
        // file is stored as test 7 and the same capture ends again, its queued copy carries 7 and
        // updates that test.
        if (captureFile_.path == e.file.path)
            captureFile_.testId = stored->id;
        if (!packTestFailure_.isEmpty()) {
            packTestFailure_.clear();
            showPackStoreState();
        }
        // A pack just registered becomes known here, before its change is announced. The id comes
        // from the local result, so replacing the list does not touch it.
        readKnownPacks();
        packTestsChanged(pack->id);
    }
}

TMain_Form::PackControls TMain_Form::buildPackGroup(int b, const QRect& geometry)
{
    const QString n = QString::number(b + 1);
    PackControls c{};
    c.group = new QGroupBox("Battery " + n, TabSheet6);
    c.group->setObjectName("Pack" + n + "_GroupBox");
    c.group->setGeometry(geometry);
    widgets::setTextColour(c.group, b == 0 ? widgets::kNavy : widgets::kPurple);
    c.edit = new QLineEdit(c.group);
    c.edit->setObjectName("Pack" + n + "_Edit");
    c.edit->setGeometry(96, 22, 190, 21);
    c.edit->setPlaceholderText(QStringLiteral("type or scan"));
    // One completer per field over the one list of serials.
    auto* completer = new QCompleter(packSerials_, c.edit);
    completer->setObjectName("Pack" + n + "_Completer");
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    c.edit->setCompleter(completer);
    widgets::label(c.group, "Pack" + n + "_Label", "Pack serial:", QRect(8, 24, 86, 17))
        ->setBuddy(c.edit);
    c.history = widgets::button(c.group, "Pack" + n + "_History_Button", "History...",
                                QRect(296, 20, 90, 25));
    c.history->setEnabled(false);
    c.info = widgets::label(c.group, "Pack" + n + "_Info", "", QRect(8, 50, 490, 17));
    return c;
}

void TMain_Form::buildPacksTab()
{
    // Must come first: buildPackGroup() hands this model to each completer.
    packSerials_ = new QStringListModel(this);
    packControls[0] = buildPackGroup(0, QRect(6, 6, 506, 78));
    packControls[1] = buildPackGroup(1, QRect(6, 90, 506, 78));
    Pack1_Edit = packControls[0].edit;
    Pack2_Edit = packControls[1].edit;
    Pack1_History_Button = packControls[0].history;
    Pack2_History_Button = packControls[1].history;
    packControls[1].group->setEnabled(false); // one battery at start

    PassMark_SpinBox = new QSpinBox(TabSheet6);
    PassMark_SpinBox->setObjectName("PassMark_SpinBox");
    PassMark_SpinBox->setRange(1, 100);
    PassMark_SpinBox->setValue(static_cast<int>(packs::kDefaultPassMark));
    PassMark_SpinBox->setGeometry(102, 180, 56, 21);
    widgets::label(TabSheet6, "PassMark_Label", "Pass mark:", QRect(14, 182, 86, 17))
        ->setBuddy(PassMark_SpinBox);
    widgets::label(TabSheet6, "PassMark_Unit", "% of the rated capacity", QRect(164, 182, 200, 17));

    widgets::label(TabSheet6, "PackStore_Caption", "Pack store:", QRect(14, 214, 86, 17), true)
        ->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PackStore_Label = widgets::label(TabSheet6, "PackStore_Label", "", QRect(102, 214, 410, 46));
    PackStore_Label->setWordWrap(true);
    PackStore_Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    PackStore_Label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    showPackStoreState();
    for (int b = 0; b < 2; ++b)
        showPackInfo(b);
    buildEventCommand();
}

void TMain_Form::connectPackHandlers()
{
    // The handlers need the fields and completers, so buildPacksTab() has to run earlier. Each
    // lambda copies b, because the loop's variable is gone when a signal arrives.
    for (int b = 0; b < 2; ++b) {
        const PackControls& c = packControls[static_cast<std::size_t>(b)];
        // Enter (a scanner's too) or leaving the field; a completion picked sets the text and
        // is chosen at once.
        connect(c.edit, &QLineEdit::editingFinished, this, [this, b] { packChosen(b); });
        // Typing only refreshes the line; a half-typed serial raises no question.
        connect(c.edit, &QLineEdit::textEdited, this, [this, b] { showPackInfo(b); });
        connect(c.edit->completer(), qOverload<const QString&>(&QCompleter::activated), this,
                [this, b] { packChosen(b); });
        connect(c.history, &QPushButton::clicked, this,
                [this, b] { showPackHistory(packSerialOf(b)); });
    }
    // The known serials are read when the tab is first looked at, from an existing store.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        // A list that is still empty is read again at each visit, so packs added since then can
        // appear.
        if (PageControl1->widget(index) == TabSheet6 && knownPacks_.empty())
            readKnownPacks();
    });
}
