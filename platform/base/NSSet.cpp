#include "platform/base/NSSet.h"

#include "platform/base/Description.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Exception.h"

#include <algorithm>

namespace {

[[noreturn]] void raiseNil(const rt::Object* self, const char* method)
{
    throw rt::Exception(rt::kInvalidArgumentException,
        "*** -[" + std::string(rt::classNameOf(self)) + " " + method + "]: object cannot be nil");
}

[[noreturn]] void raiseOrderedSetRange(const rt::Object* self, const char* method, size_t index, size_t count)
{
    throw rt::Exception("NSRangeException",
        "*** -[" + std::string(rt::classNameOf(self)) + " " + method + "]: index " + std::to_string(index)
            + " beyond bounds"
            + (count ? " [0 .. " + std::to_string(count - 1) + "]" : std::string(" for empty ordered set")));
}

// A mutable text changed after it went in would no longer be found under its hash.
rt::Id storable(rt::Id object)
{
    if (auto* text = dynamic_cast<NSString*>(object.get()); text && text->isMutable())
        return text->copy();
    return object;
}

std::string membersDescription(const std::vector<rt::Id>& items, unsigned level)
{
    // Nested descriptions start indented once more, as arrays and dictionaries print.
    std::string out = (level ? description::indent(level) : std::string()) + "{(\n";
    for (size_t i = 0; i < items.size(); ++i) {
        out += description::indent(level + 1) + description::element(items[i].get(), level + 1);
        out += i + 1 < items.size() ? ",\n" : "\n";
    }
    return out + description::indent(level) + ")}";
}

} // namespace

namespace detail {

size_t MemberList::find(const rt::Object* object) const
{
    if (!object)
        return NSNotFound;
    auto found = m_index.find(object);
    return found == m_index.end() ? NSNotFound : found->second;
}

bool MemberList::insert(rt::Id object, size_t position)
{
    if (find(object.get()) != NSNotFound)
        return false;
    object = storable(std::move(object));
    const rt::Object* raw = object.get();
    position = std::min(position, m_items.size());
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(position), std::move(object));
    m_index.emplace(raw, position);
    reindexFrom(position + 1);
    return true;
}

bool MemberList::erase(const rt::Object* object)
{
    size_t position = find(object);
    if (position == NSNotFound)
        return false;
    eraseAt(position);
    return true;
}

void MemberList::eraseAt(size_t position)
{
    m_index.erase(m_items[position].get());
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(position));
    reindexFrom(position);
}

void MemberList::clear()
{
    m_index.clear();
    m_items.clear();
}

void MemberList::reindexFrom(size_t position)
{
    for (size_t i = position; i < m_items.size(); ++i)
        m_index.find(m_items[i].get())->second = i;
}

} // namespace detail

NSSet::NSSet(std::vector<rt::Id> objects)
{
    for (auto& object : objects) {
        if (!object)
            raiseNil(this, "initWithObjects:count:");
        m_members.append(std::move(object));
    }
}

rt::Ref<NSSet> NSSet::set(std::initializer_list<rt::Id> objects)
{
    return rt::make<NSSet>(std::vector<rt::Id>(objects));
}

rt::Ref<NSSet> NSSet::setWithArray(const NSArray* array)
{
    return rt::make<NSSet>(array ? array->items() : std::vector<rt::Id> {});
}

bool NSSet::containsObject(const rt::Object* object) const
{
    return m_members.find(object) != NSNotFound;
}

rt::Id NSSet::member(const rt::Object* object) const
{
    size_t position = m_members.find(object);
    return position == NSNotFound ? nullptr : items()[position];
}

rt::Id NSSet::anyObject() const
{
    return items().empty() ? nullptr : items().front();
}

rt::Ref<NSArray> NSSet::allObjects() const
{
    return rt::make<NSArray>(items());
}

bool NSSet::isSubsetOfSet(const NSSet* other) const
{
    if (!other)
        return count() == 0;
    return std::all_of(begin(), end(), [&](const rt::Id& item) { return other->containsObject(item.get()); });
}

bool NSSet::intersectsSet(const NSSet* other) const
{
    return other
        && std::any_of(begin(), end(), [&](const rt::Id& item) { return other->containsObject(item.get()); });
}

rt::Ref<NSSet> NSSet::copy() const
{
    if (!isMutable())
        return rt::Ref<NSSet>(const_cast<NSSet*>(this));
    return rt::make<NSSet>(items());
}

