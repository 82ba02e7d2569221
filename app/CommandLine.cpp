#include "CommandLine.h"

#include "StoreUrl.h"

#include <QCommandLineParser>
#include <QLocale>

#include <array>
#include <cmath>
#include <optional>
#include <string_view>

namespace {

constexpr std::array kOptions{
    OptionEntry{"h", "help", "", "", "Show this help and exit."},
    OptionEntry{"v", "version", "", "", "Show the version and exit."},
    OptionEntry{"", "plot", "", "FILE...",
                "Show the voltage files in one graph window, the first plotted and each "
                "further one added."},
    OptionEntry{"", "image", "OUT", "",
                "With --plot: render that window to OUT (.png or .pdf) and exit, showing "
                "nothing."},
    OptionEntry{"", "axis", "AXIS", "",
                "With --image: what the chart shows: time (the voltage against the log "
                "duration, as without it), charge (against the charge delivered, in mAh) or "
                "dqdv (the incremental capacity, mAh per V, against the voltage)."},
    OptionEntry{"", "stats", "", "",
                "With --plot: print each file's records, duration, voltages, mean current, "
                "measured charge and energy, tab-separated, and exit."},
    OptionEntry{"", "report", "OUT.pdf", "",
                "With --plot: write a test report (the chart, the statistics, the charge "
                "against the rated capacity, each stage's times, C-rate and time to its end "
                "voltage, the files and their SHA-256; the pack and its last tests when the "
                "files are a pack's) to OUT.pdf and exit, showing nothing. The pack store "
                "numbers it and keeps it; the number is printed as the last line. Without a "
                "store, or with one that cannot be used, it is written unnumbered and the "
                "reason is said; a report of a --pack is then not written at all."},
    OptionEntry{"", "rated", "MAH", "",
                "With --report: the rated capacity in mAh (else the pack's when the report is of "
                "one, else the capacity is unknown). With "
                "--import: the one the tests are judged by (else the pack's), and the new "
                "pack's."},
    OptionEntry{"", "pass", "PERCENT", "",
                "With --report or --import: the share of the rated capacity that passes (80 "
                "unless given)."},
    OptionEntry{"", "import", "", "FILE...",
                "Store each voltage file as a test of the pack of --pack, registered when new: "
                "its start and stage from its name, its SHA-256, the figures --stats prints for "
                "it, its percent of rated and verdict. A file stored already stays one test. An "
                "imported test counts as whole: whether its stage was cut short cannot be told "
                "from the file. Prints a line per file."},
    OptionEntry{"", "pack", "SERIAL", "",
                "With --import: the serial or label of the pack. With --report: the pack the "
                "report is of (else the one its files are tests of, if any); its files not yet "
                "stored are added to it first, and one of another pack is refused."},
    OptionEntry{"", "operator", "NAME", "", "With --report: who ran the test."},
    OptionEntry{"", "reviewer", "NAME", "", "With --report: who reviewed it."},
    OptionEntry{"", "ambient", "CELSIUS", "",
                "With --report: the ambient temperature in degrees Celsius."},
    OptionEntry{"", "method", "TEXT", "",
                "With --report: the method's reference, e.g. a standard's clause or a "
                "manual's section."},
    OptionEntry{"", "deviation", "TEXT", "", "With --report: any deviation from the method."},
    OptionEntry{"", "lab", "TEXT", "", "With --report: the laboratory or shop."},
    OptionEntry{"", "address", "TEXT", "", "With --report: the laboratory's or shop's address."},
    OptionEntry{"", "customer", "TEXT", "", "With --report: the customer or the pack's owner."},
    OptionEntry{"", "condition", "TEXT", "", "With --report: the pack's condition on arrival."},
    OptionEntry{"", "reason", "TEXT", "", "With --report: the reason for the test."},
    OptionEntry{"", "disposition", "serviceable|recondition|replace", "",
                "With --report: what becomes of the pack."},
    OptionEntry{"", "reprint", "NUMBER", "OUT.pdf",
                "Write the stored report of that number to OUT.pdf again, as it was made, and "
                "print its number."},
    OptionEntry{"", "history", "SERIAL", "",
                "Print the pack's tests, newest first: start, stage, mAh, percent of rated, "
                "verdict, whether whole, file."},
    OptionEntry{"", "packs", "", "",
                "Print each pack: its tests, the last one, its last whole discharge's percent "
                "of rated, and the date the least-squares line of its whole discharges over "
                "their dates crosses the pass mark, with its 90 % interval (empty when none)."},
    OptionEntry{"", "csv", "", "",
                "With --import, --history or --packs: comma-separated rows after a header "
                "line (else tab-separated, as --stats)."},
    OptionEntry{"", "json", "", "",
                "With --import, --history or --packs: a JSON array of objects (null where "
                "there is no value)."},
    OptionEntry{"", "database", "PATH|URL", "",
                "With --import, --history, --packs, --report or --reprint, or for the "
                "window's Packs tab and capture: the pack store's file (else packs.sqlite in "
                "the folder the voltage files go to), or a database on a PostgreSQL server as "
                "postgresql://USER:PASSWORD@HOST:PORT/DB. Only --import, a --report given a "
                "--database and the capture of a pack's test create one."},
};

constexpr std::array kUsageForms{"[OPTIONS]",
                                 "--plot FILE... [--image OUT [--axis AXIS] | --stats]",
                                 "--plot FILE... --report OUT.pdf [--rated MAH] [--pass PERCENT] "
                                 "[--pack SERIAL] [--database PATH] [REPORT OPTIONS]",
                                 "--reprint NUMBER OUT.pdf [--database PATH]",
                                 "--import FILE... --pack SERIAL [--rated MAH] [--pass PERCENT] "
                                 "[--csv | --json] [--database PATH]",
                                 "--history SERIAL [--csv | --json] [--database PATH]",
                                 "--packs [--csv | --json] [--database PATH]"};

// What a report says beyond the measurement, as typed.
constexpr std::array kRecordOptions{"operator",  "reviewer", "ambient",    "method",
                                    "deviation", "lab",      "address",    "customer",
                                    "condition", "reason",   "disposition"};
// Colder than anything is no temperature (absolute zero, rounded).
constexpr double kNoTemperature = 273.15;

constexpr const char* kSummary =
    "Configuration tool for a two-slot battery cycler on an RS-232 serial port.";

// Said after the options, in both texts.
constexpr const char* kOtherOptions =
    "Any other option is refused with a one-line message and exit status 2; Qt's own "
    "options (-platform, -style and the like) are passed on to Qt.";

// Fields not set here keep their defaults, so an error or help answer has no files and a
// passPercent of 80.
CommandLine answer(CommandLine::Action action, const QString& text)
{
    CommandLine c;
    c.action = action;
    c.text = text;
    return c;
}

// Gives the left column of the help text, such as "-h, --help" or "--image OUT".
QString names(const OptionEntry& o)
{
    QString text = *o.shortName ? QString("-%1, --%2").arg(o.shortName, o.longName)
                                : QString("--%1").arg(o.longName);
    if (*o.value)
        text += QString(' ') + o.value;
    if (*o.arguments)
        text += QString(' ') + o.arguments;
    return text;
}

// Words of `text` in lines of at most `width` characters after `indent` spaces; the first
// line's indent is the caller's.
QString wrapped(const QString& text, qsizetype indent, qsizetype width)
{
    QString out;
    qsizetype column = 0;
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
        // The 1 is the space before the word: at width 60 and column 55 a word of 4 still fits,
        // one of 5 starts a new line. A word longer than the width is not split but gets a line to
        // itself.
        if (column > 0 && column + 1 + word.size() > width) {
            // The indent is left out of `column`, so `width` counts the text alone.
            out += '\n' + QString(indent, ' ');
            column = 0;
        } else if (column > 0) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
    }
    return out;
}

