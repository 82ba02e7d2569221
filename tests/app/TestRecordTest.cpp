// "Test Report..." of the graph window with the shop's "Test Record": the dialog typed into as
// a user types, the store that numbers and keeps the report, and its reprint from the pack's
// history; the report read back through pdftotext.
#include "PacksFixture.h"

#include "ChartMenu.h"
#include "ChartView.h"
#include "Graph.h"
#include "PackHistoryWindow.h"
#include "TChartfx.h"
#include "TestPlatform.h"
#include "TestRecordDialog.h"
#include "TestReport.h"

#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QTableWidget>
#include <QWindow>

namespace apptest {
namespace {

// pdftotext's text of page `page` (all when 0), in the page's layout.
QString pdfText(const QString& pdf, int page = 0)
{
    QStringList args{QStringLiteral("-layout")};
    if (page > 0)
        args << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l")
             << QString::number(page);
    args << pdf << QStringLiteral("-");
    QProcess p;
    p.start(QStringLiteral("pdftotext"), args);
    p.waitForFinished(60000);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The PDF's text is read where the readers are (on Linux); elsewhere what the store kept of
// the report stands for it.
bool pdfReadable()
{
    return testplatform::pdfToolsUnavailable().empty();
}

int pageCount(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(60000);
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)"))
                       .match(QString::fromUtf8(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// The texts a shop types, each short enough to stay on one line of the report.
struct Typed {
    QString lab = QStringLiteral("Northfield Avionics Shop");
    QStringList address = {QStringLiteral("Hangar 4, Field Road"), QStringLiteral("Northfield")};
    QString customer; // empty: the pack's owner stays
    QString condition = QStringLiteral("Dented case, terminals clean");
    QString reason = QStringLiteral("Annual capacity check");
    QString method = QStringLiteral("CMM 24-31-05 section 7");
    QString deviation = QStringLiteral("Rest shortened to 1 h");
    QString ambient = QStringLiteral("21.5");
    int disposition = 3; // the list's item: Replace
    QString operatorName = QStringLiteral("J. Okafor");
    QString reviewer = QStringLiteral("M. Lindqvist");
};

class TestRecordTest : public PacksTest {
protected:
    void TearDown() override
    {
        poll_.stop();
        PacksTest::TearDown();
    }

    // The Test Record dialog that is up, if one is.
    static TestRecordDialog* openDialog()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<TestRecordDialog*>(w); d && d->isVisible())
                return d;
        return nullptr;
    }

    // Runs `act` on the dialog once it is up and shown, inside its own event loop; a dialog
    // `act` leaves open is a failure, and cancelled so that the test goes on.
    void onDialog(std::function<void(TestRecordDialog&)> act)
    {
        dialogsSeen_ = 0;
        QObject::disconnect(&poll_, nullptr, nullptr, nullptr);
        QObject::connect(&poll_, &QTimer::timeout, &poll_, [this, act = std::move(act)] {
            TestRecordDialog* d = openDialog();
            if (!d || !d->windowHandle() || !d->windowHandle()->isExposed())
                return;
            poll_.stop();
            ++dialogsSeen_;
            const QPointer<TestRecordDialog> watched = d;
            act(*d);
            if (watched && watched->isVisible()) {
                ADD_FAILURE() << "the Test Record dialog stayed open";
                d->reject();
            }
        });
        poll_.start(5);
    }

    void typeInto(QLineEdit* edit, const QString& text)
    {
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    // The serial typed; the completion offered, if any, taken with Enter.
    void typePack(TestRecordDialog& d, const QString& serial)
    {
        typeInto(d.Pack_Edit, serial);
        QAbstractItemView* offer = d.Pack_Edit->completer()->popup();
        if (offer->isVisible()) {
            QTest::keyClick(offer, Qt::Key_Return);
            ASSERT_FALSE(offer->isVisible());
        }
        ASSERT_TRUE(d.isVisible());
        ASSERT_EQ(d.Pack_Edit->text(), serial);
    }

    void fill(TestRecordDialog& d, const Typed& t)
    {
        typeInto(d.Lab_Edit, t.lab);
        QTest::mouseClick(d.LabAddress_Edit->viewport(), Qt::LeftButton);
        QTest::keyClick(d.LabAddress_Edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(d.LabAddress_Edit, Qt::Key_Delete);
        for (qsizetype i = 0; i < t.address.size(); ++i) {
            if (i > 0)
                QTest::keyClick(d.LabAddress_Edit, Qt::Key_Return);
            QTest::keyClicks(d.LabAddress_Edit, t.address[i]);
        }
        if (!t.customer.isEmpty())
            typeInto(d.Customer_Edit, t.customer);
        typeInto(d.Condition_Edit, t.condition);
        typeInto(d.Reason_Edit, t.reason);
        typeInto(d.Method_Edit, t.method);
        typeInto(d.Deviation_Edit, t.deviation);
        typeInto(d.Ambient_Edit, t.ambient);
        ASSERT_NO_FATAL_FAILURE(chooseItem(d.Disposition_ComboBox, t.disposition));
        typeInto(d.Operator_Edit, t.operatorName);
        typeInto(d.Reviewer_Edit, t.reviewer);
    }

    // "Test Report..." chosen from the chart's menu as the user opens it; the save dialog
    // answers `out` (empty: cancelled) and says whether it was asked.
    void chooseTestReport(TGraph_Form* graph, const QString& out, bool* asked = nullptr)
    {
        graph->askReportPath = [out, asked](const QString& proposed) {
            EXPECT_TRUE(proposed.endsWith(QStringLiteral(".pdf"))) << proposed.toStdString();
            if (asked)
                *asked = true;
            return out;
        };
        QMenu* menu = chartmenu::rightClick(graph->Graph1->view());
        ASSERT_NE(menu, nullptr);
        ASSERT_NO_FATAL_FAILURE(chartmenu::click(menu, QStringLiteral("Test Report...")));
        EXPECT_EQ(dialogsSeen_, 1) << "the Test Record dialog was not shown";
        poll_.stop();
    }

    TGraph_Form* plot(const QString& file)
    {
        rig.prompts->fileAnswers.push_back(file.toStdString());
        clickButton(form->Plot_Volt_BitBtn);
        waitForCurveReads();
        TGraph_Form* graph = windows().Graph;
        EXPECT_NE(graph, nullptr);
        if (graph) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(graph));
        }
        return graph;
    }

    // A discharge as the capture writes it: a record every 30 s at 1500 mA, 8 V falling.
    QString writeDischarge(const QString& name, int records)
    {
        const QString path = dir.filePath(name);
        QByteArray text;
        for (int i = 0; i < records; ++i) {
            char line[40];
            std::snprintf(line, sizeof line, "%06d,%5.2f,%d\r\n", i * 30, 8.0 - 2.0 * i / records,
                          1500);
            text += line;
        }
        writeBytes(path, text);
        return path;
    }

    records::Pack registerOwned(const QString& serial, int ratedMah, int cells)
    {
        auto store = openStore(storePath());
        EXPECT_TRUE(store);
        records::Pack p;
        p.serial = serial;
        p.description = QStringLiteral("Emergency light pack");
        p.chemistry = records::Chemistry::NiCd;
        p.ratedMah = ratedMah;
        p.cells = cells;
        p.owner = QStringLiteral("Skyline Air");
        p.inServiceSince = QDate(2024, 3, 1);
        auto done = store ? store->registerPack(p) : records::Result<records::Pack>::failure({});
        EXPECT_TRUE(done.ok()) << done.error().toStdString();
        return done.ok() ? done.value() : p;
    }

    std::vector<records::Report> reportsOf(const QString& serial)
    {
        auto store = openStore(storePath());
        if (!store)
            return {};
        auto pack = store->findPack(serial);
        EXPECT_TRUE(pack.ok() && pack->has_value());
        if (!pack.ok() || !pack->has_value())
            return {};
        auto reports = store->reportsOf((*pack)->id);
        EXPECT_TRUE(reports.ok()) << reports.error().toStdString();
        return reports.ok() ? reports.value() : std::vector<records::Report>{};
    }

    PackHistoryWindow* historyWindow()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* h = qobject_cast<PackHistoryWindow*>(w); h && h->isVisible())
                return h;
        return nullptr;
    }