rt::Ref<NSMutableSet> NSSet::mutableCopy() const
{
    return rt::make<NSMutableSet>(items());
}

bool NSSet::isEqual(const rt::Object* other) const
{
    if (other == this)
        return true;
    auto* set = dynamic_cast<const NSSet*>(other);
    return set && set->count() == count() && isSubsetOfSet(set);
}

std::string NSSet::describe(unsigned level) const
{
    return membersDescription(items(), level);
}

void NSMutableSet::addObject(rt::Id object)
{
    if (!object)
        raiseNil(this, "addObject:");
    m_members.append(std::move(object));
}

void NSMutableSet::addObjectsFromArray(const NSArray* array)
{
    if (!array)
        return;
    for (auto& item : *array)
        m_members.append(item);
}

void NSMutableSet::removeObject(const rt::Object* object)
{
    m_members.erase(object);
}

void NSMutableSet::unionSet(const NSSet* other)
{
    if (!other || other == this)
        return;
    for (auto& item : *other)
        m_members.append(item);
}

void NSMutableSet::minusSet(const NSSet* other)
{
    if (!other)
        return;
    if (other == this) {
        removeAllObjects();
        return;
    }
    for (auto& item : *other)
        m_members.erase(item.get());
}

void NSMutableSet::intersectSet(const NSSet* other)
{
    if (other == this)
        return;
    std::vector<rt::Id> kept;
    for (auto& item : items()) {
        if (other && other->containsObject(item.get()))
            kept.push_back(item);
    }
    m_members.clear();
    for (auto& item : kept)
        m_members.append(std::move(item));
}

NSOrderedSet::NSOrderedSet(std::vector<rt::Id> objects)
{
    for (auto& object : objects) {
        if (!object)
            raiseNil(this, "initWithObjects:count:");
        m_members.append(std::move(object));
    }
}

rt::Ref<NSOrderedSet> NSOrderedSet::orderedSet(std::initializer_list<rt::Id> objects)
{
    return rt::make<NSOrderedSet>(std::vector<rt::Id>(objects));
}

rt::Ref<NSOrderedSet> NSOrderedSet::orderedSetWithArray(const NSArray* array)
{
    return rt::make<NSOrderedSet>(array ? array->items() : std::vector<rt::Id> {});
}

rt::Id NSOrderedSet::objectAtIndex(size_t index) const
{
    if (index >= count())
        raiseOrderedSetRange(this, "objectAtIndex:", index, count());
    return items()[index];
}

size_t NSOrderedSet::indexOfObject(const rt::Object* object) const
{
    return m_members.find(object);
}

rt::Id NSOrderedSet::firstObject() const
{
    return items().empty() ? nullptr : items().front();
}

rt::Id NSOrderedSet::lastObject() const
{
    return items().empty() ? nullptr : items().back();
}

rt::Ref<NSArray> NSOrderedSet::array() const
{
    return rt::make<NSArray>(items());
}

rt::Ref<NSSet> NSOrderedSet::set() const
{
    return rt::make<NSSet>(items());
}

rt::Ref<NSOrderedSet> NSOrderedSet::copy() const
{
    if (!isMutable())
        return rt::Ref<NSOrderedSet>(const_cast<NSOrderedSet*>(this));
    return rt::make<NSOrderedSet>(items());
}

rt::Ref<NSMutableOrderedSet> NSOrderedSet::mutableCopy() const
{
    return rt::make<NSMutableOrderedSet>(items());
}

bool NSOrderedSet::isEqual(const rt::Object* other) const
{
    if (other == this)
        return true;
    auto* set = dynamic_cast<const NSOrderedSet*>(other);
    if (!set || set->count() != count())
        return false;
    for (size_t i = 0; i < count(); ++i) {
        if (!items()[i]->isEqual(set->items()[i].get()))
            return false;
    }
    return true;
}

std::string NSOrderedSet::describe(unsigned level) const
{
    return membersDescription(items(), level);
}

void NSMutableOrderedSet::addObject(rt::Id object)
{
    if (!object)
        raiseNil(this, "addObject:");
    m_members.append(std::move(object));
}

void NSMutableOrderedSet::addObjectsFromArray(const NSArray* array)
{
    if (!array)
        return;
    for (auto& item : *array)
        m_members.append(item);
}

