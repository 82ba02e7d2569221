#include "CurveStatisticsFile.h"

#include "VoltageRecords.h"

#include <QFile>

#include <array>

std::optional<plot::CurveStatistics> curveStatisticsOfFile(const QString& path, QString* error)
{
    QFile file(path);
    auto failed = [&] {
        if (error)
            *error =
                QStringLiteral("Cannot read ") + path + QStringLiteral(": ") + file.errorString();
        return std::nullopt;
    };
    if (!file.open(QIODevice::ReadOnly))
        return failed();
    plot::StatisticsAccumulator statistics;
    plot::LineSplitter lines;
    const auto take = [&](std::string_view line) {
        if (const auto r = plot::readingOf(line))
            statistics.add(*r);
    };
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        const qint64 got = file.read(buffer.data(), static_cast<qint64>(buffer.size()));
        if (got < 0)
            return failed();
        if (got == 0)
            break;
        lines.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)), take);
    }
    lines.finish(take);
    return statistics.result();
}

std::optional<std::string> statisticsReport(const QStringList& paths, QString* error)
{
    std::vector<plot::NamedStatistics> curves;
    for (const QString& path : paths) {
        const auto s = curveStatisticsOfFile(path, error);
        if (!s)
            return std::nullopt;
        curves.push_back({plot::legendText(path.toStdString()), *s});
    }
    return plot::statisticsTable(curves);
}
