// The "Test Record" dialog's own rules and the ways a report is not made or not numbered:
// the tab order, Cancel at either dialog, a bad ambient, a store that cannot be used or
// refuses, a file that cannot be written; and what the main window gives the report of each
// battery.
#include "TestRecordFixture.h"

namespace apptest {
namespace {

// --- The dialog ---------------------------------------------------------------------------

TEST_F(TestRecordTest, TabVisitsTheFieldsTopToBottom)
{
    const QString file = writeDischarge(QStringLiteral("Bat1_Dsch_05-03-2026_101500.txt"), 241);
    TGraph_Form* graph = plot(file);
    ASSERT_NE(graph, nullptr);
    // The steps are handed over before chooseTestReport asks for the report below; they run on the
    // dialog that call opens, so the order of the two cannot be swapped.
    onDialog([&](TestRecordDialog& d) {
        const std::vector<QWidget*> order = {
            d.Lab_Edit,       d.LabAddress_Edit,      d.Customer_Edit, d.Pack_Edit,
            d.Condition_Edit, d.Reason_Edit,          d.Method_Edit,   d.Deviation_Edit,
            d.Ambient_Edit,   d.Disposition_ComboBox, d.Operator_Edit, d.Reviewer_Edit};
        // Checked before the click, which would itself move the focus there and hide a wrong
        // start.
        EXPECT_EQ(QApplication::focusWidget(), d.Lab_Edit) << "the first field has the focus";
        QTest::mouseClick(d.Lab_Edit, Qt::LeftButton);
        for (std::size_t i = 1; i < order.size(); ++i) {
            // The key goes to whatever has the focus, not to the expected field, so the walk
            // follows the real tab chain. Twelve fields make eleven presses. A QPlainTextEdit
            // takes Tab as text by default, so getting past the address needs that turned off in
            // the dialog.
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

struct CancelCase {
    std::string name;
    bool atRecord; // Cancel in the Test Record dialog, else in the save dialog
};
// GoogleTest finds this overload by argument type and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const CancelCase& c, std::ostream* os)
{
    *os << c.name;
}

class CancelTest : public TestRecordTest, public ::testing::WithParamInterface<CancelCase> {};

// Cancelling at either dialog must leave no trace: no PDF, no message, no stored report and no
// test added to the pack.
TEST_P(CancelTest, NothingIsWrittenAndNothingStored)
{
    const records::Pack pack = registerOwned(QStringLiteral("EL-0009"), 3600, 6);
    const QString file = writeDischarge(QStringLiteral("Bat1_Dsch_05-03-2026_101500.txt"), 241);
    TGraph_Form* graph = plot(file);
    ASSERT_NE(graph, nullptr);
    onDialog([&](TestRecordDialog& d) {
        ASSERT_NO_FATAL_FAILURE(fill(d, Typed{}));
        // Proves that the customer appearing after typePack comes from the pack's owner and not
        // from fill.
        EXPECT_TRUE(d.Customer_Edit->text().isEmpty()) << "no pack yet";
        ASSERT_NO_FATAL_FAILURE(typePack(d, QStringLiteral("EL-0009")));
        EXPECT_EQ(d.Customer_Edit->text(), QStringLiteral("Skyline Air")) << "its owner";
        clickButton(GetParam().atRecord ? d.Cancel_Button : d.OK_Button);
    });
    bool asked = false;
    // When the record dialog is cancelled a real path is still offered, so going on by mistake
    // would produce a file and fail the checks below. In the other case the empty path cancels the
    // save dialog.
    ASSERT_NO_FATAL_FAILURE(
        chooseTestReport(graph, GetParam().atRecord ? dir.filePath("r.pdf") : QString(), &asked));
    EXPECT_EQ(asked, !GetParam().atRecord);
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.pdf")}).isEmpty());
    // The streamed text is evaluated only when the check fails, so front is not called on an empty
    // list.
    EXPECT_TRUE(rig.prompts->messages.empty()) << rig.prompts->messages.front();
    auto store = openStore(storePath());
    ASSERT_TRUE(store);
    auto last = store->lastReport();
    ASSERT_TRUE(last.ok()) << last.error().toStdString();
    // A result that is ok but has no value means the store was read and holds no report, unlike an
    // error, which the line above rules out.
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

// Types a value that is refused, mends it in the same dialog and follows the mended value through
// the store into the PDF.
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
        // The mended value has a sign and a fraction, and -5.25 is exact in binary, so the stored
        // double can later be compared for equality.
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
    // The document is rebuilt from the stored inputs, so this checks what the store kept and not
    // what the dialog held.
    const auto document = report::documentFromInputs((*last)->inputs);
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(document->record.ambientCelsius, std::optional<double>(-5.25));
    // Only the text check depends on pdfReadable. The pattern allows any blanks between number and
    // unit, because text extraction may add or drop them.
    if (pdfReadable()) {
        EXPECT_TRUE(pdfText(out).contains(QRegularExpression(QStringLiteral("-5\\.25\\s*°C"))))
            << pdfText(out).toStdString();
    }
}

// Each text must be refused for its own reason: no number at all, a comma as decimal mark, a unit
// after the number, and 1e999, which is well formed but beyond the largest double of about
// 1.8e308.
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
    // The file is put at the store's path before the windows start, so that they meet it there.
    writeBytes(storePath(), notAStore);
    ASSERT_NO_FATAL_FAILURE(startWindows());
    const QString file = writeDischarge(QStringLiteral("Bat1_Dsch_05-03-2026_101500.txt"), 241);
    ASSERT_NO_FATAL_FAILURE(enterPack(form->Pack1_Edit, QStringLiteral("EL-0001")));
    TGraph_Form* graph = plot(file);
    ASSERT_NE(graph, nullptr);
    // Drops messages from the steps before, so the last one below belongs to the report.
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
    // Fatal because contains is true for an empty string: without a failure text the check on it
    // below would pass whatever was said.
    ASSERT_FALSE(form->packStoreFailure().isEmpty());
    ASSERT_FALSE(rig.prompts->messages.empty());
    const QString said = QString::fromStdString(rig.prompts->messages.back());
    EXPECT_TRUE(said.contains(QStringLiteral("without a number"))) << said.toStdString();
    EXPECT_TRUE(said.contains(form->packStoreFailure())) << said.toStdString();
    EXPECT_TRUE(said.contains(QDir::toNativeSeparators(out))) << said.toStdString();
    EXPECT_EQ(bytesOf(storePath()), notAStore) << "the file is left as it was";
}

// The report gets its number in the store even though the file cannot be written, so a stored
// report is left without a file; the message has to give its number and point to the pack's
// history.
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

// The store has to accept the report before a file is written, so a refusal leaves neither a PDF
// nor a numbered report.
TEST_F(TestRecordTest, AReportTheStoreRefusesIsNotWritten)
{
    const QString file = writeDischarge(QStringLiteral("Bat1_Dsch_05-03-2026_101500.txt"), 241);
    TGraph_Form* graph = plot(file);
    ASSERT_NE(graph, nullptr);
    onDialog([&](TestRecordDialog& d) {
        ASSERT_NO_FATAL_FAILURE(typePack(d, QStringLiteral("NOT-REGISTERED")));
        // The dialog only notes the unknown pack and still allows OK; the refusal comes later and
        // names the pack.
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
        // Battery 2's group is hidden until two batteries are selected, so this comes before any
        // of its controls are used.
        ASSERT_NO_FATAL_FAILURE(clickRadio(form->Number_Batt_RadioGroup, 1));
    }
    ASSERT_NO_FATAL_FAILURE(chooseText(form->NumCells1_ComboBox, c.cells1));
    // The end-voltage list is disabled until the override is checked, so the click must come
    // before the choice.
    ASSERT_NO_FATAL_FAILURE(clickCheckBox(form->CheckBox1));
    ASSERT_NO_FATAL_FAILURE(chooseText(form->DischVolt1_ComboBox, c.volts1));
    if (c.twoBatteries) {
        ASSERT_NO_FATAL_FAILURE(chooseText(form->NumCells2_ComboBox, c.cells2));
        ASSERT_NO_FATAL_FAILURE(clickCheckBox(form->CheckBox2));
        ASSERT_NO_FATAL_FAILURE(chooseText(form->DischVolt2_ComboBox, c.volts2));
    }
    const report::RunContext run = form->reportRunContext();
    // Fatal, because the next line dereferences the optional. Index 0 is Battery 1 and index 1 is
    // Battery 2.
    ASSERT_TRUE(run.endVoltsPerCell[0].has_value());
    EXPECT_DOUBLE_EQ(*run.endVoltsPerCell[0], QString::fromLatin1(c.volts1).toDouble());
    ASSERT_TRUE(run.cells[0].has_value());
    EXPECT_EQ(*run.cells[0], QString::fromLatin1(c.cells1).toInt());
    // With one battery the second entries must be empty and not hold a default. The return is
    // needed as volts2 and cells2 are null in this case.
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

// With two batteries the values differ in both pairs, so swapped entries would fail. The voltages
// have to be items of the list, which runs from 0.20 to 1.50 in steps of 0.05.
const RunCase kRunCases[] = {
    {"OneBattery", false, "1.10", "6", nullptr, nullptr},
    {"TwoBatteries", true, "0.90", "10", "1.20", "4"},
};
INSTANTIATE_TEST_SUITE_P(Cases, RunContextTest, ::testing::ValuesIn(kRunCases),
                         simtest::CaseName());

} // namespace
} // namespace apptest
