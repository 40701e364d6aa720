#include "foundation/stdlib/MapSetBool.h"

#include "foundation/stdlib/NumberFormatting.h"

namespace zyl {

std::mutex& lock()
{
    static auto* made = new std::mutex;
    return *made;
}

OrderedSet NSMutableOrderedSetInit(const std::vector<Any>& values)
{
    auto set = NSMutableOrderedSet::orderedSet();
    for (const auto& value : values)
        if (auto object = toObject(value))
            set->addObject(std::move(object));
    return set;
}

Number size(const OrderedSet& set)
{
    return makeInteger(static_cast<long long>(set->count()));
}

void delete_(const OrderedSet& set, const Any& value)
{
    if (auto object = toObject(value))
        set->removeObject(object.get());
}

void clear(const OrderedSet& set)
{
    set->removeAllObjects();
}

bool has(const OrderedSet& set, const Any& value)
{
    auto object = toObject(value);
    return object && set->containsObject(object.get());
}

void forEachMember(const OrderedSet& set,
    const std::function<void(const rt::Id&, const rt::Id&, const OrderedSet&)>& callback)
{
    const std::vector<rt::Id> members = set->items();
    for (const auto& member : members)
        callback(member, member, set);
}

String toString(Bool value)
{
    return value ? u"true" : u"false";
}

Any tologJSON(Bool value)
{
    return Any::dictionary({ { Any("type"), Any("boolean") }, { Any("value"), Any(toString(value)) } },
        "Dictionary<String, Any>");
}

} // namespace zyl
