// "Test Report..." of the graph window with the shop's "Test Record": a registered pack
// tested by the simulated cycler, the record typed once, the report numbered and kept by the
// store and reprinted from the pack's history; what the next record starts from; the
// program's end while the dialog is up.
#include "TestRecordFixture.h"

namespace apptest {
namespace {

// --- The way a shop works: a registered pack tested, the record typed once, reprinted ------

TEST_F(TestRecordTest, ARegisteredPacksTestIsReportedNumberedKeptAndReprintedTheSame)
{
    // A 1800 mAh pack of 6 cells discharged to 1.10 V per cell by the simulated cycler.
    sim::DeviceOptions options;
    simtest::field(options.settings, sim::kFieldCapacity1) = 0x05; // a short discharge
    options.jobRunsAtPowerUp = false;                              // the capture sees the job begin
    ASSERT_NO_FATAL_FAILURE(startWindows(options));
    ASSERT_NO_FATAL_FAILURE(chooseText(form->Capacity1_ComboBox, "1800"));
    ASSERT_NO_FATAL_FAILURE(chooseText(form->NumCells1_ComboBox, "6"));
    ASSERT_NO_FATAL_FAILURE(clickCheckBox(form->CheckBox1));
    ASSERT_NO_FATAL_FAILURE(chooseText(form->DischVolt1_ComboBox, "1.10"));
    const records::Pack pack = registerOwned(QStringLiteral("EL-0042"), 1800, 6);
    ASSERT_NO_FATAL_FAILURE(enterPack(form->Pack1_Edit, QStringLiteral("EL-0042")));
    ASSERT_NO_FATAL_FAILURE(switchCapture(true));
    std::int64_t at = rig.clock.now() + 30 * kSecond;
    ASSERT_NO_FATAL_FAILURE(tickAt(at));
    device().receive("R\r\n", rig.clock.now()); // the job starts, as a settings upload ends
    while (device().stageCode() != 0x04) {
        ASSERT_LT(at, 4 * kHour) << "the discharge never ended";
        at += 30 * kSecond;
        ASSERT_NO_FATAL_FAILURE(tickAt(at));
    }
    ASSERT_NO_FATAL_FAILURE(tickAt(at + 30 * kSecond));
    ASSERT_NO_FATAL_FAILURE(switchCapture(false));
    const QStringList discharges = QDir(dir.path()).entryList({QStringLiteral("Bat1_Dsch_*.txt")});
    ASSERT_EQ(discharges.size(), 1);
    const QString file = dir.filePath(discharges[0]);

    TGraph_Form* graph = plot(file);
    ASSERT_NE(graph, nullptr);
    const Typed typed;
    onDialog([&](TestRecordDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Test Record"));
        EXPECT_EQ(d.windowModality(), Qt::WindowModal);
        EXPECT_EQ(d.windowHandle()->transientParent(), graph->windowHandle());
        // The pack the file is a test of, with its record, and its owner as the customer.
        EXPECT_EQ(d.Pack_Edit->text(), QStringLiteral("EL-0042"));
        const QString info = d.Pack_StaticText->text();
        for (const char* part :
             {"Emergency light pack", "NiCd", "6 cells", "1800 mAh", "2024-03-01"})
            EXPECT_TRUE(info.contains(QLatin1String(part))) << info.toStdString();
        EXPECT_EQ(d.Customer_Edit->text(), QStringLiteral("Skyline Air"));
        ASSERT_NO_FATAL_FAILURE(fill(d, typed));
        clickButton(d.OK_Button);
    });
    const QString out = dir.filePath(QStringLiteral("report.pdf"));
    ASSERT_NO_FATAL_FAILURE(chooseTestReport(graph, out));
    ASSERT_TRUE(QFileInfo::exists(out)) << rig.prompts->messages.size();
    EXPECT_TRUE(rig.prompts->messages.empty()) << rig.prompts->messages.front();

    // The store has it, numbered, of the pack.
    const std::vector<records::Report> reports = reportsOf(QStringLiteral("EL-0042"));
    ASSERT_EQ(reports.size(), 1u);
    const QString number = reports.front().number;
    EXPECT_TRUE(kNumber.match(number).hasMatch()) << number.toStdString();
    EXPECT_EQ(reports.front().packId, pack.id);
    {
        // What the store keeps to make it again holds the record as typed.
        auto store = openStore(storePath());
        ASSERT_TRUE(store);
        auto stored = store->report(number);
        ASSERT_TRUE(stored.ok() && stored->has_value());
        const auto document = report::documentFromInputs((*stored)->inputs);
        ASSERT_TRUE(document.has_value());
        const report::TestRecord& r = document->record;
        EXPECT_EQ(r.lab, typed.lab);
        EXPECT_EQ(r.labAddress, typed.address.join('\n'));
        EXPECT_EQ(r.customer, QStringLiteral("Skyline Air"));
        EXPECT_EQ(r.condition, typed.condition);
        EXPECT_EQ(r.reason, typed.reason);
        EXPECT_EQ(r.method, typed.method);
        EXPECT_EQ(r.deviation, typed.deviation);
        EXPECT_EQ(r.ambientCelsius, std::optional<double>(21.5));
        EXPECT_EQ(r.disposition, report::Disposition::Replace);
        EXPECT_EQ(r.operatorName, typed.operatorName);
        EXPECT_EQ(r.reviewer, typed.reviewer);
        ASSERT_TRUE(document->pack.has_value());
        EXPECT_EQ(document->pack->serial, QStringLiteral("EL-0042"));
    }
    if (pdfReadable()) {
        const QString text = pdfText(out);
        EXPECT_TRUE(text.contains(number)) << text.toStdString();
        expectTyped(text, typed, QStringLiteral("Skyline Air"));
        EXPECT_TRUE(text.contains(QStringLiteral("EL-0042")));
    }

    // The pack's history lists it; its Reprint makes the same text, page for page.
    ASSERT_NO_FATAL_FAILURE(showTabOf(form->Pack1_History_Button));
    ASSERT_NO_FATAL_FAILURE(clickButton(form->Pack1_History_Button));
    PackHistoryWindow* history = historyWindow();
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(history));
    ASSERT_EQ(history->Reports_Table->rowCount(), 1);
    EXPECT_EQ(history->Reports_Table->item(0, 0)->text(), number);
    auto* reprint = qobject_cast<QPushButton*>(
        history->Reports_Table->cellWidget(0, PackHistoryWindow::kReprintColumn));
    ASSERT_NE(reprint, nullptr);
    EXPECT_EQ(reprint->text(), QStringLiteral("Reprint"));
    const QString again = dir.filePath(QStringLiteral("again.pdf"));
    QString proposed;
    history->askReprintPath = [&](const QString& p) {
        proposed = p;
        return again;
    };
    ASSERT_NO_FATAL_FAILURE(clickButton(reprint));
    EXPECT_EQ(proposed, dir.filePath(QStringLiteral("Report_%1.pdf").arg(number)));
    ASSERT_TRUE(QFileInfo::exists(again));
    EXPECT_TRUE(rig.prompts->messages.empty()) << rig.prompts->messages.front();
    EXPECT_TRUE(bytesOf(again).startsWith("%PDF"));
    if (pdfReadable()) {
        const int pages = pageCount(out);
        ASSERT_GT(pages, 0);
        EXPECT_EQ(pageCount(again), pages);
        for (int page = 1; page <= pages; ++page)
            EXPECT_EQ(pdfText(again, page), pdfText(out, page)) << "page " << page;
    }

