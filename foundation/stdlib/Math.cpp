#include "foundation/stdlib/Math.h"

#include "foundation/stdlib/FixedWidthNumbers.h"

#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"

#include <openssl/rand.h>
#include <sys/random.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <utility>

namespace zyl {

namespace {

double doubleOf(const Number& x)
{
    return x ? x->doubleValue() : std::numeric_limits<double>::quiet_NaN();
}

Number doubleResult(double value)
{
    return math_detail::wholeOrDouble(value);
}

template <double (*Function)(double)> Number apply(const Number& x)
{
    return doubleResult(Function(doubleOf(x)));
}

// The number's own conversion to 64 bits (saturating; NaN gives 0), kept to its low 32 bits.
int32_t low32(const Number& x)
{
    long long whole = x ? x->longLongValue() : 0;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(whole)));
}

// A text read as a signed 32-bit decimal integer: white space, a sign, digits up to the first
// other character; 0 without digits, the nearest end of the range when it overflows.
long long int32OfText(const String& text)
{
    size_t at = 0;
    while (at < text.size() && (text[at] == u' ' || (text[at] >= u'\t' && text[at] <= u'\r')))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == u'+' || text[at] == u'-'))
        negative = text[at++] == u'-';
    long long value = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
        value = value * 10 + (text[at] - u'0');
        if (value > 2147483648LL)
            break;
    }
    value = negative ? -value : value;
    return std::max<long long>(std::min<long long>(value, 2147483647LL), -2147483648LL);
}

// 53 bits from a secure source: OpenSSL's random generator, a deterministic generator over AES
// that the kernel's source seeds and reseeds (and that starts afresh in a forked child), or the
// kernel's source itself should it fail. The kernel's generator costs three times OpenSSL's per
// byte here, and was most of the cost of a number. The thread draws 4 KB at a time, since one call
// per number costs far more than the number: so every 64-bit word gives one value and keeps its
// other 11 bits, and the kept bits of five words (55) give a sixth value.
struct RandomPool {
    uint64_t words[512];
    size_t next { 512 };
    uint64_t spare { 0 };
    int spareBits { 0 };
};

// Only a pointer lives in thread-local storage, reached without a call into the dynamic linker
// (initial-exec: one pointer, which fits the static room glibc keeps for libraries opened at run
// time, as shellapp opens this one).
thread_local RandomPool* t_randomPool __attribute__((tls_model("initial-exec"))) = nullptr;

struct RandomPoolEnd {
    ~RandomPoolEnd() { delete std::exchange(t_randomPool, nullptr); }
};

RandomPool& randomPool()
{
    if (RandomPool* pool = t_randomPool)
        return *pool;
    t_randomPool = new RandomPool;
    thread_local RandomPoolEnd end;
    (void)end;
    return *t_randomPool;
}

uint64_t secureRandom53()
{
    constexpr uint64_t kLow53 = (uint64_t { 1 } << 53) - 1;
    RandomPool& pool = randomPool();
    if (pool.spareBits >= 53) {
        uint64_t bits = pool.spare & kLow53;
        pool.spare = 0; // a drawn number is not kept
        pool.spareBits = 0;
        return bits;
    }
    if (pool.next == std::size(pool.words)) {
        auto* bytes = reinterpret_cast<unsigned char*>(pool.words);
        size_t filled = RAND_bytes(bytes, sizeof pool.words) == 1 ? sizeof pool.words : 0;
        while (filled < sizeof pool.words) {
            ssize_t got = getrandom(bytes + filled, sizeof pool.words - filled, 0);
            if (got > 0)
                filled += static_cast<size_t>(got);
            else if (got < 0 && errno != EINTR)
                break; // the kernel always has randomness once booted; never loop forever
        }
        pool.next = 0;
    }
    uint64_t word = pool.words[pool.next];
    pool.words[pool.next++] = 0;
    pool.spare = (pool.spare << 11) | (word >> 53);
    pool.spareBits += 11;
    return word & kLow53;
}

} // namespace

namespace math_detail {

const Number* makeSharedWholes()
{
    // Never destroyed: its numbers outlive every other static object, and stay reachable for the
    // leak checker.
    // Made once even if asked again.
    static const std::vector<Number>* const table = [] {
        auto* made = new std::vector<Number>;
        made->reserve(2 * kSharedWholes + 1);
        for (int whole = -kSharedWholes; whole <= kSharedWholes; ++whole) {
            made->push_back(NSNumber::numberWithDouble(whole));
            made->back()->makePermanent();
        }
        return made;
    }();
    return table->data() + kSharedWholes;
}

} // namespace math_detail

Number Math::E()
{
    return makeDouble(2.718281828459045);
}
Number Math::LN10()
{
    return makeDouble(2.302585092994046);
}
Number Math::LN2()
{
    return makeDouble(0.6931471805599453);
}
Number Math::LOG10E()
{
    return makeDouble(0.4342944819032518);
}
Number Math::LOG2E()
{
    return makeDouble(1.4426950408889634);
}
Number Math::PI()
{
    return makeDouble(3.141592653589793);
}
Number Math::SQRT1_2()
{
    return makeDouble(0.7071067811865476);
}
Number Math::SQRT2()
{
    return makeDouble(1.4142135623730951);
}

