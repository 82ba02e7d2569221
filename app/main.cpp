#include "Bat_Charge_Config_Main.h"
#include "CommandLine.h"
#include "CurveStatisticsFile.h"
#include "CyclerApplication.h"
#include "PlotCommand.h"
#include "QuitSignals.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Read before the application starts, so --help and --version need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine command = parseCommandLine(arguments, QStringLiteral(CYCLER_VERSION));
    switch (command.action) {
    case CommandLine::Action::Help:
    case CommandLine::Action::Version:
        std::fputs(qPrintable(command.text), stdout);
        return 0;
    case CommandLine::Action::Error:
        std::fprintf(stderr, "cycler-config: %s\n", qPrintable(command.text));
        return 2;
    case CommandLine::Action::Plot:
        if (command.stats) { // a report for other programs: no window, no display
            QString error;
            const auto report = statisticsReport(command.files, &error);
            if (!report) {
                std::fprintf(stderr, "cycler-config: %s\n", qPrintable(error));
                return 1;
            }
            std::fputs(report->c_str(), stdout);
            return 0;
        }
        // An image or a report is made without showing a window, so it needs no display.
        if ((!command.image.isEmpty() || !command.report.isEmpty()) &&
            qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        break;
    case CommandLine::Action::Run:
        break;
    }

    QApplication qapp(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(CYCLER_VERSION));
    if (command.action == CommandLine::Action::Plot)
        return runPlotCommand(command.files, command.image,
                              {command.report, command.ratedMah, command.passPercent});
    Platform platform = Platform::real();
    enterVoltageFileFolder(platform);
    CyclerApplication app(std::move(platform));
    // Ended from outside, it deletes its working copies as a close would.
    const QuitSignals quit([&app] { app.mainForm().endFromOutside(); });
    app.mainForm().show();
    return QApplication::exec();
}
