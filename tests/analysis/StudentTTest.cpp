/*
 * Checks the Student t quantile, its distribution function and the regularized incomplete beta
 * function against values obtained independently of them. Quantiles are compared with a printed
 * table and with closed forms, then fed back through the distribution function to recover the
 * probability. The beta function is tested directly at points with simple exact results, so a
 * failure there helps tell an error in it from one in the quantile search.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "StudentT.h"

namespace {

using namespace analysis;

struct QuantileCase {
    double p;
    double dof;
    double t; // from the printed tables, four decimals
};

// The 0.95 row is the one the trend's 90 % interval uses.
const QuantileCase kTable[] = {
    {0.95, 1, 6.3138},   {0.95, 2, 2.9200},   {0.95, 3, 2.3534},   {0.95, 4, 2.1318},
    {0.95, 5, 2.0150},   {0.95, 6, 1.9432},   {0.95, 7, 1.8946},   {0.95, 8, 1.8595},
    {0.95, 9, 1.8331},   {0.95, 10, 1.8125},  {0.95, 20, 1.7247},  {0.95, 30, 1.6973},
    {0.95, 60, 1.6706},  {0.95, 120, 1.6577}, {0.95, 1e6, 1.6449}, // the normal's 1.64485
    {0.975, 1, 12.7062}, {0.975, 2, 4.3027},  {0.975, 5, 2.5706},  {0.975, 10, 2.2281},
    {0.975, 30, 2.0423}, {0.99, 20, 2.5280},  {0.995, 1, 63.6567}, {0.995, 5, 4.0321},
    {0.995, 10, 3.1693},
};

TEST(StudentT, QuantilesMatchThePrintedTable)
{
    for (const QuantileCase& c : kTable) {
        SCOPED_TRACE(testing::Message() << "p " << c.p << " dof " << c.dof);
        // Four printed decimals can be off by 0.00005 through rounding, so the tolerance cannot be
        // much tighter than this.
        EXPECT_NEAR(studentTQuantile(c.p, c.dof), c.t, 1e-4);
        // The lower tail mirrors the upper.
        EXPECT_NEAR(studentTQuantile(1.0 - c.p, c.dof), -c.t, 1e-4);
    }
}

TEST(StudentT, QuantilesMatchTheClosedFormsOfOneAndTwoDegrees)
{
    // One degree is the Cauchy distribution, two has t = (2p - 1) / sqrt(2 p (1 - p)).
    for (double p : {0.5, 0.6, 0.75, 0.9, 0.95, 0.975, 0.999, 0.01, 0.3}) {
        SCOPED_TRACE(p);
        const double cauchy = std::tan(std::numbers::pi * (p - 0.5));
        // The tolerance is relative for large values and absolute near zero. At p = 0.999 the
        // quantile is about 318, allowing about 3.2e-7; at p = 0.5 it is 0, where a purely
        // relative bound would demand exact equality.
        EXPECT_NEAR(studentTQuantile(p, 1), cauchy, 1e-9 * std::max(1.0, std::fabs(cauchy)));
        const double two = (2 * p - 1) / std::sqrt(2 * p * (1 - p));
        EXPECT_NEAR(studentTQuantile(p, 2), two, 1e-9 * std::max(1.0, std::fabs(two)));
    }
}

TEST(StudentT, CdfInvertsTheQuantile)
{
    // Includes a fractional 2.5, since degrees of freedom are passed as a double and need not be
    // whole.
    for (double dof : {1.0, 2.5, 3.0, 17.0, 400.0}) {
        for (double p : {0.001, 0.05, 0.5, 0.8, 0.95, 0.9999}) {
            SCOPED_TRACE(testing::Message() << "p " << p << " dof " << dof);
            EXPECT_NEAR(studentTCdf(studentTQuantile(p, dof), dof), p, 1e-10);
        }
    }
}

TEST(StudentT, IncompleteBetaAtKnownPoints)
{
    struct Case {
        double x, a, b, value;
    };
    // I_x(1, 1) = x; I_x(a, 1) = x^a; I_x(1, b) = 1 - (1 - x)^b; I_x(a, a) at 1/2 is 1/2.
    const Case cases[] = {
        {0.3, 1, 1, 0.3},
        {0.3, 4, 1, 0.0081},
        {0.8, 2.5, 1, std::pow(0.8, 2.5)},
        {0.2, 1, 3, 1 - std::pow(0.8, 3)},
        {0.5, 7.5, 7.5, 0.5},
        {0.0, 2, 3, 0.0},
        {1.0, 2, 3, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.a << " " << c.b);
        // For example, x = 0.3 with a = 4 and b = 1 gives 0.3^4 = 0.0081. The cases at x = 0 and x
        // = 1 pin the ends of the range to exactly 0 and 1, within rounding.
        EXPECT_NEAR(regularizedIncompleteBeta(c.x, c.a, c.b), c.value, 1e-12);
    }
}

} // namespace
