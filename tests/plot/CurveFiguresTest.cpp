// The diagnoses beside the statistics (--stats, "Curve Statistics...", the report) on the
// voltage files the simulated cycler's capture writes, against the battery model's figures.
#include "GraphWindowRig.h"
#include "PdfRead.h"

#include "BatteryModel.h"
#include "CurveDiagnostics.h"
#include "CurveFigures.h"
#include "CurveStatisticsFile.h"
#include "CurveStatisticsWindow.h"
#include "DeviceModel.h"
#include "TestPlatform.h"
#include "TestReport.h"
#include "VoltageFileWriter.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

using plot::Reading;

// ---- The stage's last record ----

TEST(DischargeRecords, TheNextStagesFirstValuesAreNotTheDischarges)
{
    struct Case {
        const char* name;
        std::vector<Reading> records;
        std::size_t own;
    };
    const std::optional<double> none;
    const Case cases[] = {
        // As the simulator's capture writes them: the charge's current and voltage.
        {"the charge's first values", {{0, 6.10, 398}, {30, 6.03, 398}, {60, 8.36, 199}}, 2},
        {"a current of the other sign", {{0, 6.10, -400}, {30, 6.03, -400}, {60, 6.50, 200}}, 2},
        {"a current no longer read", {{0, 6.10, 400}, {30, 6.03, 400}, {60, 7.20, none}}, 2},
        // A reading taken as the stage ended: mostly the discharge's current, but the
        // charge's voltage already lifts the average.
        {"a reading across the stage's end", {{0, 6.09, 398}, {30, 6.04, 398}, {60, 6.15, 385}}, 2},
        {"a rise of 0.06 V", {{0, 6.10, 400}, {30, 6.03, 400}, {60, 6.09, 400}}, 2},
        // A rise at the discharge's current is the discharge's (a reading's jitter).
        {"a rise at the same current", {{0, 6.10, 398}, {30, 6.03, 398}, {60, 6.04, 396}}, 3},
        {"a rise of 0.05 V, the same current",
         {{0, 6.10, 400}, {30, 6.03, 400}, {60, 6.08, 400}},
         3},
        // A change of current with the voltage still falling is the discharge's too.
        {"a current step, falling on", {{0, 6.10, 400}, {30, 6.03, 400}, {60, 5.90, 200}}, 3},
        {"one record", {{0, 8.36, 199}}, 1},
        {"no records", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plot::dischargeRecords(c.records), c.own);
    }
}

// ---- On the simulated cycler's files ----

class SimulatedJob : public ::testing::Test {
protected:
    // The job's files, in the order the capture started them.
    QStringList job(const sim::DeviceOptions& options, const QString& sub)
    {
        const sim::VoltageFilesResult result =
            sim::writeVoltageFiles(options, rig.dir.filePath(sub).toStdString(), kStart);
        EXPECT_EQ(result.error, "");
        QStringList files;
        for (const sim::WrittenFile& w : result.files)
            files << QString::fromStdString(w.path);
        return files;
    }
    static std::vector<Reading> readingsOf(const QString& path)
    {
        std::vector<Reading> records;
        std::ifstream in(path.toStdString(), std::ios::binary);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (const auto r = plot::readingOf(line))
                records.push_back(*r);
        }
        return records;
    }
    // --stats's table as rows of cells, the header first.
    static std::vector<QStringList> statsRows(const QStringList& files)
    {
        QString error;
        const auto table = statisticsReport(files, &error);
        EXPECT_TRUE(table) << error.toStdString();
        std::vector<QStringList> rows;
        for (const QString& line :
             QString::fromStdString(table.value_or("")).split('\n', Qt::SkipEmptyParts))
            rows.push_back(line.split('\t'));
        return rows;
    }
    static QString cell(const std::vector<QStringList>& rows, std::size_t row,
                        const QString& column)
    {
        const qsizetype c = rows.at(0).indexOf(column);
        EXPECT_GE(c, 0) << column.toStdString();
        return c < 0 ? QString() : rows.at(row).value(c);
    }

    static constexpr std::time_t kStart = 1772721000; // 5 March 2026, 14:30:00 UTC
    graphrig::GraphWindowRig rig;
};

double number(const QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    EXPECT_TRUE(ok) << "not a number: \"" << text.toStdString() << "\"";
    return v;
}