    // The report's texts and number as pdftotext reads them.
    static void expectTyped(const QString& text, const Typed& t, const QString& customer)
    {
        for (const QString& field : {t.lab, t.address[0], t.address[1], customer, t.condition,
                                     t.reason, t.method, t.deviation, t.operatorName, t.reviewer})
            EXPECT_TRUE(text.contains(field)) << field.toStdString() << " not in\n"
                                              << text.toStdString();
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("21\\.5\\s*°C"))))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Replace"))) << text.toStdString();
    }

    QTimer poll_;
    int dialogsSeen_ = 0;
};

const QRegularExpression kNumber(QStringLiteral("CC-\\d{4}-\\d{6}"));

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

// --- Cancelled, or refused -----------------------------------------------------------------

TEST_F(TestRecordTest, TabVisitsTheFieldsTopToBottom)
{
    const QString file = writeDischarge(QStringLiteral("Bat1_Dsch_05-03-2026_101500.txt"), 241);
    TGraph_Form* graph = plot(file);
    ASSERT_NE(graph, nullptr);
    onDialog([&](TestRecordDialog& d) {
        const std::vector<QWidget*> order = {
            d.Lab_Edit,       d.LabAddress_Edit,      d.Customer_Edit, d.Pack_Edit,
            d.Condition_Edit, d.Reason_Edit,          d.Method_Edit,   d.Deviation_Edit,
            d.Ambient_Edit,   d.Disposition_ComboBox, d.Operator_Edit, d.Reviewer_Edit};
        EXPECT_EQ(QApplication::focusWidget(), d.Lab_Edit) << "the first field has the focus";
        QTest::mouseClick(d.Lab_Edit, Qt::LeftButton);
        for (std::size_t i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), order[i])
                << "after " << order[i - 1]->objectName().toStdString() << ": "
                << (QApplication::focusWidget()
                        ? QApplication::focusWidget()->objectName().toStdString()
                        : std::string("none"));
        }
        // The address is typed on lines of its own: Tab leaves it, Enter does not.
        QTest::mouseClick(d.LabAddress_Edit->viewport(), Qt::LeftButton);
        QTest::keyClicks(d.LabAddress_Edit, QStringLiteral("a"));
        QTest::keyClick(d.LabAddress_Edit, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.LabAddress_Edit->toPlainText(), QStringLiteral("a\n"));
        clickButton(d.Cancel_Button);
    });
    ASSERT_NO_FATAL_FAILURE(chooseTestReport(graph, QString()));
}

