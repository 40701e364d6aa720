#include "foundation/binary/ElementArray.h"

#include "foundation/binary/TypedArrays.h"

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
// The registration is named after the class, since every expansion of the list lands on one line.
#define ZYL_ELEMENT_ARRAY_RUNTIME(Name, ...)                                                                 \
    namespace zyl::detail {                                                                                  \
    static rt::Ref<NSNumber> classBytesOf##Name(rt::Class*)                                                  \
    {                                                                                                        \
        return Name::BYTES_PER_ELEMENT().toObject();                                                         \
    }                                                                                                        \
    }                                                                                                        \
    RT_IMPLEMENT_WITH_ID(zyl::Name, rtDeclare_##Name)                                                        \
    {                                                                                                        \
        cls.classMethod<&zyl::detail::classBytesOf##Name>("BYTES_PER_ELEMENT");                              \
    }

ZYL_TYPED_ARRAYS(ZYL_ELEMENT_ARRAY_RUNTIME)
