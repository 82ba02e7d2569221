#pragma once
// "Test Report..." with the shop's "Test Record" through the real windows: the dialog typed
// into as a user types, a real store, the report read back through pdftotext.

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

// pdftotext's text of page `page` (all when 0), in the page's layout.
inline QString pdfText(const QString& pdf, int page = 0)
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
inline bool pdfReadable()
{
    return testplatform::pdfToolsUnavailable().empty();
}

inline int pageCount(const QString& pdf)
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

inline const QRegularExpression kNumber(QStringLiteral("CC-\\d{4}-\\d{6}"));

} // namespace apptest
