// `cycler-config --import`, `--history` and `--packs`: the program itself as a process, as a
// script or a technician runs it, on real store files and the simulator's voltage files.
#ifndef CYCLER_SIM_PATH
#include "SimCommandLine.h"
#include "VoltageFileWriter.h"
#endif

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

namespace {

// Runs the program as a child process, captures its exit code and both outputs, and checks them
// against input files whose contents are known. run() chains start() and finish(); a test that
// needs two processes alive together calls that pair itself. Voltage files go in through --import,
// and what comes back from --history and --packs is compared with figures worked out separately
// here. One fixture shares ten simulated discharges across its tests but gives each test its own
// store; the other builds a small store by an import before each test.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Without the display variables the child has no screen to open. QT_QPA_PLATFORM goes too, since
// an inherited choice such as "offscreen" would let a command that needs a screen pass unnoticed.
QProcessEnvironment windowless()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    return env;
}

// Returns without waiting, so two children can run at the same time. The caller keeps the QProcess
// alive and hands it to finish().
void start(QProcess& p, const QString& program, const QStringList& arguments)
{
    p.setProgram(program);
    p.setArguments(arguments);
    p.setProcessEnvironment(windowless());
    p.start();
}

// Waits up to two minutes for a process that start() has launched. A child that never started,
// crashed or ran out of time gives the default Outcome: exit code -1 and empty texts, which no
// check for 0 or 1 accepts.
Outcome finish(QProcess& p)
{
    Outcome r;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.exitCode = p.exitCode();
    // Lines end as text on the platform does (CR LF on Windows).
    r.out = QString::fromUtf8(p.readAllStandardOutput()).replace("\r\n", "\n");
    r.err = QString::fromUtf8(p.readAllStandardError()).replace("\r\n", "\n");
    return r;
}

Outcome run(const QStringList& arguments,
            const QString& program = QStringLiteral(CYCLER_CONFIG_PATH))
{
    QProcess p;
    start(p, program, arguments);
    return finish(p);
}

// A parse error is recorded as a failure but does not stop the caller, who then gets an empty
// array. Callers therefore assert the size before they index into it.
QJsonArray jsonOf(const Outcome& r)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
    EXPECT_TRUE(doc.isArray());
    return doc.array();
}

// A file that cannot be opened gives the same empty bytes as an empty file, so a before-and-after
// comparison proves something only if the first read returned data.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A simulated voltage file (a record every 30 s) of a discharge from 8.0 V falling, at
// `milliamps` for `records` records.
void writeDischarge(const QString& path, int records, int milliamps)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray text;
    for (int i = 0; i < records; ++i) {
        char line[40];
        // The width of 5 pads the voltage with a space. With 240 records at 400 mA, record 120 is
        // "003600, 7.00,400": 120 * 30 s, and 8.0 - 2.0 * 120 / 240 V.
        std::snprintf(line, sizeof line, "%06d,%5.2f,%d\r\n", i * 30, 8.0 - 2.0 * i / records,
                      milliamps);
        text += line;
    }
    ASSERT_EQ(f.write(text), text.size());
}

// The fields of CSV text, by RFC 4180's rule.
std::vector<QStringList> csvRows(const QString& text)
{
    // Starts with one open row, because fields are appended to rows.back(). Each line end outside
    // quotes opens another, so text that ends in a newline leaves an empty row to drop at the end.
    std::vector<QStringList> rows(1);
    QString field;
    bool quoted = false;
    // Tells an empty quoted field at the very end of the text from no field at all: after `x,""`
    // the field is empty but this is true, so it is still added.
    bool fieldStarted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes a doubled quotation mark stands for one, and the extra increment skips
            // its second half. So `"a ""b"", c"` reads as the single field `a "b", c`; this test
            // must come before the one for a closing quote.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                // Commas and line ends inside quotes land here as plain text and split nothing.
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
            fieldStarted = true;
        } else if (c == ',') {
            rows.back() << field;
            field.clear();
            fieldStarted = false;
        } else if (c == '\n') {
            rows.back() << field;
            field.clear();
            fieldStarted = false;
            rows.emplace_back();
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (!field.isEmpty() || fieldStarted)
        rows.back() << field;
    if (rows.back().isEmpty())
        rows.pop_back();
    return rows;
}

