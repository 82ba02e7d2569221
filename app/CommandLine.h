#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the command line asks for. Without options the main window starts, as always.
struct CommandLine {
    enum class Action { Run, Help, Version, Error, Plot };
    Action action = Action::Run;
    QString text; // the help text, the version line, or the one-line error
    // Plot: the voltage files, the first plotted and the others added; the image to render.
    QStringList files;
    QString image;
    bool stats = false; // print the files' statistics instead
    // Plot: the test report to write, the rated capacity it judges by, the share that passes.
    QString report;
    std::optional<double> ratedMah;
    double passPercent = 80;
};

// `arguments` as the process got them, the program's name first.
CommandLine parseCommandLine(const QStringList& arguments, const QString& version);
