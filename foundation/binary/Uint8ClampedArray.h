// Uint8ClampedArray: unsigned bytes saturated to 0...255, halves rounded to even; not a Uint8Array.
#pragma once

#include "foundation/binary/ElementArray.h"

namespace zyl {

struct Uint8ClampedArrayTraits {
    using Element = uint8_t;
    using Base = TypedIntArray;
    using SourceBase = TypedIntArray;
    static constexpr Conversion conversion = Conversion::Clamp;
    static constexpr bool exactIntegerItems = true;
    static constexpr bool filterAnswersList = false;
};

class Uint8ClampedArray final : public ElementArray<Uint8ClampedArray, Uint8ClampedArrayTraits> {
    RT_CLASS(Uint8ClampedArray, TypedIntArray)
};

} // namespace zyl