// --stats' charge for each file, by file name.
std::map<QString, QString> statsCharges(const QStringList& files)
{
    std::map<QString, QString> charges;
    // A second route to the charges: --stats reads the voltage files directly and never sees the
    // store, so agreement with --history shows that the import kept the figures.
    const Outcome r = run(QStringList{"--plot"} + files + QStringList{"--stats"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    if (lines.isEmpty())
        return charges;
    // The column is found by its heading, so other columns may move. If the heading is absent the
    // index is -1, and value() below then yields empty strings instead of reading out of range.
    const qsizetype column = lines[0].split('\t').indexOf("Charge (mAh)");
    EXPECT_GE(column, 0);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList f = lines[i].split('\t');
        charges[f[0]] = f.value(column);
    }
    return charges;
}

constexpr int kDischarges = 10;
constexpr int kRatedMah = 2000; // the simulated pack's, as its factory settings give it

// Ten discharges of one simulated pack, its capacity falling from 1.00 to 0.82 of rated in
// equal steps, each file named a month after the one before. Made once: the simulator runs
// each whole job.
class SimulatedPack : public ::testing::Test {
protected:
    // The job's voltage files in `folder`: cycler-sim's, or where it is not built, the same
    // writer it runs, in process.
    static void simulate(const QString& folder, double factor)
    {
        // Two decimals hold the factors exactly as meant, "1.00" down to "0.82", and both branches
        // below receive the same text.
        const QString f = QString::number(factor, 'f', 2);
#ifdef CYCLER_SIM_PATH
        const Outcome r = run({"--write-voltage-files", folder, "--capacity-factor", f},
                              QStringLiteral(CYCLER_SIM_PATH));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
#else
        const auto parsed = sim::parseCommandLine(
            {"--write-voltage-files", folder.toStdString(), "--capacity-factor", f.toStdString()});
        ASSERT_EQ(parsed.error, "");
        const auto written = sim::writeVoltageFiles(
            parsed.config.device, parsed.config.voltageFilesFolder, std::time(nullptr));
        ASSERT_EQ(written.error, "");
#endif
    }

    static void SetUpTestSuite()
    {
        // Runs once for the suite. An ASSERT that fails here leaves files_ short, which SetUp()
        // then catches in each test.
        folder_ = std::make_unique<QTemporaryDir>();
        const QDateTime first(QDate(2025, 1, 15), QTime(9, 30, 0));
        for (int i = 0; i < kDischarges; ++i) {
            const double factor = 1.00 - 0.02 * i;
            // A folder per job keeps the outputs apart, so the listing below must find exactly one
            // discharge of the first battery.
            const QString job = folder_->filePath(QString("job%1").arg(i));
            QDir().mkpath(job);
            ASSERT_NO_FATAL_FAILURE(simulate(job, factor));
            const QStringList discharges = QDir(job).entryList({"Bat1_Dsch_*.txt"});
            ASSERT_EQ(discharges.size(), 1);
            // Renaming moves the discharge in time: the program takes a test's start from the file
            // name. The names run from 15-01-2025 to 15-10-2025, all at 09:30:00.
            const QDateTime when = first.addMonths(i);
            const QString name =
                folder_->filePath("Bat1_Dsch_" + when.toString("dd-MM-yyyy_HHmmss") + ".txt");
            ASSERT_TRUE(QFile::rename(QDir(job).filePath(discharges[0]), name));
            // The three lists grow together, oldest first, so one index gives a discharge's file,
            // factor and date.
            files_ << name;
            factors_.push_back(factor);
            dates_.push_back(when);
        }
    }
    static void TearDownTestSuite()
    {
        // Destroying the QTemporaryDir deletes the shared folder and the voltage files in it.
        folder_.reset();
    }

    void SetUp() override
    {
        // Stops a test early when the suite's set-up broke off, before anything indexes files_ by
        // kDischarges.
        ASSERT_EQ(files_.size(), kDischarges);
        // The store lies in the test's own folder and does not exist yet, so no test sees
        // another's imports. The voltage files are shared and must not be changed.
        store_ = dir_.filePath("packs.sqlite");
    }

    static std::unique_ptr<QTemporaryDir> folder_;
    static QStringList files_;
    static std::vector<double> factors_;
    static std::vector<QDateTime> dates_;
    QTemporaryDir dir_;
    QString store_;
};

std::unique_ptr<QTemporaryDir> SimulatedPack::folder_;
QStringList SimulatedPack::files_;
std::vector<double> SimulatedPack::factors_;
std::vector<QDateTime> SimulatedPack::dates_;

TEST_F(SimulatedPack, ImportedDischargesKeepTheirChargesAndForecastTheirCrossing)
{
    const Outcome imported = run(
        QStringList{"--import"} + files_ +
        QStringList{"--pack", "P1", "--rated", QString::number(kRatedMah), "--database", store_});
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    EXPECT_EQ(imported.out.count("\timported\t"), kDischarges) << imported.out.toStdString();

    const Outcome history = run({"--history", "P1", "--json", "--database", store_});
    ASSERT_EQ(history.exitCode, 0) << history.err.toStdString();
    const QJsonArray tests = jsonOf(history);
    ASSERT_EQ(tests.size(), kDischarges);
    const auto charges = statsCharges(files_);
    double firstPercent = 0;
    for (qsizetype i = 0; i < tests.size(); ++i) {
        const QJsonObject t = tests[i].toObject();
        // files_ runs oldest first and the history newest first: row 0 is file 9, row 9 is file 0.
        const qsizetype file = kDischarges - 1 - i; // newest first
        SCOPED_TRACE(files_[file].toStdString());
        EXPECT_EQ(QDir::fromNativeSeparators(t["file"].toString()), files_[file]);
        EXPECT_EQ(QDateTime::fromString(t["start"].toString(), Qt::ISODate), dates_[file]);
        EXPECT_EQ(t["stage"].toString(), "Dsch");
        // Prints the JSON number with QString's default six significant digits, to compare it as
        // text with the --stats column.
        EXPECT_EQ(QString::number(t["mAh"].toDouble()),
                  charges.at(QFileInfo(files_[file]).fileName()));
        // A percentage rounded to one decimal can be off by 0.05; the extra 0.001 absorbs
        // floating-point error.
        EXPECT_NEAR(t["percent_of_rated"].toDouble(), t["mAh"].toDouble() / kRatedMah * 100, 0.051);
        EXPECT_EQ(t["verdict"].toString(),
                  t["percent_of_rated"].toDouble() >= 80 ? "Pass" : "Below 80 %");
        EXPECT_EQ(t["whole"], QJsonValue(true));
        if (file == 0)
            firstPercent = t["percent_of_rated"].toDouble();
    }
    // A first discharge at or below 80 % would leave no earlier date to interpolate from.
    ASSERT_GT(firstPercent, 80);

    // Percent of rated is the first discharge's times the capacity factor; the factors fall
    // linearly from date to date, so the mark is met between the two dates around it.
    const double factorAtMark = 80 / firstPercent;
    QDateTime expected;
    // Finds the first factor at or below the mark and interpolates from the date before it. If the
    // first discharge gave 94 %, factorAtMark is 0.851, which lies between 0.86 and 0.84; share is
    // then about 0.45, a little under half way from 15 August to 15 September.
    for (int i = 1; i < kDischarges && !expected.isValid(); ++i)
        if (factors_[i] <= factorAtMark) {
            const double share = (factors_[i - 1] - factorAtMark) / (factors_[i - 1] - factors_[i]);
            expected = dates_[i - 1].addSecs(
                std::llround(share * static_cast<double>(dates_[i - 1].secsTo(dates_[i]))));
        }
    ASSERT_TRUE(expected.isValid()) << "the factors never reach the mark";

    const Outcome packs = run({"--packs", "--json", "--database", store_});
    ASSERT_EQ(packs.exitCode, 0) << packs.err.toStdString();
    const QJsonArray rows = jsonOf(packs);
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject p = rows[0].toObject();
    EXPECT_EQ(p["serial"].toString(), "P1");
    EXPECT_EQ(p["tests"].toInt(), kDischarges);
    EXPECT_EQ(QDateTime::fromString(p["last_test"].toString(), Qt::ISODate), dates_.back());
    EXPECT_EQ(p["last_percent"].toDouble(), tests[0].toObject()["percent_of_rated"].toDouble());
    // A missing or null date parses to an invalid QDate, so the assertion below also catches a row
    // without a forecast.
    const QDate crossing = QDate::fromString(p["predicted_crossing"].toString(), Qt::ISODate);
    const QDate low = QDate::fromString(p["crossing_low"].toString(), Qt::ISODate);
    const QDate high = QDate::fromString(p["crossing_high"].toString(), Qt::ISODate);
    ASSERT_TRUE(crossing.isValid() && low.isValid() && high.isValid()) << packs.out.toStdString();
    // The forecast may miss by up to 31 days, the longest step between two of these discharges.
    EXPECT_LE(std::abs(crossing.daysTo(expected.date())), 31)
        << "expected " << expected.date().toString(Qt::ISODate).toStdString();
    // The range has to enclose both the date worked out here and the program's own prediction.
    EXPECT_LE(low, expected.date());
    EXPECT_GE(high, expected.date());
    EXPECT_LE(low, crossing);
    EXPECT_GE(high, crossing);
}

TEST_F(SimulatedPack, AFileAddedTwiceIsOneTestWhateverItsName)
{
    const QStringList arguments{"--pack", "P1", "--rated", "2000", "--database", store_};
    ASSERT_EQ(run(QStringList{"--import", files_[0]} + arguments).exitCode, 0);
    // The copy has another battery number and another start in its name but the same bytes, so it
    // can be recognised only by its contents.
    const QString copy = dir_.filePath("Bat2_Dsch_01-06-2026_120000.txt");
    ASSERT_TRUE(QFile::copy(files_[0], copy));
    const Outcome again = run(QStringList{"--import", files_[0], copy, files_[1]} + arguments);
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    const QStringList lines = again.out.split('\n', Qt::SkipEmptyParts);
    // A heading line, then one line per file in the order given: two that the store already holds
    // and one new.
    ASSERT_EQ(lines.size(), 4) << again.out.toStdString();
    EXPECT_TRUE(lines[1].contains("\talready there\t"));
    EXPECT_TRUE(lines[2].contains("\talready there\t"));
    EXPECT_TRUE(lines[3].contains("\timported\t"));
    const Outcome history = run({"--history", "P1", "--json", "--database", store_});
    EXPECT_EQ(jsonOf(history).size(), 2);
}

// Two cyclers' programs recording into one store at once, the pack registered by whichever
// comes first.
TEST_F(SimulatedPack, TwoProcessesImportingAtOnceLoseNoTest)
{
    QProcess a;
    QProcess b;
    const QStringList tail{"--pack", "P2", "--rated", "2000", "--database", store_};
    // Both children are started before either is waited for, so their writes can overlap. The
    // halves share no file, and both give the rated capacity because either may be the one to
    // register P2.
    start(a, QStringLiteral(CYCLER_CONFIG_PATH), QStringList{"--import"} + files_.mid(0, 5) + tail);
    start(b, QStringLiteral(CYCLER_CONFIG_PATH), QStringList{"--import"} + files_.mid(5) + tail);
    const Outcome ra = finish(a);
    const Outcome rb = finish(b);
    EXPECT_EQ(ra.exitCode, 0) << ra.err.toStdString();
    EXPECT_EQ(rb.exitCode, 0) << rb.err.toStdString();
    // Neither process may print anything on standard error, such as a complaint that the other
    // holds the store.
    EXPECT_EQ(ra.err + rb.err, QString());
    EXPECT_EQ(ra.out.count("\timported\t") + rb.out.count("\timported\t"), kDischarges);
    const Outcome history = run({"--history", "P2", "--json", "--database", store_});
    ASSERT_EQ(history.exitCode, 0) << history.err.toStdString();
    const QJsonArray tests = jsonOf(history);
    ASSERT_EQ(tests.size(), kDischarges);
    // Counts alone could hide one file stored twice and another lost, so the sorted paths are
    // compared as well.
    QStringList stored;
    for (const QJsonValue& t : tests)
        stored << QDir::fromNativeSeparators(t.toObject()["file"].toString());
    stored.sort();
    QStringList all = files_;
    all.sort();
    EXPECT_EQ(stored, all);
    const Outcome packs = run({"--packs", "--json", "--database", store_});
    EXPECT_EQ(jsonOf(packs).size(), 1);
}

// A store with one pack and one test of it, made as a user makes one.
class StoreOnDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        file_ = dir_.filePath("Bat1_Dsch_15-03-2026_101500.txt");
        // 240 records cover 7170 s, which at 400 mA comes to roughly 797 mAh against the 1000 mAh
        // given as rated.
        ASSERT_NO_FATAL_FAILURE(writeDischarge(file_, 240, 400));
        store_ = dir_.filePath("packs.sqlite");
        const Outcome r =
            run({"--import", file_, "--pack", "P1", "--rated", "1000", "--database", store_});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    }
    QTemporaryDir dir_;
    QString file_;
    QString store_;
};

