// What the JSON members need of the script's plain object (ZYLJSONObject, foundation/core): making
// one from read entries in one step, telling one apart, and reading its keys and entries.
#pragma once

#include "foundation/core/ZYLJSONObject.h"

#include <utility>
#include <vector>

namespace zyl::plain {

// A plain object over `full`, a map made with ZYLJSONObject::kFullMapTypeName whose keys are texts:
// a key holding nothing is a null-valued key (full map only), every other entry is also present.
Any make(Any full);
const ZYLJSONObject* asPlainObject(const Any& value);
inline bool isPlainObject(const Any& value)
{
    return asPlainObject(value) != nullptr;
}
// The object's own keys (ZYLJSONObject.keys).
std::vector<String> keys(const Any& object);
// The present-value entries (`__zylJsonObjectMap`), in order.
const std::vector<std::pair<Any, Any>>& presentEntries(const Any& object);
// Every entry, null-valued keys holding nothing (`jsonObjectMap`), in order.
const std::vector<std::pair<Any, Any>>& allEntries(const Any& object);

} // namespace zyl::plain
