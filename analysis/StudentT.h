#pragma once

namespace analysis {

// Student's t distribution with `dof` degrees of freedom (dof > 0, not necessarily whole).
// Written here because the trend needs only these two numbers and no maths library is
// linked; accurate to about 1e-10.
double studentTCdf(double t, double dof);

// The t with studentTCdf(t, dof) == p, for 0 < p < 1.
double studentTQuantile(double p, double dof);

// The regularized incomplete beta function I_x(a, b), 0 <= x <= 1, a, b > 0.
double regularizedIncompleteBeta(double x, double a, double b);

} // namespace analysis