TEST_F(StoreOnDisk, AnUnknownPackOrAFileThatCannotBeReadFailsAndLeavesTheStoreAlone)
{
    const QString unnamed = dir_.filePath("discharge.txt");
    ASSERT_NO_FATAL_FAILURE(writeDischarge(unnamed, 10, 400));
    // The folder bears a valid voltage file name, so the import has to fail on reading it and not
    // on its name.
    const QString folder = dir_.filePath("Bat1_Dsch_16-03-2026_101500.txt");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString missing = dir_.filePath("Bat1_Dsch_17-03-2026_101500.txt");
    const QString readable = dir_.filePath("Bat1_Dsch_18-03-2026_101500.txt");
    ASSERT_NO_FATAL_FAILURE(writeDischarge(readable, 10, 400));
    // In two of the cases a readable file precedes the bad one. An import that stored files as it
    // went would have changed the store by the time it failed.
    const struct {
        const char* name;
        QStringList arguments;
        QString says;
    } cases[] = {
        {"unknown pack", {"--history", "P9"}, "P9"},
        {"missing file", {"--import", readable, missing, "--pack", "P1"}, missing},
        {"a folder", {"--import", readable, folder, "--pack", "P1"}, folder},
        {"a name that gives no start", {"--import", unnamed, "--pack", "P1"}, unnamed},
        {"a new pack with a missing file", {"--import", missing, "--pack", "P3"}, missing},
    };
    const QByteArray before = bytesOf(store_);
    // Guards the byte comparisons below: two failed reads would also compare equal.
    ASSERT_FALSE(before.isEmpty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome r = run(c.arguments + QStringList{"--database", store_});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QDir::toNativeSeparators(c.says))) << r.err.toStdString();
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_EQ(bytesOf(store_), before);
    }
    // Nothing of the refused lines was stored: the readable file, the new pack.
    const Outcome packs = run({"--packs", "--database", store_});
    ASSERT_EQ(packs.exitCode, 0) << packs.err.toStdString();
    // Two line ends are the heading and P1; a third would mean that the failed import had
    // registered P3.
    EXPECT_EQ(packs.out.count('\n'), 2) << packs.out.toStdString();
    const Outcome history = run({"--history", "P1", "--database", store_});
    EXPECT_EQ(history.out.count('\n'), 2) << history.out.toStdString();
}

