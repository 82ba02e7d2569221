#include "CommandLine.h"

#include <QCommandLineParser>

CommandLine parseCommandLine(const QStringList& arguments, const QString& version)
{
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({"h", "help"}, "Show this help and exit.");
    const QCommandLineOption showVersion({"v", "version"}, "Show the version and exit.");
    parser.addOption(help);
    parser.addOption(showVersion);
    // Qt's own options (-platform, -style, ...) are taken by QApplication, not here.
    for (const char* qtOption : {"platform", "style", "display", "geometry", "qwindowgeometry",
                                 "qwindowtitle", "qwindowicon", "stylesheet", "plugin"})
        parser.addOption(QCommandLineOption(QString::fromLatin1(qtOption), {}, "value"));
    for (const char* qtFlag : {"reverse", "widgetcount", "nograb", "dograb", "sync"})
        parser.addOption(QCommandLineOption(QString::fromLatin1(qtFlag)));

    if (!parser.parse(arguments))
        return {CommandLine::Action::Error, parser.errorText()};
    if (!parser.positionalArguments().isEmpty())
        return {CommandLine::Action::Error,
                "Unexpected argument '" + parser.positionalArguments().first() + "'."};
    if (parser.isSet(help))
        return {CommandLine::Action::Help,
                "Usage: cycler-config [OPTIONS]\n"
                "Configuration tool for a two-slot battery cycler on an RS-232 serial port.\n"
                "Without options it opens its main window.\n\n"
                "Options:\n"
                "  -h, --help     Show this help and exit.\n"
                "  -v, --version  Show the version and exit.\n\n"
                "COM n opens the device in the environment variable CYCLER_COM<n>, else\n"
                "/dev/ttyS<n-1>. See cycler-config(1).\n"};
    if (parser.isSet(showVersion))
        return {CommandLine::Action::Version, "cycler-config " + version + "\n"};
    return {};
}
