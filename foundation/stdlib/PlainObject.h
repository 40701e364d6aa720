// What the JSON members need of the script's plain object, ZYLJSONObject: making one from read
// entries, telling one apart, and reading its present values. The runtime core owns the plain
// object; until it lands here this seam keeps a small stand-in with the same two views (every key,
// null-valued ones holding nothing, and the present values alone).
#pragma once

#include "foundation/core/Any.h"

#include <utility>
#include <vector>

namespace zyl::plain {

using Entries = std::vector<std::pair<String, Any>>;

// A plain object of `entries` (unique keys, in order): an absent value makes a null-valued key,
// every other value a present one.
Any make(Entries entries);
bool isPlainObject(const Any& value);
// Every key, null-valued ones included (ZYLJSONObject.keys).
std::vector<String> keys(const Any& object);
// The present-value entries (`__zylJsonObjectMap`).
Entries presentEntries(const Any& object);
// Every entry, null-valued keys holding absent values (`jsonObjectMap`).
const Entries& allEntries(const Any& object);

} // namespace zyl::plain
