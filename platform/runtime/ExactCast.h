// Casts for the few exact classes that cross the bridges by the thousand.
#pragma once

#include "platform/runtime/Object.h"

namespace rt {

// `object` as a T when its C++ type is exactly T (subclasses and other types give nothing). One
// virtual call: a dynamic cast walks the type's bases, which for the small values crossing the
// bridges by the thousand (texts, numbers, dictionaries) cost more than the rest of the check.
template <class T> const T* exactCast(const Object* object)
{
    return object && object->rtClass() == T::staticClass() ? static_cast<const T*>(object) : nullptr;
}
// The same cast where a dynamic cast is the answer for anything but exactly T.
template <class T> const T* fastCast(const Object* object)
{
    if (const T* exact = exactCast<T>(object))
        return exact;
    return dynamic_cast<const T*>(object);
}

} // namespace rt
