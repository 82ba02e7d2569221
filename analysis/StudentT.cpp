#include "StudentT.h"

#include <cmath>
#include <limits>

namespace analysis {

namespace {

// The continued fraction of I_x(a, b), by the modified Lentz method. It converges fast for
// x < (a + 1) / (a + b + 2); the caller uses the symmetry I_x(a, b) = 1 - I_{1-x}(b, a)
// otherwise. The number of terms needed grows with sqrt(max(a, b)): the limit leaves room
// for a million degrees of freedom.
double betaContinuedFraction(double x, double a, double b)
{
    constexpr double kTiny = 1e-300;
    constexpr double kEps = 1e-15;
    constexpr int kMaxTerms = 100000;
    const double qab = a + b;
    const double qap = a + 1.0;
    const double qam = a - 1.0;
    double c = 1.0;
    double d = 1.0 - qab * x / qap;
    if (std::fabs(d) < kTiny)
        d = kTiny;
    d = 1.0 / d;
    double h = d;
    // One term of Lentz's method: the factor it multiplies the fraction's value by.
    const auto term = [&](double aa) {
        d = 1.0 + aa * d;
        if (std::fabs(d) < kTiny)
            d = kTiny;
        c = 1.0 + aa / c;
        if (std::fabs(c) < kTiny)
            c = kTiny;
        d = 1.0 / d;
        return d * c;
    };
    for (int m = 1; m <= kMaxTerms; ++m) {
        const double m2 = 2.0 * m;
        h *= term(m * (b - m) * x / ((qam + m2) * (a + m2)));
        const double del = term(-(a + m) * (qab + m) * x / ((a + m2) * (qap + m2)));
        h *= del;
        if (std::fabs(del - 1.0) < kEps)
            break;
    }
    return h;
}

} // namespace

double regularizedIncompleteBeta(double x, double a, double b)
{
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;
    const double logFront =
        std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x);
    const double front = std::exp(logFront);
    if (x < (a + 1.0) / (a + b + 2.0))
        return front * betaContinuedFraction(x, a, b) / a;
    return 1.0 - front * betaContinuedFraction(1.0 - x, b, a) / b;
}

double studentTCdf(double t, double dof)
{
    // P(|T| > |t|) = I_{dof / (dof + t^2)}(dof / 2, 1 / 2).
    const double tail = 0.5 * regularizedIncompleteBeta(dof / (dof + t * t), 0.5 * dof, 0.5);
    return t >= 0.0 ? 1.0 - tail : tail;
}

double studentTQuantile(double p, double dof)
{
    if (!(p > 0.0 && p < 1.0))
        return std::numeric_limits<double>::quiet_NaN();
    if (p == 0.5)
        return 0.0;
    if (p < 0.5)
        return -studentTQuantile(1.0 - p, dof);
    // Bisection on the monotone cdf: slow beside Newton, but it cannot step out of the
    // bracket in the heavy tails of few degrees of freedom, and the trend asks for one
    // quantile per fit.
    double lo = 0.0;
    double hi = 1.0;
    while (studentTCdf(hi, dof) < p && hi < 1e300)
        hi *= 2.0;
    for (int i = 0; i < 200 && hi - lo > 1e-13 * hi; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (studentTCdf(mid, dof) < p)
            lo = mid;
        else
            hi = mid;
    }
    return 0.5 * (lo + hi);
}

} // namespace analysis
