#include "VoltageFileReader.h"

#include <QFile>

#include <array>

QString readVoltageRecords(QFile& file, const std::function<void(const plot::Record&)>& onRecord)
{
    return readVoltageLines(file, [&](std::string_view line) {
        if (const auto r = plot::parseRecord(line))
            onRecord(*r);
    });
}

QString readVoltageLines(QFile& file, const std::function<void(std::string_view)>& take)
{
    if (!file.seek(0))
        return QStringLiteral("Cannot read ") + file.fileName() + QStringLiteral(": ") +
               file.errorString();
    plot::LineSplitter lines;
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        const qint64 got = file.read(buffer.data(), static_cast<qint64>(buffer.size()));
        if (got < 0)
            return QStringLiteral("Cannot read ") + file.fileName() + QStringLiteral(": ") +
                   file.errorString();
        if (got == 0)
            break;
        lines.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)), take);
    }
    lines.finish(take);
    return {};
}
