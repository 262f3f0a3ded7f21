// The few transcendental functions that decide bytes of a prepared picture
// (the resampling's filter and sRGB curve, the smart window's entropy, the
// tone stage's gamma and lightness), written with the basic IEEE operations
// alone (+, -, *, / and exact scaling by powers of two) in a fixed order, so
// that every build computes the same double from the same argument. The C
// library's versions may differ in their last bits from one C library to
// another (glibc's and the WebAssembly build's), and those bits can reach
// the bytes.
#pragma once

// sin(pi x) for |x| <= 8.
double exact_sin_pi(double x);

// The sRGB curve (IEC 61966-2-1) from an encoded value 0..1 to linear
// light 0..1: a straight segment near black, then a power law of 2.4 offset
// so that the two meet.
double exact_srgb_to_linear(double encoded);

// The cube root of x >= 0, within a few of a double's last bits.
double exact_cbrt(double x);

// log2(x) for x > 0.
double exact_log2(double x);

// x^p for 0 <= x <= 1 and |p| <= 64 (0 for x = 0, 1 for x = 1, x for p =
// 1), through e^(p ln x) in double-double arithmetic: the nearest double but
// where x^p lies within about 2^-100 of halfway between two.
double exact_pow(double x, double p);

// exact_pow(x, p) * scale + 0.5, rounded down (the nearest whole number to
// x^p scale, upwards at a half), for scale >= 1: the same as from
// exact_pow, faster, the power in plain doubles and in double-doubles only
// where it lands near a half.
int exact_pow_rounded(double x, double p, double scale);
