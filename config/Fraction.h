#pragma once

#include <compare>
#include <cstdint>
#include <numeric>

namespace config {

// An exact non-negative quantity such as hours or days, kept as a reduced fraction so the
// period rule compares without rounding. The denominator is always positive.
struct Fraction {
    std::int64_t num = 0;
    std::int64_t den = 1;

    static constexpr Fraction of(std::int64_t n, std::int64_t d)
    {
        if (d < 0) {
            n = -n;
            d = -d;
        }
        const std::int64_t g = std::gcd(n, d);
        return g > 1 ? Fraction{n / g, d / g} : Fraction{n, d};
    }

    constexpr double toDouble() const
    {
        return static_cast<double>(num) / static_cast<double>(den);
    }

    friend constexpr Fraction operator+(Fraction a, Fraction b)
    {
        return of(a.num * b.den + b.num * a.den, a.den * b.den);
    }
    friend constexpr Fraction operator/(Fraction a, std::int64_t d) { return of(a.num, a.den * d); }

    friend constexpr bool operator==(Fraction a, Fraction b)
    {
        return a.num * b.den == b.num * a.den;
    }
    friend constexpr std::strong_ordering operator<=>(Fraction a, Fraction b)
    {
        return a.num * b.den <=> b.num * a.den;
    }
};

} // namespace config