// Text for troff: no hyphen may become a typographic one, no line may start a request.
QString roff(const QString& text)
{
    QString out = text;
    // Backslashes go first; the other way round, the one put before each hyphen would itself be
    // escaped, and "a-b" would end as "a\e-b" instead of "a\-b".
    out.replace('\\', "\\e").replace('-', "\\-");
    // A leading dot or apostrophe marks a request in troff; the zero-width \& before it makes the
    // line plain text. Only the start of the whole text is checked, so it must hold no line
    // breaks.
    if (out.startsWith('.') || out.startsWith('\''))
        out.prepend("\\&");
    return out;
}

// "--plot FILE... [--image OUT | --stats]" with options bold and the rest in italics,
// brackets and bars upright.
QString roffForm(const QString& form)
{
    QString out;
    for (const QString& word : form.split(' ', Qt::SkipEmptyParts)) {
        QString core = word;
        QString before;
        QString after;
        // Brackets are peeled off so that the font is chosen by the bare word: "[--image" gives an
        // upright "[" and a bold "--image".
        while (!core.isEmpty() && core.front() == '[') {
            before += '[';
            core.remove(0, 1);
        }
        while (!core.isEmpty() && core.back() == ']') {
            after += ']';
            core.chop(1);
        }
        if (!out.isEmpty())
            out += ' ';
        out += before;
        if (core == "|")
            out += '|';
        else if (core.startsWith('-'))
            out += "\\fB" + roff(core) + "\\fR";
        else
            out += "\\fI" + roff(core) + "\\fR";
        out += after;
    }
    return out;
}

