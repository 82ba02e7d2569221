// The program's command line: the conventions of the platform's programs.
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct Case {
    const char* name;
    QStringList arguments; // after the program's name
    CommandLine::Action action;
    const char* textHas;
};

TEST(CommandLineTest, EachCommandLineGivesItsAction)
{
    using A = CommandLine::Action;
    const Case cases[] = {
        {"none", {}, A::Run, ""},
        {"help", {"--help"}, A::Help, "--version"},
        {"short help", {"-h"}, A::Help, "Usage: cycler-config"},
        {"version", {"--version"}, A::Version, "cycler-config 9.8.7\n"},
        {"short version", {"-v"}, A::Version, "9.8.7"},
        {"Qt's own option", {"-platform", "offscreen"}, A::Run, ""},
        {"Qt's own flag", {"-reverse"}, A::Run, ""},
        {"unknown option", {"--frobnicate"}, A::Error, "frobnicate"},
        {"option lacking its value", {"-platform"}, A::Error, "platform"},
        {"stray argument", {"file.txt"}, A::Error, "file.txt"},
        {"plot", {"--plot", "a.txt", "b.txt"}, A::Plot, ""},
        {"plot to an image", {"--plot", "a.txt", "--image", "out.png"}, A::Plot, ""},
        {"plot without files", {"--plot"}, A::Error, "FILE"},
        {"image without plot", {"--image", "out.png"}, A::Error, "--plot"},
        {"statistics", {"--plot", "a.txt", "b.txt", "--stats"}, A::Plot, ""},
        {"statistics without plot", {"--stats"}, A::Error, "--plot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine result =
            parseCommandLine(QStringList{"cycler-config"} + c.arguments, "9.8.7");
        EXPECT_EQ(result.action, c.action);
        EXPECT_TRUE(result.text.contains(QString::fromUtf8(c.textHas)))
            << result.text.toStdString();
        if (c.action == A::Plot) {
            QStringList files = c.arguments;
            files.removeAll("--plot");
            EXPECT_EQ(result.stats, files.removeAll("--stats") == 1);
            const qsizetype image = files.indexOf("--image");
            EXPECT_EQ(result.image, image < 0 ? QString() : files.value(image + 1));
            if (image >= 0)
                files.remove(image, 2);
            EXPECT_EQ(result.files, files);
        }
        if (c.action == A::Error) {
            EXPECT_FALSE(result.text.contains('\n')) << "an error is one line";
        }
    }
}

TEST(CommandLineTest, TheReportTakesItsRatedCapacityAndThreshold)
{
    using A = CommandLine::Action;
    struct ReportCase {
        const char* name;
        QStringList arguments;
        A action;
        const char* textHas;
        std::optional<double> rated;
        double pass;
    } const cases[] = {
        {"report", {"--plot", "a.txt", "--report", "r.pdf"}, A::Plot, "", std::nullopt, 80},
        {"rated and pass",
         {"--plot", "a.txt", "--report", "r.pdf", "--rated", "1500", "--pass", "92.5"},
         A::Plot,
         "",
         1500,
         92.5},
        {"report without plot", {"--report", "r.pdf"}, A::Error, "--plot", std::nullopt, 80},
        {"rated without report",
         {"--plot", "a.txt", "--rated", "1000"},
         A::Error,
         "--report",
         std::nullopt,
         80},
        {"pass without report",
         {"--plot", "a.txt", "--pass", "90"},
         A::Error,
         "--report",
         std::nullopt,
         80},
        {"report and stats",
         {"--plot", "a.txt", "--report", "r.pdf", "--stats"},
         A::Error,
         "--stats",
         std::nullopt,
         80},
        {"rated not a number",
         {"--plot", "a.txt", "--report", "r.pdf", "--rated", "lots"},
         A::Error,
         "lots",
         std::nullopt,
         80},
        {"rated zero",
         {"--plot", "a.txt", "--report", "r.pdf", "--rated", "0"},
         A::Error,
         "above 0",
         std::nullopt,
         80},
        {"rated with a decimal comma",
         {"--plot", "a.txt", "--report", "r.pdf", "--rated", "1,5"},
         A::Error,
         "1,5",
         std::nullopt,
         80},
        {"rated with a thousands separator",
         {"--plot", "a.txt", "--report", "r.pdf", "--rated", "1,500"},
         A::Error,
         "1,500",
         std::nullopt,
         80},
        {"pass below zero",
         {"--plot", "a.txt", "--report", "r.pdf", "--pass", "-1"},
         A::Error,
         "-1",
         std::nullopt,
         80},
        {"help names them", {"--help"}, A::Help, "--rated MAH", std::nullopt, 80},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine result =
            parseCommandLine(QStringList{"cycler-config"} + c.arguments, "9.8.7");
        EXPECT_EQ(result.action, c.action);
        EXPECT_TRUE(result.text.contains(QString::fromUtf8(c.textHas)))
            << result.text.toStdString();
        if (c.action == A::Plot) {
            EXPECT_EQ(result.files, QStringList{"a.txt"});
            EXPECT_EQ(result.report, "r.pdf");
            EXPECT_EQ(result.ratedMah, c.rated);
            EXPECT_EQ(result.passPercent, c.pass);
        }
        if (c.action == A::Error) {
            EXPECT_FALSE(result.text.contains('\n')) << "an error is one line";
        }
    }
}

} // namespace
