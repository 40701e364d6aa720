// BigUint64Array: unsigned 64-bit integers, exact on the paths that never pass through a double.
#pragma once

#include "foundation/binary/ElementArray.h"

namespace zyl {

struct BigUint64ArrayTraits {
    using Element = uint64_t;
    using Base = TypedBigIntArray;
    using SourceBase = TypedBigIntArray;
    static constexpr Conversion conversion = Conversion::Wrap;
    static constexpr bool exactIntegerItems = false;
    static constexpr bool filterAnswersList = false;
};

class BigUint64Array final : public ElementArray<BigUint64Array, BigUint64ArrayTraits> {
    RT_CLASS(BigUint64Array, TypedBigIntArray)
};

} // namespace zyl
