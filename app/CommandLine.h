#pragma once

#include "TestReport.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <span>

// What the command line asks for. Without options the main window starts, as always.
struct CommandLine {
    enum class Action { Run, Help, Version, Error, Plot, Records, Reprint };
    Action action = Action::Run;
    QString text; // the help text, the version line, or the one-line error
    // Plot: the voltage files, the first plotted and the others added; the image to render.
    QStringList files;
    QString image;
    QString axis = QStringLiteral("time"); // what the image's chart shows: time, charge, dqdv
    bool stats = false;                    // print the files' statistics instead
    // Plot: the test report to write, the rated capacity it judges by, the share that passes.
    // Reprint: where the stored report is written again.
    QString report;
    std::optional<double> ratedMah;
    double passPercent = 80; // Import too
    // Records: what is asked of the pack store, and in which form the rows go out.
    enum class Records { Import, History, Packs };
    Records records = Records::Packs;
    enum class Format { Table, Csv, Json };
    Format format = Format::Table;
    QString database; // the store's file or server URL (Records, Run, a report); empty: the default
    // Import: the pack the files are tests of; History: whose tests; a report: the pack it is
    // of (empty: the one its files are tests of, if any).
    QString pack;
    // A report: what it says beyond the measurement, as typed (its number is the store's).
    report::TestRecord record;
    QString reprint; // Reprint: the stored report's number
};

// The program's options: the parser, --help and the man page are all made from this table,
// so what the program takes and what it says it takes cannot part.
struct OptionEntry {
    const char* shortName; // "h", or empty
    const char* longName;
    const char* value;       // the value's name when the option takes one, else empty
    const char* arguments;   // what follows on the line without being the option's value
    const char* description; // one paragraph, wrapped where it is shown
};
std::span<const OptionEntry> optionTable();

// The forms of the command line after the program's name, one per line of the synopsis.
std::span<const char* const> usageForms();

// `arguments` as the process got them, the program's name first.
CommandLine parseCommandLine(const QStringList& arguments, const QString& version);

// The --help text.
QString helpText();

// The man page: `manTemplate` with "@PROJECT_VERSION@", "@SYNOPSIS@" and "@OPTIONS@"
// replaced; the last two each stand alone on a line.
QString manPage(const QString& manTemplate, const QString& version);