// The texts of the report's record as given; the number is the store's.
report::TestRecord recordOf(const QCommandLineParser& parser)
{
    report::TestRecord r;
    const std::pair<const char*, QString report::TestRecord::*> texts[] = {
        {"operator", &report::TestRecord::operatorName},
        {"reviewer", &report::TestRecord::reviewer},
        {"method", &report::TestRecord::method},
        {"deviation", &report::TestRecord::deviation},
        {"lab", &report::TestRecord::lab},
        {"address", &report::TestRecord::labAddress},
        {"customer", &report::TestRecord::customer},
        {"condition", &report::TestRecord::condition},
        {"reason", &report::TestRecord::reason},
    };
    for (const auto& [name, field] : texts)
        r.*field = parser.value(QString::fromLatin1(name)).trimmed();
    return r;
}

} // namespace

std::span<const OptionEntry> optionTable()
{
    // The table has static storage, so the span stays valid for the whole run.
    return kOptions;
}

std::span<const char* const> usageForms()
{
    return kUsageForms;
}

QString helpText()
{
    constexpr qsizetype kColumn = 19; // where descriptions start
    constexpr qsizetype kWidth = 79;
    QString text;
    for (std::size_t i = 0; i < kUsageForms.size(); ++i)
        text += QString(i == 0 ? "Usage: " : "       ") + "cycler-config " + kUsageForms[i] + "\n";
    text += QString(kSummary) +
            "\nWithout options, or with --database alone, it opens its main window.\n\nOptions:\n";
    for (const OptionEntry& o : kOptions) {
        QString line = "  " + names(o);
        if (line.size() + 2 > kColumn)
            line += '\n' + QString(kColumn, ' ');
        else
            line = line.leftJustified(kColumn);
        text += line + wrapped(o.description, kColumn, kWidth - kColumn) + '\n';
    }
    text += '\n' + wrapped(kOtherOptions, 0, kWidth) + "\n\n";
    text += "COM n opens the device in the environment variable CYCLER_COM<n>, else\n"
            "/dev/ttyS<n-1>. See cycler-config(1).\n";
    return text;
}

// Fills the template by plain text replacement; a placeholder that is not found leaves the page as
// it is.
QString manPage(const QString& manTemplate, const QString& version)
{
    QString synopsis;
    for (const char* form : kUsageForms)
        synopsis += ".br\n.B cycler-config\n" + roffForm(form) + '\n';
    // Each form was added with a break before it; the first needs none, so that one is cut off
    // again.
    synopsis.remove(0, QString(".br\n").size());

    QString options;
    for (const OptionEntry& o : kOptions) {
        options += ".TP\n";
        if (*o.shortName)
            options += "\\fB\\-" + roff(o.shortName) + "\\fR, ";
        options += "\\fB\\-\\-" + roff(o.longName) + "\\fR";
        if (*o.value)
            options += " \\fI" + roff(o.value) + "\\fR";
        if (*o.arguments)
            options += " \\fI" + roff(o.arguments) + "\\fR";
        options += '\n' + roff(o.description) + '\n';
    }
    options += ".PP\n" + roff(kOtherOptions) + '\n';

    QString page = manTemplate;
    page.replace("@PROJECT_VERSION@", version);
    // The placeholder is matched with its line end because the inserted text brings its own;
    // otherwise an empty line would remain.
    page.replace("@SYNOPSIS@\n", synopsis);
    page.replace("@OPTIONS@\n", options);
    return page;
}

