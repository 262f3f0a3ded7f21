#include "exact/exact_math.h"

#include <array>
#include <cmath>

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kLn2 = 0.6931471805599453;
constexpr double kSqrtHalf = 0.7071067811865476;
// Terms of the series: enough that the first left out is below a double's
// last bit over the reduced range.
constexpr int kSineTerms = 13;
constexpr int kLogTerms = 13;       // |s|^27 / 27 below 2^-70
constexpr int kQuickExpTerms = 17;  // |r|^18 / 18! below 2^-80
// How near a rounding point quick_pow's result, times the scale, must land
// for the double-double power to decide: far above quick_pow's error (below
// 1e-11 of the scale for any |p ln x| up to 4000).
constexpr double kNearRounding = 1e-9;
constexpr int kRootSteps = 8;
constexpr double kSrgbKnee = 0.04045;
constexpr double kSrgbSlope = 12.92;
constexpr double kSrgbOffset = 0.055;
constexpr double kSrgbExponent = 2.4;

// The cube root of x > 0, by Newton's iteration on y^3 = x: x = m 2^(3q +
// r) with m in [0.5, 1), the root 2^q times that of m 2^r; from a rough
// first guess, one step lands above the root, and from above the steps fall
// steadily until they settle, at most kRootSteps of them.
double cube_root(double x) {
    int exponent = 0;
    const double mantissa = std::frexp(x, &exponent);  // exact
    int whole = exponent / 3, rest = exponent % 3;
    if (rest < 0) {
        rest += 3;
        whole -= 1;
    }
    const double reduced = std::ldexp(mantissa, rest);  // 0.5 <= reduced < 4, exact
    constexpr double kRootOfTwo[] = {1.0, 1.2599, 1.5874};
    double y = (0.6 + 0.4 * mantissa) * kRootOfTwo[rest];  // within 2 % of the root
    y = (2.0 * y + reduced / (y * y)) / 3.0;               // now at or above it
    for (int step = 0; step < kRootSteps; ++step) {
        const double next = (2.0 * y + reduced / (y * y)) / 3.0;
        if (!(next < y)) break;
        y = next;
    }
    return std::ldexp(y, whole);  // exact
}

// ln x for x > 0 as exponent ln 2 + the returned part: x = m 2^e with m in
// [sqrt(1/2), sqrt(2)), ln m = 2 atanh(s), s = (m - 1) / (m + 1), |s| < 0.172.
double log_of_mantissa(double x, int* exponent) {
    double m = std::frexp(x, exponent);  // exact: 0.5 <= m < 1
    if (m < kSqrtHalf) {
        m *= 2.0;
        *exponent -= 1;
    }
    static const auto odd = [] {  // 1 / (2k + 1)
        std::array<double, kLogTerms + 1> t{};
        for (int k = 0; k <= kLogTerms; ++k) t[k] = 1.0 / (2.0 * k + 1.0);
        return t;
    }();
    const double s = (m - 1.0) / (m + 1.0), s2 = s * s;
    double sum = 0.0;
    for (int k = kLogTerms; k >= 0; --k) sum = odd[k] + s2 * sum;
    return 2.0 * s * sum;
}

// x^p for 0 < x < 1 in plain doubles, e^(p ln x): within about |p ln x|
// of a double's last bits.
double quick_pow(double x, double p) {
    int exponent = 0;
    const double part = log_of_mantissa(x, &exponent);
    const double t = p * (exponent * kLn2 + part);
    const double k = std::nearbyint(t / kLn2);
    const double r = t - k * kLn2;
    static const auto inverse = [] {  // 1 / n
        std::array<double, kQuickExpTerms + 1> t{};
        for (int n = 1; n <= kQuickExpTerms; ++n) t[n] = 1.0 / n;
        return t;
    }();
    double sum = 1.0;
    for (int n = kQuickExpTerms; n >= 1; --n) sum = 1.0 + sum * r * inverse[n];
    return std::ldexp(sum, static_cast<int>(k));
}

// Double-doubles: a value as the unevaluated sum hi + lo, |lo| within half
// of hi's last bit, for the power, whose e^(p ln x) would otherwise lose
// |p ln x| of the last bits and round exact results (0.25^0.5) off.
struct Wide {
    double hi, lo;
};

Wide quick_sum(double a, double b) {  // |a| >= |b|
    const double s = a + b;
    return Wide{s, b - (s - a)};
}

Wide exact_sum(double a, double b) {
    const double s = a + b, bb = s - a;
    return Wide{s, (a - (s - bb)) + (b - bb)};
}

// a = hi + lo with each half of 26 bits, so that their products are exact.
Wide split(double a) {
    constexpr double kSplitter = 134217729.0;  // 2^27 + 1
    const double c = kSplitter * a, hi = c - (c - a);
    return Wide{hi, a - hi};
}

