// The program's command line: the conventions of the platform's programs.
#include "CommandLine.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string_view>

namespace {

// textHas is a fragment the text must contain, not the whole text, so wording around it may
// change. In the error rows it names the offending argument or the option that is missing or in
// conflict.
struct Case {
    const char* name;
    QStringList arguments; // after the program's name
    CommandLine::Action action;
    const char* textHas;
};

TEST(CommandLineTest, EachCommandLineGivesItsAction)
{
    using A = CommandLine::Action;
    // Rows that end in A::Plot are also checked for files, image and statistics. Those
    // expectations are worked out from the row's own arguments in the loop, so a new row needs no
    // extra columns.
    const Case cases[] = {
        {"none", {}, A::Run, ""},
        {"help", {"--help"}, A::Help, "--version"},
        {"short help", {"-h"}, A::Help, "Usage: cycler-config"},
        {"version", {"--version"}, A::Version, "cycler-config 9.8.7\n"},
        {"short version", {"-v"}, A::Version, "9.8.7"},
        {"Qt's own option", {"-platform", "offscreen"}, A::Run, ""},
        {"Qt's own flag", {"-reverse"}, A::Run, ""},
        {"unknown option", {"--frobnicate"}, A::Error, "frobnicate"},
        {"option lacking its value", {"-platform"}, A::Error, "platform"},
        {"stray argument", {"file.txt"}, A::Error, "file.txt"},
        {"plot", {"--plot", "a.txt", "b.txt"}, A::Plot, ""},
        {"plot to an image", {"--plot", "a.txt", "--image", "out.png"}, A::Plot, ""},
        {"plot without files", {"--plot"}, A::Error, "FILE"},
        {"image without plot", {"--image", "out.png"}, A::Error, "--plot"},
        {"statistics", {"--plot", "a.txt", "b.txt", "--stats"}, A::Plot, ""},
        {"statistics without plot", {"--stats"}, A::Error, "--plot"},
        // An unset shell variable gives an empty name: the window would open, or under no
        // display the program would wait for ever, where an image or a report was asked for.
        {"image of no name", {"--plot", "a.txt", "--image", ""}, A::Error, "--image"},
        {"report of no name", {"--plot", "a.txt", "--report", ""}, A::Error, "--report"},
        // The statistics go out and exit: the image asked for would silently not be made.
        {"image with statistics",
         {"--plot", "a.txt", "--image", "o.png", "--stats"},
         A::Error,
         "--stats"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The parser expects the program's name as the first element, so it is put before the
        // row's arguments. The version is passed in as well, which lets the version rows expect a
        // fixed text.
        const CommandLine result =
            parseCommandLine(QStringList{"cycler-config"} + c.arguments, "9.8.7");
        EXPECT_EQ(result.action, c.action);
        EXPECT_TRUE(result.text.contains(QString::fromUtf8(c.textHas)))
            << result.text.toStdString();
        // Strips the options from a copy of the arguments until just the files remain. For
        // {"--plot", "a.txt", "--image", "out.png"}, removing "--plot" leaves "--image" at index
        // 1, so the image is the element at 2. Removing two elements from index 1 then leaves
        // {"a.txt"}.
        if (c.action == A::Plot) {
            QStringList files = c.arguments;
            files.removeAll("--plot");
            // removeAll returns how many elements it removed, so this line both finds out whether
            // statistics were asked for and takes the flag out. It must run before the files are
            // compared.
            EXPECT_EQ(result.stats, files.removeAll("--stats") == 1);
            const qsizetype image = files.indexOf("--image");
            // indexOf gives -1 when there is no "--image", and then a default QString is expected.
            EXPECT_EQ(result.image, image < 0 ? QString() : files.value(image + 1));
            if (image >= 0)
                files.remove(image, 2);
            // A list comparison, so the files must also keep the order in which they were given.
            EXPECT_EQ(result.files, files);
        }
        if (c.action == A::Error) {
            EXPECT_FALSE(result.text.contains('\n')) << "an error is one line";
        }
    }
}

TEST(CommandLineTest, TheAxisOfAnImageIsTimeChargeOrDqdv)
{
    using A = CommandLine::Action;
    struct AxisCase {
        const char* name;
        QStringList arguments;
        A action;
        const char* axisOrError; // the axis taken, or what the one-line error names
    };
    const AxisCase cases[] = {
        {"none given", {"--plot", "a.txt", "--image", "o.png"}, A::Plot, "time"},
        {"time", {"--plot", "a.txt", "--image", "o.png", "--axis", "time"}, A::Plot, "time"},
        {"charge",
         {"--plot", "a.txt", "b.txt", "--image", "o.pdf", "--axis", "charge"},
         A::Plot,
         "charge"},
        {"dqdv", {"--plot", "a.txt", "--axis", "dqdv", "--image", "o.png"}, A::Plot, "dqdv"},
        {"a bad value",
         {"--plot", "a.txt", "--image", "o.png", "--axis", "volts"},
         A::Error,
         "'volts'"},
        {"a value in capitals",
         {"--plot", "a.txt", "--image", "o.png", "--axis", "Charge"},
         A::Error,
         "'Charge'"},
        {"without a value", {"--plot", "a.txt", "--image", "o.png", "--axis"}, A::Error, "axis"},
        {"without an image", {"--plot", "a.txt", "--axis", "charge"}, A::Error, "--image"},
        {"with the statistics",
         {"--plot", "a.txt", "--stats", "--axis", "charge"},
         A::Error,
         "--image"},
        {"with a report only",
         {"--plot", "a.txt", "--report", "r.pdf", "--axis", "dqdv"},
         A::Error,
         "--image"},
    };
    for (const AxisCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine result =
            parseCommandLine(QStringList{"cycler-config"} + c.arguments, "9.8.7");
        EXPECT_EQ(result.action, c.action) << result.text.toStdString();
        if (c.action == A::Plot) {
            EXPECT_EQ(result.axis, QString::fromUtf8(c.axisOrError));
            EXPECT_EQ(result.files.size(), c.arguments.contains("b.txt") ? 2 : 1);
        } else {
            EXPECT_TRUE(result.text.contains(QString::fromUtf8(c.axisOrError)))
                << result.text.toStdString();
            EXPECT_FALSE(result.text.contains('\n')) << "an error is one line";
        }
    }
}

// Each option as a text shows it: its names and value, then its description in one line.
using OptionTexts = std::map<QString, QString>;

// For failure messages that read as text.
std::map<std::string, std::string> readable(const OptionTexts& options)
{
    // Both sides of a comparison go through this conversion, because GoogleTest prints std::string
    // as text but has no such printing for QString.
    std::map<std::string, std::string> out;
    for (const auto& [names, description] : options)
        out[names.toStdString()] = description.toStdString();
    return out;
}

// Trims the ends and turns each run of white space into one blank, so texts wrapped or indented
// differently compare equal.
QString simplified(const QString& text)
{
    return text.simplified();
}

// The options of --help: a line starting with two blanks and "-", the description after
// the names or on the lines below, indented.
OptionTexts helpOptions(const QString& help)
{
    OptionTexts options;
    // Keeps what follows the heading, up to the first blank line. Without the heading nothing is
    // left and the function returns an empty map.
    const QString list = help.section("Options:\n", 1).section("\n\n", 0, 0);
    QString current;
    for (const QString& line : list.split('\n')) {
        // Names and value are words separated by single blanks; two or more blanks begin the
        // description. "  --rated MAH  Text" gives "--rated MAH" and "Text", while a line that
        // ends after the names gives an empty description to be filled from the lines below.
        static const QRegularExpression head("^  (-\\S+(?:,? \\S+)*)(?:  +(.*))?$");
        if (const auto m = head.match(line); m.hasMatch()) {
            current = m.captured(1);
            options[current] = m.captured(2);
        } else if (!current.isEmpty()) {
            // A line that is not a head continues the option above it. Lines before the first
            // option have nothing to belong to and are dropped.
            options[current] += ' ' + line;
        }
    }
    // Done once at the end, when the wrapped lines have been joined with their indentation still
    // in them.
    for (auto& [names, description] : options)
        description = simplified(description);
    return options;
}

// The man page as man shows it, lines unbroken.
QString renderedManPage(QString* warnings)
{
    QProcess man;
    // Starts from the current environment, so that variables such as PATH still reach man, and
    // then overrides the two that shape the output. The UTF-8 locale matches the decoding below
    // and keeps the headings from being translated.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("MANWIDTH", "1000");
    env.insert("LC_ALL", "C.UTF-8");
    man.setProcessEnvironment(env);
    // With -l the argument is a file to format, not the name of an installed page. --warnings
    // makes the formatter report problems in the page's source on standard error.
    man.start("man", {"--warnings", "-l", CYCLER_MAN_PAGE});
    // waitForFinished also returns false when man could not be started or takes longer than 60
    // seconds. The empty result then tells the caller, and *warnings is left as it was.
    if (!man.waitForFinished(60000) || man.exitCode() != 0)
        return {};
    *warnings = QString::fromUtf8(man.readAllStandardError());
    return QString::fromUtf8(man.readAllStandardOutput());
}

// The man page's OPTIONS section: a head line, the description indented below it.
OptionTexts manOptions(const QString& page)
{
    OptionTexts options;
    const QString section =
        page.section("\nOPTIONS\n", 1).section(QRegularExpression("\n\\S"), 0, 0);
    QString current;
    for (const QString& line : section.split('\n')) {
        static const QRegularExpression head("^ {7}(-\\S.*)$");
        if (const auto m = head.match(line); m.hasMatch()) {
            current = simplified(m.captured(1));
            options[current];
            // A tag narrower than the indent has its description beside it.
            for (const OptionEntry& o : optionTable())
                if (*o.value == 0 && *o.arguments == 0 && *o.shortName == 0 &&
                    current.startsWith("--" + QString(o.longName) + ' ')) {
                    options.erase(current);
                    const QString description = current.section(' ', 1);
                    current = "--" + QString(o.longName);
                    options[current] = description;
                }
        } else if (line.startsWith(QString(8, ' ')) && !current.isEmpty()) {
            options[current] = simplified(options[current] + ' ' + line);
        } else if (!line.trimmed().isEmpty()) {
            current.clear(); // the paragraph after the list
        }
    }
    return options;
}

// Returns the forms without the program's name, in page order, as helpSynopsis() does, so that the
// two lists can be compared directly. The wide rendering keeps each form on one line.
QStringList manSynopsis(const QString& page)
{
    QStringList forms;
    for (const QString& line : page.section("\nSYNOPSIS\n", 1).section("\n\n", 0, 0).split('\n'))
        forms << line.simplified().remove(QRegularExpression("^cycler-config ?"));
    return forms;
}

QStringList helpSynopsis(const QString& help)
{
    QStringList forms;
    for (const QString& line : help.split('\n')) {
        // The first form follows "Usage:", and the further ones are indented by six blanks, the
        // width of that word, so that they line up under it.
        static const QRegularExpression form("^(?:Usage:|      ) cycler-config ?(.*)$");
        if (const auto m = form.match(line); m.hasMatch())
            forms << m.captured(1).simplified();
    }
    return forms;
}

TEST(CommandLineTest, ManPageAndHelpShowTheOptionsTheProgramTakes)
{
    if (std::string_view(CYCLER_MAN_PAGE).empty())
        GTEST_SKIP() << "this build makes no man page (the Windows build ships none)";
    const QString help = parseCommandLine({"cycler-config", "--help"}, "9.8.7").text;
    QString warnings;
    const QString page = renderedManPage(&warnings);
    ASSERT_FALSE(page.isEmpty()) << "man -l " CYCLER_MAN_PAGE " failed";
    EXPECT_EQ(warnings, QString()) << warnings.toStdString();

    const OptionTexts fromHelp = helpOptions(help);
    const OptionTexts fromMan = manOptions(page);
    EXPECT_EQ(readable(fromHelp), readable(fromMan)) << "--help:\n"
                                                     << help.toStdString() << "\nman page:\n"
                                                     << page.toStdString();
    EXPECT_EQ(helpSynopsis(help).join('\n').toStdString(),
              manSynopsis(page).join('\n').toStdString());
    EXPECT_FALSE(page.contains(QChar(0x2010))) << "a hyphen the reader cannot type";

    // What both show is what the parser takes: every option, with its value.
    ASSERT_EQ(fromHelp.size(), optionTable().size());
    for (const OptionEntry& o : optionTable()) {
        SCOPED_TRACE(o.longName);
        QString names = *o.shortName ? QString("-%1, --%2").arg(o.shortName, o.longName)
                                     : "--" + QString(o.longName);
        if (*o.value)
            names += QString(' ') + o.value;
        if (*o.arguments)
            names += QString(' ') + o.arguments;
        ASSERT_EQ(fromHelp.count(names), 1u) << names.toStdString();
        EXPECT_EQ(fromHelp.at(names), simplified(o.description));
        // The report's own options come with a report and take numbers; the store's come
        // with one of its commands.
        const QString name = o.longName;
        const QStringList reportOptions{
            "rated", "pass",    "operator", "reviewer",  "ambient", "method",     "deviation",
            "lab",   "address", "customer", "condition", "reason",  "disposition"};
        const bool ofReport = reportOptions.contains(name);
        const bool ofImport = name == "import" || name == "pack";
        const bool ofStore = name == "history" || name == "packs" || name == "csv" ||
                             name == "json" || name == "database";
        QStringList arguments{"cycler-config"};
        if (name == "reprint")
            arguments << "r.pdf";
        else if (ofImport)
            arguments << "--import"
                      << "a.txt"
                      << "--pack"
                      << "P1";
        else if (ofStore && name != "history" && name != "packs")
            arguments << "--packs";
        else if (!ofStore)
            arguments << "--plot"
                      << "a.txt";
        if (ofReport)
            arguments << "--report"
                      << "r.pdf";
        if (name == "axis")
            arguments << "--image"
                      << "o.png";
        if (!ofImport)
            arguments << "--" + name;
        if (*o.value && !ofImport)
            arguments << (name == "disposition" ? "replace"
                          : name == "axis"      ? "charge"
                          : ofReport            ? "90"
                                                : "v");
        EXPECT_NE(parseCommandLine(arguments, "9.8.7").action, CommandLine::Action::Error);
        if (*o.shortName) {
            EXPECT_NE(
                parseCommandLine({"cycler-config", "-" + QString(o.shortName)}, "9.8.7").action,
                CommandLine::Action::Error);
        }
    }
}

TEST(CommandLineTest, TheReportTakesItsRatedCapacityAndThreshold)
{
    using A = CommandLine::Action;
    // The rated and pass columns are compared in the A::Plot rows alone; in the other rows they
    // are fillers.
    struct ReportCase {
        const char* name;
        QStringList arguments;
        A action;
        const char* textHas;
        // nullopt stands for a command line without --rated, which must stay distinct from any
        // number given.
        std::optional<double> rated;
        // The "report" row has no --pass, so its 80 is the threshold that applies by default.
        double pass;
    } const cases[] = {
        {"report", {"--plot", "a.txt", "--report", "r.pdf"}, A::Plot, "", std::nullopt, 80},
        {"rated and pass",
         {"--plot", "a.txt", "--report", "r.pdf", "--rated", "1500", "--pass", "92.5"},
         A::Plot,
         "",
         1500,
         92.5},
        {"report without plot", {"--report", "r.pdf"}, A::Error, "--plot", std::nullopt, 80},
        {"rated without report",
         {"--plot", "a.txt", "--rated", "1000"},
         A::Error,
         "--report",
         std::nullopt,
         80},
        {"pass without report",
         {"--plot", "a.txt", "--pass", "90"},
         A::Error,
         "--report",
         std::nullopt,
         80},
        {"report and stats",
         {"--plot", "a.txt", "--report", "r.pdf", "--stats"},
         A::Error,
         "--stats",
         std::nullopt,
         80},
        {"rated not a number",
         {"--plot", "a.txt", "--report", "r.pdf", "--rated", "lots"},
         A::Error,
         "lots",
         std::nullopt,
         80},
        {"rated zero",
         {"--plot", "a.txt", "--report", "r.pdf", "--rated", "0"},
         A::Error,
         "above 0",
         std::nullopt,
         80},
        {"rated with a decimal comma",
         {"--plot", "a.txt", "--report", "r.pdf", "--rated", "1,5"},
         A::Error,
         "1,5",
         std::nullopt,
         80},
        {"rated with a thousands separator",
         {"--plot", "a.txt", "--report", "r.pdf", "--rated", "1,500"},
         A::Error,
         "1,500",
         std::nullopt,
         80},
        {"pass below zero",
         {"--plot", "a.txt", "--report", "r.pdf", "--pass", "-1"},
         A::Error,
         "-1",
         std::nullopt,
         80},
        {"help names them", {"--help"}, A::Help, "--rated MAH", std::nullopt, 80},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine result =
            parseCommandLine(QStringList{"cycler-config"} + c.arguments, "9.8.7");
        EXPECT_EQ(result.action, c.action);
        EXPECT_TRUE(result.text.contains(QString::fromUtf8(c.textHas)))
            << result.text.toStdString();
        if (c.action == A::Plot) {
            // The A::Plot rows of this table share one input file and one report name, so these
            // two are fixed here instead of being columns.
            EXPECT_EQ(result.files, QStringList{"a.txt"});
            EXPECT_EQ(result.report, "r.pdf");
            // Exact comparison of doubles works because 1500, 92.5 and 80 have exact binary forms.
            // Keep to such values in new rows.
            EXPECT_EQ(result.ratedMah, c.rated);
            EXPECT_EQ(result.passPercent, c.pass);
        }
        if (c.action == A::Error) {
            EXPECT_FALSE(result.text.contains('\n')) << "an error is one line";
        }
    }
}

// What the shop's report says beyond the measurement, and the reprint of a stored one.
TEST(CommandLineTest, TheReportTakesTheShopsRecordAndAReprintItsNumber)
{
    using A = CommandLine::Action;
    const QStringList report{"--plot", "a.txt", "--report", "r.pdf"};
    report::TestRecord all;
    all.operatorName = "Ann Smith";
    all.reviewer = "Bo Jones";
    all.ambientCelsius = -5.5;
    all.method = "IEC 61951-2 7.3.2";
    all.deviation = "none";
    all.lab = "Northwind";
    all.labAddress = "12 Hangar Road";
    all.customer = "Acme";
    all.condition = "dented";
    all.reason = "check";
    all.disposition = report::Disposition::Replace;
    struct RecordCase {
        const char* name;
        QStringList arguments;
        A action;
        const char* textHas = "";
        report::TestRecord record = {};
        QString pack = {};
        QString database = {};
    } const cases[] = {
        {"every field",
         report + QStringList{"--operator",    "Ann Smith",      "--reviewer", "Bo Jones",
                              "--ambient",     "-5.5",           "--method",   "IEC 61951-2 7.3.2",
                              "--deviation",   "none",           "--lab",      "Northwind",
                              "--address",     "12 Hangar Road", "--customer", "Acme",
                              "--condition",   "dented",         "--reason",   "check",
                              "--disposition", "replace",        "--pack",     "P1",
                              "--database",    "s.sqlite"},
         A::Plot, "", all, "P1", "s.sqlite"},
        {"nothing typed", report, A::Plot},
        {"ambient not a number", report + QStringList{"--ambient", "warm"}, A::Error, "warm"},
        {"ambient below absolute zero", report + QStringList{"--ambient", "-300"}, A::Error,
         "-300"},
        {"ambient with a decimal comma", report + QStringList{"--ambient", "21,5"}, A::Error,
         "21,5"},
        {"an unknown disposition", report + QStringList{"--disposition", "scrap"}, A::Error,
         "scrap"},
        {"a disposition in capitals", report + QStringList{"--disposition", "Replace"}, A::Error,
         "Replace"},
        {"operator without report", {"--plot", "a.txt", "--operator", "Ann"}, A::Error, "--report"},
        {"disposition without report",
         {"--plot", "a.txt", "--disposition", "replace"},
         A::Error,
         "--report"},
        {"pack without report", {"--plot", "a.txt", "--pack", "P1"}, A::Error, "--report"},
        {"store without report",
         {"--plot", "a.txt", "--database", "s.sqlite"},
         A::Error,
         "--report"},
        {"reprint",
         {"--reprint", "CC-2027-000003", "r.pdf", "--database", "s.sqlite"},
         A::Reprint,
         "",
         {},
         {},
         "s.sqlite"},
        {"reprint without OUT", {"--reprint", "CC-2027-000003"}, A::Error, "OUT.pdf"},
        {"reprint to two files",
         {"--reprint", "CC-2027-000003", "a.pdf", "b.pdf"},
         A::Error,
         "b.pdf"},
        {"reprint of no number", {"--reprint", "", "a.pdf"}, A::Error, "--reprint"},
        {"reprint and plot",
         {"--reprint", "CC-2027-000003", "--plot", "a.txt"},
         A::Error,
         "do not go together"},
        {"reprint with a record",
         {"--reprint", "CC-2027-000003", "a.pdf", "--operator", "A"},
         A::Error,
         "--report"},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine r = parseCommandLine(QStringList{"cycler-config"} + c.arguments, "9.8.7");
        EXPECT_EQ(r.action, c.action) << r.text.toStdString();
        EXPECT_TRUE(r.text.contains(QString::fromUtf8(c.textHas))) << r.text.toStdString();
        if (c.action == A::Error) {
            EXPECT_FALSE(r.text.contains('\n')) << "an error is one line";
        }
        if (c.action == A::Plot) {
            EXPECT_TRUE(r.record == c.record);
            EXPECT_EQ(r.record.ambientCelsius, c.record.ambientCelsius);
            EXPECT_EQ(r.pack, c.pack);
            EXPECT_EQ(r.database, c.database);
            EXPECT_EQ(r.report, "r.pdf");
        }
        if (c.action == A::Reprint) {
            EXPECT_EQ(r.reprint, "CC-2027-000003");
            EXPECT_EQ(r.report, "r.pdf");
            EXPECT_EQ(r.database, c.database);
        }
    }
}

} // namespace

namespace {

// The pack store's commands: what each asks of the store and which forms are refused.
TEST(CommandLineTest, TheStoresCommandsTakeTheirPackFilesFormAndStore)
{
    using A = CommandLine::Action;
    using R = CommandLine::Records;
    using F = CommandLine::Format;
    struct RecordsCase {
        const char* name;
        QStringList arguments;
        A action;
        const char* textHas = "";
        R records = R::Packs;
        F format = F::Table;
        QStringList files = {};
        QString pack = {};
        QString database = {};
        std::optional<double> rated = std::nullopt;
        double pass = 80;
    } const cases[] = {
        {"import",
         {"--import", "a.txt", "b.txt", "--pack", "P1"},
         A::Records,
         "",
         R::Import,
         F::Table,
         {"a.txt", "b.txt"},
         "P1"},
        {"import judged and stored elsewhere",
         {"--import", "a.txt", "--pack", "P 1", "--rated", "1800", "--pass", "75", "--database",
          "s.sqlite", "--csv"},
         A::Records,
         "",
         R::Import,
         F::Csv,
         {"a.txt"},
         "P 1",
         "s.sqlite",
         1800,
         75},
        {"history", {"--history", "P7", "--json"}, A::Records, "", R::History, F::Json, {}, "P7"},
        {"packs",
         {"--packs", "--database", "s.sqlite"},
         A::Records,
         "",
         R::Packs,
         F::Table,
         {},
         {},
         "s.sqlite"},
        {"import without a pack", {"--import", "a.txt"}, A::Error, "--pack"},
        {"import without files", {"--import", "--pack", "P1"}, A::Error, "FILE"},
        {"pack without import", {"--packs", "--pack", "P1"}, A::Error, "--import"},
        {"history of no serial", {"--history", ""}, A::Error, "--history"},
        {"pack of no serial", {"--import", "a.txt", "--pack", ""}, A::Error, "--pack"},
        {"store of no name", {"--packs", "--database", ""}, A::Error, "--database"},
        {"store on a server",
         {"--packs", "--database", "postgresql://ann:Secret9@db.shop/cycler"},
         A::Records,
         "",
         R::Packs,
         F::Table,
         {},
         {},
         "postgresql://ann:Secret9@db.shop/cycler"},
        {"store on a server of no port",
         {"--database", "postgresql://ann:Secret9@db.shop:x/cycler"},
         A::Error,
         "the port 'x'"},
        {"store on a server of no user",
         {"--packs", "--database", "postgresql://db.shop/cycler"},
         A::Error,
         "names no user"},
        {"history and packs", {"--history", "P1", "--packs"}, A::Error, "do not go together"},
        {"plot and import",
         {"--plot", "a.txt", "--import", "--pack", "P1"},
         A::Error,
         "do not go together"},
        {"csv and json", {"--packs", "--csv", "--json"}, A::Error, "--json"},
        {"csv alone", {"--csv"}, A::Error, "--packs"},
        {"json with plot", {"--plot", "a.txt", "--stats", "--json"}, A::Error, "--history"},
        {"store of the window",
         {"--database", "s.sqlite"},
         A::Run,
         "",
         R::Packs,
         F::Table,
         {},
         {},
         "s.sqlite"},
        {"store with plot", {"--plot", "a.txt", "--database", "s.sqlite"}, A::Error, "window"},
        {"history with a file", {"--history", "P1", "a.txt"}, A::Error, "a.txt"},
        {"rated with history", {"--history", "P1", "--rated", "100"}, A::Error, "--import"},
        {"rated not a number",
         {"--import", "a.txt", "--pack", "P1", "--rated", "x"},
         A::Error,
         "'x'"},
    };
    for (const RecordsCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine r = parseCommandLine(QStringList{"cycler-config"} + c.arguments, "1");
        EXPECT_EQ(r.action, c.action) << r.text.toStdString();
        EXPECT_TRUE(r.text.contains(QString::fromUtf8(c.textHas))) << r.text.toStdString();
        if (c.action == A::Error) {
            EXPECT_FALSE(r.text.contains('\n'));
            EXPECT_FALSE(r.text.contains(QStringLiteral("Secret9"))) << "a password is never shown";
        }
        EXPECT_EQ(r.database, c.database);
        if (c.action != A::Records)
            continue;
        EXPECT_EQ(r.records, c.records);
        EXPECT_EQ(r.format, c.format);
        EXPECT_EQ(r.files, c.files);
        EXPECT_EQ(r.pack, c.pack);
        EXPECT_EQ(r.database, c.database);
        EXPECT_EQ(r.ratedMah, c.rated);
        EXPECT_EQ(r.passPercent, c.pass);
    }
}

} // namespace