    // A reprint that cannot be written says why.
    history->askReprintPath = [&](const QString&) {
        return dir.filePath(QStringLiteral("no such folder/again.pdf"));
    };
    ASSERT_NO_FATAL_FAILURE(clickButton(reprint));
    ASSERT_EQ(rig.prompts->messages.size(), 1u);
    EXPECT_TRUE(QString::fromStdString(rig.prompts->messages.front()).contains(number))
        << rig.prompts->messages.front();
}

// --- What the next report starts from --------------------------------------------------

TEST_F(TestRecordTest, TheNextRecordStartsFromTheLastOneKeptInThisRunOrTheStore)
{
    registerOwned(QStringLiteral("EL-0007"), 3600, 6);
    const QString file = writeDischarge(QStringLiteral("Bat1_Dsch_05-03-2026_101500.txt"), 241);
    // The file is no test yet: the pack is the Packs tab's of its battery.
    rig.prompts->questionAnswers.push_back(false); // the tab's capacity stays, if asked
    ASSERT_NO_FATAL_FAILURE(enterPack(form->Pack1_Edit, QStringLiteral("EL-0007")));
    rig.prompts->questionAnswers.clear();
    TGraph_Form* graph = plot(file);
    ASSERT_NE(graph, nullptr);
    Typed first;
    first.customer = QStringLiteral("Harbour Rescue");
    onDialog([&](TestRecordDialog& d) {
        EXPECT_EQ(d.Pack_Edit->text(), QStringLiteral("EL-0007"));
        EXPECT_EQ(d.Customer_Edit->text(), QStringLiteral("Skyline Air"));
        ASSERT_NO_FATAL_FAILURE(fill(d, first));
        clickButton(d.OK_Button);
    });
    ASSERT_NO_FATAL_FAILURE(chooseTestReport(graph, dir.filePath(QStringLiteral("first.pdf"))));
    ASSERT_EQ(reportsOf(QStringLiteral("EL-0007")).size(), 1u);

    // Kept: the laboratory, the method, who tested and reviewed; per test: the rest.
    const auto expectRemembered = [&](TestRecordDialog& d) {
        EXPECT_EQ(d.Lab_Edit->text(), first.lab);
        EXPECT_EQ(d.LabAddress_Edit->toPlainText(), first.address.join('\n'));
        EXPECT_EQ(d.Method_Edit->text(), first.method);
        EXPECT_EQ(d.Operator_Edit->text(), first.operatorName);
        EXPECT_EQ(d.Reviewer_Edit->text(), first.reviewer);
        for (QLineEdit* e : {d.Condition_Edit, d.Reason_Edit, d.Deviation_Edit, d.Ambient_Edit})
            EXPECT_TRUE(e->text().isEmpty()) << e->objectName().toStdString();
        EXPECT_EQ(d.Disposition_ComboBox->currentIndex(), 0);
        EXPECT_TRUE(d.Disposition_ComboBox->currentText().isEmpty());
        // The pack's owner again, not the customer typed last time.
        EXPECT_EQ(d.Customer_Edit->text(), QStringLiteral("Skyline Air"));
        EXPECT_EQ(d.Pack_Edit->text(), QStringLiteral("EL-0007"));
    };
    // While the pack's history is open, a second report of it: listed at once.
    ASSERT_NO_FATAL_FAILURE(clickButton(form->Pack1_History_Button));
    PackHistoryWindow* history = historyWindow();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->Reports_Table->rowCount(), 1);
    Typed second = first;
    second.method = QStringLiteral("IEC 61951-1 7.3.2");
    onDialog([&](TestRecordDialog& d) {
        expectRemembered(d);
        typeInto(d.Method_Edit, second.method);
        clickButton(d.OK_Button);
    });
    ASSERT_NO_FATAL_FAILURE(chooseTestReport(graph, dir.filePath(QStringLiteral("second.pdf"))));
    ASSERT_EQ(reportsOf(QStringLiteral("EL-0007")).size(), 2u);
    EXPECT_EQ(history->Reports_Table->rowCount(), 2) << "the history shows the new report";
    EXPECT_EQ(history->Reports_Table->item(0, 0)->text(),
              reportsOf(QStringLiteral("EL-0007")).front().number)
        << "newest first";
    first.method = second.method;

