// A file of captures joined into one, whose times start again at 0: the worker hands the
// chart its points in time order, which the engine takes as they are, without sorting them
// on the UI thread or holding a second copy of them.
#include "CurveScan.h"
#include "TChartfx.h"
#include "WorkingCopies.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct RestartCase {
    const char* name;
    int captures;
    int records; // of each
};

const RestartCase kRestarts[] = {
    {"rising", 1, 3000},
    {"two_captures", 2, 1500},
    {"five_captures", 5, 600},
};

class RestartingTimesTest : public ::testing::TestWithParam<RestartCase> {};

TEST_P(RestartingTimesTest, TheChartTakesTheWorkersPointsSortedAndUncopied)
{
    const RestartCase& c = GetParam();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("joined.txt"));
    std::vector<std::pair<double, double>> records; // hours, volts, as written
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int k = 0; k < c.captures; ++k)
            for (int i = 0; i < c.records; ++i) {
                const int seconds = 30 * i;
                const double volts = 8.0 - 0.5 * k - 0.0005 * i;
                f.write(QStringLiteral("%1,%2,500\r\n")
                            .arg(seconds, 6, 10, QLatin1Char('0'))
                            .arg(volts, 5, 'f', 2)
                            .toLatin1());
                records.emplace_back(seconds / 3600.0, QString::number(volts, 'f', 2).toDouble());
            }
    }
    WorkingCopies copies;
    CurveScan scan = scanCurve(copies, file);
    ASSERT_EQ(scan.failure, QString());
    ASSERT_EQ(scan.points.size(), static_cast<qsizetype>(records.size()));
    EXPECT_EQ(scan.statistics.records, static_cast<int>(records.size()));
    const auto byKey = [](const QCPGraphData& a, const QCPGraphData& b) { return a.key < b.key; };
    EXPECT_TRUE(std::is_sorted(scan.points.cbegin(), scan.points.cend(), byKey));
    // The same records, only in time order.
    std::vector<std::pair<double, double>> read;
    for (const QCPGraphData& p : scan.points)
        read.emplace_back(p.key, p.value);
    std::sort(read.begin(), read.end());
    std::sort(records.begin(), records.end());
    ASSERT_EQ(read.size(), records.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        ASSERT_DOUBLE_EQ(read[i].first, records[i].first) << i;
        ASSERT_DOUBLE_EQ(read[i].second, records[i].second) << i;
    }

    // As the graph window hands a scan to its chart.
    TChartfx chart;
    const auto n = static_cast<int>(scan.points.size());
    chart.OpenData(TChartfx::kValues, 10, n);
    chart.OpenData(TChartfx::kXValues, 10, n);
    chart.setThisSerie(0);
    const QCPGraphData* made = scan.points.constData();
    chart.writePoints(std::move(scan.points));
    chart.CloseData(TChartfx::kValues);
    chart.CloseData(TChartfx::kXValues);
    ASSERT_EQ(chart.view()->graphCount(), 1);
    const QCPGraphDataContainer& shown = *chart.view()->graph(0)->data();
    ASSERT_EQ(shown.size(), n);
    EXPECT_EQ(&*shown.constBegin(), made) << "sorted or copied on the UI thread";
    EXPECT_TRUE(std::is_sorted(shown.constBegin(), shown.constEnd(), byKey));
    copies.deleteAll();
}

INSTANTIATE_TEST_SUITE_P(Files, RestartingTimesTest, ::testing::ValuesIn(kRestarts),
                         [](const auto& i) { return std::string(i.param.name); });

} // namespace
