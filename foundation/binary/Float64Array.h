// Float64Array: doubles.
#pragma once

#include "foundation/binary/ElementArray.h"

namespace zyl {

struct Float64ArrayTraits {
    using Element = double;
    using Base = TypedArray;
    using SourceBase = TypedArray;
    static constexpr Conversion conversion = Conversion::Float64;
    static constexpr bool exactIntegerItems = true;
    static constexpr bool filterAnswersList = false;
};

class Float64Array final : public ElementArray<Float64Array, Float64ArrayTraits> {
    RT_CLASS(Float64Array, TypedArray)
};

} // namespace zyl
