// Uint16Array: unsigned 16-bit integers.
#pragma once

#include "foundation/binary/ElementArray.h"

namespace zyl {

struct Uint16ArrayTraits {
    using Element = uint16_t;
    using Base = TypedIntArray;
    using SourceBase = TypedIntArray;
    static constexpr Conversion conversion = Conversion::Wrap;
    static constexpr bool exactIntegerItems = false;
    static constexpr bool filterAnswersList = false;
};

class Uint16Array final : public ElementArray<Uint16Array, Uint16ArrayTraits> {
    RT_CLASS(Uint16Array, TypedIntArray)
};

} // namespace zyl
