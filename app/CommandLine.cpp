#include "CommandLine.h"

#include <QCommandLineParser>
#include <QLocale>

#include <cmath>
#include <optional>

namespace {

CommandLine answer(CommandLine::Action action, const QString& text)
{
    CommandLine c;
    c.action = action;
    c.text = text;
    return c;
}

} // namespace

CommandLine parseCommandLine(const QStringList& arguments, const QString& version)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
    const QCommandLineOption showVersion({"v", "version"}, "Show the version and exit.");
    const QCommandLineOption plot("plot", "Show the voltage files FILE... in a graph window.");
    const QCommandLineOption image("image", "With --plot: render the window to OUT instead.",
                                   "OUT");
    parser.addOption(help);
    parser.addOption(showVersion);
    const QCommandLineOption stats("stats", "With --plot: print the curves' statistics instead.");
    parser.addOption(plot);
    parser.addOption(image);
    parser.addOption(stats);
    const QCommandLineOption report("report", "With --plot: write a test report to OUT.pdf.",
                                    "OUT.pdf");
    const QCommandLineOption rated("rated", "With --report: the rated capacity in mAh.", "MAH");
    const QCommandLineOption pass(
        "pass", "With --report: the share of the rated capacity that passes.", "PERCENT");
    parser.addOption(report);
    parser.addOption(rated);
    parser.addOption(pass);
    // Qt's own options (-platform, -style, ...) are taken by QApplication, not here.
    for (const char* qtOption : {"platform", "style", "display", "geometry", "qwindowgeometry",
                                 "qwindowtitle", "qwindowicon", "stylesheet", "plugin"})
        parser.addOption(QCommandLineOption(QString::fromLatin1(qtOption), {}, "value"));
    for (const char* qtFlag : {"reverse", "widgetcount", "nograb", "dograb", "sync"})
        parser.addOption(QCommandLineOption(QString::fromLatin1(qtFlag)));

    if (!parser.parse(arguments))
        return answer(CommandLine::Action::Error, parser.errorText());
    const QStringList files = parser.positionalArguments();
    if (!parser.isSet(plot) && !files.isEmpty())
        return answer(CommandLine::Action::Error, "Unexpected argument '" + files.first() + "'.");
    if (!parser.isSet(plot) && (parser.isSet(image) || parser.isSet(stats)))
        return answer(CommandLine::Action::Error,
                      (parser.isSet(image) ? "--image" : "--stats") + QString(" needs --plot."));
    if (!parser.isSet(plot) && parser.isSet(report))
        return answer(CommandLine::Action::Error, "--report needs --plot.");
    if (!parser.isSet(report) && (parser.isSet(rated) || parser.isSet(pass)))
        return answer(CommandLine::Action::Error,
                      (parser.isSet(rated) ? "--rated" : "--pass") + QString(" needs --report."));
    if (parser.isSet(report) && parser.isSet(stats))
        return answer(CommandLine::Action::Error, "--report and --stats do not go together.");
    // Read with "." whatever the locale, as the voltage files are.
    const auto number = [&parser](const QCommandLineOption& o, double lowest, bool above) {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        bool ok = false;
        const double v = c.toDouble(parser.value(o), &ok);
        return ok && std::isfinite(v) && (above ? v > lowest : v >= lowest) ? std::optional(v)
                                                                            : std::nullopt;
    };
    if (parser.isSet(rated) && !number(rated, 0, true))
        return answer(CommandLine::Action::Error, "--rated needs a capacity in mAh above 0, not '" +
                                                      parser.value(rated) + "'.");
    if (parser.isSet(pass) && !number(pass, 0, false))
        return answer(CommandLine::Action::Error,
                      "--pass needs a percentage of 0 or more, not '" + parser.value(pass) + "'.");
    if (parser.isSet(help))
        return answer(CommandLine::Action::Help,
                      "Usage: cycler-config [OPTIONS]\n"
                      "       cycler-config --plot FILE... [--image OUT | --stats]\n"
                      "       cycler-config --plot FILE... --report OUT.pdf [--rated MAH]\n"
                      "                     [--pass PERCENT]\n"
                      "Configuration tool for a two-slot battery cycler on an RS-232 serial port.\n"
                      "Without options it opens its main window.\n\n"
                      "Options:\n"
                      "  -h, --help     Show this help and exit.\n"
                      "  -v, --version  Show the version and exit.\n"
                      "  --plot         Show the voltage files in one graph window, the first\n"
                      "                 plotted and each further one added.\n"
                      "  --image OUT    With --plot: render that window to OUT (.png or .pdf)\n"
                      "                 and exit, showing nothing.\n"
                      "  --stats        With --plot: print each file's records, duration,\n"
                      "                 voltages, mean current, measured charge and energy,\n"
                      "                 tab-separated, and exit.\n"
                      "  --report OUT.pdf  With --plot: write a test report (the chart, the\n"
                      "                 statistics, the charge against the rated capacity, the\n"
                      "                 files) to OUT.pdf and exit, showing nothing.\n"
                      "  --rated MAH    With --report: the rated capacity in mAh (else unknown).\n"
                      "  --pass PERCENT With --report: the share of the rated capacity that\n"
                      "                 passes (80 unless given).\n\n"
                      "COM n opens the device in the environment variable CYCLER_COM<n>, else\n"
                      "/dev/ttyS<n-1>. See cycler-config(1).\n");
    if (parser.isSet(showVersion))
        return answer(CommandLine::Action::Version, "cycler-config " + version + "\n");
    if (parser.isSet(plot)) {
        if (files.isEmpty())
            return answer(CommandLine::Action::Error, "--plot needs at least one FILE.");
        CommandLine c = answer(CommandLine::Action::Plot, {});
        c.files = files;
        c.image = parser.value(image);
        c.stats = parser.isSet(stats);
        c.report = parser.value(report);
        if (parser.isSet(rated))
            c.ratedMah = number(rated, 0, true);
        if (parser.isSet(pass))
            c.passPercent = *number(pass, 0, false);
        return c;
    }
    return {};
}