TEST_F(StoreOnDisk, AStoreThatCannotBeOpenedIsNamedAndLeftByteForByte)
{
    // A folder of its own lets the listing below show that the program left no journal or other
    // file beside the one it refused.
    QTemporaryDir other;
    const QString notAStore = other.filePath("packs.sqlite");
    {
        QFile f(notAStore);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Pack P1: 1890 mAh on 3 March\nPack P2: retired\n");
    }
    const QByteArray before = bytesOf(notAStore);
    const QStringList commands[] = {
        {"--history", "P1"}, {"--packs"}, {"--import", file_, "--pack", "P1"}};
    for (const QStringList& command : commands) {
        SCOPED_TRACE(command.join(' ').toStdString());
        const Outcome r = run(command + QStringList{"--database", notAStore});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QDir::toNativeSeparators(notAStore))) << r.err.toStdString();
        EXPECT_EQ(bytesOf(notAStore), before);
        EXPECT_EQ(QDir(other.path()).entryList(QDir::Files), QStringList{"packs.sqlite"});
    }
}

TEST_F(StoreOnDisk, ReadingAStoreThatIsNotThereMakesNone)
{
    // The folder is missing as well as the file, and neither command may create the store.
    const QString none = dir_.filePath("none/packs.sqlite");
    for (const QStringList& command : {QStringList{"--history", "P1"}, QStringList{"--packs"}}) {
        SCOPED_TRACE(command.join(' ').toStdString());
        const Outcome r = run(command + QStringList{"--database", none});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QDir::toNativeSeparators(none))) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(none));
    }
}