// The model's figures of a job with its default settings (400 mA, then 200 mA for 12 h).
struct ModelFigures {
    double full = 0;        // mAh the pack held at the start
    double delivered = 0;   // mAh the discharge took out
    double chargedIn = 0;   // mAh the charge drove in
    double weakSpentMs = 0; // when the weak cell was spent, if it has one
};
ModelFigures modelOf(const sim::DeviceOptions& options)
{
    ModelFigures m;
    sim::DeviceModel model(options, 0);
    m.full = model.battery(0).chargeMah();
    std::int64_t t = 0;
    while (model.stage() == sim::Stage::Discharge) {
        model.advanceTo(t += 1000);
        if (m.weakSpentMs == 0 && model.battery(0).weakCellCollapse() > 0)
            m.weakSpentMs = static_cast<double>(t);
    }
    m.delivered = m.full - model.battery(0).chargeMah();
    while (model.stage() == sim::Stage::Charge) {
        m.chargedIn += model.measurement().milliamps / 3600;
        model.advanceTo(t += 1000);
    }
    return m;
}

// The voltages where the model's own dQ/dV at 400 mA is within 5 % of its largest.
std::pair<double, double> modelPlateau()
{
    const sim::BatteryParams pack;
    const double capacity = pack.ratedMah * pack.capacityFactor;
    const double drop = 0.4 * pack.cellResistanceOhm;
    auto volts = [&](double depth) {
        return pack.cells * (sim::BatteryModel::cellDischargeVoltage(depth) - drop);
    };
    constexpr double kStep = 1e-4;
    double largest = 0;
    for (double d = kStep; d < 0.9; d += kStep)
        largest = std::max(largest, kStep * capacity / (volts(d - kStep) - volts(d)));
    double low = 1e9, high = 0;
    for (double d = kStep; d < 0.9; d += kStep)
        if (kStep * capacity / (volts(d - kStep) - volts(d)) >= 0.95 * largest) {
            low = std::min(low, volts(d));
            high = std::max(high, volts(d));
        }
    return {low, high};
}

TEST_F(SimulatedJob, TheStatisticsShowThePeakTheWeakCellAndTheEfficiency)
{
    struct Case {
        const char* name;
        std::optional<double> weakCell;
    };
    const Case cases[] = {{"healthy", std::nullopt}, {"weak at 0.5", 0.5}, {"weak at 0.3", 0.3}};
    const auto [plateauLow, plateauHigh] = modelPlateau();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::DeviceOptions options;
        if (c.weakCell)
            options.weakCellFraction = *c.weakCell;
        const QStringList files = job(options, QString::fromLatin1(c.name));
        ASSERT_EQ(files.size(), 2);
        ASSERT_TRUE(QFileInfo(files[0]).fileName().startsWith("Bat1_Dsch_"));
        ASSERT_TRUE(QFileInfo(files[1]).fileName().startsWith("Bat1_Chrg_"));
        const std::vector<QStringList> rows = statsRows(files);
        ASSERT_EQ(rows.size(), 3u);
        const ModelFigures model = modelOf(options);

        // A healthy discharge peaks on the model's plateau, within a reading's resolution.
        if (!c.weakCell) {
            const double peak = number(cell(rows, 1, "Peak dQ/dV (V)"));
            EXPECT_GE(peak, plateauLow - sim::kVoltsPerCount);
            EXPECT_LE(peak, plateauHigh + sim::kVoltsPerCount);
        }
        EXPECT_NE(cell(rows, 2, "Peak dQ/dV (V)"), "-") << "a charge has its peak too";

        const QString weak = cell(rows, 1, "Weak cell (mAh)");
        if (c.weakCell) {
            ASSERT_FALSE(weak.isEmpty()) << rows[1].join('\t').toStdString();
            // At the fraction of the pack's charge, within a record, the 35 s before the
            // capture's first record, and the records' whole milliamperes.
            const double oneRecord = 400.0 * 30 / 3600;
            EXPECT_NEAR(number(weak), *c.weakCell * model.full,
                        oneRecord + 400.0 * 35 / 3600 + 0.005 * model.full + 0.5);
        } else {
            EXPECT_EQ(weak, "");
        }
        EXPECT_EQ(cell(rows, 2, "Weak cell (mAh)"), "") << "a charge is never flagged";

        // Out of the discharge over into the charge that followed, as the model has it.
        const double expected = model.delivered / model.chargedIn * 100;
        EXPECT_NEAR(number(cell(rows, 1, "Efficiency (%)")), expected, 0.01 * expected);
        EXPECT_EQ(cell(rows, 2, "Efficiency (%)"), "");
        // The discharge alone: its charge is not among the files.
        EXPECT_EQ(cell(statsRows({files[0]}), 1, "Efficiency (%)"), "");
    }
}

