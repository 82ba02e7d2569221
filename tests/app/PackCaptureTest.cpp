// The capture's tests of packs through the real windows, and a pack store that cannot be
// used: one message, the file left as it is, the tool working on.
#include "PacksFixture.h"

namespace apptest {
namespace {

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
    options.jobRunsAtPowerUp = false; // the capture sees the job begin
    ASSERT_NO_FATAL_FAILURE(startWindows(options));
    ASSERT_NO_FATAL_FAILURE(chooseText(form->Capacity1_ComboBox, "1800"));
    ASSERT_NO_FATAL_FAILURE(chooseText(form->NumCells1_ComboBox, "6"));
    ASSERT_NO_FATAL_FAILURE(clickCheckBox(form->CheckBox1)); // the end voltage is overridden
    ASSERT_NO_FATAL_FAILURE(chooseText(form->DischVolt1_ComboBox, "1.10"));
    ASSERT_NO_FATAL_FAILURE(enterPack(form->Pack1_Edit, "RADIO-7"));
    form->PassMark_SpinBox->setValue(75);
    ASSERT_NO_FATAL_FAILURE(switchCapture(true));
    std::int64_t at = rig.clock.now() + 30 * kSecond;
    ASSERT_NO_FATAL_FAILURE(tickAt(at));
    EXPECT_TRUE(voltageFiles().isEmpty()) << "no job runs yet";
    device().receive("R\r\n", rig.clock.now()); // the job starts, as a settings upload ends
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
        EXPECT_DOUBLE_EQ(tests->front().endVolts, 6 * 1.10) << "the pack's, set per cell";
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

// Switched on in a discharge already running, the capture measures only its end: the test
// is shown, cut short, though its stage ran to its end.
TEST_F(PacksTest, AFileBegunInAStageAlreadyRunningIsCutShort)
{
    ASSERT_NO_FATAL_FAILURE(startWindows());
    ASSERT_NO_FATAL_FAILURE(enterPack(form->Pack1_Edit, "RADIO-8"));
    rig.clock.advance(2 * kHour);
    ASSERT_NO_FATAL_FAILURE(switchCapture(true));
    std::int64_t at = rig.clock.now();
    while (device().stageCode() != 0x04) {
        ASSERT_LT(at, 6 * kHour) << "the discharge never ended";
        at += 30 * kSecond;
        ASSERT_NO_FATAL_FAILURE(tickAt(at));
    }
    ASSERT_NO_FATAL_FAILURE(tickAt(at + 30 * kSecond)); // the charge's first: the file ends
    const QStringList discharges = QDir(dir.path()).entryList({"Bat1_Dsch_*.txt"});
    ASSERT_EQ(discharges.size(), 1);
    auto store = openStore(storePath());
    ASSERT_TRUE(store);
    auto pack = store->findPack("RADIO-8");
    ASSERT_TRUE(pack.ok() && pack->has_value());
    auto tests = store->testsOf((*pack)->id);
    ASSERT_TRUE(tests.ok());
    ASSERT_EQ(tests->size(), 1u);
    expectTestOfFile(tests->front(), dir.filePath(discharges[0]), false, 2000, 80);
}

// The pack's one test: its file's, cut short, judged at the tab's start values.
void expectOneCutShortTest(const QString& storeFile, const QString& serial, const QString& file)
{
    auto opened = records::PackStore::open(storeFile);
    ASSERT_TRUE(opened) << opened.error().toStdString();
    records::PackStore* store = opened->get();
    auto pack = store->findPack(serial);
    ASSERT_TRUE(pack.ok() && pack->has_value());
    auto tests = store->testsOf((*pack)->id);
    ASSERT_TRUE(tests.ok());
    ASSERT_EQ(tests->size(), 1u);
    expectTestOfFile(tests->front(), file, false, 2000, 80);
}

TEST_F(PacksTest, TheFileOfAProgramClosedMidStageIsStoredCutShort)
{
    ASSERT_NO_FATAL_FAILURE(startWindowsOnScriptedLine());
    ASSERT_NO_FATAL_FAILURE(enterPack(form->Pack1_Edit, "P-CLOSE"));
    ASSERT_NO_FATAL_FAILURE(scriptedCapture({"02", "02", "02"}));
    ASSERT_EQ(voltageFiles().size(), 1);
    const QString file = dir.filePath(voltageFiles()[0]);
    ASSERT_TRUE(form->close());
    ASSERT_NO_FATAL_FAILURE(expectOneCutShortTest(storePath(), "P-CLOSE", file));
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
    ASSERT_NO_FATAL_FAILURE(expectOneCutShortTest(storePath(), "P-END", file));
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
