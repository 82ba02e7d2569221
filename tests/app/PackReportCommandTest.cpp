// `cycler-config --plot FILE... --report OUT.pdf` with the shop's record, and `--reprint`: the
// program itself as a process, on real store files, its reports read back with pdftotext.
// Every figure is worked out here again from the records the test wrote.
#include "CurveDiagnostics.h"
#include "CurveStatisticsFile.h"
#include "FileHash.h"
#include "PackFigures.h"
#include "PackReport.h"
#include "PackStore.h"
#include "TestPlatform.h"
#ifndef CYCLER_SIM_PATH
#include "SimCommandLine.h"
#include "VoltageFileWriter.h"
#endif

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

namespace {

struct Outcome {
    int code = -1;
    QString out, err;
    // The last line of standard output: the report's number.
    QString lastLine() const
    {
        const QStringList lines = out.split('\n', Qt::SkipEmptyParts);
        return lines.isEmpty() ? QString() : lines.back();
    }
};

Outcome run(const QStringList& arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display: the program chooses its own windowless platform.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    env.insert("LC_ALL", "C"); // A4
    // Where Qt's drawing keeps its runtime files: without one it warns on standard error.
    static const QTemporaryDir runtime;
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(CYCLER_CONFIG_PATH), arguments);
    Outcome r;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput()).replace("\r\n", "\n");
    r.err = QString::fromUtf8(p.readAllStandardError()).replace("\r\n", "\n");
    return r;
}

// The report's text page by page (pdftotext ends each page with a form feed).
QStringList pages(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    QStringList all = QString::fromUtf8(p.readAllStandardOutput()).split('\f');
    if (!all.isEmpty() && all.back().trimmed().isEmpty())
        all.pop_back();
    return all;
}

int pageCount(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdfinfo"), {pdf});
    p.waitForFinished(60000);
    const auto m = QRegularExpression("Pages:\\s+(\\d+)").match(p.readAllStandardOutput());
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct Record {
    int seconds;
    double volts;
    int milliamps;
};

// A capture's records, a record every 30 s.
void writeRecords(const QString& path, int count, double fromVolts, double voltsPerRecord,
                  int milliamps)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        char line[40];
        std::snprintf(line, sizeof line, "%06d,%5.2f,%d\r\n", i * 30,
                      fromVolts + voltsPerRecord * i, milliamps);
        text += line;
    }
    ASSERT_EQ(f.write(text), text.size());
}

// The records as the file holds them, read here with nothing of the program's.
std::vector<Record> recordsOf(const QString& path)
{
    std::vector<Record> records;
    for (const QByteArray& line : bytesOf(path).split('\n')) {
        const QList<QByteArray> f = line.trimmed().split(',');
        if (f.size() == 3)
            records.push_back({f[0].toInt(), f[1].trimmed().toDouble(), f[2].toInt()});
    }
    return records;
}

struct Figures {
    double seconds = 0;    // first record to last
    double meanMa = 0;     // the records' mean current
    double mah = 0;        // integrated by trapezoids
    double toEndVolts = 0; // first record to the first at or below the end voltage
};

Figures figuresOf(const std::vector<Record>& r, double endVolts)
{
    Figures f;
    f.seconds = r.back().seconds - r.front().seconds;
    double sum = 0;
    for (std::size_t i = 0; i < r.size(); ++i) {
        sum += r[i].milliamps;
        if (i > 0)
            f.mah += (r[i].milliamps + r[i - 1].milliamps) / 2.0 *
                     (r[i].seconds - r[i - 1].seconds) / 3600.0;
    }
    f.meanMa = sum / static_cast<double>(r.size());
    f.toEndVolts = f.seconds;
    for (const Record& x : r)
        if (x.volts <= endVolts + 1e-9) {
            f.toEndVolts = x.seconds - r.front().seconds;
            break;
        }
    return f;
}

// A duration as the report words it: seconds, minutes, or hours and minutes.
QString words(double seconds)
{
    if (seconds < 59.5)
        return QString::number(std::llround(seconds)) + " s";
    const long long minutes = std::llround(seconds / 60);
    if (minutes < 60)
        return QString::number(minutes) + " min";
    return QString("%1 h %2 min").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString sha256(const QString& path)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(bytesOf(path), QCryptographicHash::Sha256).toHex());
}

QString dateTime(const QDateTime& t)
{
    return t.toString("yyyy-MM-dd HH:mm:ss");
}

