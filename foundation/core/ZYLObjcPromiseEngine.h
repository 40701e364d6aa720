// What the promise engine shares with its combinators and the runtime's forms.
#pragma once

#include "foundation/core/ZYLObjcPromise.h"

namespace zyl::detail {

// The promise an object is, or nothing for a plain value.
ZYLObjcPromise* asPromise(const rt::Id& object);

} // namespace zyl::detail
