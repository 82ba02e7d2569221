// `cycler-config --plot FILE... --report OUT.pdf`: the program itself, without a display.
#include "ProgramRun.h"
#include "TestPlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>

namespace {

using plottest::Outcome;
using plottest::runProgram;
using plottest::write;

// A file that cannot be opened and an empty one both give an empty array, so a caller that must
// tell them apart has to check for the file itself as well.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The last argument "-" sends the text to standard output, and -layout keeps the cells of a table
// row on one line, which the row patterns below rely on. If the tool does not start or prints
// nothing, the result is an empty string, not a failure.
QString pdfText(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// One hour at 500 mA, then another at 300 mA, 122 records: 800 mAh by trapezoids, the
// change of current between two records of the same second.
QByteArray twoHours()
{
    QByteArray out;
    char line[48];
    // Gives 61 records, from "000000, 8.00,500" to "003600, 7.00,500". The width of 5 pads the
    // voltage with a blank before its digit.
    for (int s = 0; s <= 3600; s += 60) {
        std::snprintf(line, sizeof line, "%06d,%5.2f,500\r\n", s, 8.0 - s / 3600.0);
        out += line;
    }
    // Starts at 3600 again, not 3660, so that second holds two records and the drop from 500 to
    // 300 mA takes no time and adds no charge. Starting at 3660 would leave 121 records and a
    // sloping minute at a mean of 400 mA, about 1.67 mAh too much.
    for (int s = 3600; s <= 7200; s += 60) {
        std::snprintf(line, sizeof line, "%06d,%5.2f,300\r\n", s, 7.0 - (s - 3600) / 3600.0);
        out += line;
    }
    return out;
}

// One run of the program: extra is appended to its command line, and capacityRow is a pattern for
// the cells, joined with \s+ because the width of the gaps between columns varies.
struct RatedCase {
    const char* name;
    QStringList extra;
    const char* capacityRow; // after the curve's name; empty: not known
};

TEST(TestReportProgram, TheRatedCapacityAndThresholdFromTheCommandLine)
{
    if (const std::string why = testplatform::pdfToolsUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    const RatedCase cases[] = {
        {"rated given", {"--rated", "1000"}, "800\\s+1000\\s+80.0 %\\s+Pass"},
        {"a stricter threshold",
         {"--rated", "1000", "--pass", "90"},
         "800\\s+1000\\s+80.0 %\\s+Below 90 %"},
        {"rated unknown", {}, ""},
    };
    for (const RatedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that the list of files at the end holds this run's files
        // alone.
        QTemporaryDir dir;
        // A name the capture gives: without a main window its battery's capacity is unknown.
        const QString file = dir.filePath("Bat1_Dsch_05-03-2026_143005.txt");
        write(file, twoHours());
        const QString out = dir.filePath("out.pdf");
        const Outcome r = runProgram(QStringList{"--plot", file, "--report", out} + c.extra);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        const QString text = pdfText(out);
        // Asserted before the rest because the checks for absent words would all pass on an empty
        // text.
        ASSERT_TRUE(text.contains("Battery Test Report")) << text.toStdString();
        // The chart is drawn as lines and text: the PDF holds no picture.
        QProcess images;
        images.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), out});
        images.waitForFinished(60000);
        const QStringList listed =
            QString::fromUtf8(images.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // The tool prints two header lines even when it finds no picture, so more than two means a
        // picture, and none means that the tool gave no output.
        EXPECT_EQ(listed.size(), 2) << listed.join('\n').toStdString(); // the header lines only
        // 122 records over 7200 s. The closing \s keeps a longer number that begins with 7200 from
        // matching.
        EXPECT_TRUE(text.contains(
            QRegularExpression("Bat1_Dsch_05-03-2026_143005\\.txt\\s+122\\s+7200\\s")))
            << text.toStdString();
        if (*c.capacityRow) {
            EXPECT_TRUE(text.contains(QRegularExpression(
                QStringLiteral("Bat1_Dsch_05-03-2026_143005\\.txt\\s+") + c.capacityRow)))
                << text.toStdString();
            EXPECT_FALSE(text.contains("not known"));
        } else {
            EXPECT_TRUE(text.contains("The rated capacity was not known")) << text.toStdString();
            EXPECT_FALSE(text.contains(QRegularExpression("\\d %"))) << "a percentage";
            EXPECT_FALSE(text.contains("Pass"));
            EXPECT_FALSE(text.contains("Below"));
        }
        // Without the main window there are no settings, cycler or log to show.
        EXPECT_FALSE(text.contains("Job settings"));
        EXPECT_FALSE(text.contains("Firmware"));
        // MultilineOption lets ^ and $ match at each line, so only a line holding nothing but
        // "Log" counts, not the word within other text.
        EXPECT_FALSE(text.contains(
            QRegularExpression("^\\s*Log\\s*$", QRegularExpression::MultilineOption)));
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files),
                  QStringList({"Bat1_Dsch_05-03-2026_143005.txt", "out.pdf"}))
            << "no working copy or half-written file is left";
    }
}

