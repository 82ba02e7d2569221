// The graph window's switch of ten curves of many records to the charge axis and to dQ/dV,
// against the chart's redraw after a zoom; and the longest the window's event loop waits
// meanwhile (how long the desktop may wait for an answer). A measurement, not a test.
#include "Graph.h"
#include "TChartfx.h"
#include "WorkingCopies.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double msOf(const std::function<void()>& step)
{
    QElapsedTimer t;
    t.start();
    step();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 200000;
    QTemporaryDir dir;
    QStringList files;
    for (int f = 0; f < 10; ++f) {
        const QString path = dir.filePath(QStringLiteral("f%1.txt").arg(f));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            return 1;
        const int step = 999999 / n; // elapsed times stay within six digits
        QByteArray text;
        for (int i = 1; i <= n; ++i) {
            char line[40];
            std::snprintf(line, sizeof line, "%06d,%5.2f,%d\r\n", step * i,
                          8.2 - 2.0 * i / n - 0.1 * f, 500 + 10 * f);
            text += line;
        }
        out.write(text);
        files << path;
    }
    WorkingCopies copies;
    PlotServices services;
    services.copies = &copies;
    services.message = [](const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); };
    QPointer<TGraph_Form> graph = new TGraph_Form(services);
    if (!graph->plotFile(files.front()))
        return 1;
    for (int f = 1; f < files.size(); ++f)
        if (!graph->addCurveFile(files[f]))
            return 1;
    graph->show();
    app.processEvents();
    ChartView& view = *graph->Graph1->view();
    view.replot(QCustomPlot::rpImmediateRefresh);

    // The desktop's questions stand for a timer of no interval: the longest gap between its
    // ticks is the longest the window leaves one unanswered.
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    QTimer ping;
    QObject::connect(&ping, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    ping.start(0);

    // As the user sees them: the chart drawn and on screen.
    const auto show = [&](ChartAxis axis) {
        return msOf([&] {
            graph->showAxis(axis);
            while (graph->makingView())
                app.processEvents(QEventLoop::WaitForMoreEvents);
            view.repaint();
        });
    };
    last = clock.nsecsElapsed();
    const double firstCharge = show(ChartAxis::Charge);
    const double firstDqdv = show(ChartAxis::IncrementalCapacity);
    const qint64 longestFirst = longest;
    show(ChartAxis::Time);
    ping.stop();
    std::vector<double> zoom, charge, dqdv, time;
    for (int k = 0; k < 20; ++k) {
        view.xAxis->scaleRange(k % 2 ? 2.0 : 0.5, view.xAxis->range().center());
        zoom.push_back(msOf([&] { view.replot(QCustomPlot::rpImmediateRefresh); }));
    }
    for (int k = 0; k < 10; ++k) {
        charge.push_back(show(ChartAxis::Charge));
        dqdv.push_back(show(ChartAxis::IncrementalCapacity));
        time.push_back(show(ChartAxis::Time));
    }
    const double z = median(zoom);
    std::printf("10 x %d records: zoom redraw median %.2f ms\n", n, z);
    std::printf("  to charge: first %.2f ms, then median %.2f ms (%.2fx the zoom's)\n", firstCharge,
                median(charge), median(charge) / z);
    std::printf("  to dQ/dV:  first %.2f ms, then median %.2f ms (%.2fx the zoom's)\n", firstDqdv,
                median(dqdv), median(dqdv) / z);
    std::printf("  back to time: median %.2f ms (%.2fx the zoom's)\n", median(time),
                median(time) / z);

    // The switches as the menu runs them, from the event loop.
    longest = 0;
    last = clock.nsecsElapsed();
    ping.start(0);
    const ChartAxis order[] = {ChartAxis::Charge, ChartAxis::IncrementalCapacity, ChartAxis::Time};
    int done = 0;
    QTimer steps;
    QObject::connect(&steps, &QTimer::timeout, [&] {
        if (done == 30) {
            steps.stop();
            app.quit();
            return;
        }
        graph->showAxis(order[done++ % 3]);
    });
    steps.start(20);
    app.exec();
    std::printf("  the longest the event loop waited: during the first switches %.2f ms, "
                "during later ones %.2f ms\n",
                static_cast<double>(longestFirst) / 1e6, static_cast<double>(longest) / 1e6);
    std::fflush(stdout);
    delete graph.data();
    copies.deleteAll();
    return 0;
}
