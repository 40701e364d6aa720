#include "foundation/stdlib/PlainObject.h"

namespace zyl::plain {

namespace {
const std::vector<std::pair<Any, Any>> kNoEntries;
}

Any make(Any full)
{
    return Any(ZYLJSONObject::fromFullMap(std::move(full)));
}

const ZYLJSONObject* asPlainObject(const Any& value)
{
    return dynamic_cast<const ZYLJSONObject*>(value.objectPointer());
}

std::vector<String> keys(const Any& object)
{
    auto* o = asPlainObject(object);
    return o ? o->keys() : std::vector<String> {};
}

const std::vector<std::pair<Any, Any>>& presentEntries(const Any& object)
{
    auto* o = asPlainObject(object);
    return o ? o->visibleMap().dictionaryStorage()->entries : kNoEntries;
}

const std::vector<std::pair<Any, Any>>& allEntries(const Any& object)
{
    auto* o = asPlainObject(object);
    return o ? o->fullMap().dictionaryStorage()->entries : kNoEntries;
}

} // namespace zyl::plain
