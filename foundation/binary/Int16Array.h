// Int16Array: signed 16-bit integers.
#pragma once

#include "foundation/binary/ElementArray.h"

namespace zyl {

struct Int16ArrayTraits {
    using Element = int16_t;
    using Base = TypedIntArray;
    using SourceBase = TypedIntArray;
    static constexpr Conversion conversion = Conversion::Wrap;
    static constexpr bool exactIntegerItems = true;
    static constexpr bool filterAnswersList = false;
};

class Int16Array final : public ElementArray<Int16Array, Int16ArrayTraits> {
    RT_CLASS(Int16Array, TypedIntArray)
};

} // namespace zyl
