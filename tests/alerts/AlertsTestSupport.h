#pragma once
// The helper programs the event command runs in these tests, and what the recorder wrote.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

namespace alertstest {

// Built beside the test program.
inline QString helper(const QString& name)
{
#ifdef _WIN32
    const QString suffix = QStringLiteral(".exe");
#else
    const QString suffix;
#endif
    return QDir(QCoreApplication::applicationDirPath()).filePath(name + suffix);
}

// One run of event_recorder: its arguments and the CYCLER_* variables.
struct RecordedRun {
    QStringList args;
    QMap<QString, QString> env;
};

inline std::vector<RecordedRun> recordedRuns(const QString& path)
{
    QFile f(path);
    std::vector<RecordedRun> runs;
    if (!f.open(QIODevice::ReadOnly))
        return runs;
    RecordedRun run;
    for (const QByteArray& raw : f.readAll().split('\n')) {
        const QString line = QString::fromLocal8Bit(raw);
        if (line == QLatin1String("end")) {
            runs.push_back(run);
            run = {};
        } else if (line.startsWith(QLatin1String("arg="))) {
            run.args << line.mid(4);
        } else if (line.startsWith(QLatin1String("CYCLER_"))) {
            const auto eq = line.indexOf('=');
            run.env.insert(line.left(eq), line.mid(eq + 1));
        }
    }
    return runs;
}

} // namespace alertstest