Number Math::abs(const Number& x)
{
    return apply<std::fabs>(x);
}
Number Math::acos(const Number& x)
{
    return apply<std::acos>(x);
}
Number Math::acosh(const Number& x)
{
    return apply<std::acosh>(x);
}
Number Math::asin(const Number& x)
{
    return apply<std::asin>(x);
}
Number Math::asinh(const Number& x)
{
    return apply<std::asinh>(x);
}
Number Math::atan(const Number& x)
{
    return apply<std::atan>(x);
}
Number Math::atanh(const Number& x)
{
    return apply<std::atanh>(x);
}
Number Math::cbrt(const Number& x)
{
    return apply<std::cbrt>(x);
}
Number Math::cos(const Number& x)
{
    return apply<std::cos>(x);
}
Number Math::cosh(const Number& x)
{
    return apply<std::cosh>(x);
}
Number Math::exp(const Number& x)
{
    return apply<std::exp>(x);
}
Number Math::expm1(const Number& x)
{
    return apply<std::expm1>(x);
}
Number Math::log(const Number& x)
{
    return apply<std::log>(x);
}
Number Math::log10(const Number& x)
{
    return apply<std::log10>(x);
}
Number Math::log1p(const Number& x)
{
    return apply<std::log1p>(x);
}
Number Math::log2(const Number& x)
{
    return apply<std::log2>(x);
}
Number Math::round(const Number& x)
{
    return apply<std::round>(x);
}
Number Math::sin(const Number& x)
{
    return apply<std::sin>(x);
}
Number Math::sinh(const Number& x)
{
    return apply<std::sinh>(x);
}
Number Math::sqrt(const Number& x)
{
    return apply<std::sqrt>(x);
}
Number Math::tan(const Number& x)
{
    return apply<std::tan>(x);
}
Number Math::tanh(const Number& x)
{
    return apply<std::tanh>(x);
}

Number Math::atan2(const Number& y, const Number& x)
{
    return doubleResult(std::atan2(doubleOf(y), doubleOf(x)));
}

Number Math::pow(const Number& base, const Number& exponent)
{
    return doubleResult(std::pow(doubleOf(base), doubleOf(exponent)));
}

Number Math::sign(const Number& x)
{
    double v = doubleOf(x);
    return makeInteger(v > 0 ? 1 : v < 0 ? -1 : 0);
}

Number Math::max(const std::vector<Number>& values)
{
    if (values.empty())
        return makeDouble(-std::numeric_limits<double>::infinity());
    const Number* chosen = &values.front();
    for (const auto& value : values)
        if (doubleOf(value) > doubleOf(*chosen))
            chosen = &value;
    return *chosen;
}

Number Math::min(const std::vector<Number>& values)
{
    if (values.empty())
        return makeDouble(std::numeric_limits<double>::infinity());
    const Number* chosen = &values.front();
    for (const auto& value : values)
        if (doubleOf(value) < doubleOf(*chosen))
            chosen = &value;
    return *chosen;
}

Number Math::hypot(const Number& x, const Number& y)
{
    double a = doubleOf(x), b = doubleOf(y);
    if (std::isnan(a) || std::isnan(b))
        return makeDouble(std::numeric_limits<double>::quiet_NaN());
    return doubleResult(std::hypot(a, b));
}

Number Math::hypot(const std::vector<Number>& values)
{
    switch (values.size()) {
    case 0:
        return makeInteger(0);
    case 1:
        return std::isnan(doubleOf(values[0])) ? values[0] : doubleResult(std::fabs(doubleOf(values[0])));
    case 2:
        return hypot(values[0], values[1]);
    default:
        break;
    }
    double sum = 0;
    for (const auto& value : values) {
        double v = doubleOf(value);
        if (std::isnan(v))
            return makeDouble(std::numeric_limits<double>::quiet_NaN());
        sum += v * v;
    }
    return doubleResult(std::sqrt(sum));
}

Number Math::imul(const Number& a, const Number& b)
{
    if (!std::isfinite(doubleOf(a)) || !std::isfinite(doubleOf(b)))
        return NSNumber::numberWithInt(0);
    // In unsigned arithmetic the low 32 bits of the product come out without overflow.
    uint32_t product = static_cast<uint32_t>(low32(a)) * static_cast<uint32_t>(low32(b));
    return NSNumber::numberWithInt(static_cast<int32_t>(product));
}

Number Math::clz32(const std::optional<Any>& value)
{
    if (!value)
        return makeInteger(32);
    long long whole = 0;
    if (auto* text = value->string()) {
        whole = int32OfText(*text);
    } else if (auto* text = dynamic_cast<const NSString*>(value->objectPointer())) {
        whole = int32OfText(text->utf16());
    } else {
        std::optional<double> number = value->numberAsDouble();
        if (auto* object = dynamic_cast<const NSNumber*>(value->objectPointer()))
            number = object->doubleValue();
        if (!number || !std::isfinite(*number))
            return makeInteger(32);
        if (value->isInteger())
            whole = *value->numberAsInt64();
        else if (auto* object = dynamic_cast<const NSNumber*>(value->objectPointer()))
            whole = object->longLongValue();
        else
            whole = NSNumber::numberWithDouble(*number)->longLongValue();
    }
    Int shifted = unsignedRightShift(static_cast<Int>(whole), Int { 0 });
    auto low = static_cast<uint32_t>(static_cast<unsigned long>(shifted));
    if (shifted == 0)
        return makeInteger(32);
    if (low == 0)
        return makeInteger(31); // the digit 0 counts as one
    return makeInteger(__builtin_clz(low));
}

Double Math::fround(Double x)
{
    if (!std::isfinite(x))
        return x;
    double single = static_cast<float>(x);
    double kept = std::round(single * 1000000.0) / 1000000.0;
    return static_cast<float>(kept);
}

Number Math::fround(const Number& x)
{
    return doubleResult(fround(doubleOf(x)));
}

Number Math::random()
{
    // 53 random bits: every value of 0 … 2^53 - 1 equally likely, so the result never reaches 1.
    uint64_t k = secureRandom53();
    return makeDouble(static_cast<double>(k) * 0x1p-53);
}

} // namespace zyl
