// Turns a value, as a rule an instance of a compiled typed-script class, into a map from its
// property names to values JSON can carry. Properties are read by reflection, own class level
// first, then each superclass level; a base level's property replaces a derived one of the same
// name.
#pragma once

#include "foundation/core/Any.h"

namespace zyl {

class ZYLObjectTransformer final {
public:
    // A "Dictionary<String, Any>"; a property that converts to nothing is left out.
    static Any transformObj2Map(const Any& value);
};

} // namespace zyl
