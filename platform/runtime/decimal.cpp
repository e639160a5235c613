/*
 * Does exact decimal arithmetic on a 128-bit scaled integer and its count of places. Operands of a
 * sum or comparison are first brought to the larger count through WithPlaces; products and
 * quotients work on the raw scaled integers. Where digits have to go, divideRounded drops them, or
 * shiftRounded when the value comes from a double, and both round halves away from zero. The
 * integer-part functions truncate through splitScaled instead. Values in the 64-bit range take a
 * shorter path with the same result.
 */
#include "platform/runtime/decimal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace rt {
namespace {

constexpr int kMaxPow10 = 38;  // 10^38 is the largest power of ten below 2^127

constexpr std::array<Int128, kMaxPow10 + 1> kPow10 = [] {
    std::array<Int128, kMaxPow10 + 1> t{};
    t[0] = 1;
    for (std::size_t i = 1; i < t.size(); ++i) {
        t[i] = t[i - 1] * 10;
    }
    return t;
}();

// An n outside 0 .. 38 gives the nearest table entry, so the index stays inside the table; the
// result is then not 10^n.
Int128 pow10(int n) {
    return kPow10[static_cast<std::size_t>(std::clamp(n, 0, kMaxPow10))];
}

// Number of bits of |v| (0 for 0).
int bitLength(Int128 v) {
    __extension__ typedef unsigned __int128 UInt128;
    auto u = static_cast<UInt128>(v);
    if (v < 0) {
        u = ~u + 1;  // |v| without overflow for the smallest value
    }
    int n = 0;
    while (u != 0) {
        u >>= 1;
        ++n;
    }
    return n;
}

Int128 abs128(Int128 v) {
    return v < 0 ? -v : v;
}

bool fitsInt64(Int128 v) {
    return v >= INT64_MIN && v <= INT64_MAX;
}

// a / b rounded to the nearest, halves away from zero.
Int128 divideRounded(Int128 a, Int128 b) {
    // INT64_MIN is kept out because negating it, or dividing it by -1, overflows 64 bits.
    if (fitsInt64(a) && fitsInt64(b) && a != INT64_MIN && b != INT64_MIN) {
        // The common case, without 128-bit division.
        const auto x = static_cast<std::int64_t>(a);
        const auto y = static_cast<std::int64_t>(b);
        std::int64_t q = x / y;
        const std::int64_t r = x % y;
        const std::int64_t ar = r < 0 ? -r : r;
        const std::int64_t ay = y < 0 ? -y : y;
        // Asks whether twice the remainder reaches the divisor, without doubling, which could
        // overflow. For -15 / 10, q is -1 and ar is 5; 5 >= 10 - 5 holds and the signs differ, so
        // q becomes -2.
        if (ar >= ay - ar) {
            q += ((x < 0) != (y < 0)) ? -1 : 1;
        }
        return q;
    }
    Int128 q = a / b;
    const Int128 ar = abs128(a % b);
    const Int128 ab = abs128(b);
    if (ar >= ab - ar) {
        q += ((a < 0) != (b < 0)) ? -1 : 1;
    }
    return q;
}

// The integer part and the rest of a scaled value, truncated toward zero.
struct WholeAndRest {
    Int128 whole;
    Int128 rest;
};

// The rest keeps the sign of the scaled value: -29 with 1 place gives -2 and -9, so whole and rest
// can simply be added back together.
WholeAndRest splitScaled(Int128 scaled, int places) {
    if (places == 0) {
        return {scaled, 0};
    }
    const Int128 p = pow10(places);
    // 10^18 is the largest power of ten that fits in 64 bits, hence the limit on places.
    if (fitsInt64(scaled) && places < 19) {
        const auto v = static_cast<std::int64_t>(scaled);
        const auto q = static_cast<std::int64_t>(p);
        return {v / q, v % q};
    }
    return {scaled / p, scaled % p};
}

double toDouble(Int128 v) {
    return fitsInt64(v) ? static_cast<double>(static_cast<std::int64_t>(v))
                        : static_cast<double>(v);
}

// a / 2^shift rounded to the nearest, halves away from zero (shift 1 .. 126).
Int128 shiftRounded(Int128 a, int shift) {
    __extension__ typedef unsigned __int128 UInt128;
    UInt128 u = static_cast<UInt128>(a);
    if (a < 0) {
        u = ~u + 1;
    }
    // Adding half of 2^shift to the magnitude before shifting rounds halves up, and restoring the
    // sign makes that away from zero: -5 shifted by 1 becomes (5 + 1) >> 1 = 3, then -3.
    const UInt128 q = (u + (static_cast<UInt128>(1) << (shift - 1))) >> shift;
    return a < 0 ? -static_cast<Int128>(q) : static_cast<Int128>(q);
}

}  // namespace

