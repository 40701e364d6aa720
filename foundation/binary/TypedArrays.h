// Every typed array class, declared from one list. A user that needs all of them (registration,
// tables of cases) expands ZYL_TYPED_ARRAYS with its own X(Name, Element, Base, SourceBase,
// Conversion, exactIntegerItems, filterAnswersList) instead of repeating the names.
//   Int8Array          signed 8-bit integers.
//   Uint8Array         unsigned bytes, wrapped modulo 256; what text encoders answer.
//   Uint8ClampedArray  unsigned bytes saturated to 0...255, halves rounded to even; not a Uint8Array.
//   Int16Array         signed 16-bit integers.
//   Uint16Array        unsigned 16-bit integers.
//   Int32Array         signed 32-bit integers.
//   Uint32Array        unsigned 32-bit integers; its filter with a number index and the array answers
//                      a plain list.
//   Float32Array       32-bit floats; numbers arriving as 64-bit values are rounded to six decimal
//                      places first.
//   Float64Array       doubles.
//   BigInt64Array      signed 64-bit integers, exact on the paths that never pass through a double.
//   BigUint64Array     unsigned 64-bit integers, exact on the paths that never pass through a double.
#pragma once

#include "foundation/binary/ElementArray.h"

#define ZYL_TYPED_ARRAYS(X)                                                                                  \
    X(Int8Array, int8_t, TypedIntArray, TypedIntArray, Wrap, false, false)                                   \
    X(Uint8Array, uint8_t, TypedIntArray, TypedIntArray, Wrap, true, false)                                  \
    X(Uint8ClampedArray, uint8_t, TypedIntArray, TypedIntArray, Clamp, true, false)                          \
    X(Int16Array, int16_t, TypedIntArray, TypedIntArray, Wrap, true, false)                                  \
    X(Uint16Array, uint16_t, TypedIntArray, TypedIntArray, Wrap, false, false)                               \
    X(Int32Array, int32_t, TypedIntArray, TypedIntArray, Wrap, true, false)                                  \
    X(Uint32Array, uint32_t, TypedIntArray, TypedIntArray, Wrap, true, true)                                 \
    X(Float32Array, float, TypedArray, TypedArray, Float32, true, false)                                     \
    X(Float64Array, double, TypedArray, TypedArray, Float64, true, false)                                    \
    X(BigInt64Array, int64_t, TypedIntArray, TypedBigIntArray, Wrap, false, false)                           \
    X(BigUint64Array, uint64_t, TypedBigIntArray, TypedBigIntArray, Wrap, false, false)

namespace zyl {

#define ZYL_DECLARE_TYPED_ARRAY(                                                                             \
    Name, ElementType, BaseType, SourceBaseType, conversionKind, exactItems, filterList)                     \
    struct Name##Traits {                                                                                    \
        using Element = ElementType;                                                                         \
        using Base = BaseType;                                                                               \
        using SourceBase = SourceBaseType;                                                                   \
        static constexpr Conversion conversion = Conversion::conversionKind;                                 \
        static constexpr bool exactIntegerItems = exactItems;                                                \
        static constexpr bool filterAnswersList = filterList;                                                \
    };                                                                                                       \
    class Name final : public ElementArray<Name, Name##Traits> {                                             \
        RT_CLASS(Name, BaseType)                                                                             \
    };

ZYL_TYPED_ARRAYS(ZYL_DECLARE_TYPED_ARRAY)

#undef ZYL_DECLARE_TYPED_ARRAY

} // namespace zyl