// The lines of `text` from the one that starts with `from` up to the one that starts with
// `to`, blanks squeezed.
QString section(const QString& text, const QString& from, const QString& to)
{
    const qsizetype a =
        text.indexOf(QRegularExpression("^" + from, QRegularExpression::MultilineOption));
    if (a < 0)
        return {};
    const qsizetype b =
        text.indexOf(QRegularExpression("^" + to, QRegularExpression::MultilineOption), a + 1);
    return text.mid(a, b < 0 ? -1 : b - a);
}

// The lines of a table's row: the one that starts with `prefix`, and those its wrapped cells
// go on to, up to the next row or the table's end.
QStringList rowOf(const QString& table, const QString& prefix)
{
    QStringList row;
    for (const QString& line : table.split('\n')) {
        if (row.isEmpty()) {
            if (line.startsWith(prefix))
                row << line;
        } else if (line.trimmed().isEmpty() || line.startsWith("Bat")) {
            break;
        } else {
            row << line;
        }
    }
    return row;
}

const QRegularExpression kNumber("^CC-\\d{4}-\\d{6}$");

// A pack with its record, a charge and then a discharge of it stored as the capture stores
// them (the end voltage set with them), in a real store.
class RecordedPack : public ::testing::Test {
protected:
    static constexpr int kCells = 6;
    static constexpr int kRated = 2000;
    static constexpr double kEndPerCell = 1.0;

    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        charge_ = dir_.filePath("Bat1_Chrg_05-03-2026_080000.txt");
        discharge_ = dir_.filePath("Bat1_Dsch_05-03-2026_123000.txt");
        // 2 h 30 min at 400 mA rising; 2 h 19 min at 1 A falling past 6.0 V.
        ASSERT_NO_FATAL_FAILURE(writeRecords(charge_, 300, 6.50, 0.006, 400));
        ASSERT_NO_FATAL_FAILURE(writeRecords(discharge_, 280, 8.40, -0.0093, 1000));
        store_ = dir_.filePath("packs.sqlite");
        auto store = records::PackStore::open(store_);
        ASSERT_TRUE(store) << store.error().toStdString();
        records::Pack p;
        p.serial = "NC-4471";
        p.description = "Main ship battery";
        p.chemistry = records::Chemistry::NiCd;
        p.cells = kCells;
        p.ratedMah = kRated;
        p.inServiceSince = QDate(2019, 4, 1);
        const auto pack = (*store)->registerPack(p);
        ASSERT_TRUE(pack) << pack.error().toStdString();
        for (const QString& file : {charge_, discharge_}) {
            auto test = packs::measureFile(file);
            ASSERT_TRUE(test) << test.error().toStdString();
            records::PackTest t = test.value();
            t.endVolts = kEndPerCell * kCells;
            packs::judge(t, *pack, pack->ratedMah, 80);
            ASSERT_TRUE((*store)->addTest(t));
        }
    }

    QStringList everyOption() const
    {
        return {"--pack",        "NC-4471",
                "--operator",    "Ann Smith",
                "--reviewer",    "Bo Jones",
                "--ambient",     "21.5",
                "--method",      "IEC 61951-1 7.3.2",
                "--deviation",   "Rest shortened to 2 h",
                "--lab",         "Northwind Batteries",
                "--address",     "12 Hangar Road, Leeds",
                "--customer",    "Acme Air",
                "--condition",   "Dented case",
                "--reason",      "Scheduled check",
                "--disposition", "recondition"};
    }

    Outcome report(const QString& out, const QStringList& options) const
    {
        return run(
            QStringList{"--plot", charge_, discharge_, "--report", out, "--database", store_} +
            options);
    }

    QTemporaryDir dir_;
    QString charge_, discharge_, store_;
};

