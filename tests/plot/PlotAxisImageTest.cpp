// `--plot FILE... --image OUT --axis ...` in process: the image shows the view asked for.
#include "PdfRead.h"
#include "PlotCommand.h"
#include "TestPlatform.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Writes n records 30 s apart, each 4 mV below the one before, all at the same current. With n 300
// and from 8.2 the last line holds 009000 s and 8.2 - 1.196 = 7.004, written as " 7.00".
void writeDischarge(const QString& path, int n, double from, int milliamps)
{
    QFile f(path);
    // A failed ASSERT leaves this helper alone, not the test that called it, which then goes on
    // with the file missing.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    for (int i = 0; i < n; ++i) {
        char line[40];
        std::snprintf(line, sizeof line, "%06d,%5.2f,%d\r\n", 30 * (i + 1), from - 0.004 * i,
                      milliamps);
        f.write(line);
    }
}

struct AxisCase {
    const char* name;
    ChartAxis axis;
    const char* xTitle;
    const char* yTitle;
};

// The battery voltage title is a y title in two cases and the x title in the third, so a title of
// another case is not by itself a wrong one.
const AxisCase kAxes[] = {
    {"time", ChartAxis::Time, "Log Duration (Hours)", "Battery Voltage (V)"},
    {"charge", ChartAxis::Charge, "Charge Delivered (mAh)", "Battery Voltage (V)"},
    {"dqdv", ChartAxis::IncrementalCapacity, "Battery Voltage (V)", "dQ/dV (mAh/V)"},
};

class PlotAxisImageTest : public ::testing::TestWithParam<AxisCase> {};

TEST_P(PlotAxisImageTest, ThePdfsAxisTitlesSayWhatIsShown)
{
    // Without the PDF tools the text cannot be read back, so the test skips rather than fails.
    if (const std::string why = testplatform::pdfToolsUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a.txt"));
    const QString b = dir.filePath(QStringLiteral("b.txt"));
    writeDischarge(a, 300, 8.2, 600);
    writeDischarge(b, 200, 8.1, 900);
    const QString out = dir.filePath(QStringLiteral("out.pdf"));
    ASSERT_EQ(runPlotCommand({a, b}, out, {}, GetParam().axis), 0);
    const QString text = pdfread::pdfText(out);
    EXPECT_TRUE(text.contains(QLatin1String(GetParam().xTitle))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String(GetParam().yTitle))) << text.toStdString();
    // No title of another axis may show, unless this case uses it too. For "time" the loop looks
    // for the charge and the dQ/dV titles and passes over the shared voltage title; its own entry
    // drops out the same way.
    for (const AxisCase& other : kAxes)
        for (const char* title : {other.xTitle, other.yTitle})
            if (QLatin1String(title) != QLatin1String(GetParam().xTitle) &&
                QLatin1String(title) != QLatin1String(GetParam().yTitle)) {
                EXPECT_FALSE(text.contains(QLatin1String(title))) << title;
            }
}

INSTANTIATE_TEST_SUITE_P(Axes, PlotAxisImageTest, ::testing::ValuesIn(kAxes),
                         [](const auto& c) { return std::string(c.param.name); });

} // namespace
