// The Packs tab and the capture's tests of packs through the real windows, on the in-process
// cycler or a scripted line with virtual time, into real SQLite files.
#include "WindowFixture.h"

#include "CurveStatisticsFile.h"
#include "PackFigures.h"
#include "PackStore.h"
#include "RadioGroup.h"
#include "Schema.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringListModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace apptest {
namespace {

using simtest::SimWindowTest;

constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;

const QColor kRed{255, 0, 0};

// A whole status frame with `stage` at positions 42-43 and the factory settings before it.
std::string statusFrame(const std::string& stage)
{
    return "P0C0000"
           "1517170F0F232310100214140606000808" +
           stage + "\r\n";
}

std::string vAnswer(unsigned a, unsigned b)
{
    char text[16];
    std::snprintf(text, sizeof text, "V%04X%04X\r\n", a, b);
    return text;
}

// What the line answers to a manual reading, and to a capture tick (its own status first).
std::deque<std::string> readingAnswers(const std::string& stage, unsigned a, unsigned b)
{
    std::deque<std::string> answers{statusFrame(stage)};
    answers.insert(answers.end(), 30, vAnswer(a, b));
    return answers;
}
std::deque<std::string> tickAnswers(const std::string& stage, unsigned a, unsigned b)
{
    std::deque<std::string> answers = readingAnswers(stage, a, b);
    answers.push_front(statusFrame(stage));
    return answers;
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A connection of another program to a store, for the duration of a test.
class OtherProgram {
public:
    explicit OtherProgram(const QString& path)
    {
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db_.setDatabaseName(path);
        EXPECT_TRUE(db_.open());
    }
    ~OtherProgram()
    {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    bool exec(const QString& sql) { return QSqlQuery(db_).exec(sql); }

private:
    QString name_ = QStringLiteral("other_program");
    QSqlDatabase db_;
};

class PacksTest : public SimWindowTest {
protected:
    QString storePath() const { return dir.filePath(QStringLiteral("packs.sqlite")); }

    // The store as another program sees it, for the test's own looks.
    std::unique_ptr<records::PackStore> openStore(const QString& path)
    {
        auto store = records::PackStore::open(path);
        EXPECT_TRUE(store.ok()) << store.error().toStdString();
        return store ? std::move(store.value()) : nullptr;
    }
    void registerPack(const QString& serial, int ratedMah, int cells,
                      const QString& description = {})
    {
        auto store = openStore(storePath());
        ASSERT_TRUE(store);
        records::Pack p;
        p.serial = serial;
        p.ratedMah = ratedMah;
        p.cells = cells;
        p.description = description;
        ASSERT_TRUE(store->registerPack(p).ok());
    }

    // Clicks into the field, types (or scans) the text, then Enter.
    void enterPack(QLineEdit* edit, const QString& text)
    {
        showTabOf(edit);
        ASSERT_TRUE(edit->isEnabled());
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }

    static void fire(QTimer* timer) { ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout")); }
    void tickAt(std::int64_t ms)
    {
        ASSERT_GE(ms, rig.clock.now());
        rig.clock.advance(ms - rig.clock.now());
        fire(form->Volt_Read_Timer);
    }
    void switchCapture(bool on)
    {
        ASSERT_NE(form->Capture_Voltage_File_CheckBox->isChecked(), on);
        ASSERT_NO_FATAL_FAILURE(clickCheckBox(form->Capture_Voltage_File_CheckBox));
    }
    QStringList voltageFiles() const
    {
        return QDir(dir.path()).entryList({QStringLiteral("Bat*.txt")}, QDir::Files, QDir::Name);
    }
    // A scripted capture: `stages` one tick each, 30 s apart, from the next full interval.
    void scriptedCapture(const std::vector<std::string>& stages)
    {
        ASSERT_NO_FATAL_FAILURE(switchCapture(true));
        std::int64_t at = rig.clock.now();
        for (const std::string& stage : stages) {
            at += 30 * kSecond;
            const bool inStage = stage != "20";
            for (const std::string& a :
                 inStage ? tickAnswers(stage, 0x80, 0x100) : std::deque{statusFrame(stage)})
                scriptedLine().answers.push_back(a);
            ASSERT_NO_FATAL_FAILURE(tickAt(at));
            EXPECT_TRUE(scriptedLine().answers.empty()) << "stage " << stage;
            scriptedLine().answers.clear();
        }
    }
};

// --- The tab ------------------------------------------------------------------------------

TEST_F(PacksTest, IsTheSixthTabAfterAboutWhichIsStillShownAtStart)
{
    ASSERT_EQ(form->PageControl1->count(), 6);
    EXPECT_EQ(form->PageControl1->widget(5), form->TabSheet6);
    EXPECT_EQ(form->TabSheet6->objectName(), "TabSheet6");
    EXPECT_EQ(form->PageControl1->tabText(5), "Packs");
    EXPECT_EQ(form->PageControl1->tabText(4), "About...");
    EXPECT_EQ(form->PageControl1->currentWidget(), form->TabSheet5);
    EXPECT_LE(form->PageControl1->tabBar()->sizeHint().width(), form->PageControl1->width())
        << "the tabs would need scroll buttons";

    // Looking at the tab shows where the store is, and makes none.
    QTest::mouseClick(form->PageControl1->tabBar(), Qt::LeftButton, {},
                      form->PageControl1->tabBar()->tabRect(5).center());
    ASSERT_EQ(form->PageControl1->currentWidget(), form->TabSheet6);
    EXPECT_EQ(form->PackStore_Label->text(), QDir::toNativeSeparators(storePath()));
    EXPECT_TRUE(form->PackStore_Label->isVisible());
    EXPECT_FALSE(QFileInfo::exists(storePath()));
    EXPECT_EQ(form->PassMark_SpinBox->value(), 80);
    EXPECT_TRUE(rig.prompts->messages.empty());
}

TEST_F(PacksTest, TheSecondBatterysFieldFollowsTheNumberOfBatteries)
{
    EXPECT_TRUE(form->Pack1_Edit->isEnabled());
    EXPECT_FALSE(form->Pack2_Edit->isEnabled());
    EXPECT_FALSE(form->Pack2_History_Button->isEnabled());
    ASSERT_NO_FATAL_FAILURE(clickRadio(form->Number_Batt_RadioGroup, 1));
    EXPECT_TRUE(form->Pack2_Edit->isEnabled());
    EXPECT_TRUE(form->Bat2_GroupBox->isVisibleTo(form->TabSheet2));
    ASSERT_NO_FATAL_FAILURE(enterPack(form->Pack2_Edit, "B2-PACK"));
    EXPECT_EQ(form->packSerialOf(1), "B2-PACK");
    ASSERT_NO_FATAL_FAILURE(clickRadio(form->Number_Batt_RadioGroup, 0));
    EXPECT_FALSE(form->Pack2_Edit->isEnabled());
    EXPECT_FALSE(form->Pack2_History_Button->isEnabled());
    EXPECT_EQ(form->packSerialOf(1), "") << "a battery not connected records no test";
}

TEST_F(PacksTest, CompletesAKnownSerialAndSaysWhatTheStoreKnowsOfIt)
{
    ASSERT_NO_FATAL_FAILURE(registerPack("RADIO-0042", 2000, 6, "Handheld radio"));
    ASSERT_NO_FATAL_FAILURE(registerPack("RADIO-0099", 2000, 6));
    ASSERT_NO_FATAL_FAILURE(registerPack("MED-7", 2000, 6));
    QLineEdit* edit = form->Pack1_Edit;
    showTabOf(edit);
    QApplication::setActiveWindow(form);
    edit->setFocus();
    QTest::keyClicks(edit, "rad");
    QAbstractItemView* popup = edit->completer()->popup();
    ASSERT_TRUE(popup->isVisible()) << "no completion offered";
    ASSERT_EQ(edit->completer()->completionCount(), 2);
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    EXPECT_EQ(edit->text(), "RADIO-0042");
    EXPECT_EQ(form->findChild<QLabel*>("Pack1_Info")->text(),
              "Handheld radio, NiMH, 6 cells, 2000 mAh, 0 tests");
    EXPECT_TRUE(form->Pack1_History_Button->isEnabled());
    EXPECT_TRUE(rig.prompts->questions.empty()) << "capacity and cells match the tab";

    // A serial the store does not know.
    ASSERT_NO_FATAL_FAILURE(enterPack(edit, "NEW-1"));
    EXPECT_EQ(form->findChild<QLabel*>("Pack1_Info")->text(),
              "new pack: registered at its first test");
    EXPECT_FALSE(form->Pack1_History_Button->isEnabled());
}

// --- The capacity question ----------------------------------------------------------------

struct QuestionCase {
    std::string name;
    int ratedMah, cells;
    std::optional<bool> answer; // none: no question
    // What the tab then shows, as the user's own choices of these items would leave it;
    // empty: as before.
    QString capacityText, cellsText;
    std::string saidInQuestion;
};

void PrintTo(const QuestionCase& c, std::ostream* os)
{
    *os << c.name;
}

class CapacityQuestion : public PacksTest, public ::testing::WithParamInterface<QuestionCase> {};

TEST_P(CapacityQuestion, AsksWhenTheyDifferAndYesRunsTheRulesOfTheChoice)
{
    const QuestionCase& c = GetParam();
    // What the user's own choices of those items give, in a window of its own.
    if (!c.capacityText.isEmpty()) {
        ASSERT_NO_FATAL_FAILURE(chooseText(form->Capacity1_ComboBox, c.capacityText));
    }
    if (!c.cellsText.isEmpty()) {
        ASSERT_NO_FATAL_FAILURE(chooseText(form->NumCells1_ComboBox, c.cellsText));
    }
    const std::vector<simtest::ControlState> byHand = simtest::settingsControlsState(*form);

    ASSERT_NO_FATAL_FAILURE(startWindows());
    ASSERT_NO_FATAL_FAILURE(registerPack("P-1", c.ratedMah, c.cells));
    const auto before = simtest::settingsControlsState(*form);
    if (c.answer)
        rig.prompts->questionAnswers.push_back(*c.answer);
    ASSERT_NO_FATAL_FAILURE(enterPack(form->Pack1_Edit, "P-1"));
    QTest::mouseClick(form->PassMark_SpinBox, Qt::LeftButton); // leaves the field: no second ask

    ASSERT_EQ(rig.prompts->questions.size(), c.answer ? 1u : 0u);
    EXPECT_TRUE(rig.prompts->messages.empty());
    if (c.answer) {
        const std::string& q = rig.prompts->questions[0];
        EXPECT_NE(q.find("P-1"), std::string::npos) << q;
        EXPECT_NE(q.find(c.saidInQuestion), std::string::npos) << q;
    }
    const auto after = simtest::settingsControlsState(*form);
    if (c.answer.value_or(false)) {
        EXPECT_EQ(after, byHand);
        EXPECT_NE(after, before);
    } else {
        EXPECT_EQ(after, before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CapacityQuestion,
    ::testing::Values(
        QuestionCase{"BothDifferYes", 1200, 8, true, "1200", "8", "rated 1200 mAh with 8 cells"},
        QuestionCase{"BothDifferNo", 1200, 8, false, "", "", "Set Battery 1 from the pack?"},
        QuestionCase{"CellsDifferYes", 2000, 4, true, "", "4", "2000 mAh with 6 cells"},
        QuestionCase{"CapacityNotInTheList", 450, 8, true, "", "8",
                     "450 mAh is not in the capacity list"},
        QuestionCase{"TheyMatch", 2000, 6, std::nullopt, "", "", ""}),
    simtest::CaseName{});

// Leaving the field chooses its pack as Enter does; a completion picked, too.
TEST_F(PacksTest, LeavingTheFieldOrPickingACompletionChoosesThePack)
{
    ASSERT_NO_FATAL_FAILURE(registerPack("P-2", 1200, 8));
    ASSERT_NO_FATAL_FAILURE(registerPack("Q-3", 1000, 10));
    showTabOf(form->Pack1_Edit);
    QApplication::setActiveWindow(form);
    QTest::mouseClick(form->Pack1_Edit, Qt::LeftButton);
    ASSERT_TRUE(form->Pack1_Edit->hasFocus());
    QTest::keyClicks(form->Pack1_Edit, "P-2");
    form->Pack1_Edit->completer()->popup()->hide(); // the user types on, past the offer
    EXPECT_TRUE(rig.prompts->questions.empty()) << "asked before the choice was made";
    QTest::mouseClick(form->PassMark_SpinBox, Qt::LeftButton);
    ASSERT_FALSE(form->Pack1_Edit->hasFocus());
    ASSERT_EQ(rig.prompts->questions.size(), 1u);
    EXPECT_NE(rig.prompts->questions[0].find("P-2"), std::string::npos);

    QApplication::setActiveWindow(form);
    QTest::mouseClick(form->Pack1_Edit, Qt::LeftButton);
    ASSERT_TRUE(form->Pack1_Edit->hasFocus());
    form->Pack1_Edit->clear();
    QTest::keyClicks(form->Pack1_Edit, "q");
    QAbstractItemView* popup = form->Pack1_Edit->completer()->popup();
    ASSERT_TRUE(popup->isVisible());
    ASSERT_EQ(popup->model()->rowCount(), 1);
    QTest::mouseClick(popup->viewport(), Qt::LeftButton, {},
                      popup->visualRect(popup->model()->index(0, 0)).center());
    EXPECT_FALSE(popup->isVisible());
    EXPECT_EQ(form->Pack1_Edit->text(), "Q-3");
    ASSERT_EQ(rig.prompts->questions.size(), 2u);
    EXPECT_NE(rig.prompts->questions[1].find("Q-3"), std::string::npos);
}

// --- The capture's tests ------------------------------------------------------------------

// The figures of a stored test are those measured of its file then, by the one code.
void expectTestOfFile(const records::PackTest& stored, const QString& file, bool whole,
                      int ratedMah, double passMark)
{
    auto measured = packs::measureFile(file);
    ASSERT_TRUE(measured.ok()) << measured.error().toStdString();
    EXPECT_EQ(stored.filePath, QFileInfo(file).absoluteFilePath());
    EXPECT_EQ(stored.sha256, measured->sha256);
    EXPECT_EQ(stored.stage, measured->stage);
    EXPECT_EQ(stored.start, measured->start);
    EXPECT_EQ(stored.records, measured->records);
    EXPECT_DOUBLE_EQ(stored.measuredMah, measured->measuredMah);
    EXPECT_DOUBLE_EQ(stored.measuredWh, measured->measuredWh);
    EXPECT_DOUBLE_EQ(stored.durationSeconds, measured->durationSeconds);
    EXPECT_EQ(stored.whole, whole);
    EXPECT_EQ(stored.ratedMah, ratedMah);
    EXPECT_DOUBLE_EQ(stored.passMarkPercent, passMark);
    // ... and those "Curve Statistics..." shows for it.
    QString error;
    const auto statistics = curveStatisticsOfFile(file, &error);
    ASSERT_TRUE(statistics) << error.toStdString();
    EXPECT_DOUBLE_EQ(stored.measuredMah, statistics->milliampHours);
    // Judged as the command line and the history judge it, against the pack's rating.
    records::Pack pack;
    pack.ratedMah = ratedMah;
    records::PackTest judged = *measured;
    packs::judge(judged, pack, ratedMah, passMark);
    EXPECT_DOUBLE_EQ(stored.percentOfRated, judged.percentOfRated);
    EXPECT_EQ(stored.verdict, judged.verdict);
    if (stored.stage == "Dsch") {
        EXPECT_NEAR(stored.percentOfRated, 100.0 * stored.measuredMah / ratedMah, 0.05);
    }
}

TEST_F(PacksTest, ACaptureStoresEachFilesTestAgainstThePackOnItsBattery)
{
    // A 500 mAh pack of 6 cells: 400 mA down to 1.00 V per cell, then the charge.
    sim::DeviceOptions options;
    simtest::field(options.settings, sim::kFieldCapacity1) = 0x05;
    ASSERT_NO_FATAL_FAILURE(startWindows(options));
    ASSERT_NO_FATAL_FAILURE(chooseText(form->Capacity1_ComboBox, "1800"));
    ASSERT_NO_FATAL_FAILURE(chooseText(form->NumCells1_ComboBox, "6"));
    ASSERT_NO_FATAL_FAILURE(enterPack(form->Pack1_Edit, "RADIO-7"));
    form->PassMark_SpinBox->setValue(75);
    ASSERT_NO_FATAL_FAILURE(switchCapture(true));
    std::int64_t at = rig.clock.now();
    while (device().stageCode() != 0x04) {
        ASSERT_LT(at, 4 * kHour) << "the discharge never ended";
        at += 30 * kSecond;
        ASSERT_NO_FATAL_FAILURE(tickAt(at));
    }
    // The field changes while the charge is captured: the file keeps its pack.
    ASSERT_NO_FATAL_FAILURE(enterPack(form->Pack1_Edit, "OTHER-1"));
    for (int i = 0; i < 4; ++i) {
        at += 30 * kSecond;
        ASSERT_NO_FATAL_FAILURE(tickAt(at));
    }
    const QStringList files = voltageFiles();
    ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
    ASSERT_TRUE(files[0].startsWith("Bat1_Chrg_"));
    ASSERT_TRUE(files[1].startsWith("Bat1_Dsch_"));
    const QString discharge = dir.filePath(files[1]), charge = dir.filePath(files[0]);

    {
        SCOPED_TRACE("the discharge ended: its test is stored, whole");
        auto store = openStore(storePath());
        ASSERT_TRUE(store);
        auto pack = store->findPack("RADIO-7");
        ASSERT_TRUE(pack.ok() && pack->has_value());
        EXPECT_EQ((*pack)->ratedMah, 1800) << "registered with its battery's capacity";
        EXPECT_EQ((*pack)->cells, 6);
        auto tests = store->testsOf((*pack)->id);
        ASSERT_TRUE(tests.ok());
        ASSERT_EQ(tests->size(), 1u);
        expectTestOfFile(tests->front(), discharge, true, 1800, 75);
        EXPECT_GT(tests->front().measuredMah, 300);
        auto other = store->findPack("OTHER-1");
        ASSERT_TRUE(other.ok());
        EXPECT_FALSE(other->has_value());
    }
    // The new serial is offered at once.
    EXPECT_TRUE(form->Pack1_Edit->completer()
                    ->model()
                    ->match(form->Pack1_Edit->completer()->model()->index(0, 0), Qt::DisplayRole,
                            "RADIO-7", 1, Qt::MatchExactly)
                    .size() == 1);

    // Switched off mid-charge: the charge is stored, cut short; resumed in the same stage and
    // switched off again, it is still one test, of the whole file.
    ASSERT_NO_FATAL_FAILURE(switchCapture(false));
    long long chargeRecords = 0;
    {
        auto store = openStore(storePath());
        ASSERT_TRUE(store);
        auto tests = store->testsOf((*store->findPack("RADIO-7"))->id);
        ASSERT_TRUE(tests.ok());
        ASSERT_EQ(tests->size(), 2u);
        const records::PackTest& c =
            tests->front().stage == "Chrg" ? tests->front() : tests->back();
        expectTestOfFile(c, charge, false, 1800, 75);
        chargeRecords = c.records;
    }
    rig.clock.advance(5 * kMinute);
    ASSERT_NO_FATAL_FAILURE(switchCapture(true));
    at = rig.clock.now();
    for (int i = 0; i < 3; ++i) {
        at += 30 * kSecond;
        ASSERT_NO_FATAL_FAILURE(tickAt(at));
    }
    ASSERT_EQ(voltageFiles().size(), 2) << "the resumed capture went on in the same file";
    ASSERT_NO_FATAL_FAILURE(switchCapture(false));
    auto store = openStore(storePath());
    ASSERT_TRUE(store);
    auto tests = store->testsOf((*store->findPack("RADIO-7"))->id);
    ASSERT_TRUE(tests.ok());
    ASSERT_EQ(tests->size(), 2u);
    const records::PackTest& c = tests->front().stage == "Chrg" ? tests->front() : tests->back();
    expectTestOfFile(c, charge, false, 1800, 75);
    EXPECT_EQ(c.records, chargeRecords + 3);
    EXPECT_TRUE(rig.prompts->messages.empty());
}

TEST_F(PacksTest, TheFileOfAProgramClosedMidStageIsStoredCutShort)
{
    ASSERT_NO_FATAL_FAILURE(startWindowsOnScriptedLine());
    ASSERT_NO_FATAL_FAILURE(enterPack(form->Pack1_Edit, "P-CLOSE"));
    ASSERT_NO_FATAL_FAILURE(scriptedCapture({"02", "02", "02"}));
    ASSERT_EQ(voltageFiles().size(), 1);
    const QString file = dir.filePath(voltageFiles()[0]);
    ASSERT_TRUE(form->close());
    auto store = openStore(storePath());
    ASSERT_TRUE(store);
    auto pack = store->findPack("P-CLOSE");
    ASSERT_TRUE(pack.ok() && pack->has_value());
    auto tests = store->testsOf((*pack)->id);
    ASSERT_TRUE(tests.ok());
    ASSERT_EQ(tests->size(), 1u);
    expectTestOfFile(tests->front(), file, false, 2000, 80);
}

// Ended from outside (a signal, the session's end), the program goes without a close.
TEST_F(PacksTest, TheFileOfAProgramEndedFromOutsideIsStoredCutShort)
{
    ASSERT_NO_FATAL_FAILURE(startWindowsOnScriptedLine());
    ASSERT_NO_FATAL_FAILURE(enterPack(form->Pack1_Edit, "P-END"));
    ASSERT_NO_FATAL_FAILURE(scriptedCapture({"02", "02"}));
    const QString file = dir.filePath(voltageFiles().value(0));
    bool quit = false;
    form->endFromOutside([&quit] { quit = true; });
    for (int i = 0; i < 100 && !quit; ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(quit);
    app.reset(); // as the program's end does once its event loop has ended
    auto store = openStore(storePath());
    ASSERT_TRUE(store);
    auto pack = store->findPack("P-END");
    ASSERT_TRUE(pack.ok() && pack->has_value());
    auto tests = store->testsOf((*pack)->id);
    ASSERT_TRUE(tests.ok());
    ASSERT_EQ(tests->size(), 1u);
    expectTestOfFile(tests->front(), file, false, 2000, 80);
}

TEST_F(PacksTest, WithoutAPackTheCaptureMakesNoStore)
{
    ASSERT_NO_FATAL_FAILURE(startWindowsOnScriptedLine());
    ASSERT_NO_FATAL_FAILURE(scriptedCapture({"02", "02", "04", "04", "20"}));
    ASSERT_NO_FATAL_FAILURE(switchCapture(false));
    EXPECT_EQ(voltageFiles().size(), 2);
    ASSERT_TRUE(form->close());
    app.reset();
    EXPECT_EQ(QDir(dir.path()).entryList({"packs.sqlite*"}, QDir::AllEntries), QStringList{});
    EXPECT_TRUE(rig.prompts->messages.empty());
}

// --- A store that cannot be used ----------------------------------------------------------

struct FailureCase {
    std::string name;
    // Puts the store in its state; gives the path the window uses.
    std::function<QString(const QString& dir)> prepare;
    std::string reason;
    bool locked = false; // another program holds a change open meanwhile
};

void makeStore(const QString& path)
{
    auto store = records::PackStore::open(path);
    ASSERT_TRUE(store.ok()) << store.error().toStdString();
    for (int i = 0; i < 40; ++i) {
        records::Pack p;
        p.serial = QStringLiteral("OLD-%1").arg(i);
        p.notes = QString(200, 'n');
        ASSERT_TRUE((*store)->registerPack(p).ok());
    }
}

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class StoreFailure : public PacksTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(StoreFailure, OneMessageTheFileUntouchedAndTheToolWorksOn)
{
    const FailureCase& c = GetParam();
    const QString path = c.prepare(dir.path());
    ASSERT_FALSE(HasFatalFailure());
    const QString blocker = QFileInfo(path).exists() ? path : QFileInfo(path).path();
    const QByteArray before = bytesOf(blocker);
    std::optional<OtherProgram> other;
    if (c.locked) {
        other.emplace(path);
        ASSERT_TRUE(other->exec("BEGIN EXCLUSIVE"));
    }

    simtest::ScriptedSerialBackend* line = nullptr;
    rig.otherBackend = [&line] {
        auto l = std::make_unique<simtest::ScriptedSerialBackend>();
        line = l.get();
        return l;
    };
    Platform platform = rig.platform(dir.path());
    platform.packStorePath = path;
    platform.packStoreBusyTimeoutMs = 200;
    ASSERT_NO_FATAL_FAILURE(buildWindows(std::move(platform)));
    rig.otherBackend = nullptr; // the windows made their one backend
    ASSERT_NE(line, nullptr);

    ASSERT_NO_FATAL_FAILURE(enterPack(form->Pack1_Edit, "P-9"));
    // Two files end, each wanting the store.
    ASSERT_NO_FATAL_FAILURE(switchCapture(true));
    std::int64_t at = rig.clock.now();
    for (const char* stage : {"02", "02", "04", "04"}) {
        for (const std::string& a : tickAnswers(stage, 0x80, 0x100))
            line->answers.push_back(a);
        at += 30 * kSecond;
        ASSERT_NO_FATAL_FAILURE(tickAt(at));
        EXPECT_EQ(form->Status_Result_StaticText->text(), "Reading OK") << stage;
    }
    ASSERT_NO_FATAL_FAILURE(switchCapture(false));

    ASSERT_EQ(rig.prompts->messages.size(), 1u) << "one message, once";
    const std::string& message = rig.prompts->messages[0];
    EXPECT_NE(message.find(QDir::toNativeSeparators(path).toStdString()), std::string::npos)
        << message;
    EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    EXPECT_EQ(form->PackStore_Label->text().toStdString().find(c.reason) != std::string::npos, true)
        << form->PackStore_Label->text().toStdString();
    EXPECT_EQ(form->PackStore_Label->palette().color(QPalette::WindowText), kRed);
    EXPECT_FALSE(form->PackStore_Label->toolTip().isEmpty());

    // The capture wrote its files; a manual reading works.
    const QStringList files = voltageFiles();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(bytesOf(dir.filePath(files[1])).count('\n'), 2) << files[1].toStdString();
    for (const std::string& a : readingAnswers("02", 0x80, 0x100))
        line->answers.push_back(a);
    ASSERT_NO_FATAL_FAILURE(clickButton(form->ReadVI_BitButton));
    EXPECT_EQ(form->Status_Result_StaticText->text(), "Reading OK");
    EXPECT_EQ(form->Bat_Volt_Val->text(), " 5.00");

    ASSERT_TRUE(form->close());
    app.reset();
    other.reset();
    EXPECT_EQ(bytesOf(blocker), before) << "the file changed";
    if (QFileInfo(blocker).isFile()) {
        EXPECT_EQ(QDir(QFileInfo(blocker).path()).entryList({"packs.sqlite-*"}, QDir::Files),
                  QStringList{})
            << "a journal was left beside it";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoreFailure,
    ::testing::Values(
        // A folder that is a file refuses everyone, root too, as a read-only folder would.
        FailureCase{"FolderCannotTakeIt",
                    [](const QString& d) {
                        writeBytes(d + "/notafolder", "a file, not a folder\n");
                        return d + "/notafolder/packs.sqlite";
                    },
                    "does not exist"},
        FailureCase{"LockedBeyondTheTimeout",
                    [](const QString& d) {
                        makeStore(d + "/packs.sqlite");
                        return d + "/packs.sqlite";
                    },
                    "another program has held it locked for longer than 0.2 s", true},
        FailureCase{"NotADatabase",
                    [](const QString& d) {
                        writeBytes(d + "/packs.sqlite", "000005, 5.00,500\r\n000035,5.00,500\r\n");
                        return d + "/packs.sqlite";
                    },
                    "not a database"},
        FailureCase{"Corrupt",
                    [](const QString& d) {
                        const QString p = d + "/packs.sqlite";
                        makeStore(p);
                        QByteArray bytes = bytesOf(p);
                        EXPECT_GT(bytes.size(), 4 * 4096);
                        // The file's header intact, its first page's schema garbage.
                        for (qsizetype i = 100; i < 4096 && i < bytes.size(); ++i)
                            bytes[i] = '\x5a';
                        writeBytes(p, bytes);
                        return p;
                    },
                    "damaged"},
        FailureCase{"NewerVersion",
                    [](const QString& d) {
                        const QString p = d + "/packs.sqlite";
                        makeStore(p);
                        {
                            OtherProgram o(p);
                            EXPECT_TRUE(o.exec(QStringLiteral("PRAGMA user_version = %1")
                                                   .arg(records::currentSchemaVersion() + 1)));
                        }
                        return p;
                    },
                    "made by a newer version"}),
    simtest::CaseName{});

// A store that opened but then refuses a test (here: another program's change held beyond
// the timeout; a full disk alike): said in the status line and on the tab, the file stays.
TEST_F(PacksTest, ATestThatCannotBeStoredIsShownAndItsFileStays)
{
    ASSERT_NO_FATAL_FAILURE(makeStore(storePath()));
    simtest::ScriptedSerialBackend* line = nullptr;
    rig.otherBackend = [&line] {
        auto l = std::make_unique<simtest::ScriptedSerialBackend>();
        line = l.get();
        return l;
    };
    Platform platform = rig.platform(dir.path());
    platform.packStoreBusyTimeoutMs = 200;
    ASSERT_NO_FATAL_FAILURE(buildWindows(std::move(platform)));
    rig.otherBackend = nullptr;
    ASSERT_NO_FATAL_FAILURE(enterPack(form->Pack1_Edit, "P-FULL")); // opens the store
    ASSERT_TRUE(rig.prompts->messages.empty());

    OtherProgram other(storePath());
    ASSERT_TRUE(other.exec("BEGIN EXCLUSIVE"));
    ASSERT_NO_FATAL_FAILURE(switchCapture(true));
    std::int64_t at = rig.clock.now();
    for (const char* stage : {"02", "02", "04"}) {
        for (const std::string& a : tickAnswers(stage, 0x80, 0x100))
            line->answers.push_back(a);
        at += 30 * kSecond;
        ASSERT_NO_FATAL_FAILURE(tickAt(at));
    }
    EXPECT_EQ(form->Status_Result_StaticText->text(), "Pack Store Error");
    EXPECT_NE(form->Status_Result_StaticText->toolTip().indexOf("locked for longer than 0.2 s"), -1)
        << form->Status_Result_StaticText->toolTip().toStdString();
    EXPECT_NE(form->PackStore_Label->text().indexOf("locked"), -1);
    EXPECT_EQ(form->PackStore_Label->palette().color(QPalette::WindowText), kRed);
    const QStringList files = voltageFiles();
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(bytesOf(dir.filePath(files[1])).count('\n'), 2);
    EXPECT_TRUE(rig.prompts->messages.empty()) << "the store itself can be used";
    ASSERT_TRUE(other.exec("ROLLBACK"));

    // Once the store takes changes again, the next file's test is stored and the line clears.
    for (const char* stage : {"02"}) {
        for (const std::string& a : tickAnswers(stage, 0x80, 0x100))
            line->answers.push_back(a);
        at += 30 * kSecond;
        ASSERT_NO_FATAL_FAILURE(tickAt(at));
    }
    EXPECT_EQ(form->PackStore_Label->text(), QDir::toNativeSeparators(storePath()));
    auto store = openStore(storePath());
    ASSERT_TRUE(store);
    auto pack = store->findPack("P-FULL");
    ASSERT_TRUE(pack.ok() && pack->has_value());
    auto tests = store->testsOf((*pack)->id);
    ASSERT_TRUE(tests.ok());
    ASSERT_EQ(tests->size(), 1u);
    EXPECT_EQ(tests->front().stage, "Chrg");
}

} // namespace
} // namespace apptest
