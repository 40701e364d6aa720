#include "foundation/core/ZYLBridge.h"

#include "foundation/core/Any.h"
#include "platform/base/NSString.h"

#include <map>

namespace zyl {

namespace {

// Keyed by the id number, whose decimal text is the id; ordered, so "the first entry" is the oldest.
std::map<long long, rt::Id>& instances()
{
    static auto* table = new std::map<long long, rt::Id>();
    return *table;
}
long long g_instance { 0 };

// The id number a text names exactly (decimal, no sign, no leading zeros), or nothing.
std::optional<long long> idNumber(const std::string& id)
{
    if (id.empty() || id.size() > 19 || (id.size() > 1 && id[0] == '0'))
        return std::nullopt;
    long long value = 0;
    for (char c : id) {
        if (c < '0' || c > '9')
            return std::nullopt;
        if (value > (std::numeric_limits<long long>::max() - (c - '0')) / 10)
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The object an entry stands for: its reflected "__instance" member when it has one (a wrapper
// around the script-visible instance), else the entry's object itself.
bool entryHolds(const rt::Id& stored, const rt::Object* object)
{
    if (stored.get() == object)
        return true;
    std::optional<Mirror> level = reflect(Any(stored));
    while (level) {
        for (const auto& child : level->children) {
            if (child.label == "__instance") {
                const rt::Id* member = child.value.object();
                return member && member->get() == object;
            }
        }
        level = level->superclassMirror ? level->superclassMirror() : std::nullopt;
    }
    return false;
}

} // namespace

long long ZYLBridge::getInstanceId()
{
    rt::Synchronized monitor { staticClass() };
    return ++g_instance;
}

long long ZYLBridge::storeInstance(rt::Id obj)
{
    long long id = getInstanceId();
    rt::Synchronized monitor { staticClass() };
    if (obj)
        instances()[id] = std::move(obj);
    return id;
}

long long ZYLBridge::registerJavaScriptClassInstance(rt::Id obj)
{
    // Under the monitor, so a store on another thread cannot change the table under the walk.
    rt::Synchronized monitor { staticClass() };
    for (const auto& [id, stored] : instances()) {
        if (stored.get() == obj.get())
            return id;
    }
    return storeInstance(std::move(obj));
}

rt::Id ZYLBridge::getInstanceById(const std::string& id)
{
    auto number = idNumber(id);
    if (!number)
        return nullptr;
    rt::Synchronized monitor { staticClass() };
    auto found = instances().find(*number);
    return found == instances().end() ? nullptr : found->second;
}

void ZYLBridge::destroyInstance(const rt::Id& obj)
{
    rt::Id removed;
    rt::Synchronized monitor { staticClass() };
    for (auto entry = instances().begin(); entry != instances().end(); ++entry) {
        if (entryHolds(entry->second, obj.get())) {
            removed = std::move(entry->second);
            instances().erase(entry);
            return;
        }
    }
}

size_t ZYLBridge::instanceCount()
{
    rt::Synchronized monitor { staticClass() };
    return instances().size();
}

RT_IMPLEMENT(ZYLBridge)
{
    cls.classMethod<&ZYLBridge::getInstanceId>("getInstanceId");
    cls.classMethod<&ZYLBridge::storeInstance>("storeInstanceWithObj:");
    cls.classMethod<&ZYLBridge::registerJavaScriptClassInstance>("registerJavaScriptClassInstance:");
    cls.classMethod<&ZYLBridge::getInstanceById>("getInstanceById:");
    cls.classMethod<&ZYLBridge::destroyInstance>("destroyInstance:");
}

} // namespace zyl