// The program's end reaches a graph window whose report is being asked for: the dialog is
// answered as Cancel, and the window goes once it has returned, never under it.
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

struct CancelCase {
    std::string name;
    bool atRecord; // Cancel in the Test Record dialog, else in the save dialog
};
void PrintTo(const CancelCase& c, std::ostream* os)
{
    *os << c.name;
}

class CancelTest : public TestRecordTest, public ::testing::WithParamInterface<CancelCase> {};

TEST_P(CancelTest, NothingIsWrittenAndNothingStored)
{
    const records::Pack pack = registerOwned(QStringLiteral("EL-0009"), 3600, 6);
    const QString file = writeDischarge(QStringLiteral("Bat1_Dsch_05-03-2026_101500.txt"), 241);
    TGraph_Form* graph = plot(file);
    ASSERT_NE(graph, nullptr);
    onDialog([&](TestRecordDialog& d) {
        ASSERT_NO_FATAL_FAILURE(fill(d, Typed{}));
        EXPECT_TRUE(d.Customer_Edit->text().isEmpty()) << "no pack yet";
        ASSERT_NO_FATAL_FAILURE(typePack(d, QStringLiteral("EL-0009")));
        EXPECT_EQ(d.Customer_Edit->text(), QStringLiteral("Skyline Air")) << "its owner";
        clickButton(GetParam().atRecord ? d.Cancel_Button : d.OK_Button);
    });
    bool asked = false;
    ASSERT_NO_FATAL_FAILURE(
        chooseTestReport(graph, GetParam().atRecord ? dir.filePath("r.pdf") : QString(), &asked));
    EXPECT_EQ(asked, !GetParam().atRecord);
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.pdf")}).isEmpty());
    EXPECT_TRUE(rig.prompts->messages.empty()) << rig.prompts->messages.front();
    auto store = openStore(storePath());
    ASSERT_TRUE(store);
    auto last = store->lastReport();
    ASSERT_TRUE(last.ok()) << last.error().toStdString();
    EXPECT_FALSE(last->has_value());
    auto tests = store->testsOf(pack.id);
    EXPECT_TRUE(tests.ok() && tests->empty()) << "the file was not added to the pack";
}