Decimal Decimal::FromScaled(Int128 scaled, int places) {
    Decimal d;
    if (places > kMaxPlaces) {
        // More places than a Decimal keeps: the value is stored by the rule, not mis-scaled.
        const int drop = places - kMaxPlaces;
        // Any 128-bit value divided by 10^39 or more is below one half, so it rounds to 0 without
        // a table entry for that power.
        scaled = drop > kMaxPow10 ? 0 : divideRounded(scaled, pow10(drop));
        places = kMaxPlaces;
    } else if (places < 0) {
        // Negative places stand for trailing zeros: 7 with -2 places becomes 700 with 0.
        scaled *= pow10(-places);
        places = 0;
    }
    d.m_scaled = scaled;
    d.m_places = places;
    return d;
}

Decimal Decimal::FromDouble(double value, int places) {
    places = std::clamp(places, 0, kMaxPlaces);
    if (!std::isfinite(value)) {
        return FromScaled(0, places);
    }
    // A double is m * 2^e exactly; scale by 10^places and round once.
    int exponent = 0;
    double mantissa = std::frexp(value, &exponent);
    // A double has 53 significant bits, so the mantissa scaled by 2^53 is a whole number and the
    // cast loses nothing.
    auto m = static_cast<std::int64_t>(std::ldexp(mantissa, 53));
    exponent -= 53;
    // Stays below 2^113 (53 bits times at most 10^18), so it cannot overflow. For 0.125 into 2
    // places, m is 2^52 and exponent -55; 100 * 2^52 / 2^55 is 12.5, which rounds to 13, or 0.13.
    Int128 scaledMantissa = static_cast<Int128>(m) * pow10(places);
    Int128 result;
    if (exponent >= 0) {
        if (bitLength(scaledMantissa) + exponent > 126) {
            return FromScaled(0, places);  // far beyond any field of the suite; never overflow
        }
        result = scaledMantissa << exponent;
    } else if (exponent < -120) {
        result = 0;
    } else {
        result = shiftRounded(scaledMantissa, -exponent);
    }
    return FromScaled(result, places);
}

Decimal operator+(const Decimal& a, const Decimal& b) {
    int places = std::max(a.m_places, b.m_places);
    return Decimal::FromScaled(a.WithPlaces(places).m_scaled + b.WithPlaces(places).m_scaled,
                               places);
}

Decimal operator-(const Decimal& a, const Decimal& b) {
    return a + (-b);
}

Decimal operator*(const Decimal& a, const Decimal& b) {
    // The raw product goes in with 0 places so that FromScaled leaves it alone; the real count is
    // set at the end. Up to 18 places the product is exact, beyond that it is rounded once: 1.23 *
    // -0.2 is -246 with 3 places.
    Decimal product = Decimal::FromScaled(a.m_scaled * b.m_scaled, 0);
    int places = a.m_places + b.m_places;
    if (places > Decimal::kMaxPlaces) {
        product.m_scaled = divideRounded(product.m_scaled, pow10(places - Decimal::kMaxPlaces));
        places = Decimal::kMaxPlaces;
    }
    product.m_places = places;
    return product;
}

