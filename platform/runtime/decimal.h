#pragma once
// Exact decimal numbers.
//
// `Decimal` is a signed scaled integer: value = scaled / 10^places, exact under +, - and *.
// Storing a value into fewer places (a quotient, a double, or a wider value into a field)
// rounds to the nearest, halves away from zero: the one rule of the suite. Rounding keeps a
// value that went through a double (a Star Date passed as a double) on the decimal it came
// from, which truncation would not.
//
// `FixedDecimal<Digits, Places>` is a field of a fixed number of digits and places (the
// `StarDate` and `RealBigNumber` of the calculators); every store goes through the rule.
// The scaled integer has 128 bits (38 digits): every number of the suite lies far inside it, and
// beyond it nothing is checked. A double beyond every field (or not finite) is stored as 0.
// Values are plain data: no state is shared, so any thread may use them.

#include <compare>
#include <cstdint>
#include <string>

namespace rt {

__extension__ typedef __int128 Int128;

class Decimal {
public:
    static constexpr int kMaxPlaces = 18;

    constexpr Decimal() = default;
    static Decimal FromScaled(Int128 scaled, int places);
    static Decimal FromInt(std::int64_t value) { return FromScaled(value, 0); }
    // The double's value put into `places` by the rule (the double is read exactly, then rounded).
    static Decimal FromDouble(double value, int places);

    Int128 Scaled() const { return m_scaled; }
    int Places() const { return m_places; }
    bool IsZero() const { return m_scaled == 0; }
    bool IsNegative() const { return m_scaled < 0; }

    // Exact; the result has the larger of the places (the sum of them for *).
    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    Decimal operator-() const { return FromScaled(-m_scaled, m_places); }

    // The quotient a / b stored into `places` by the rule. b must not be zero.
    static Decimal Divide(const Decimal& a, const Decimal& b, int places);

    // The same value with `places` places: exact when places grow, by the rule when they shrink.
    Decimal WithPlaces(int places) const;
    // The integer part, truncated toward zero.
    Decimal IntegerPart() const;
    // Truncated toward zero, then taken modulo 2^32 into a signed 32-bit integer.
    std::int32_t TruncateToInt32() const;
    // The remainder by a positive integer divisor, always in 0 .. divisor - 1 (of the integer
    // part).
    std::int64_t Mod(std::int64_t divisor) const;
    double ToDouble() const;

    // Plain digits: "-123.45000" (places as stored), for tests and messages.
    std::string ToString() const;

    friend bool operator==(const Decimal& a, const Decimal& b);
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

private:
    Int128 m_scaled = 0;
    int m_places = 0;
};

template <int Digits, int Places>
class FixedDecimal {
    static_assert(Digits > Places && Digits <= 30 && Places >= 0 && Places <= Decimal::kMaxPlaces);

public:
    static constexpr int kDigits = Digits;
    static constexpr int kPlaces = Places;

    FixedDecimal() = default;
    FixedDecimal(const Decimal& value) : m_value(value.WithPlaces(Places)) {}  // NOLINT: a store
    FixedDecimal& operator=(const Decimal& value) {
        m_value = value.WithPlaces(Places);
        return *this;
    }
    // Stores a double as a field of this kind does: by the rule into Places.
    static FixedDecimal FromDouble(double value) { return Decimal::FromDouble(value, Places); }

    const Decimal& Value() const { return m_value; }
    operator const Decimal&() const { return m_value; }  // NOLINT: reads are free
    double ToDouble() const { return m_value.ToDouble(); }
    bool IsZero() const { return m_value.IsZero(); }

private:
    Decimal m_value = Decimal::FromScaled(0, Places);
};

// The calculator's numbers: 15 digits with 8 places, the 7-place end Star Date, and the 21-digit
// integer Real Big Number.
using StarDate = FixedDecimal<15, 8>;
using StarDate7 = FixedDecimal<15, 7>;
using RealBigNumber = FixedDecimal<21, 0>;

}  // namespace rt