void NSMutableOrderedSet::insertObject(rt::Id object, size_t index)
{
    if (!object)
        raiseNil(this, "insertObject:atIndex:");
    if (index > count())
        raiseOrderedSetRange(this, "insertObject:atIndex:", index, count());
    m_members.insert(std::move(object), index);
}

void NSMutableOrderedSet::removeObject(const rt::Object* object)
{
    m_members.erase(object);
}

void NSMutableOrderedSet::removeObjectAtIndex(size_t index)
{
    if (index >= count())
        raiseOrderedSetRange(this, "removeObjectAtIndex:", index, count());
    m_members.eraseAt(index);
}

namespace {
// Class-side makers answer an instance of the receiving class, mutable or not.
rt::Id makeSet(rt::Class* self, const NSArray* array)
{
    std::vector<rt::Id> items = array ? array->items() : std::vector<rt::Id> {};
    if (self->instanceSide()->isSubclassOf(NSMutableSet::staticClass()))
        return rt::make<NSMutableSet>(std::move(items));
    return rt::make<NSSet>(std::move(items));
}
rt::Id emptySet(rt::Class* self)
{
    return makeSet(self, nullptr);
}

rt::Id makeOrderedSet(rt::Class* self, const NSArray* array)
{
    std::vector<rt::Id> items = array ? array->items() : std::vector<rt::Id> {};
    if (self->instanceSide()->isSubclassOf(NSMutableOrderedSet::staticClass()))
        return rt::make<NSMutableOrderedSet>(std::move(items));
    return rt::make<NSOrderedSet>(std::move(items));
}
rt::Id emptyOrderedSet(rt::Class* self)
{
    return makeOrderedSet(self, nullptr);
}
} // namespace

RT_IMPLEMENT(NSSet)
{
    cls.classMethod<&emptySet>("set").classMethod<&makeSet>("setWithArray:");
    cls.method<&NSSet::count>("count")
        .method<&NSSet::containsObject>("containsObject:")
        .method<&NSSet::member>("member:")
        .method<&NSSet::anyObject>("anyObject")
        .method<&NSSet::allObjects>("allObjects")
        .method<&NSSet::copy>("copy")
        .method<&NSSet::mutableCopy>("mutableCopy")
        .method<&NSSet::isSubsetOfSet>("isSubsetOfSet:")
        .method<&NSSet::intersectsSet>("intersectsSet:");
}

RT_IMPLEMENT(NSMutableSet)
{
    cls.method<&NSMutableSet::addObject>("addObject:")
        .method<&NSMutableSet::addObjectsFromArray>("addObjectsFromArray:")
        .method<&NSMutableSet::removeObject>("removeObject:")
        .method<&NSMutableSet::removeAllObjects>("removeAllObjects")
        .method<&NSMutableSet::unionSet>("unionSet:")
        .method<&NSMutableSet::minusSet>("minusSet:")
        .method<&NSMutableSet::intersectSet>("intersectSet:");
}

RT_IMPLEMENT(NSOrderedSet)
{
    cls.classMethod<&emptyOrderedSet>("orderedSet").classMethod<&makeOrderedSet>("orderedSetWithArray:");
    cls.method<&NSOrderedSet::count>("count")
        .method<&NSOrderedSet::objectAtIndex>("objectAtIndex:")
        .method<&NSOrderedSet::indexOfObject>("indexOfObject:")
        .method<&NSOrderedSet::containsObject>("containsObject:")
        .method<&NSOrderedSet::firstObject>("firstObject")
        .method<&NSOrderedSet::lastObject>("lastObject")
        .method<&NSOrderedSet::array>("array")
        .method<&NSOrderedSet::set>("set")
        .method<&NSOrderedSet::copy>("copy")
        .method<&NSOrderedSet::mutableCopy>("mutableCopy");
}

RT_IMPLEMENT(NSMutableOrderedSet)
{
    cls.method<&NSMutableOrderedSet::addObject>("addObject:")
        .method<&NSMutableOrderedSet::addObjectsFromArray>("addObjectsFromArray:")
        .method<&NSMutableOrderedSet::insertObject>("insertObject:atIndex:")
        .method<&NSMutableOrderedSet::removeObject>("removeObject:")
        .method<&NSMutableOrderedSet::removeObjectAtIndex>("removeObjectAtIndex:")
        .method<&NSMutableOrderedSet::removeAllObjects>("removeAllObjects");
}
