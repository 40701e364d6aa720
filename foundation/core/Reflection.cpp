#include "foundation/core/Reflection.h"

#include "platform/base/KeyValueCoding.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

namespace zyl {

namespace {

struct Declared {
    std::string label;
    ChildGetter getter;
};

struct Registry {
    std::shared_mutex lock;
    std::unordered_map<const rt::Class*, std::vector<Declared>> children;
    std::unordered_map<const rt::Class*, DisplayStyle> styles;
};

Registry& registry()
{
    static auto* r = new Registry;
    return *r;
}

} // namespace

void addReflectedChild(rt::Class* cls, std::string label, ChildGetter getter)
{
    auto& r = registry();
    std::unique_lock guard(r.lock);
    r.children[cls].push_back({ std::move(label), std::move(getter) });
}

void setReflectedDisplayStyle(rt::Class* cls, DisplayStyle style)
{
    auto& r = registry();
    std::unique_lock guard(r.lock);
    r.styles[cls] = style;
}

DisplayStyle reflectedDisplayStyle(rt::Class* level)
{
    auto& r = registry();
    std::shared_lock guard(r.lock);
    auto it = r.styles.find(level);
    return it == r.styles.end() ? DisplayStyle::Class : it->second;
}

std::vector<MirrorChild> reflectedChildren(const rt::Object& object, rt::Class* level)
{
    std::vector<MirrorChild> out;
    {
        auto& r = registry();
        std::shared_lock guard(r.lock);
        auto it = r.children.find(level);
        if (it != r.children.end()) {
            for (auto& d : it->second)
                out.push_back({ d.label, d.getter(object) });
            return out;
        }
    }
    // A level declared only to the runtime shows its properties, unboxed by their encodings.
    for (auto* property : level->properties()) {
        rt::Id boxed = valueForKey(&object, property->name());
        Any value = unbridge(Any(boxed));
        if (!boxed && property->typeEncoding().starts_with("@"))
            value = Any::none("Optional<AnyObject>");
        out.push_back({ property->name(), std::move(value) });
    }
    return out;
}

} // namespace zyl
