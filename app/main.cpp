#include "Bat_Charge_Config_Main.h"
#include "CommandLine.h"
#include "CurveStatisticsFile.h"
#include "CyclerApplication.h"
#include "PlotCommand.h"
#include "QtStart.h"
#include "QuitSignals.h"
#include "RecordsCommand.h"
#include "StartUp.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <optional>

int main(int argc, char* argv[])
{
    // Read before the application starts, so --help and --version need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine command = parseCommandLine(arguments, QStringLiteral(CYCLER_VERSION));
    // A window of the program's own keeps away from the console it was started from:
    // closing that console must not end it.
    const bool windowless = command.action != CommandLine::Action::Run &&
                            (command.action != CommandLine::Action::Plot || command.stats ||
                             !command.image.isEmpty() || !command.report.isEmpty());
    if (windowless)
        useStartingConsole();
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
        if (windowless && windowlessPlatform() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", windowlessPlatform());
        break;
    case CommandLine::Action::Records: { // no display: the store's driver is all it loads
        QCoreApplication core(argc, argv);
        return runRecordsCommand(command, programVoltageFileFolder());
    }
    case CommandLine::Action::Reprint: // the report's fonts and chart need Qt's drawing
        if (windowlessPlatform() && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", windowlessPlatform());
        break;
    case CommandLine::Action::Run:
        break;
    }

    std::optional<QtStartGuard> starting(std::in_place);
    QApplication qapp(argc, argv);
    starting.reset();
    QApplication::setApplicationVersion(QStringLiteral(CYCLER_VERSION));
    if (command.action == CommandLine::Action::Reprint)
        return runReprintCommand(command, programVoltageFileFolder());
    if (command.action == CommandLine::Action::Plot) {
        PlotReport report;
        report.out = command.report;
        report.ratedMah = command.ratedMah;
        report.passPercent = command.passPercent;
        if (!command.report.isEmpty()) {
            report.request = {command.record, command.pack};
            report.storePath = storePathOf(command, programVoltageFileFolder());
            report.makeStore = !command.database.isEmpty();
        }
        return runPlotCommand(command.files, command.image, report,
                              chartAxisNamed(command.axis).value_or(ChartAxis::Time));
    }
    Platform platform = Platform::real();
    // Before the working directory becomes the voltage file folder.
    if (!command.database.isEmpty())
        platform.packStorePath = storePathOf(command, {});
    enterVoltageFileFolder(platform);
    CyclerApplication app(std::move(platform));
    // Ended from outside, it deletes its working copies as a close would.
    const QuitSignals quit([&app] { app.mainForm().endFromOutside(); });
    app.mainForm().show();
    return QApplication::exec();
}