// The program beside its own store, as from a build tree or a folder of its own: the
// default store is the voltage files' folder's.
TEST_F(StoreOnDisk, TheDefaultStoreIsInTheProgramsFolderAndOnlyAnImportMakesIt)
{
#ifdef _WIN32
    GTEST_SKIP() << "the program needs its libraries beside it here";
#else
    QTemporaryDir bin;
    // Running a copy moves the default store into the temporary folder, so a store beside the
    // built program is not touched. QFile::copy keeps the permissions, so the copy can be
    // executed.
    const QString program = bin.filePath("cycler-config");
    ASSERT_TRUE(QFile::copy(QStringLiteral(CYCLER_CONFIG_PATH), program));
    const QString store = bin.filePath("packs.sqlite");
    const Outcome packs = run({"--packs"}, program);
    EXPECT_EQ(packs.exitCode, 1);
    EXPECT_TRUE(packs.err.contains(store)) << packs.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(store));
    const Outcome imported = run({"--import", file_, "--pack", "P1"}, program);
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(store));
    const Outcome history = run({"--history", "P1", "--json"}, program);
    ASSERT_EQ(history.exitCode, 0) << history.err.toStdString();
    ASSERT_EQ(jsonOf(history).size(), 1);
    // No rated capacity known: no percent, no verdict.
    EXPECT_TRUE(jsonOf(history)[0].toObject()["percent_of_rated"].isNull());
    EXPECT_EQ(jsonOf(history)[0].toObject()["verdict"].toString(), QString());
