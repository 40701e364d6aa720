// Int8Array: signed 8-bit integers.
#pragma once

#include "foundation/binary/ElementArray.h"

namespace zyl {

struct Int8ArrayTraits {
    using Element = int8_t;
    using Base = TypedIntArray;
    using SourceBase = TypedIntArray;
    static constexpr Conversion conversion = Conversion::Wrap;
    static constexpr bool exactIntegerItems = false;
    static constexpr bool filterAnswersList = false;
};

class Int8Array final : public ElementArray<Int8Array, Int8ArrayTraits> {
    RT_CLASS(Int8Array, TypedIntArray)
};

} // namespace zyl