Wide exact_product(double a, double b) {
    const double p = a * b;
    const Wide x = split(a), y = split(b);
    return Wide{p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

Wide add(const Wide& a, const Wide& b) {
    Wide s = exact_sum(a.hi, b.hi);
    return quick_sum(s.hi, s.lo + a.lo + b.lo);
}

Wide multiply(const Wide& a, const Wide& b) {
    const Wide p = exact_product(a.hi, b.hi);
    return quick_sum(p.hi, p.lo + (a.hi * b.lo + a.lo * b.hi));
}

Wide divide(const Wide& a, const Wide& b) {
    const double q1 = a.hi / b.hi;
    const Wide r = add(a, multiply(Wide{-q1, 0.0}, b));
    const double q2 = r.hi / b.hi;
    const Wide r2 = add(r, multiply(Wide{-q2, 0.0}, b));
    const double q3 = r2.hi / b.hi;
    return add(quick_sum(q1, q2), Wide{q3, 0.0});
}

constexpr Wide kWideLn2{0.6931471805599453, 2.3190468138462996e-17};
constexpr int kWideLogTerms = 30;
constexpr int kWideExpTerms = 27;

// ln x for x > 0, as a double-double (as log_of_mantissa).
Wide wide_log(double x) {
    int exponent = 0;
    double m = std::frexp(x, &exponent);
    if (m < kSqrtHalf) {
        m *= 2.0;
        exponent -= 1;
    }
    const Wide s = divide(Wide{m - 1.0, 0.0}, exact_sum(m, 1.0));  // m - 1 is exact
    const Wide s2 = multiply(s, s);
    Wide sum{0.0, 0.0};
    for (int k = kWideLogTerms; k >= 0; --k)
        sum = add(divide(Wide{1.0, 0.0}, Wide{2.0 * k + 1.0, 0.0}), multiply(s2, sum));
    return add(multiply(Wide{static_cast<double>(exponent), 0.0}, kWideLn2),
               multiply(Wide{2.0, 0.0}, multiply(s, sum)));
}

// e^t for a double-double t at most 0 (down to where e^t is 0): 2^k e^r,
// k = round(t / ln 2), e^r by its series.
double wide_exp(const Wide& t) {
    const double k = std::nearbyint(t.hi / kWideLn2.hi);
    const Wide r = add(t, multiply(Wide{-k, 0.0}, kWideLn2));
    Wide sum{1.0, 0.0};
    for (int n = kWideExpTerms; n >= 1; --n)
        sum = add(Wide{1.0, 0.0}, divide(multiply(sum, r), Wide{static_cast<double>(n), 0.0}));
    return std::ldexp(sum.hi + sum.lo, static_cast<int>(k));
}

}  // namespace

double exact_sin_pi(double x) {
    const double whole = std::nearbyint(x);  // exact, in the default rounding mode
    const double r = x - whole;              // exact for |x| <= 8: |r| <= 0.5
    const double t = kPi * r, t2 = t * t;
    // t - t^3/3! + t^5/5! - ..., by Horner from the smallest term.
    double sum = 0.0;
    for (int k = kSineTerms; k >= 1; --k) sum = 1.0 - sum * t2 / ((2.0 * k) * (2.0 * k + 1.0));
    const double s = t * sum;
    const long long n = static_cast<long long>(whole);
    return n % 2 == 0 ? s : -s;
}

double exact_srgb_to_linear(double encoded) {
    if (encoded <= kSrgbKnee) return encoded / kSrgbSlope;
    return exact_pow((encoded + kSrgbOffset) / (1.0 + kSrgbOffset), kSrgbExponent);
}

double exact_cbrt(double x) { return x <= 0.0 ? 0.0 : cube_root(x); }

double exact_log2(double x) {
    int exponent = 0;
    const double part = log_of_mantissa(x, &exponent);
    return exponent + part / kLn2;  // a power of two exactly
}

double exact_pow(double x, double p) {
    if (x <= 0.0) return 0.0;
    if (x == 1.0 || p == 0.0) return 1.0;
    if (p == 1.0) return x;
    return wide_exp(multiply(Wide{p, 0.0}, wide_log(x)));
}

int exact_pow_rounded(double x, double p, double scale) {
    if (x <= 0.0 || x == 1.0 || p == 0.0 || p == 1.0) return static_cast<int>(exact_pow(x, p) * scale + 0.5);
    const double quick = quick_pow(x, p) * scale + 0.5;
    const double below = std::floor(quick);
    if (quick - below > kNearRounding && below + 1.0 - quick > kNearRounding) return static_cast<int>(below);
    return static_cast<int>(exact_pow(x, p) * scale + 0.5);
}
