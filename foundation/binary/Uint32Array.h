// Uint32Array: unsigned 32-bit integers; its filter with a number index and the array answers a plain list.
#pragma once

#include "foundation/binary/ElementArray.h"

namespace zyl {

struct Uint32ArrayTraits {
    using Element = uint32_t;
    using Base = TypedIntArray;
    using SourceBase = TypedIntArray;
    static constexpr Conversion conversion = Conversion::Wrap;
    static constexpr bool exactIntegerItems = true;
    static constexpr bool filterAnswersList = true;
};

class Uint32Array final : public ElementArray<Uint32Array, Uint32ArrayTraits> {
    RT_CLASS(Uint32Array, TypedIntArray)
};

} // namespace zyl