Decimal Decimal::Divide(const Decimal& a, const Decimal& b, int places) {
    places = std::clamp(places, 0, kMaxPlaces);
    if (b.m_scaled == 0) {
        return FromScaled(0, places);
    }
    // a/b = (sa / 10^pa) / (sb / 10^pb); scaled result = sa * 10^(places + pb - pa) / sb.
    int shift = places + b.m_places - a.m_places;
    Int128 numerator = a.m_scaled;
    Int128 denominator = b.m_scaled;
    // Scaling whichever side needs it keeps the work in integers until the single rounding. 1 / 8
    // into 2 places has shift 2: 100 / 8 is 12 rest 4, rounded to 13, or 0.13.
    if (shift >= 0) {
        numerator *= pow10(shift);
    } else {
        denominator *= pow10(-shift);
    }
    return FromScaled(divideRounded(numerator, denominator), places);
}

Decimal Decimal::WithPlaces(int places) const {
    places = std::clamp(places, 0, kMaxPlaces);
    if (places == m_places) {
        return *this;
    }
    if (places > m_places) {
        return FromScaled(m_scaled * pow10(places - m_places), places);
    }
    return FromScaled(divideRounded(m_scaled, pow10(m_places - places)), places);
}

Decimal Decimal::IntegerPart() const {
    return FromScaled(splitScaled(m_scaled, m_places).whole, 0);
}

std::int32_t Decimal::TruncateToInt32() const {
    const Int128 whole = splitScaled(m_scaled, m_places).whole;
    auto bits = static_cast<std::uint32_t>(whole);  // modulo 2^32
    std::int32_t out;
    std::memcpy(&out, &bits, sizeof out);
    return out;
}

std::int64_t Decimal::Mod(std::int64_t divisor) const {
    if (divisor <= 0) {
        return 0;
    }
    const Int128 whole = splitScaled(m_scaled, m_places).whole;
    Int128 r = fitsInt64(whole) ? static_cast<std::int64_t>(whole) % divisor : whole % divisor;
    // The remainder takes the sign of the whole part; one added divisor brings it into range, as
    // -1 by 8640000 becomes 8639999.
    if (r < 0) {
        r += divisor;
    }
    return static_cast<std::int64_t>(r);
}

double Decimal::ToDouble() const {
    // Integer and fraction apart, so the integers of the suite (below 2^53) stay exact.
    const auto [whole, frac] = splitScaled(m_scaled, m_places);
    if (frac == 0) {
        return toDouble(whole);
    }
    return toDouble(whole) + toDouble(frac) / toDouble(pow10(m_places));
}

std::string Decimal::ToString() const {
    // Built backwards and reversed: no inserts at the front (and no false -Wrestrict at -O3).
    __extension__ typedef unsigned __int128 UInt128;
    UInt128 v = static_cast<UInt128>(m_scaled);
    if (m_scaled < 0) {
        v = ~v + 1;
    }
    std::string out;
    int written = 0;
    do {
        if (m_places > 0 && written == m_places) {
            out.push_back('.');
        }
        out.push_back(static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
        // Running until written exceeds m_places pads with zeros and leaves a digit before the
        // point: 5 with 2 places is built as "50.0" and reversed to "0.05".
        ++written;
    } while (v != 0 || written <= m_places);
    if (m_scaled < 0) {
        out.push_back('-');
    }
    std::reverse(out.begin(), out.end());
    return out;
}

bool operator==(const Decimal& a, const Decimal& b) {
    return (a <=> b) == std::strong_ordering::equal;
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    // Compares by value, not by representation: 1.50 and 1.5 both become 150 with 2 places and are
    // equal.
    int places = std::max(a.m_places, b.m_places);
    Int128 x = a.WithPlaces(places).m_scaled;
    Int128 y = b.WithPlaces(places).m_scaled;
    return x < y ? std::strong_ordering::less
                 : (x > y ? std::strong_ordering::greater : std::strong_ordering::equal);
}

}  // namespace rt