TEST_F(SimulatedJob, TheDischargesLastRecordIsTheChargesFirstAndNotTakenForTheDischarge)
{
    // Whether the stage ends while a reading is taken is the job's timing: the healthy pack's
    // does, the weak one's ends between two readings.
    struct Case {
        double weak;
        bool readAcrossTheEnd;
    };
    for (const Case c : {Case{0.0, true}, Case{0.5, false}}) {
        const double weak = c.weak;
        SCOPED_TRACE(weak);
        sim::DeviceOptions options;
        if (weak > 0)
            options.weakCellFraction = weak;
        const QStringList files = job(options, QString::number(weak));
        ASSERT_EQ(files.size(), 2);
        const std::vector<Reading> discharge = readingsOf(files[0]);
        const std::vector<Reading> charge = readingsOf(files[1]);
        ASSERT_GT(discharge.size(), 100u);
        ASSERT_FALSE(charge.empty());
        const std::size_t n = discharge.size();
        if (c.readAcrossTheEnd) {
            // The capture wrote a reading averaged across the stage's end into the
            // discharge's file: its current lies between the two stages' and its voltage
            // rose above the discharge's last.
            ASSERT_EQ(plot::dischargeRecords(discharge), n - 1);
            const Reading& last = discharge.back();
            const Reading& ownLast = discharge[n - 2];
            EXPECT_LT(*last.milliamps, *ownLast.milliamps);
            EXPECT_GE(*last.milliamps, *charge.front().milliamps - 4);
            EXPECT_GT(*last.volts, *ownLast.volts + plot::kStageRiseVolts);
        } else {
            ASSERT_EQ(plot::dischargeRecords(discharge), n);
        }

        plot::CurveStatistics s;
        plot::diagnoseCurve(s, discharge, QFileInfo(files[0]).fileName().toStdString());
        EXPECT_EQ(s.weakCellMah.has_value(), weak > 0);
        // dQ/dV of the discharge's records only: the same peak as without the last one.
        const std::span<const Reading> own(discharge.data(), plot::dischargeRecords(discharge));
        EXPECT_EQ(s.peakVolts,
                  plot::smoothedCapacity(plot::incrementalCapacity(own, plot::chargeAxis(own)))
                      .peakVolts);
        // A name the capture does not give tells no stage: no flag, the peak of all records.
        plot::CurveStatistics unnamed;
        plot::diagnoseCurve(unnamed, discharge, "renamed.txt");
        EXPECT_FALSE(unnamed.weakCellMah);
        EXPECT_TRUE(unnamed.peakVolts);
    }
}

TEST_F(SimulatedJob, TheStatisticsWindowShowsTheFlagAndTheEfficiency)
{
    sim::DeviceOptions options;
    options.weakCellFraction = 0.5;
    const QStringList files = job(options, "weak");
    ASSERT_EQ(files.size(), 2);
    ASSERT_TRUE(rig.window->plotFile(files[0]));
    ASSERT_TRUE(rig.window->addCurveFile(files[1]));
    rig.window->show();
    QAction* entry = rig.menuEntry(QStringLiteral("Curve Statistics..."));
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    auto* w = rig.window->findChild<CurveStatisticsWindow*>();
    ASSERT_NE(w, nullptr);
    const QTableWidget& t = *w->table();
    // The very cells --stats gives for the same files.
    const std::vector<QStringList> rows = statsRows(files);
    ASSERT_EQ(t.rowCount(), 2);
    ASSERT_EQ(t.columnCount(), rows[0].size());
    for (int r = 0; r < t.rowCount(); ++r)
        for (int c = 0; c < t.columnCount(); ++c)
            EXPECT_EQ(t.item(r, c)->text(), rows[static_cast<std::size_t>(r) + 1].value(c))
                << rows[0].value(c).toStdString();
    const qsizetype weak = rows[0].indexOf("Weak cell (mAh)");
    const qsizetype efficiency = rows[0].indexOf("Efficiency (%)");
    ASSERT_GE(weak, 0);
    ASSERT_GE(efficiency, 0);
    EXPECT_FALSE(t.item(0, static_cast<int>(weak))->text().isEmpty());
    EXPECT_FALSE(t.item(0, static_cast<int>(efficiency))->text().isEmpty());
}

