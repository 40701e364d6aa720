#include "platform/runtime/Association.h"

#include "platform/runtime/Message.h"
#include "platform/runtime/Selector.h"

#include <mutex>
#include <unordered_map>
#include <utility>

namespace rt {

namespace detail {

struct AssociationEntry final {
    Id strong;
    Weak<Object> weak;
    Id read() const { return strong ? strong : weak.lock(); }
};

struct AssociationTable final {
    std::mutex lock;
    std::unordered_map<const void*, AssociationEntry> entries;
};

AssociationTable* makeAssociations()
{
    return new AssociationTable;
}

void destroyAssociations(AssociationTable* table)
{
    if (!table)
        return;
    // Values are released outside the lock: a value's teardown may reach this object's table.
    std::unordered_map<const void*, AssociationEntry> entries;
    {
        std::lock_guard guard(table->lock);
        entries.swap(table->entries);
    }
    entries.clear();
    delete table;
}

} // namespace detail

namespace {

Id associationCopyOf(const Id& value)
{
    static const SEL copySelector = sel("copy");
    if (value && respondsTo(value, copySelector))
        return send<Id>(value, copySelector);
    return value;
}

} // namespace

void setAssociatedObject(Object* object, const void* key, Id value, AssociationPolicy policy)
{
    if (!object || !key)
        return;
    detail::AssociationEntry entry;
    switch (policy) {
    case AssociationPolicy::Assign:
        entry.weak = value;
        break;
    case AssociationPolicy::RetainNonatomic:
    case AssociationPolicy::Retain:
        entry.strong = std::move(value);
        break;
    case AssociationPolicy::CopyNonatomic:
    case AssociationPolicy::Copy:
        entry.strong = associationCopyOf(value);
        break;
    }
    const bool removing = !entry.strong && !value;
    detail::AssociationTable* table = removing ? object->associations(false) : object->associations(true);
    if (!table)
        return;
    detail::AssociationEntry old;
    {
        std::lock_guard guard(table->lock);
        auto found = table->entries.find(key);
        if (removing) {
            if (found != table->entries.end()) {
                old = std::move(found->second);
                table->entries.erase(found);
            }
        } else if (found != table->entries.end()) {
            old = std::exchange(found->second, std::move(entry));
        } else {
            table->entries.emplace(key, std::move(entry));
        }
    }
    // `old` is released here, outside the lock.
}

Id getAssociatedObject(const Object* object, const void* key)
{
    detail::AssociationTable* table = object ? object->associations(false) : nullptr;
    if (!table)
        return nullptr;
    std::lock_guard guard(table->lock);
    auto found = table->entries.find(key);
    return found == table->entries.end() ? nullptr : found->second.read();
}

void removeAssociatedObjects(Object* object)
{
    detail::AssociationTable* table = object ? object->associations(false) : nullptr;
    if (!table)
        return;
    std::unordered_map<const void*, detail::AssociationEntry> entries;
    {
        std::lock_guard guard(table->lock);
        entries.swap(table->entries);
    }
}

} // namespace rt
