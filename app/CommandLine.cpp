#include "CommandLine.h"

#include <QCommandLineParser>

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
    if (parser.isSet(help))
        return answer(CommandLine::Action::Help,
                      "Usage: cycler-config [OPTIONS]\n"
                      "       cycler-config --plot FILE... [--image OUT | --stats]\n"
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
                      "                 tab-separated, and exit.\n\n"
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
        return c;
    }
    return {};
}