const CancelCase kCancelCases[] = {{"AtTheTestRecord", true}, {"AtTheSaveDialog", false}};
INSTANTIATE_TEST_SUITE_P(Cases, CancelTest, ::testing::ValuesIn(kCancelCases), simtest::CaseName());

struct AmbientCase {
    std::string name;
    QString typed;
};
void PrintTo(const AmbientCase& c, std::ostream* os)
{
    *os << c.name;
}

class AmbientTest : public TestRecordTest, public ::testing::WithParamInterface<AmbientCase> {};

TEST_P(AmbientTest, ABadAmbientIsSaidAndRefusedUntilMended)
{
    const QString file = writeDischarge(QStringLiteral("Bat1_Dsch_05-03-2026_101500.txt"), 241);
    TGraph_Form* graph = plot(file);
    ASSERT_NE(graph, nullptr);
    onDialog([&](TestRecordDialog& d) {
        EXPECT_TRUE(d.OK_Button->isEnabled()) << "every field may stay empty";
        typeInto(d.Ambient_Edit, GetParam().typed);
        EXPECT_FALSE(d.OK_Button->isEnabled());
        EXPECT_TRUE(d.Ambient_StaticText->isVisible());
        EXPECT_TRUE(d.Ambient_StaticText->text().contains(QStringLiteral("number")))
            << d.Ambient_StaticText->text().toStdString();
        // Enter, the default button's key, is refused too.
        QTest::keyClick(d.Ambient_Edit, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible()) << "the dialog took a bad ambient";
        typeInto(d.Ambient_Edit, QStringLiteral("-5.25"));
        EXPECT_TRUE(d.OK_Button->isEnabled());
        EXPECT_TRUE(d.Ambient_StaticText->text().isEmpty());
        clickButton(d.OK_Button);
    });
    const QString out = dir.filePath(QStringLiteral("report.pdf"));
    ASSERT_NO_FATAL_FAILURE(chooseTestReport(graph, out));
    ASSERT_TRUE(QFileInfo::exists(out));
    auto store = openStore(storePath());
    ASSERT_TRUE(store);
    auto last = store->lastReport();
    ASSERT_TRUE(last.ok() && last->has_value());
    const auto document = report::documentFromInputs((*last)->inputs);
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(document->record.ambientCelsius, std::optional<double>(-5.25));
    if (pdfReadable()) {
        EXPECT_TRUE(pdfText(out).contains(QRegularExpression(QStringLiteral("-5\\.25\\s*°C"))))
            << pdfText(out).toStdString();
    }
}

const AmbientCase kAmbientCases[] = {{"Letters", QStringLiteral("warm")},
                                     {"DecimalComma", QStringLiteral("21,5")},
                                     {"UnitTyped", QStringLiteral("21 C")},
                                     {"TooLarge", QStringLiteral("1e999")}};
