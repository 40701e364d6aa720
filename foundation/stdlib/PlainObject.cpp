#include "foundation/stdlib/PlainObject.h"


namespace zyl::plain {

namespace {

// The stand-in's value; copies of the Any share its one box, as the plain object is a reference.
struct PlainObjectValue {
    Entries entries;

    static std::string zylTypeName() { return "ZYLJSONObject"; }
    static DisplayStyle zylDisplayStyle() { return DisplayStyle::Class; }
    bool operator==(const PlainObjectValue& other) const { return this == &other; }
    std::vector<MirrorChild> zylChildren() const
    {
        std::vector<MirrorChild> children;
        for (const auto& [key, value] : entries)
            children.push_back({ toUTF8(key), value });
        return children;
    }
};

const PlainObjectValue* valueOf(const Any& value)
{
    auto* box = value.opaqueBox();
    if (!box || box->heldType() != typeid(PlainObjectValue))
        return nullptr;
    return static_cast<const PlainObjectValue*>(box->heldValue());
}

} // namespace

Any make(Entries entries)
{
    return Any::opaque(PlainObjectValue { std::move(entries) });
}

bool isPlainObject(const Any& value) { return valueOf(value) != nullptr; }

std::vector<String> keys(const Any& object)
{
    std::vector<String> names;
    if (auto* v = valueOf(object))
        for (const auto& entry : v->entries)
            names.push_back(entry.first);
    return names;
}

Entries presentEntries(const Any& object)
{
    Entries present;
    if (auto* v = valueOf(object))
        for (const auto& entry : v->entries)
            if (!entry.second.isNothing())
                present.push_back(entry);
    return present;
}

const Entries& allEntries(const Any& object)
{
    static const Entries none;
    auto* v = valueOf(object);
    return v ? v->entries : none;
}

} // namespace zyl::plain