TEST_F(RecordedPack, EveryFieldGivenAndEachFigureOfTheFilesIsInTheReport)
{
    if (const std::string why = testplatform::pdfToolsUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    const QString out = dir_.filePath("report.pdf");
    const Outcome r = report(out, everyOption());
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString number = r.lastLine();
    ASSERT_TRUE(kNumber.match(number).hasMatch()) << r.out.toStdString();
    const QStringList text = pages(out);
    ASSERT_EQ(text.size(), pageCount(out));
    const QString all = text.join('\n');
    EXPECT_TRUE(all.contains("Report number " + number)) << all.toStdString();
    for (qsizetype i = 0; i < text.size(); ++i)
        EXPECT_TRUE(text[i].contains(
            QString("%1 \u2013 page %2 of %3").arg(number).arg(i + 1).arg(text.size())))
            << "page " << i + 1 << ":\n"
            << text[i].toStdString();

    for (const char* given :
         {"Ann Smith", "Bo Jones", "21.5 \u00b0C", "IEC 61951-1 7.3.2", "Rest shortened to 2 h",
          "Northwind Batteries", "12 Hangar Road, Leeds", "Acme Air", "Dented case",
          "Scheduled check", "Recondition", "NC-4471", "Main ship battery", "NiCd", "2019-04-01",
          "2000 mAh", "The results apply only to the pack tested."})
        EXPECT_TRUE(all.contains(QString::fromUtf8(given))) << given;
    EXPECT_TRUE(all.contains(QRegularExpression("Cells\\s+6\\n")));
    EXPECT_TRUE(all.contains("Attempt 2 of 2")) << "the discharge, the pack's second test";

    const Figures c = figuresOf(recordsOf(charge_), 0);
    const Figures d = figuresOf(recordsOf(discharge_), kEndPerCell * kCells);
    ASSERT_LT(d.toEndVolts, d.seconds) << "the discharge reaches its end voltage";
    const QDateTime chargeStart(QDate(2026, 3, 5), QTime(8, 0));
    const QDateTime dischargeStart(QDate(2026, 3, 5), QTime(12, 30));
    const QDateTime chargeEnd = chargeStart.addSecs(std::llround(c.seconds));
    const QString rest = words(static_cast<double>(chargeEnd.secsTo(dischargeStart)));
    EXPECT_TRUE(all.contains(QRegularExpression("Rest between charge and discharge\\s+" + rest)))
        << rest.toStdString();
    // A row of the stages table: its cells may wrap, the figures stay on its first line.
    const QString stages = section(all, "Stages", "Pack history");
    const QLocale C = QLocale::c();
    const QStringList dischargeRow = rowOf(stages, "Bat1_Dsch_");
    ASSERT_FALSE(dischargeRow.isEmpty()) << stages.toStdString();
    const QString dischargeFigures =
        "Discharge\\s.*" + QString::number(std::llround(d.meanMa)) + "\\s+" +
        C.toString(d.meanMa / kRated, 'f', 2) + " C\\s+" + C.toString(kEndPerCell, 'f', 2) +
        "\\s+" + C.toString(kEndPerCell * kCells, 'f', 2) + "\\s+" + words(d.toEndVolts) + "\\s+" +
        QString::number(std::llround(d.mah)) + "\\s+" +
        QString::number(std::llround(d.toEndVolts / 3600 * d.meanMa)) + "$";
    EXPECT_TRUE(dischargeRow[0].contains(QRegularExpression(dischargeFigures)))
        << dischargeFigures.toStdString() << "\n"
        << stages.toStdString();
    const QString chargeFigures = "Charge\\s.*" + QString::number(std::llround(c.meanMa)) + "\\s+" +
                                  C.toString(c.meanMa / kRated, 'f', 2) + " C\\s";
    const QStringList chargeRow = rowOf(stages, "Bat1_Chrg_");
    ASSERT_FALSE(chargeRow.isEmpty());
    EXPECT_TRUE(chargeRow[0].contains(QRegularExpression(chargeFigures)))
        << chargeFigures.toStdString();
    const auto holds = [](const QStringList& row, const QDateTime& t) {
        const QStringList words = row.join(' ').split(' ', Qt::SkipEmptyParts);
        return words.contains(t.toString("yyyy-MM-dd")) && words.contains(t.toString("HH:mm:ss"));
    };
    EXPECT_TRUE(holds(dischargeRow, dischargeStart));
    EXPECT_TRUE(holds(dischargeRow, dischargeStart.addSecs(std::llround(d.seconds))));
    EXPECT_TRUE(holds(chargeRow, chargeStart));
    EXPECT_TRUE(holds(chargeRow, chargeEnd));
    for (const QString& file : {charge_, discharge_})
        EXPECT_TRUE(all.contains(sha256(file))) << file.toStdString();
}

TEST_F(RecordedPack, NothingTypedLeavesNoEmptyLabelAndSaysNotGivenForMethodAndOperator)
{
    if (const std::string why = testplatform::pdfToolsUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    const QString out = dir_.filePath("plain.pdf");
    const Outcome r = report(out, {});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(kNumber.match(r.lastLine()).hasMatch()) << r.out.toStdString();
    const QString all = pages(out).join('\n');
    EXPECT_TRUE(all.contains(QRegularExpression("Reference\\s+not given\\n"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QRegularExpression("Operator\\s+not given\\n")));
    EXPECT_EQ(all.count("not given"), 2);
    EXPECT_FALSE(all.contains("n/a", Qt::CaseInsensitive));
    for (const char* label : {"Reviewer", "Customer", "Condition on arrival", "Reason for the test",
                              "Deviation", "Ambient temperature", "Disposition"})
        EXPECT_FALSE(all.contains(label)) << label;
    // What the store knows is there untyped: the files are the pack's tests.
    EXPECT_TRUE(all.contains("NC-4471"));
    // A label at a line's end would be a label with nothing after it.
    for (const char* label :
         {"Serial", "Chemistry", "Cells", "Rated capacity", "Reference", "Operator", "Customer:"})
        EXPECT_FALSE(all.contains(QRegularExpression(QString("^\\s*%1\\s*$").arg(label),
                                                     QRegularExpression::MultilineOption)))
            << label;
}

TEST_F(RecordedPack, AReprintReadsTheSamePageForPageAndAnUnknownNumberIsRefused)
{
    if (const std::string why = testplatform::pdfToolsUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    const QString first = dir_.filePath("first.pdf");
    const Outcome made = report(first, everyOption());
    ASSERT_EQ(made.code, 0) << made.err.toStdString();
    const QString number = made.lastLine();
    // The files may go: what was kept makes the report.
    ASSERT_TRUE(QFile::remove(discharge_));
    const QString again = dir_.filePath("again.pdf");
    const Outcome reprinted = run({"--reprint", number, again, "--database", store_});
    ASSERT_EQ(reprinted.code, 0) << reprinted.err.toStdString();
    EXPECT_EQ(reprinted.lastLine(), number);
    const QStringList a = pages(first);
    const QStringList b = pages(again);
    ASSERT_FALSE(a.isEmpty());
    ASSERT_EQ(a.size(), b.size());
    for (qsizetype i = 0; i < a.size(); ++i)
        EXPECT_EQ(a[i].toStdString(), b[i].toStdString()) << "page " << i + 1;

    const QByteArray storeBefore = bytesOf(store_);
    const QString none = dir_.filePath("none.pdf");
    const Outcome unknown = run({"--reprint", "CC-1999-000042", none, "--database", store_});
    EXPECT_EQ(unknown.code, 1);
    EXPECT_TRUE(unknown.err.contains("CC-1999-000042")) << unknown.err.toStdString();
    EXPECT_EQ(unknown.err.count('\n'), 1) << unknown.err.toStdString();
    EXPECT_EQ(unknown.out, QString());
    EXPECT_FALSE(QFileInfo::exists(none));
    EXPECT_EQ(bytesOf(store_), storeBefore);
}

// What is refused: nothing is written, and the store is as it was.
TEST_F(RecordedPack, FilesOfAnotherPackAnUnknownSerialAndAStoreThatCannotBeUsedAreRefused)
{
    const QString other = dir_.filePath("Bat2_Dsch_06-03-2026_090000.txt");
    ASSERT_NO_FATAL_FAILURE(writeRecords(other, 100, 8.2, -0.01, 800));
    const Outcome imported =
        run({"--import", other, "--pack", "OTHER-7", "--rated", "1500", "--database", store_});
    ASSERT_EQ(imported.code, 0) << imported.err.toStdString();
    const QString notAStore = dir_.filePath("notes.sqlite");
    {
        QFile f(notAStore);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Pack NC-4471: 1890 mAh on 3 March\n");
    }
    const struct {
        const char* name;
        QStringList arguments;
        QString store;
        QStringList says;
    } cases[] = {
        {"a file of another pack",
         {"--plot", discharge_, other, "--pack", "NC-4471"},
         store_,
         {QDir::toNativeSeparators(other), "OTHER-7"}},
        {"files of two packs, none named",
         {"--plot", discharge_, other},
         store_,
         {"NC-4471", "OTHER-7"}},
        {"an unknown serial",
         {"--plot", discharge_, "--pack", "NC-9"},
         store_,
         {"NC-9", "--import"}},
        {"a pack's report without a store that can be used",
         {"--plot", discharge_, "--pack", "NC-4471"},
         notAStore,
         {QDir::toNativeSeparators(notAStore)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray before = bytesOf(c.store);
        const QString out = dir_.filePath("refused.pdf");
        const Outcome r = run(c.arguments + QStringList{"--report", out, "--database", c.store});
        EXPECT_EQ(r.code, 1);
        for (const QString& says : c.says)
            EXPECT_TRUE(r.err.contains(says)) << says.toStdString() << ": " << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_EQ(r.out, QString());
        EXPECT_FALSE(QFileInfo::exists(out));
        EXPECT_EQ(bytesOf(c.store), before);
    }

    // The arguments swapped would put the report in the store's place.
    const QByteArray kept = bytesOf(store_);
    const Outcome swapped = run({"--plot", discharge_, "--report", store_, "--database", store_});
    EXPECT_EQ(swapped.code, 1);
    EXPECT_TRUE(swapped.err.contains("pack store")) << swapped.err.toStdString();
    EXPECT_EQ(bytesOf(store_), kept);

    // Without a pack, a store that cannot be used leaves the report unnumbered, and says so.
    const QByteArray before = bytesOf(notAStore);
    const QString out = dir_.filePath("unnumbered.pdf");
    const Outcome r = run({"--plot", discharge_, "--report", out, "--database", notAStore});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QString());
    EXPECT_TRUE(r.err.contains("not numbered")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QDir::toNativeSeparators(notAStore))) << r.err.toStdString();
    EXPECT_EQ(bytesOf(notAStore), before);
    ASSERT_TRUE(QFileInfo(out).isFile());
    if (!testplatform::pdfToolsUnavailable().empty())
        return; // written; what it reads is for the platform whose tools can tell
    const QString text = pages(out).join('\n');
    EXPECT_TRUE(text.contains("Battery Test Report"));
    EXPECT_FALSE(text.contains("Report number"));
    EXPECT_FALSE(text.contains(QRegularExpression("CC-\\d{4}")));
}

// Forty monthly discharges of one pack, its capacity falling towards the mark, imported as
// a shop brings its old files in; then the report of the last ten.
TEST(PackOfFortyTests, TheReportShowsTheLastFiveAndTheTrendAndRepeatsASplitTablesHeader)
{
    if (const std::string why = testplatform::pdfToolsUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    QTemporaryDir dir;
    const QDateTime first(QDate(2023, 1, 10), QTime(9, 0));
    QStringList files;
    std::vector<QDateTime> starts;
    for (int k = 0; k < 40; ++k) {
        const QDateTime start = first.addDays(30 * k);
        const QString file =
            dir.filePath("Bat1_Dsch_" + start.toString("dd-MM-yyyy_HHmmss") + ".txt");
        const int records = static_cast<int>(300 * (1.0 - 0.0045 * k));
        ASSERT_NO_FATAL_FAILURE(writeRecords(file, records, 8.4, -2.6 / records, 1000));
        files << file;
        starts.push_back(start);
    }
    const QString store = dir.filePath("packs.sqlite");
    const Outcome imported =
        run(QStringList{"--import"} + files +
            QStringList{"--pack", "P40", "--rated", "2500", "--database", store});
    ASSERT_EQ(imported.code, 0) << imported.err.toStdString();
    const Outcome packs = run({"--packs", "--json", "--database", store});
    ASSERT_EQ(packs.code, 0) << packs.err.toStdString();
    const QJsonObject pack = QJsonDocument::fromJson(packs.out.toUtf8()).array()[0].toObject();
    const QString crossing = pack["predicted_crossing"].toString();
    ASSERT_FALSE(crossing.isEmpty()) << packs.out.toStdString();

    // The pages the files table is on, with their text.
    const auto filePages = [&](const QStringList& text) {
        std::vector<int> on;
        for (qsizetype i = 0; i < text.size(); ++i)
            for (const QString& f : files.mid(30))
                if (text[i].contains(sha256(f))) {
                    on.push_back(static_cast<int>(i));
                    break;
                }
        return on;
    };
    // Wherever the sections above leave the files table, a deviation of some lines more
    // moves it over a page's end.
    const QString out = dir.filePath("report.pdf");
    QStringList text;
    QString deviation;
    for (int lines = 0; lines < 40; ++lines) {
        if (lines > 0)
            deviation += QStringLiteral("Line %1 of the deviation.\n").arg(lines);
        QStringList args =
            QStringList{"--plot"} + files.mid(30) +
            QStringList{"--report", out,          "--pack",    "P40",      "--database",
                        store,      "--operator", "Ann Smith", "--method", "CMM 24-31-05"};
        if (!deviation.isEmpty())
            args << "--deviation" << deviation;
        const Outcome r = run(args);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        text = pages(out);
        if (filePages(text).size() >= 2)
            break;
    }
    const QString all = text.join('\n');
    EXPECT_TRUE(all.contains("Attempt 40 of 40")) << all.toStdString();
    const QString last = section(all, "Last tests", "Trend");
    ASSERT_FALSE(last.isEmpty()) << all.toStdString();
    QStringList shown;
    for (const auto& m :
         QRegularExpression("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d").globalMatch(last))
        shown << m.captured();
    QStringList newest;
    for (int k = 39; k >= 35; --k)
        newest << dateTime(starts[static_cast<std::size_t>(k)]);
    EXPECT_EQ(shown, newest) << last.toStdString();
    EXPECT_TRUE(all.contains("Trend: falls below 80 % about " + crossing)) << all.toStdString();

    // The files table goes on over a page, its header at the top of each page it is on.
    const std::vector<int> onPages = filePages(text);
    for (const int i : onPages)
        EXPECT_TRUE(text[i].contains(QRegularExpression("Curve\\s+File\\s+Size\\s+SHA-256")))
            << "page " << i + 1 << ":\n"
            << text[i].toStdString();
    EXPECT_GE(onPages.size(), 2u) << "ten files' table fits one page: nothing split";
    for (qsizetype i = 0; i < text.size(); ++i)
        EXPECT_TRUE(text[i].contains(QString(" \u2013 page %1 of %2").arg(i + 1).arg(text.size())));
}

// A file's hash of the bytes a report was made from: a capture may have grown since.
TEST(FileHash, OfTheFirstBytesOrOfTheWholeFile)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Bat1_Dsch_05-03-2026_123000.txt");
    ASSERT_NO_FATAL_FAILURE(writeRecords(file, 5000, 8.4, -0.0005, 1000)); // past one chunk
    const QByteArray bytes = bytesOf(file);
    ASSERT_GT(bytes.size(), 65537);
    for (const qint64 n : {qint64(0), qint64(1), qint64(65536), qint64(65537), qint64(bytes.size()),
                           qint64(bytes.size()) + 10, qint64(-1)}) {
        SCOPED_TRACE(n);
        const auto sha = records::sha256OfFile(file, n);
        ASSERT_TRUE(sha) << sha.error().toStdString();
        const QByteArray read = n < 0 ? bytes : bytes.left(n);
        EXPECT_EQ(*sha, QString::fromLatin1(
                            QCryptographicHash::hash(read, QCryptographicHash::Sha256).toHex()));
    }
}

// The figures the report adds to a graph window's curves, without a store: the end voltage
// the main window shows for the file's battery, and the time to it over what was plotted.
TEST(CompletedCurves, TheRunsEndVoltageForTheFilesBatteryAndTheTimeToItOverWhatWasPlotted)
{
    QTemporaryDir dir;
    const QString discharge = dir.filePath("Bat1_Dsch_05-03-2026_123000.txt");
    const QString charge = dir.filePath("Bat1_Chrg_05-03-2026_080000.txt");
    ASSERT_NO_FATAL_FAILURE(writeRecords(discharge, 400, 8.40, -0.0071, 1000));
    ASSERT_NO_FATAL_FAILURE(writeRecords(charge, 100, 6.5, 0.01, 400));
    const std::vector<Record> records = recordsOf(discharge);
    const qint64 half = bytesOf(discharge).indexOf("006000,"); // the first 200 records
    ASSERT_GT(half, 0);
    const struct {
        const char* name;
        int battery;    // whose end voltage the run shows
        double perCell; // and what it is
        qint64 bytes;   // as plotted: -1 all
        bool discharge;
    } cases[] = {
        {"reached", 0, 1.0, -1, true},
        {"never reached", 0, 0.8, -1, true},
        {"reached only past what was plotted", 0, 1.0, half, true},
        {"the other battery's", 1, 1.0, -1, true},
        {"a charge has none", 0, 1.0, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = c.discharge ? discharge : charge;
        const std::vector<Record> all = recordsOf(file);
        const std::vector<Record> plotted(all.begin(), c.bytes < 0 ? all.end() : all.begin() + 200);
        report::Document d;
        report::Curve curve;
        curve.file = file;
        curve.name = QFileInfo(file).fileName();
        curve.bytes = c.bytes;
        curve.statistics.durationSeconds = plotted.back().seconds - plotted.front().seconds;
        d.curves.push_back(curve);
        d.run.endVoltsPerCell[static_cast<std::size_t>(c.battery)] = c.perCell;
        d.run.cells[static_cast<std::size_t>(c.battery)] = 6;
        const auto done = packs::recordReport(nullptr, d, {});
        ASSERT_TRUE(done) << done.error().toStdString();
        const report::Curve& got = done->curves.front();
        EXPECT_EQ(got.stage, c.discharge ? "Discharge" : "Charge");
        const QDateTime start = c.discharge ? QDateTime(QDate(2026, 3, 5), QTime(12, 30))
                                            : QDateTime(QDate(2026, 3, 5), QTime(8, 0));
        EXPECT_EQ(got.start, start);
        EXPECT_EQ(got.end, start.addSecs(plotted.back().seconds - plotted.front().seconds));
        const QByteArray hashed = c.bytes < 0 ? bytesOf(file) : bytesOf(file).left(c.bytes);
        EXPECT_EQ(got.sha256,
                  QString::fromLatin1(
                      QCryptographicHash::hash(hashed, QCryptographicHash::Sha256).toHex()));
        EXPECT_TRUE(done->record.number.isEmpty()) << "no store, no number";
        if (!c.discharge || c.battery != 0) {
            EXPECT_FALSE(got.endVoltsPerCell);
            EXPECT_FALSE(got.secondsToEndVolts);
            continue;
        }
        ASSERT_TRUE(got.endVoltsPerCell && got.cells);
        EXPECT_EQ(*got.endVoltsPerCell, c.perCell);
        EXPECT_EQ(*got.cells, 6);
        const Figures f = figuresOf(plotted, c.perCell * 6);
        const bool reached = f.toEndVolts < f.seconds;
        EXPECT_EQ(got.endVoltsReached, reached);
        ASSERT_TRUE(got.secondsToEndVolts);
        EXPECT_EQ(*got.secondsToEndVolts, f.toEndVolts);
    }
    // The cases tell apart what they are about.
    EXPECT_LT(figuresOf(records, 6.0).toEndVolts, figuresOf(records, 6.0).seconds);
    EXPECT_GT(figuresOf(records, 6.0).toEndVolts, static_cast<double>(records[199].seconds));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // Qt SQL's driver is a plug-in
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

namespace {

// The simulated cycler's job files in `folder`: cycler-sim's, or where it is not built, the
// same writer it runs, in process.
void simulate(const QStringList& options, const QString& folder)
{
#ifdef CYCLER_SIM_PATH
    QProcess sim;
    sim.start(QStringLiteral(CYCLER_SIM_PATH),
              options + QStringList{"--write-voltage-files", folder});
    ASSERT_TRUE(sim.waitForFinished(120000));
    ASSERT_EQ(sim.exitCode(), 0) << sim.readAllStandardError().toStdString();
#else
    std::vector<std::string> args;
    for (const QString& o : options)
        args.push_back(o.toStdString());
    args.push_back("--write-voltage-files");
    args.push_back(folder.toStdString());
    const auto parsed = sim::parseCommandLine(args);
    ASSERT_EQ(parsed.error, "");
    const auto written = sim::writeVoltageFiles(
        parsed.config.device, parsed.config.voltageFilesFolder, std::time(nullptr));
    ASSERT_EQ(written.error, "");
#endif
}

// The simulated cycler's job with a weak cell, imported into a pack; the report of its
// discharge alone: the flag from its records, the efficiency from the pack's stored charge.
TEST(PackReportDiagnoses, AReportOfADischargeSaysItsWeakCellAndItsStoredChargesEfficiency)
{
    if (const std::string why = testplatform::pdfToolsUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    QTemporaryDir dir;
    const QString folder = dir.filePath("job");
    ASSERT_NO_FATAL_FAILURE(simulate({"--weak-cell", "0.5"}, folder));
    const QStringList names = QDir(folder).entryList({"Bat1_*.txt"}, QDir::Files, QDir::Name);
    ASSERT_EQ(names.size(), 2);
    const QString charge = QDir(folder).filePath(names[0]); // "Chrg" before "Dsch"
    const QString discharge = QDir(folder).filePath(names[1]);
    ASSERT_TRUE(names[1].startsWith("Bat1_Dsch_"));

    const QString store = dir.filePath("packs.sqlite");
    const Outcome imported = run(
        {"--import", discharge, charge, "--pack", "WK-1", "--rated", "2000", "--database", store});
    ASSERT_EQ(imported.code, 0) << imported.err.toStdString();

    const QString out = dir.filePath("report.pdf");
    const Outcome r = run({"--plot", discharge, "--report", out, "--database", store});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QString all = pages(out).join('\n');

    QString error;
    const auto d = curveStatisticsOfFile(discharge, &error);
    const auto c = curveStatisticsOfFile(charge, &error);
    ASSERT_TRUE(d && c) << error.toStdString();
    ASSERT_TRUE(d->weakCellMah);
    EXPECT_TRUE(all.contains(QRegularExpression(
        "Weak cell\\s+" +
        QRegularExpression::escape(QString::fromStdString(plot::weakCellText(*d->weakCellMah))))))
        << all.toStdString();
    const auto efficiency = plot::chargeEfficiencyPercent(d->milliampHours, c->milliampHours);
    ASSERT_TRUE(efficiency);
    EXPECT_TRUE(all.contains(QRegularExpression(
        "Charge efficiency\\s+" +
        QRegularExpression::escape(QString::fromStdString(plot::efficiencyText(*efficiency))) +
        " %")))
        << all.toStdString();

    // Its reprint from what the store kept says the same.
    const QString number = QRegularExpression("Report number (\\S+)").match(all).captured(1);
    ASSERT_FALSE(number.isEmpty()) << all.toStdString();
    const QString again = dir.filePath("again.pdf");
    const Outcome reprinted = run({"--reprint", number, again, "--database", store});
    ASSERT_EQ(reprinted.code, 0) << reprinted.err.toStdString();
    const QString reprint = pages(again).join('\n');
    EXPECT_TRUE(reprint.contains("Charge efficiency")) << reprint.toStdString();
    EXPECT_TRUE(reprint.contains(QString::fromStdString(plot::weakCellText(*d->weakCellMah))));
}

} // namespace

namespace {

// The time to the end voltage of a simulated discharge that ended while its last reading was
// taken: the file's last record is the charge's first values, and a stage that did not reach
// the end voltage ended at the discharge's own last record.
TEST(PackReportDiagnoses, TheTimeToTheEndVoltageEndsAtTheDischargesOwnLastRecord)
{
    struct Case {
        const char* name;
        QStringList options;
        bool reached;
    };
    const Case cases[] = {
        {"ends in a reading above the end voltage", {}, false},
        {"a weak cell: reaches it", {"--weak-cell", "0.5"}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QTemporaryDir dir;
        ASSERT_NO_FATAL_FAILURE(simulate(k.options, dir.filePath("job")));
        const QStringList names =
            QDir(dir.filePath("job")).entryList({"Bat1_Dsch_*.txt"}, QDir::Files);
        ASSERT_EQ(names.size(), 1);
        const QString file = QDir(dir.filePath("job")).filePath(names[0]);
        std::vector<plot::Reading> records;
        QFile in(file);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        while (!in.atEnd())
            if (const auto r = plot::readingOf(in.readLine().trimmed().toStdString()))
                records.push_back(*r);
        ASSERT_GT(records.size(), 10u);

        report::Document d;
        d.made = QDateTime(QDate(2027, 1, 2), QTime(12, 0));
        d.run.endVoltsPerCell[0] = 1.0; // the simulator's settings: 1.00 V a cell, 6 cells
        d.run.cells[0] = 6;
        report::Curve c;
        c.file = file;
        c.name = names[0];
        QString error;
        const auto statistics = curveStatisticsOfFile(file, &error);
        ASSERT_TRUE(statistics) << error.toStdString();
        c.statistics = *statistics;
        d.curves.push_back(c);
        const auto made = packs::recordReport(nullptr, d, {});
        ASSERT_TRUE(made) << made.error().toStdString();
        const report::Curve& got = made->curves[0];
        ASSERT_TRUE(got.secondsToEndVolts);
        EXPECT_EQ(got.endVoltsReached, k.reached);
        if (k.reached) {
            const auto at =
                std::find_if(records.begin(), records.end(), [](const plot::Reading& r) {
                    return r.volts && *r.volts <= 6.0 + 1e-9;
                });
            ASSERT_NE(at, records.end());
            EXPECT_EQ(*got.secondsToEndVolts, at->seconds - records.front().seconds);
        } else {
            // Not the file's last record: the charge's, written in the discharge's file.
            EXPECT_EQ(*got.secondsToEndVolts,
                      records[records.size() - 2].seconds - records.front().seconds);
            EXPECT_LT(*got.secondsToEndVolts, statistics->durationSeconds);
        }
    }
}

} // namespace