INSTANTIATE_TEST_SUITE_P(Cases, AmbientTest, ::testing::ValuesIn(kAmbientCases),
                         simtest::CaseName());

// --- The store cannot be used, or the file cannot be written -------------------------------

TEST_F(TestRecordTest, WithoutAUsableStoreTheReportIsWrittenUnnumberedAndSaysWhy)
{
    const QByteArray notAStore("these are a shop's notes, not a store\n");
    writeBytes(storePath(), notAStore);
    ASSERT_NO_FATAL_FAILURE(startWindows());
    const QString file = writeDischarge(QStringLiteral("Bat1_Dsch_05-03-2026_101500.txt"), 241);
    ASSERT_NO_FATAL_FAILURE(enterPack(form->Pack1_Edit, QStringLiteral("EL-0001")));
    TGraph_Form* graph = plot(file);
    ASSERT_NE(graph, nullptr);
    rig.prompts->messages.clear();
    const Typed typed;
    onDialog([&](TestRecordDialog& d) {
        ASSERT_NO_FATAL_FAILURE(fill(d, typed));
        typeInto(d.Customer_Edit, QStringLiteral("Walk-in customer"));
        clickButton(d.OK_Button);
    });
    const QString out = dir.filePath(QStringLiteral("report.pdf"));
    ASSERT_NO_FATAL_FAILURE(chooseTestReport(graph, out));
    ASSERT_TRUE(QFileInfo::exists(out));
    EXPECT_TRUE(bytesOf(out).startsWith("%PDF"));
    if (pdfReadable()) {
        const QString text = pdfText(out);
        expectTyped(text, typed, QStringLiteral("Walk-in customer"));
        EXPECT_FALSE(text.contains(kNumber)) << text.toStdString();
    }
    ASSERT_FALSE(form->packStoreFailure().isEmpty());
    ASSERT_FALSE(rig.prompts->messages.empty());
    const QString said = QString::fromStdString(rig.prompts->messages.back());
    EXPECT_TRUE(said.contains(QStringLiteral("without a number"))) << said.toStdString();
    EXPECT_TRUE(said.contains(form->packStoreFailure())) << said.toStdString();
    EXPECT_TRUE(said.contains(QDir::toNativeSeparators(out))) << said.toStdString();
    EXPECT_EQ(bytesOf(storePath()), notAStore) << "the file is left as it was";
}

TEST_F(TestRecordTest, AReportNumberedButNotWrittenSaysItCanBeReprinted)
{
    registerOwned(QStringLiteral("EL-0003"), 3600, 6);
    const QString file = writeDischarge(QStringLiteral("Bat1_Dsch_05-03-2026_101500.txt"), 241);
    TGraph_Form* graph = plot(file);
    ASSERT_NE(graph, nullptr);
    onDialog([&](TestRecordDialog& d) {
        ASSERT_NO_FATAL_FAILURE(typePack(d, QStringLiteral("EL-0003")));
        clickButton(d.OK_Button);
    });
    const QString out = dir.filePath(QStringLiteral("no such folder/report.pdf"));
    ASSERT_NO_FATAL_FAILURE(chooseTestReport(graph, out));
    EXPECT_FALSE(QFileInfo::exists(out));
    const std::vector<records::Report> reports = reportsOf(QStringLiteral("EL-0003"));
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(rig.prompts->messages.size(), 1u);
    const QString said = QString::fromStdString(rig.prompts->messages.front());
    EXPECT_TRUE(said.startsWith(QStringLiteral("Cannot write the report to ") +
                                QDir::toNativeSeparators(out)))
        << said.toStdString();
    EXPECT_TRUE(said.contains(reports.front().number)) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("pack's history"))) << said.toStdString();
}

