// Redraw time of the chart after a zoom, with ten curves of many points, as the plot fills
// it. A measurement, not a test.
#include "TChartfx.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QApplication is constructed, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::atoi(argv[1]) : 200000;
    TChartfx chart;
    ChartView& view = *chart.view();
    view.resize(750, 500);
    chart.setAxisSetting(0, 5);
    chart.setAxisSetting(1, 10);
    chart.OpenData(TChartfx::kValues, 10, n);
    chart.OpenData(TChartfx::kXValues, 10, n);
    for (int s = 0; s < 10; ++s) {
        chart.setThisSerie(s);
        for (int i = 0; i < n; ++i) {
            chart.setXValue(i, 30.0 * (i + 1) / 3600);
            // A falling line with a small seven-step ripple, shifted down 0.1 per curve so the ten
            // do not coincide.
            chart.setValue(i, 8.0 - 2.0 * i / n - 0.1 * s + 0.01 * (i % 7));
        }
    }
    chart.CloseData(TChartfx::kValues);
    chart.CloseData(TChartfx::kXValues);
    // An untimed first draw keeps one-time setup out of the samples.
    view.replot();
    std::vector<double> ms;
    for (int k = 0; k < 20; ++k) {
        // Alternates halving and doubling the range, so every second pass returns to the starting
        // width.
        view.xAxis->scaleRange(k % 2 ? 2.0 : 0.5, view.xAxis->range().center());
        QElapsedTimer t;
        t.start();
        // Immediate refresh repaints inside the call; a queued one would escape the timer.
        view.replot(QCustomPlot::rpImmediateRefresh);
        ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    // Of 20 sorted samples, index 10 is the upper of the two middle ones.
    std::printf("zoom redraw, 10 x %d points: median %.2f ms, worst %.2f ms\n", n,
                ms[ms.size() / 2], ms.back());
    return 0;
}
