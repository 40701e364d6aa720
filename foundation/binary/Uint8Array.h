// Uint8Array: unsigned bytes, wrapped modulo 256; what text encoders answer.
#pragma once

#include "foundation/binary/ElementArray.h"

namespace zyl {

struct Uint8ArrayTraits {
    using Element = uint8_t;
    using Base = TypedIntArray;
    using SourceBase = TypedIntArray;
    static constexpr Conversion conversion = Conversion::Wrap;
    static constexpr bool exactIntegerItems = true;
    static constexpr bool filterAnswersList = false;
};

class Uint8Array final : public ElementArray<Uint8Array, Uint8ArrayTraits> {
    RT_CLASS(Uint8Array, TypedIntArray)
};

} // namespace zyl