CommandLine parseCommandLine(const QStringList& arguments, const QString& version)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const OptionEntry& o : kOptions) {
        QStringList optionNames{QString::fromLatin1(o.longName)};
        if (*o.shortName)
            optionNames.prepend(QString::fromLatin1(o.shortName));
        parser.addOption(QCommandLineOption(optionNames, o.description, o.value));
    }
    // Qt's own options (-platform, -style, ...) are taken by QApplication, not here.
    for (const char* qtOption : {"platform", "style", "display", "geometry", "qwindowgeometry",
                                 "qwindowtitle", "qwindowicon", "stylesheet", "plugin"})
        parser.addOption(QCommandLineOption(QString::fromLatin1(qtOption), {}, "value"));
    for (const char* qtFlag : {"reverse", "widgetcount", "nograb", "dograb", "sync"})
        parser.addOption(QCommandLineOption(QString::fromLatin1(qtFlag)));

    if (!parser.parse(arguments))
        return answer(CommandLine::Action::Error, parser.errorText());
    const bool plot = parser.isSet("plot");
    const bool image = parser.isSet("image");
    const bool stats = parser.isSet("stats");
    const bool import = parser.isSet("import");
    const QStringList files = parser.positionalArguments();
    const bool reprint = parser.isSet("reprint");
    QStringList asked; // the store's commands
    for (const char* name : {"plot", "import", "history", "packs", "reprint"})
        if (parser.isSet(name))
            asked << "--" + QString::fromLatin1(name);
    if (asked.size() > 1)
        return answer(CommandLine::Action::Error,
                      asked[0] + " and " + asked[1] + " do not go together.");
    const bool records = !asked.isEmpty() && !plot && !reprint;
    if (!records)
        for (const char* name : {"csv", "json"})
            if (parser.isSet(name))
                return answer(CommandLine::Action::Error,
                              "--" + QString::fromLatin1(name) +
                                  " needs --import, --history or --packs.");
    const bool report = parser.isSet("report");
    if (plot && !report && parser.isSet("database"))
        return answer(CommandLine::Action::Error,
                      "--database needs --import, --history, --packs, --report, --reprint or "
                      "the window.");
    if (parser.isSet("csv") && parser.isSet("json"))
        return answer(CommandLine::Action::Error, "--csv and --json do not go together.");
    if (parser.isSet("pack") && !import && !report)
        return answer(CommandLine::Action::Error, "--pack needs --import or --report.");
    for (const char* name : kRecordOptions)
        if (parser.isSet(name) && !report)
            return answer(CommandLine::Action::Error,
                          "--" + QString::fromLatin1(name) + " needs --report.");
    if (!plot && !import && !reprint && !files.isEmpty())
        return answer(CommandLine::Action::Error, "Unexpected argument '" + files.first() + "'.");
    if (!plot && (image || stats))
        return answer(CommandLine::Action::Error,
                      (image ? "--image" : "--stats") + QString(" needs --plot."));
    const bool rated = parser.isSet("rated");
    const bool pass = parser.isSet("pass");
    if (!plot && report)
        return answer(CommandLine::Action::Error, "--report needs --plot.");
    if (!report && !import && (rated || pass))
        return answer(CommandLine::Action::Error,
                      (rated ? "--rated" : "--pass") + QString(" needs --report or --import."));
    if (report && stats)
        return answer(CommandLine::Action::Error, "--report and --stats do not go together.");
    if (image && stats)
        return answer(CommandLine::Action::Error, "--image and --stats do not go together.");
    if (parser.isSet("axis") && !image)
        return answer(CommandLine::Action::Error, "--axis needs --image.");
    if (parser.isSet("axis")) {
        const QString axis = parser.value("axis");
        if (axis != "time" && axis != "charge" && axis != "dqdv")
            return answer(CommandLine::Action::Error,
                          "--axis needs time, charge or dqdv, not '" + axis + "'.");
    }
    // An empty name (an unset variable in a script) would open the window instead.
    for (const char* name : {"image", "report"})
        if (parser.isSet(name) && parser.value(name).isEmpty())
            return answer(CommandLine::Action::Error,
                          "--" + QString::fromLatin1(name) + " needs a file name.");
    for (const char* name : {"database", "pack", "history", "reprint"})
        if (parser.isSet(name) && parser.value(name).isEmpty())
            return answer(CommandLine::Action::Error,
                          "--" + QString::fromLatin1(name) +
                              (std::string_view(name) == "database"  ? " needs a file name."
                               : std::string_view(name) == "reprint" ? " needs a report's number."
                                                                     : " needs a serial."));
    // A server's URL is read now: a malformed one is said before a window opens.
    if (const QString store = parser.value("database"); records::isServerUrl(store))
        if (const auto address = records::parseServerUrl(store); !address)
            return answer(CommandLine::Action::Error, address.error());
    // Read with "." whatever the locale, as the voltage files are.
    const auto number = [&parser](const char* name, double lowest, bool above) {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        bool ok = false;
        const double v = c.toDouble(parser.value(name), &ok);
        return ok && std::isfinite(v) && (above ? v > lowest : v >= lowest) ? std::optional(v)
                                                                            : std::nullopt;
    };
    if (rated && !number("rated", 0, true))
        return answer(CommandLine::Action::Error, "--rated needs a capacity in mAh above 0, not '" +
                                                      parser.value("rated") + "'.");
    if (pass && !number("pass", 0, false))
        return answer(CommandLine::Action::Error, "--pass needs a percentage of 0 or more, not '" +
                                                      parser.value("pass") + "'.");
    if (parser.isSet("ambient") && !number("ambient", -kNoTemperature, true))
        return answer(CommandLine::Action::Error,
                      "--ambient needs a temperature in degrees Celsius, not '" +
                          parser.value("ambient") + "'.");
    report::Disposition disposition = report::Disposition::None;
    if (parser.isSet("disposition") &&
        !report::dispositionFromKey(parser.value("disposition"), disposition))
        return answer(CommandLine::Action::Error,
                      "--disposition needs serviceable, recondition or replace, not '" +
                          parser.value("disposition") + "'.");
    if (parser.isSet("help"))
        return answer(CommandLine::Action::Help, helpText());
    if (parser.isSet("version"))
        return answer(CommandLine::Action::Version, "cycler-config " + version + "\n");
    if (plot) {
        if (files.isEmpty())
            return answer(CommandLine::Action::Error, "--plot needs at least one FILE.");
        CommandLine c = answer(CommandLine::Action::Plot, {});
        c.files = files;
        c.image = parser.value("image");
        c.axis = parser.isSet("axis") ? parser.value("axis") : QStringLiteral("time");
        c.stats = stats;
        c.report = parser.value("report");
        if (rated)
            c.ratedMah = number("rated", 0, true);
        if (pass)
            c.passPercent = *number("pass", 0, false);
        c.pack = parser.value("pack");
        c.database = parser.value("database");
        c.record = recordOf(parser);
        c.record.disposition = disposition;
        if (parser.isSet("ambient"))
            c.record.ambientCelsius = number("ambient", -kNoTemperature, true);
        return c;
    }
    if (reprint) {
        if (files.size() != 1)
            return answer(CommandLine::Action::Error,
                          files.isEmpty() ? QString("--reprint needs NUMBER and OUT.pdf.")
                                          : "Unexpected argument '" + files[1] + "'.");
        if (files[0].isEmpty())
            return answer(CommandLine::Action::Error, "--reprint needs a file name.");
        CommandLine c = answer(CommandLine::Action::Reprint, {});
        c.reprint = parser.value("reprint");
        c.report = files[0];
        c.database = parser.value("database");
        return c;
    }
    if (records) {
        if (import && files.isEmpty())
            return answer(CommandLine::Action::Error, "--import needs at least one FILE.");
        if (import && !parser.isSet("pack"))
            return answer(CommandLine::Action::Error, "--import needs --pack SERIAL.");
        CommandLine c = answer(CommandLine::Action::Records, {});
        c.records = import                    ? CommandLine::Records::Import
                    : parser.isSet("history") ? CommandLine::Records::History
                                              : CommandLine::Records::Packs;
        c.format = parser.isSet("csv")    ? CommandLine::Format::Csv
                   : parser.isSet("json") ? CommandLine::Format::Json
                                          : CommandLine::Format::Table;
        c.files = files;
        c.database = parser.value("database");
        c.pack = import ? parser.value("pack") : parser.value("history");
        if (rated)
            c.ratedMah = number("rated", 0, true);
        if (pass)
            c.passPercent = *number("pass", 0, false);
        return c;
    }
    CommandLine c; // the window, recording into that store
    c.database = parser.value("database");
    return c;
}
