// BigInt64Array: signed 64-bit integers, exact on the paths that never pass through a double.
#pragma once

#include "foundation/binary/ElementArray.h"

namespace zyl {

struct BigInt64ArrayTraits {
    using Element = int64_t;
    using Base = TypedIntArray;
    using SourceBase = TypedBigIntArray;
    static constexpr Conversion conversion = Conversion::Wrap;
    static constexpr bool exactIntegerItems = false;
    static constexpr bool filterAnswersList = false;
};

class BigInt64Array final : public ElementArray<BigInt64Array, BigInt64ArrayTraits> {
    RT_CLASS(BigInt64Array, TypedIntArray)
};

} // namespace zyl
