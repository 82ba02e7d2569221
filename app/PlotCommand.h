#pragma once

#include <QStringList>

#include <optional>

// `--plot FILE... [--image OUT]`: one graph window of the files, the first plotted and the
// others added, by the windows' own code; with an image it is rendered to OUT and nothing
// is shown, else the window is shown until it is closed. Returns the exit code: non-zero
// when a file could not be plotted.
// With a report, the window's test report is written to its OUT too, and nothing is shown.
struct PlotReport {
    QString out;
    std::optional<double> ratedMah;
    double passPercent = 80;
};
int runPlotCommand(const QStringList& files, const QString& image, const PlotReport& report = {});
