// What the JSON members need of the script's plain object (ZYLJSONObject, foundation/core): making
// one from read entries in one step, telling one apart, and reading its keys and entries.
#pragma once

#include "foundation/core/ZYLJSONObject.h"

#include <utility>
#include <vector>

namespace zyl::plain {

using Entries = std::vector<std::pair<String, Any>>;

// A plain object of `entries` (unique keys, in order): an absent value makes a null-valued key
// (full map only), every other value a present one.
Any make(Entries entries);
const ZYLJSONObject* asPlainObject(const Any& value);
inline bool isPlainObject(const Any& value) { return asPlainObject(value) != nullptr; }
// The object's own keys (ZYLJSONObject.keys).
std::vector<String> keys(const Any& object);
// The present-value entries (`__zylJsonObjectMap`), in order.
const std::vector<std::pair<Any, Any>>& presentEntries(const Any& object);
// Every entry, null-valued keys holding nothing (`jsonObjectMap`), in order.
const std::vector<std::pair<Any, Any>>& allEntries(const Any& object);

} // namespace zyl::plain
