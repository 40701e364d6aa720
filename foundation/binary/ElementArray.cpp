#include "foundation/binary/ElementArray.h"

#include "foundation/binary/Int8Array.h"
#include "foundation/binary/Uint8Array.h"
#include "foundation/binary/Uint8ClampedArray.h"
#include "foundation/binary/Int16Array.h"
#include "foundation/binary/Uint16Array.h"
#include "foundation/binary/Int32Array.h"
#include "foundation/binary/Uint32Array.h"
#include "foundation/binary/Float32Array.h"
#include "foundation/binary/Float64Array.h"
#include "foundation/binary/BigInt64Array.h"
#include "foundation/binary/BigUint64Array.h"

#include "platform/base/NSNumber.h"

#include <cctype>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace zyl::detail {

void* allocateScratch(size_t bytes)
{
    void* memory = std::malloc(std::max<size_t>(bytes, 1));
    constexpr size_t hugePage = size_t { 2 } << 20;
    if (memory && bytes >= 2 * hugePage) {
        auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        auto start = (reinterpret_cast<uintptr_t>(memory) + page - 1) / page * page;
        auto end = (reinterpret_cast<uintptr_t>(memory) + bytes) / page * page;
        if (end > start)
            madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }
    return memory;
}

uint8_t clampToByte(double value)
{
    if (!(value > 0))
        return 0; // also NaN
    if (value > 255)
        return 255;
    // The default rounding mode rounds halves to the even neighbour.
    return static_cast<uint8_t>(std::nearbyint(value));
}

float quantiseFloat(double value)
{
    if (!std::isfinite(value))
        return static_cast<float>(value);
    float single = static_cast<float>(value);
    if (!std::isfinite(single))
        return single;
    NumberValue scaled = NumberValue(single) * NumberValue(1000000L);
    double rounded = std::round(scaled.doubleValue());
    return NumberValue(rounded).dividedBy(1000000).floatValue();
}

double leadingDouble(const Any& text)
{
    std::string utf8;
    if (auto* string = text.string())
        utf8 = toUTF8(*string);
    else if (auto* object = dynamic_cast<const NSString*>(text.objectPointer()))
        utf8 = object->utf8();
    size_t i = 0;
    while (i < utf8.size() && std::isspace(static_cast<unsigned char>(utf8[i])))
        ++i;
    size_t start = i;
    if (i < utf8.size() && (utf8[i] == '+' || utf8[i] == '-'))
        ++i;
    size_t digits = 0;
    while (i < utf8.size() && std::isdigit(static_cast<unsigned char>(utf8[i])))
        ++i, ++digits;
    if (i < utf8.size() && utf8[i] == '.') {
        ++i;
        while (i < utf8.size() && std::isdigit(static_cast<unsigned char>(utf8[i])))
            ++i, ++digits;
    }
    if (digits == 0)
        return 0;
    if (i < utf8.size() && (utf8[i] == 'e' || utf8[i] == 'E')) {
        size_t mark = i++;
        if (i < utf8.size() && (utf8[i] == '+' || utf8[i] == '-'))
            ++i;
        size_t exponentDigits = 0;
        while (i < utf8.size() && std::isdigit(static_cast<unsigned char>(utf8[i])))
            ++i, ++exponentDigits;
        if (exponentDigits == 0)
            i = mark;
    }
    return std::strtod(utf8.substr(start, i - start).c_str(), nullptr);
}

} // namespace zyl::detail

// Every element array answers BYTES_PER_ELEMENT from the class; instances answer through the base.
#define ZYL_ELEMENT_ARRAY_RUNTIME(Name)                                                                          \
    namespace zyl::detail {                                                                                      \
    static rt::Ref<NSNumber> classBytesOf##Name(rt::Class*) { return Name::BYTES_PER_ELEMENT().toObject(); }      \
    }                                                                                                            \
    RT_IMPLEMENT(zyl::Name)                                                                                      \
    {                                                                                                            \
        cls.classMethod<&zyl::detail::classBytesOf##Name>("BYTES_PER_ELEMENT");                                  \
    }

ZYL_ELEMENT_ARRAY_RUNTIME(Int8Array)
ZYL_ELEMENT_ARRAY_RUNTIME(Uint8Array)
ZYL_ELEMENT_ARRAY_RUNTIME(Uint8ClampedArray)
ZYL_ELEMENT_ARRAY_RUNTIME(Int16Array)
ZYL_ELEMENT_ARRAY_RUNTIME(Uint16Array)
ZYL_ELEMENT_ARRAY_RUNTIME(Int32Array)
ZYL_ELEMENT_ARRAY_RUNTIME(Uint32Array)
ZYL_ELEMENT_ARRAY_RUNTIME(Float32Array)
ZYL_ELEMENT_ARRAY_RUNTIME(Float64Array)
ZYL_ELEMENT_ARRAY_RUNTIME(BigInt64Array)
ZYL_ELEMENT_ARRAY_RUNTIME(BigUint64Array)
