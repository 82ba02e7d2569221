#pragma once

#include "Graph.h"
#include "TestReport.h"

#include <QStringList>

#include <optional>

// `--plot FILE... [--image OUT]`: one graph window of the files, the first plotted and the
// others added, by the windows' own code; with an image it is rendered to OUT and nothing
// is shown, else the window is shown until it is closed. Returns the exit code: non-zero
// when a file could not be plotted.
// With a report, the window's test report is written to its OUT too, and nothing is shown.
// The report is numbered and kept by the pack store at `storePath` (none: not numbered), which
// is made there when missing only if `makeStore`. A store that cannot be used fails a report
// of a pack; any other report is then written unnumbered, and the reason said. The number
// goes out as the last line of standard output.
struct PlotReport {
    QString out;
    std::optional<double> ratedMah;
    double passPercent = 80;
    report::Request request;
    QString storePath;
    bool makeStore = false;
};
// The chart shows `axis` (as its menu would) before the image is drawn.
int runPlotCommand(const QStringList& files, const QString& image, const PlotReport& report = {},
                   ChartAxis axis = ChartAxis::Time);
