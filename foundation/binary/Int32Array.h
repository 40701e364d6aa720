// Int32Array: signed 32-bit integers.
#pragma once

#include "foundation/binary/ElementArray.h"

namespace zyl {

struct Int32ArrayTraits {
    using Element = int32_t;
    using Base = TypedIntArray;
    using SourceBase = TypedIntArray;
    static constexpr Conversion conversion = Conversion::Wrap;
    static constexpr bool exactIntegerItems = true;
    static constexpr bool filterAnswersList = false;
};

class Int32Array final : public ElementArray<Int32Array, Int32ArrayTraits> {
    RT_CLASS(Int32Array, TypedIntArray)
};

} // namespace zyl
