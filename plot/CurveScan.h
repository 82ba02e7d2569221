#pragma once

#include "CurveDiagnostics.h"
#include "CurveStatistics.h"
#include "VoltageRecords.h"

#include <QDateTime>
#include <QString>
#include <QVector>
#include <qcustomplot.h>

#include <atomic>
#include <functional>
#include <optional>
#include <vector>

class WorkingCopies;

// What the plot reads of a voltage file before the chart is touched: a fresh working copy,
// the first pass over it and the records of the second, in order. It needs no window, so
// the files of a report can be read ahead on other threads.
struct CurveScan {
    QString copy; // the working copy read
    // Why nothing can be plotted (the file, its copy or the first pass): the message to show.
    QString failure;
    plot::Extremes extremes;
    // The second pass's records: the elapsed time in hours as the key, the volts as the
    // value, in time order (a file whose times start again has its runs' records
    // interleaved), ready for the chart.
    QVector<QCPGraphData> points;
    // Record by record as `points`: the charge delivered by then in mAh, integrated in the
    // points' order, for the charge axis. Single precision: 4 bytes a record are all a plot
    // that is never switched pays for it, and a float is far finer than a pixel.
    std::vector<float> charge;
    // The dQ/dV of the stage's own records, as the statistics' peak takes it.
    plot::IncrementalCapacity incremental;
    // The current of the record the estimate takes, when it gives one.
    std::optional<long long> middleCurrent;
    // The second pass stopped part way: what it read is plotted, then this is shown.
    QString readError;
    // What was measured over exactly the records plotted, taken in the second pass: the
    // working copy's name may be replaced or deleted later (another plot, another instance).
    plot::CurveStatistics statistics;
    // The chosen file as it was before it was copied, for following it from there.
    qint64 sourceSize = -1;
    QDateTime sourceModified;
    // Stopped by its control: nothing of it is plotted, and its copy is deleted.
    bool cancelled = false;
};

// What a read on a worker thread shares with the thread that waits for it.
struct ScanControl {
    // Set from any thread; the read stops at its next chunk.
    std::atomic<bool> cancel{false};
    // Bytes copied and read so far, of the copy and both passes over it (three times the
    // file's size, known from the start).
    std::atomic<qint64> done{0};
    std::atomic<qint64> total{0};
    // Called on the reading thread before each chunk of the copy and of the passes: tests
    // hold the read there, or make it throw.
    std::function<void()> beforeChunk;
};

// Thread-safe as far as `copies` is. A cancelled read deletes the copy it made, as does one
// that fails by an exception (out of memory): that one ends with the failure's message.
CurveScan scanCurve(WorkingCopies& copies, const QString& file, ScanControl* control = nullptr);