// Sizes are in points, 72 to the inch: Letter is 8.5 x 11 inches, 612 x 792, and A4 comes to 595 x
// 842 when rounded.
TEST(TestReportProgram, ThePaperIsTheLocalesLetterOrA4)
{
    if (const std::string why = testplatform::pdfToolsUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    const struct {
        const char* locale;
        const char* size;
    } cases[] = {
        {"en_US.UTF-8", "612 x 792 pts"}, {"en_CA.UTF-8", "612 x 792 pts"},
        {"de_DE.UTF-8", "595 x 842 pts"}, {"en_GB.UTF-8", "595 x 842 pts"},
        {"C", "595 x 842 pts"},
    };
    QTemporaryDir dir;
    const QString file = dir.filePath("a.txt");
    write(file, twoHours());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        const QString out = dir.filePath("out.pdf");
        // Each pass writes to the same path, so from the second on an earlier report is replaced.
        // The assertion stops the test before an old PDF could be measured in place of a new one.
        ASSERT_EQ(runProgram({"--plot", file, "--report", out}, c.locale).code, 0);
        QProcess info;
        info.start("pdfinfo", {out});
        info.waitForFinished(60000);
        const QString text = QString::fromUtf8(info.readAllStandardOutput());
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Page size:\\s+") + c.size)))
            << text.toStdString();
    }
}

struct FailCase {
    const char* name;
    // Prepares the folder and gives OUT; false when this user cannot be refused there.
    std::function<bool(const QString& dir, QString& out)> prepare;
    // A part of the message is enough: "ermission" lacks its first letter so that either case
    // matches.
    std::string reasonHas;
};

TEST(TestReportProgram, AFailedWriteLeavesOutAsItWasAndSaysWhy)
{
    const FailCase cases[] = {
        {"a folder that does not exist",
         [](const QString& dir, QString& out) {
             out = dir + "/missing/out.pdf";
             return true;
         },
         testplatform::fileErrorText(ENOENT)},
        {"a read-only folder",
         [](const QString& dir, QString& out) {
             QDir(dir).mkdir("ro");
             out = dir + "/ro/out.pdf";
             // Written before the folder loses its write permission, since afterwards the file
             // could not be created.
             write(out, "the user's own report");
             QFile::setPermissions(dir + "/ro", QFile::ReadOwner | QFile::ExeOwner);
             // Whoever may write there anyway (root) cannot be refused.
             QFile probe(dir + "/ro/probe");
             if (probe.open(QIODevice::WriteOnly)) {
                 probe.remove();
                 return false;
             }
             return true;
         },
         "ermission"},
        {"a folder in OUT's place",
         [](const QString& dir, QString& out) {
             out = dir + "/out.pdf";
             QDir(dir).mkdir("out.pdf");
             write(out + "/inside.txt", "kept");
             return true;
         },
         "out.pdf"},
        {"the plotted file itself, the arguments swapped",
         [](const QString& dir, QString& out) {
             // Must be the same name as the plotted file in the loop below, or the two arguments
             // would not collide.
             out = dir + "/a.txt";
             return true;
         },
         "one of the plotted files"},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath("a.txt");
        write(file, twoHours());
        QString out;
        if (!c.prepare(dir.path(), out)) {
            std::cout << "[ SKIPPED  ] " << c.name << ": this user may write there\n";
            // Gives write permission back before the temporary folder is removed, which could not
            // delete the contents of a read-only folder.
            QFile::setPermissions(QFileInfo(out).path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            continue;
        }
        const bool existed = QFileInfo(out).isFile();
        const QByteArray before = contents(out);
        // Lists the folder that holds OUT, not OUT itself, so a leftover under any listed name
        // beside it shows up. For a folder that does not exist the list is empty both times.
        const QStringList folderBefore = QDir(QFileInfo(out).path()).entryList(QDir::AllEntries);

        const Outcome r = runProgram({"--plot", file, "--report", out});

        EXPECT_EQ(r.code, 1);
        // The path as the user's system writes it.
        EXPECT_TRUE(
            r.err.contains("Cannot write the report to " + QDir::toNativeSeparators(out) + ": "))
            << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromStdString(c.reasonHas))) << r.err.toStdString();
        // Needed beside the comparison of contents, which cannot tell a missing OUT from a new
        // empty file.
        EXPECT_EQ(QFileInfo(out).isFile(), existed);
        EXPECT_EQ(contents(out), before);
        EXPECT_EQ(QDir(QFileInfo(out).path()).entryList(QDir::AllEntries), folderBefore)
            << "nothing is left beside it";
        // Checked separately because the plotted file may lie in another folder than OUT, as in
        // the read-only case, where the list above does not cover it.
        EXPECT_FALSE(QFileInfo::exists(file + ".$tmp"));
        QFile::setPermissions(QFileInfo(out).path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

} // namespace
