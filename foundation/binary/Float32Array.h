// Float32Array: 32-bit floats; numbers arriving as 64-bit values are rounded to six decimal places first.
#pragma once

#include "foundation/binary/ElementArray.h"

namespace zyl {

struct Float32ArrayTraits {
    using Element = float;
    using Base = TypedArray;
    using SourceBase = TypedArray;
    static constexpr Conversion conversion = Conversion::Float32;
    static constexpr bool exactIntegerItems = true;
    static constexpr bool filterAnswersList = false;
};

class Float32Array final : public ElementArray<Float32Array, Float32ArrayTraits> {
    RT_CLASS(Float32Array, TypedArray)
};

} // namespace zyl
