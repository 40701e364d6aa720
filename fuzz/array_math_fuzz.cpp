// Drives the Array members and Math with arbitrary integers and numbers: index arguments from the
// whole 64-bit range, NaN, infinities, 2^63 and huge doubles as number objects, comparators that
// contradict themselves. Nothing may crash; results keep their stated bounds.
#include "foundation/stdlib/Array.h"
#include "foundation/stdlib/Math.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

using namespace zyl;

struct Reader {
    const uint8_t* data;
    size_t size;
    uint8_t byte()
    {
        if (!size)
            return 0;
        --size;
        return *data++;
    }
    Int integer()
    {
        long long value = 0;
        size_t take = std::min<size_t>(size, sizeof value);
        std::memcpy(&value, data, take);
        data += take;
        size -= take;
        // Small indices are where the interesting cases are; keep them likely.
        if (value >= 0 && (value & 3) == 0)
            return static_cast<Int>((value >> 2) % 16) - 8;
        return static_cast<Int>(value);
    }
    Number number()
    {
        static const double specials[] = { NAN, INFINITY, -INFINITY, 9223372036854775808.0,
            -9223372036854775808.0, 1e300, -1e300, -0.0, 0.5, -2.5, 4294967296.0, 2147483648.0 };
        uint8_t kind = byte();
        if (kind < 64)
            return makeDouble(specials[kind % std::size(specials)]);
        if (kind < 128) {
            double value = 0;
            long long bits = integer();
            std::memcpy(&value, &bits, sizeof value);
            return makeDouble(value);
        }
        return makeInteger(integer());
    }
};

void checkArray(const std::vector<Int>& array, size_t limit)
{
    if (array.size() > limit)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in { data, size };
    std::vector<Int> array { 1, 2, 3, 4, 5 };
    while (in.size) {
        uint8_t op = in.byte();
        size_t before = array.size();
        switch (op % 26) {
        case 0:
            subscript(array, in.integer());
            subscript(array, in.number());
            break;
        case 1:
            setSubscript(array, in.number(), Int { 7 });
            break;
        case 2:
            setLength(array, in.integer());
            break;
        case 3:
            splice(array, in.number(), in.number(), std::vector<Int> { 9 });
            break;
        case 4:
            splice(array, in.integer(), in.integer(), Int { 1 }, Int { 2 });
            break;
        case 5: {
            auto part = slice(array, in.integer(), std::optional<Int>(in.integer()));
            if (part.size() > array.size())
                std::abort();
            slice(array, in.number(), in.number());
            break;
        }
        case 6:
            copyWithin(array, in.integer(), in.integer(), std::optional<Int>(in.integer()));
            break;
        case 7:
            copyWithin(array, in.number(), in.number(), in.number());
            break;
        case 8:
            fill(array, Int { 0 }, in.number(), in.number());
            break;
        case 9:
            includes(array, Int { 3 }, in.integer());
            indexOf(array, Int { 3 }, in.number());
            lastIndexOf(array, Int { 3 }, in.integer());
            lastIndexOf(array, Int { 3 }, in.number());
            break;
        case 10:
            pop(array);
            shift(array);
            break;
        case 11:
            if (array.size() < 4096)
                push(array, in.integer(), in.integer());
            break;
        case 12:
            if (array.size() < 4096)
                unshift(array, in.integer());
            break;
        case 13: {
            uint8_t seed = in.byte();
            sort(array, [&seed](Int, Int) {
                return static_cast<Int>(seed = static_cast<uint8_t>(seed * 73 + 41)) % 3 - 1;
            });
            break;
        }
        case 14:
            sort(array);
            reverse(array);
            toString(array);
            break;
        case 15:
            reduce(array, [](Int a, Int b) { return a ^ b; });
            reduceRight(array, [](Int a, Int b, const Number& i) {
                // The callback's own sum wraps; only the members are under test.
                return static_cast<Int>(static_cast<unsigned long>(a) + static_cast<unsigned long>(b)
                    + static_cast<unsigned long>(i->longLongValue() % 3));
            });
            break;
        case 16:
            flat(std::vector<Any> { Any(array), Any(Int { 1 }) }, in.number());
            break;
        case 17:
            Math::imul(in.number(), in.number());
            break;
        case 18: {
            auto zeros = Math::clz32(Any(in.number()))->longLongValue();
            if (zeros < 0 || zeros > 32)
                std::abort();
            Math::clz32(Any(in.integer()));
            break;
        }
        case 19: {
            double f = Math::fround(in.number()->doubleValue());
            (void)f;
            Math::fround(in.number());
            break;
        }
        case 20:
            Math::hypot(in.number(), in.number(), in.number());
            Math::hypot(in.number(), in.number());
            break;
        case 21:
            Math::max(in.number(), in.number());
            Math::min(in.number(), in.number(), in.number());
            break;
        case 22: {
            double r = Math::random()->doubleValue();
            if (!(r >= 0 && r < 1))
                std::abort();
            break;
        }
        case 23: {
            Math::round(in.number());
            Math::sign(in.number());
            Math::pow(in.number(), in.number());
            Math::atan2(in.number(), in.number());
            // floor, ceil and trunc agree with the C library, the sign of a zero included.
            Number x = in.number();
            double value = x->doubleValue();
            auto agrees = [](const Number& ours, double expected) {
                double got = ours->doubleValue();
                return std::isnan(expected) ? std::isnan(got)
                                            : got == expected && std::signbit(got) == std::signbit(expected);
            };
            if (!agrees(Math::floor(x), std::floor(value)) || !agrees(Math::ceil(x), std::ceil(value))
                || !agrees(Math::trunc(x), std::trunc(value)))
                std::abort();
            break;
        }
        case 24:
            findIndex(array, [](Int e, const Number& i) { return e == i->longLongValue(); });
            map(array, [](Int e, Int i) {
                return static_cast<Int>(static_cast<unsigned long>(e) + static_cast<unsigned long>(i));
            });
            break;
        default:
            keys(array)->next();
            every(array, [](Int e) { return e > 0; });
            break;
        }
        checkArray(array, std::max<size_t>(before, 4096) + 2);
    }
    return 0;
}