    // A new run, the Packs tab empty: the store's newest report, and the file's pack as
    // the store has recorded it with the report.
    ASSERT_NO_FATAL_FAILURE(startWindows());
    graph = plot(file);
    ASSERT_NE(graph, nullptr);
    onDialog([&](TestRecordDialog& d) {
        expectRemembered(d);
        clickButton(d.Cancel_Button);
    });
    ASSERT_NO_FATAL_FAILURE(chooseTestReport(graph, dir.filePath(QStringLiteral("third.pdf"))));
}

struct EndCase {
    std::string name;
    bool fromOutside; // a signal or the session's end; else the main window closed
};
void PrintTo(const EndCase& c, std::ostream* os)
{
    *os << c.name;
}

class EndTest : public TestRecordTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndTest, TheDialogIsCancelledAndTheGraphWindowGoesAfterIt)
{
    const QString file = writeDischarge(QStringLiteral("Bat1_Dsch_05-03-2026_101500.txt"), 241);
    TGraph_Form* graph = plot(file);
    ASSERT_NE(graph, nullptr);
    const QPointer<TGraph_Form> watched = graph;
    bool quit = false;
    onDialog([&](TestRecordDialog& d) {
        typeInto(d.Lab_Edit, QStringLiteral("Shop"));
        if (GetParam().fromOutside)
            form->endFromOutside([&quit] { quit = true; });
        else
            EXPECT_TRUE(form->close());
        // The dialog's own loop goes on meanwhile, deferred deletions and all.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(d.isVisible()) << "the dialog stayed up";
        EXPECT_FALSE(watched.isNull()) << "the graph window went under its dialog";
    });
    ASSERT_NO_FATAL_FAILURE(chooseTestReport(graph, dir.filePath(QStringLiteral("r.pdf"))));
    EXPECT_EQ(quit, GetParam().fromOutside);
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.pdf")}).isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull()) << "the graph window stayed";
}

const EndCase kEndCases[] = {{"EndedFromOutside", true}, {"MainWindowClosed", false}};
INSTANTIATE_TEST_SUITE_P(Cases, EndTest, ::testing::ValuesIn(kEndCases), simtest::CaseName());

} // namespace
} // namespace apptest