// The report of a weak-cell job: the flag and the efficiency in its result, and the
// diagnoses' table; nothing of them for a healthy discharge alone.
TEST_F(SimulatedJob, TheReportSaysWhatTheRecordsSayOnlyWhereTheySayIt)
{
    if (const std::string why = testplatform::pdfToolsUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    const auto documentOf = [](const QStringList& files) {
        report::Document d;
        d.made = QDateTime(QDate(2026, 3, 5), QTime(14, 30, 5));
        std::vector<plot::NamedStatistics> named;
        for (const QString& f : files) {
            QString error;
            const auto s = curveStatisticsOfFile(f, &error);
            EXPECT_TRUE(s) << error.toStdString();
            report::Curve c;
            c.file = f;
            c.name = QFileInfo(f).fileName();
            c.statistics = s.value_or(plot::CurveStatistics{});
            c.stage =
                c.name.contains("Dsch") ? QStringLiteral("Discharge") : QStringLiteral("Charge");
            named.push_back({c.name.toStdString(), c.statistics});
            d.curves.push_back(c);
        }
        d.statisticsTable = QString::fromStdString(plot::statisticsTable(named));
        return d;
    };
    sim::DeviceOptions options;
    options.weakCellFraction = 0.5;
    const QStringList weak = job(options, "weak");
    const QStringList healthy = job(sim::DeviceOptions{}, "healthy");
    ASSERT_EQ(weak.size(), 2);
    ASSERT_EQ(healthy.size(), 2);

    const report::Document d = documentOf(weak);
    ASSERT_TRUE(d.curves[0].statistics.weakCellMah);
    const auto efficiency =
        plot::chargeEfficiencies({{d.curves[0].name.toStdString(), d.curves[0].statistics},
                                  {d.curves[1].name.toStdString(), d.curves[1].statistics}})[0];
    ASSERT_TRUE(efficiency);
    const QString pdf = rig.dir.filePath("weak.pdf");
    ASSERT_EQ(report::writeReport(d, pdf), QString());
    const QString text = pdfread::pdfText(pdf);
    const QString flag =
        QString::fromStdString(plot::weakCellText(*d.curves[0].statistics.weakCellMah));
    EXPECT_TRUE(
        text.contains(QRegularExpression("Weak cell\\s+" + QRegularExpression::escape(flag))))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(
        "Charge efficiency\\s+" +
        QRegularExpression::escape(QString::fromStdString(plot::efficiencyText(*efficiency))) +
        " %")))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Curve diagnoses")) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("Peak dQ/dV \\(V\\)\\s+Weak cell \\(mAh\\)\\s+"
                                                 "Efficiency \\(%\\)")))
        << text.toStdString();

    // A healthy discharge without its charge: neither label, no empty ones.
    const QString alone = rig.dir.filePath("alone.pdf");
    ASSERT_EQ(report::writeReport(documentOf({healthy[0]}), alone), QString());
    const QString aloneText = pdfread::pdfText(alone);
    EXPECT_FALSE(aloneText.contains("Weak cell")) << aloneText.toStdString();
    EXPECT_FALSE(aloneText.contains("efficiency", Qt::CaseInsensitive)) << aloneText.toStdString();
    // Its peak is known: the diagnoses' table has that column only.
    EXPECT_TRUE(aloneText.contains("Peak dQ/dV")) << aloneText.toStdString();
}

// Inputs stored before the diagnoses were written down have no keys for them: they still
// make the report, the figures not known; written now, they come back as they were.
TEST(ReportInputs, TheDiagnosesAreKeptAndInputsWithoutThemStillRead)
{
    report::Document d;
    d.made = QDateTime(QDate(2026, 3, 5), QTime(14, 30, 5));
    report::Curve c;
    c.name = "Bat1_Dsch_05-03-2026_143005.txt";
    c.file = "/data/" + c.name;
    c.statistics.records = 300;
    c.statistics.milliampHours = 1700;
    c.statistics.peakVolts = 7.21;
    c.statistics.weakCellMah = 893.5;
    c.efficiencyPercent = 71.25;
    d.curves.push_back(c);
    d.pageSize = QPageSize::A4;

    const auto back = report::documentFromInputs(report::documentInputs(d));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->curves.size(), 1u);
    EXPECT_EQ(back->curves[0].statistics.peakVolts, 7.21);
    EXPECT_EQ(back->curves[0].statistics.weakCellMah, 893.5);
    EXPECT_EQ(back->curves[0].efficiencyPercent, 71.25);

    // The same inputs as an earlier program wrote them.
    QJsonObject o = QJsonDocument::fromJson(report::documentInputs(d).toUtf8()).object();
    QJsonArray curves = o["curves"].toArray();
    QJsonObject curve = curves[0].toObject();
    curve.remove("efficiencyPercent");
    QJsonObject statistics = curve["statistics"].toObject();
    statistics.remove("peakVolts");
    statistics.remove("weakCellMah");
    curve["statistics"] = statistics;
    curves[0] = curve;
    o["curves"] = curves;
    const auto old = report::documentFromInputs(
        QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
    ASSERT_TRUE(old);
    ASSERT_EQ(old->curves.size(), 1u);
    EXPECT_FALSE(old->curves[0].statistics.peakVolts);
    EXPECT_FALSE(old->curves[0].statistics.weakCellMah);
    EXPECT_FALSE(old->curves[0].efficiencyPercent);
    EXPECT_EQ(old->curves[0].statistics.milliampHours, 1700);

    // A key that is there must still be a figure or null.
    statistics["peakVolts"] = "high";
    curve["statistics"] = statistics;
    curves[0] = curve;
    o["curves"] = curves;
    EXPECT_FALSE(report::documentFromInputs(
        QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact))));
}

} // namespace
