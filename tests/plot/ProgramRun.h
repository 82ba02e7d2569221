#pragma once
// The program as a report script runs it: the tests of the windowless commands.
#include "TestPlatform.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace plottest {

inline void write(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(text), text.size());
}

struct Outcome {
    int code;
    QString out, err;
    bool finished = true;
};

// Runs cycler-config without a display; one that has not ended after `ms` is killed.
inline Outcome runProgram(const QStringList& arguments, const QString& locale = {}, int ms = 60000)
{
    QProcess p;
    p.setProgram(QStringLiteral(CYCLER_CONFIG_PATH));
    p.setArguments(arguments);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY"); // a report needs no display
    env.remove("QT_QPA_PLATFORM");
    if (!locale.isEmpty())
        env.insert("LC_ALL", locale);
    p.setProcessEnvironment(env);
    p.start();
    const bool finished = p.waitForFinished(ms);
    if (!finished) {
        p.kill();
        p.waitForFinished();
    }
    // Lines as the platform's text output ends them, told here with \n.
    const auto text = [](const QByteArray& bytes) {
        return QString::fromUtf8(bytes).replace(QString::fromLatin1(testplatform::textLineEnd()),
                                                QStringLiteral("\n"));
    };
    return {p.exitCode(), text(p.readAllStandardOutput()), text(p.readAllStandardError()),
            finished};
}

} // namespace plottest
