// The program when Qt cannot start: a platform that is not there, as a package without its
// plugin or a machine without a display meets it.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    QStringList arguments; // FILE, OUT: the voltage file and the output in the folder
};

TEST(QtStart, APlatformThatCannotStartIsNamedAndEndsWithOne)
{
    const Case cases[] = {
        {"the window", {}},
        {"a plot window", {"--plot", "FILE"}},
        {"an image", {"--plot", "FILE", "--image", "OUT.png"}},
        {"a report", {"--plot", "FILE", "--report", "OUT.pdf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        {
            QFile f(dir.filePath("Bat1_Dsch_05-03-2026_143005.txt"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("000000, 8.00,500\r\n003600, 6.00,500\r\n");
        }
        QStringList arguments = c.arguments;
        arguments.replaceInStrings("FILE", dir.filePath("Bat1_Dsch_05-03-2026_143005.txt"));
        arguments.replaceInStrings("OUT", dir.filePath("out"));
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "nosuch");
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(CYCLER_CONFIG_PATH), arguments);
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
        EXPECT_EQ(p.exitCode(), 1) << err.toStdString();
        // Qt's own words: which platform it could not find, and that none started.
        EXPECT_TRUE(err.contains("cycler-config: Qt cannot start: ")) << err.toStdString();
        EXPECT_TRUE(err.contains("\"nosuch\"")) << err.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath("out.png")));
        EXPECT_FALSE(QFile::exists(dir.filePath("out.pdf")));
    }
}

} // namespace
