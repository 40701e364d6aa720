// The script's Math: static members only, taking and giving the script's number. Most functions
// hand the double value of their argument to the C library; `sign`, `max`, `min`, `hypot`, `imul`,
// `clz32`, `fround` and `random` have rules of their own.
//
// Every conversion is defined: NaN, infinities and values beyond 64 bits reach `imul` and `clz32`
// through the number's saturating integer conversion (NaN and infinities give 0 and 32 first), and
// `random` draws from the system's secure source and stays below 1.
#pragma once

#include "foundation/core/Any.h"
#include "foundation/stdlib/NumberOperators.h"

#include <cmath>
#include <initializer_list>
#include <optional>
#include <type_traits>
#include <vector>

namespace zyl {

namespace math_detail {

// Whole results of small magnitude (what floor, ceil, round and trunc mostly answer) come from a
// table of shared double numbers made once: a number object is immutable, so handing out the same
// one for the same value is what the platform's own number class does for its small values, and
// it spares an allocation and a free per call. They are permanent, so handing one out and letting
// it go count nothing. -0 is never shared (its sign must survive).
constexpr int kSharedWholes = 1024;
// The table, indexed from -kSharedWholes.
const Number* makeSharedWholes();
inline const Number* sharedWholes()
{
    static const Number* const table = makeSharedWholes();
    return table;
}

// One or more arguments, every one a number.
template <class... N>
concept Numbers = sizeof...(N) > 0 && (std::is_same_v<N, Number> && ...);

// A permanent number is never counted, so handing one out needs no retain.
inline Number sharedWhole(int whole)
{
    return Number(sharedWholes()[whole].get(), rt::Adopt::Yes);
}

inline Number wholeOrDouble(double value)
{
    if (value >= -kSharedWholes && value <= kSharedWholes) {
        auto whole = static_cast<int>(value);
        if (whole == value && (whole != 0 || !std::signbit(value)))
            return sharedWhole(whole);
    }
    return makeDouble(value);
}

enum class Rounding { Floor, Ceil, Trunc };

// floor, ceil and trunc of an argument whose result is a shared whole take that whole from the
// integer conversion (toward zero) and a comparison, without computing the rounded double first:
// where the processor has no rounding instruction the compiler spells that out in some twenty.
// Their zero result keeps the argument's sign (-0.5 ceils to -0), which is never shared.
template <Rounding How> inline Number rounded(double x)
{
    // The arguments whose result is within the table; NaN fails every comparison.
    constexpr double limit = kSharedWholes;
    bool shared;
    if constexpr (How == Rounding::Floor)
        shared = x >= -limit && x < limit + 1;
    else if constexpr (How == Rounding::Ceil)
        shared = x > -limit - 1 && x <= limit;
    else
        shared = x > -limit - 1 && x < limit + 1;
    if (shared) {
        auto whole = static_cast<int>(x);
        if constexpr (How == Rounding::Floor)
            whole -= x < whole;
        else if constexpr (How == Rounding::Ceil)
            whole += x > whole;
        if (whole != 0 || !std::signbit(x))
            return sharedWhole(whole);
    }
    if constexpr (How == Rounding::Floor)
        return makeDouble(std::floor(x));
    else if constexpr (How == Rounding::Ceil)
        return makeDouble(std::ceil(x));
    else
        return makeDouble(std::trunc(x));
}

} // namespace math_detail

class Math final {
public:
    Math() = delete;

    // The constants, each a new double number.
    static Number E();
    static Number LN10();
    static Number LN2();
    static Number LOG10E();
    static Number LOG2E();
    static Number PI();
    static Number SQRT1_2();
    static Number SQRT2();