TEST_F(TestRecordTest, AReportTheStoreRefusesIsNotWritten)
{
    const QString file = writeDischarge(QStringLiteral("Bat1_Dsch_05-03-2026_101500.txt"), 241);
    TGraph_Form* graph = plot(file);
    ASSERT_NE(graph, nullptr);
    onDialog([&](TestRecordDialog& d) {
        ASSERT_NO_FATAL_FAILURE(typePack(d, QStringLiteral("NOT-REGISTERED")));
        EXPECT_TRUE(d.Pack_StaticText->text().startsWith(QStringLiteral("Not a known pack")))
            << d.Pack_StaticText->text().toStdString();
        clickButton(d.OK_Button);
    });
    const QString out = dir.filePath(QStringLiteral("report.pdf"));
    ASSERT_NO_FATAL_FAILURE(chooseTestReport(graph, out));
    EXPECT_FALSE(QFileInfo::exists(out));
    ASSERT_EQ(rig.prompts->messages.size(), 1u);
    EXPECT_TRUE(QString::fromStdString(rig.prompts->messages.front())
                    .contains(QStringLiteral("NOT-REGISTERED")))
        << rig.prompts->messages.front();
    auto store = openStore(storePath());
    ASSERT_TRUE(store);
    auto last = store->lastReport();
    ASSERT_TRUE(last.ok());
    EXPECT_FALSE(last->has_value());
}

// --- What the main window gives the report of each battery ----------------------------------

struct RunCase {
    std::string name;
    bool twoBatteries;
    const char* volts1;
    const char* cells1;
    const char* volts2; // when two
    const char* cells2;
};
void PrintTo(const RunCase& c, std::ostream* os)
{
    *os << c.name;
}

class RunContextTest : public TestRecordTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(RunContextTest, EachShownBatterysEndVoltageAndCellsAreThoseItsTabShows)
{
    const RunCase& c = GetParam();
    if (c.twoBatteries) {
        ASSERT_NO_FATAL_FAILURE(clickRadio(form->Number_Batt_RadioGroup, 1));
    }
    ASSERT_NO_FATAL_FAILURE(chooseText(form->NumCells1_ComboBox, c.cells1));
    ASSERT_NO_FATAL_FAILURE(clickCheckBox(form->CheckBox1));
    ASSERT_NO_FATAL_FAILURE(chooseText(form->DischVolt1_ComboBox, c.volts1));
    if (c.twoBatteries) {
        ASSERT_NO_FATAL_FAILURE(chooseText(form->NumCells2_ComboBox, c.cells2));
        ASSERT_NO_FATAL_FAILURE(clickCheckBox(form->CheckBox2));
        ASSERT_NO_FATAL_FAILURE(chooseText(form->DischVolt2_ComboBox, c.volts2));
    }
    const report::RunContext run = form->reportRunContext();
    ASSERT_TRUE(run.endVoltsPerCell[0].has_value());
    EXPECT_DOUBLE_EQ(*run.endVoltsPerCell[0], QString::fromLatin1(c.volts1).toDouble());
    ASSERT_TRUE(run.cells[0].has_value());
    EXPECT_EQ(*run.cells[0], QString::fromLatin1(c.cells1).toInt());
    if (!c.twoBatteries) {
        EXPECT_FALSE(run.endVoltsPerCell[1].has_value()) << "Battery 2 is not on its tab";
        EXPECT_FALSE(run.cells[1].has_value());
        return;
    }
    ASSERT_TRUE(run.endVoltsPerCell[1].has_value());
    EXPECT_DOUBLE_EQ(*run.endVoltsPerCell[1], QString::fromLatin1(c.volts2).toDouble());
    ASSERT_TRUE(run.cells[1].has_value());
    EXPECT_EQ(*run.cells[1], QString::fromLatin1(c.cells2).toInt());
}

const RunCase kRunCases[] = {
    {"OneBattery", false, "1.10", "6", nullptr, nullptr},
    {"TwoBatteries", true, "0.90", "10", "1.20", "4"},
};
INSTANTIATE_TEST_SUITE_P(Cases, RunContextTest, ::testing::ValuesIn(kRunCases),
                         simtest::CaseName());

} // namespace
} // namespace apptest