#endif
}

// Columns that must be present, in no fixed order. The headings double as the JSON keys.
const QStringList kHistoryColumns{"start",   "stage", "mAh", "percent_of_rated",
                                  "verdict", "whole", "file"};
const QStringList kPackColumns{
    "serial",       "tests",        "last_test", "last_percent", "predicted_crossing",
    "crossing_low", "crossing_high"};

TEST_F(StoreOnDisk, TheRowsComeAsTabsCsvOrJsonWithTheirColumns)
{
    // A folder name CSV must quote (Windows takes no quotation mark in a name).
#ifdef _WIN32
    const QString odd = dir_.filePath("old, bench files");
#else
    const QString odd = dir_.filePath("old, \"bench\" files");
#endif
    ASSERT_TRUE(QDir().mkpath(odd));
    // Dated a month after the fixture's file, so it comes first in the history.
    const QString second = odd + "/Bat1_Dsch_15-04-2026_101500.txt";
    ASSERT_NO_FATAL_FAILURE(writeDischarge(second, 200, 400));
    const Outcome added = run({"--import", second, "--pack", "P1", "--database", store_});
    ASSERT_EQ(added.exitCode, 0) << added.err.toStdString();

    const struct {
        QStringList command;
        QStringList columns;
        int rows;
    } cases[] = {{{"--history", "P1"}, kHistoryColumns, 2}, {{"--packs"}, kPackColumns, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command.join(' ').toStdString());
        const QStringList on = c.command + QStringList{"--database", store_};
        const Outcome tabs = run(on);
        const Outcome csv = run(on + QStringList{"--csv"});
        const Outcome json = run(on + QStringList{"--json"});
        ASSERT_EQ(tabs.exitCode, 0);
        ASSERT_EQ(csv.exitCode, 0);
        ASSERT_EQ(json.exitCode, 0);

        const QStringList lines = tabs.out.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), c.rows + 1) << tabs.out.toStdString();
        const QStringList header = lines[0].split('\t');
        for (const QString& column : c.columns)
            EXPECT_TRUE(header.contains(column)) << column.toStdString();
        // split() keeps empty parts, so a row with an empty value must still carry its tab to
        // match the heading's count.
        for (const QString& line : lines)
            EXPECT_EQ(line.split('\t').size(), header.size()) << line.toStdString();

        const auto rows = csvRows(csv.out);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(c.rows + 1)) << csv.out.toStdString();
        EXPECT_EQ(rows[0], header);
        const QJsonArray objects = jsonOf(json);
        ASSERT_EQ(objects.size(), c.rows);
        for (std::size_t r = 1; r < rows.size(); ++r) {
            ASSERT_EQ(rows[r].size(), header.size());
            const QJsonObject o = objects[static_cast<qsizetype>(r - 1)].toObject();
            // A value that is not known must appear as null, not be left out, or the number of
            // keys would fall short of the headings.
            EXPECT_EQ(o.keys().size(), header.size());
            // The same row in the three forms.
            EXPECT_EQ(rows[r], lines[static_cast<qsizetype>(r)].split('\t'));
            // Turns each JSON value into the text the other two forms should show: null as
            // nothing, booleans as words, numbers with six significant digits.
            for (qsizetype i = 0; i < header.size(); ++i) {
                const QJsonValue v = o[header[i]];
                const QString text = v.isNull()     ? QString()
                                     : v.isBool()   ? (v.toBool() ? "true" : "false")
                                     : v.isDouble() ? QString::number(v.toDouble())
                                                    : v.toString();
                EXPECT_EQ(text, rows[r][i]) << header[i].toStdString();
            }
        }
        if (c.columns == kHistoryColumns) {
            const qsizetype file = header.indexOf("file");
            EXPECT_EQ(QDir::fromNativeSeparators(rows[1][file]), second);
            EXPECT_EQ(QDir::fromNativeSeparators(objects[0].toObject()["file"].toString()), second);
            // The loop above would also accept a number or boolean written as a JSON string, since
            // the text is the same, so the types are checked separately.
            EXPECT_TRUE(objects[0].toObject()["mAh"].isDouble());
            EXPECT_TRUE(objects[0].toObject()["whole"].isBool());
            EXPECT_EQ(objects[0].toObject()["start"].toString(), "2026-04-15T10:15:00");
        }
    }
}

} // namespace