    static Number abs(const Number& x);
    static Number acos(const Number& x);
    static Number acosh(const Number& x);
    static Number asin(const Number& x);
    static Number asinh(const Number& x);
    static Number atan(const Number& x);
    static Number atanh(const Number& x);
    static Number cbrt(const Number& x);
    // The rounding members are written here: over a million numbers read from memory, a loop that
    // calls them keeps several reads in flight, where a call into the library per number kept one.
    static Number ceil(const Number& x)
    {
        return math_detail::rounded<math_detail::Rounding::Ceil>(doubleOf(x));
    }
    static Number cos(const Number& x);
    static Number cosh(const Number& x);
    static Number exp(const Number& x);
    static Number expm1(const Number& x);
    static Number floor(const Number& x)
    {
        return math_detail::rounded<math_detail::Rounding::Floor>(doubleOf(x));
    }
    static Number log(const Number& x);
    static Number log10(const Number& x);
    static Number log1p(const Number& x);
    static Number log2(const Number& x);
    // Halves away from zero: round(-2.5) is -3.
    static Number round(const Number& x);
    static Number sin(const Number& x);
    static Number sinh(const Number& x);
    static Number sqrt(const Number& x);
    static Number tan(const Number& x);
    static Number tanh(const Number& x);
    static Number trunc(const Number& x)
    {
        return math_detail::rounded<math_detail::Rounding::Trunc>(doubleOf(x));
    }
    static Number atan2(const Number& y, const Number& x);
    static Number pow(const Number& base, const Number& exponent);
    // The integer 1, -1 or 0 (also for -0 and NaN).
    static Number sign(const Number& x);
    // The chosen argument itself (ties keep the earlier one; NaN only when first); without
    // arguments a double -Infinity (max) or +Infinity (min).
    static Number max(const std::vector<Number>& values);
    static Number min(const std::vector<Number>& values);
    // Numbers given one by one are compared where they are, without gathering them in a vector, and
    // the chosen one comes back as the caller's own reference: reading it, the common use, counts
    // nothing (two atomic operations were most of a call's cost). Keep it by copying it; as with
    // std::max, a reference bound past the statement whose temporaries it names dangles.
    template <class... N>
    requires math_detail::Numbers<N...>
    static const Number& max(const N&... values) { return choose<true>(values...); }
    template <class... N>
    requires math_detail::Numbers<N...>
    static const Number& min(const N&... values) { return choose<false>(values...); }
    template <class... N> static Number max(const N&... values)
    {
        return max(std::vector<Number> { values... });
    }
    template <class... N> static Number min(const N&... values)
    {
        return min(std::vector<Number> { values... });
    }
    static Number hypot(const std::vector<Number>& values);
    // Two numbers, the common case, without gathering them in a vector.
    static Number hypot(const Number& x, const Number& y);
    template <class... N> static Number hypot(const N&... values)
    {
        return hypot(std::vector<Number> { values... });
    }
    // The low 32 bits of the product of the two 32-bit integer values; 0 when either is NaN or
    // infinite.
    static Number imul(const Number& a, const Number& b);
    // Leading zero bits of the 32-bit integer value (texts read as decimal integers); 32 for
    // nothing, other values, NaN, infinities and negative values.
    static Number clz32(const std::optional<Any>& value);
    // Single precision with at most six decimals.
    static Number fround(const Number& x);
    static Double fround(Double x);
    // A double from 0 up to, not including, 1 in steps of 2^-53, without bias.
    static Number random();

private:
    static double doubleOf(const Number& n) { return n ? n->doubleValue() : __builtin_nan(""); }
    // max and min over arguments without gathering them first: the first strictly greater (less)
    // one wins, so ties keep the earlier argument and a NaN is chosen only when it comes first.
    template <bool Greater, class... N> static const Number& choose(const N&... values)
    {
        const Number* chosen = nullptr;
        auto consider = [&](const Number& value) {
            if (!chosen
                || (Greater ? doubleOf(value) > doubleOf(*chosen) : doubleOf(value) < doubleOf(*chosen)))
                chosen = &value;
        };
        (consider(values), ...);
        return *chosen;
    }
};

} // namespace zyl
