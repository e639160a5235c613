#include "platform/runtime/decimal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace rt {
namespace {

Int128 pow10(int n) {
    Int128 p = 1;
    for (int i = 0; i < n; ++i) {
        p *= 10;
    }
    return p;
}

Int128 abs128(Int128 v) {
    return v < 0 ? -v : v;
}

// a / b rounded to the nearest, halves away from zero.
Int128 divideRounded(Int128 a, Int128 b) {
    Int128 q = a / b;
    Int128 r = a % b;
    if (2 * abs128(r) >= abs128(b)) {
        q += ((a < 0) != (b < 0)) ? -1 : 1;
    }
    return q;
}

}  // namespace

Decimal Decimal::FromScaled(Int128 scaled, int places) {
    Decimal d;
    d.m_scaled = scaled;
    d.m_places = std::clamp(places, 0, kMaxPlaces);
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
    auto m = static_cast<std::int64_t>(std::ldexp(mantissa, 53));
    exponent -= 53;
    Int128 scaledMantissa = static_cast<Int128>(m) * pow10(places);
    Int128 result;
    if (exponent >= 0) {
        if (exponent > 60) {
            return FromScaled(0, places);  // far beyond any field of the suite
        }
        result = scaledMantissa << exponent;
    } else if (exponent < -120) {
        result = 0;
    } else {
        result = divideRounded(scaledMantissa, static_cast<Int128>(1) << -exponent);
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
    return FromScaled(m_scaled / pow10(m_places), 0);
}

std::int32_t Decimal::TruncateToInt32() const {
    Int128 whole = m_scaled / pow10(m_places);
    auto bits = static_cast<std::uint32_t>(whole);  // modulo 2^32
    std::int32_t out;
    std::memcpy(&out, &bits, sizeof out);
    return out;
}

std::int64_t Decimal::Mod(std::int64_t divisor) const {
    if (divisor <= 0) {
        return 0;
    }
    Int128 whole = m_scaled / pow10(m_places);
    Int128 r = whole % divisor;
    if (r < 0) {
        r += divisor;
    }
    return static_cast<std::int64_t>(r);
}

double Decimal::ToDouble() const {
    // Integer and fraction apart, so the integers of the suite (below 2^53) stay exact.
    Int128 p = pow10(m_places);
    Int128 whole = m_scaled / p;
    Int128 frac = m_scaled % p;
    return static_cast<double>(whole) + static_cast<double>(frac) / static_cast<double>(p);
}

std::string Decimal::ToString() const {
    Int128 v = abs128(m_scaled);
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    } while (v != 0);
    if (m_places > 0) {
        if (static_cast<int>(digits.size()) <= m_places) {
            digits.insert(0, static_cast<std::size_t>(m_places) - digits.size() + 1, '0');
        }
        digits.insert(digits.size() - static_cast<std::size_t>(m_places), ".");
    }
    if (m_scaled < 0) {
        digits.insert(0, "-");
    }
    return digits;
}

bool operator==(const Decimal& a, const Decimal& b) {
    return (a <=> b) == std::strong_ordering::equal;
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    int places = std::max(a.m_places, b.m_places);
    Int128 x = a.WithPlaces(places).m_scaled;
    Int128 y = b.WithPlaces(places).m_scaled;
    return x < y ? std::strong_ordering::less
                 : (x > y ? std::strong_ordering::greater : std::strong_ordering::equal);
}

}  // namespace rt
