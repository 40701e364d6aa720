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

[[noreturn]] void raiseRange(const rt::Object* self, const char* method, size_t index, size_t count)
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
        raiseRange(this, "objectAtIndex:", index, count());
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
        raiseRange(this, "insertObject:atIndex:", index, count());
    m_members.insert(std::move(object), index);
}

void NSMutableOrderedSet::removeObject(const rt::Object* object)
{
    m_members.erase(object);
}

void NSMutableOrderedSet::removeObjectAtIndex(size_t index)
{
    if (index >= count())
        raiseRange(this, "removeObjectAtIndex:", index, count());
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
rt::Id setWithArrayOf(rt::Class* self, NSArray* array)
{
    return makeSet(self, array);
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
rt::Id orderedSetWithArrayOf(rt::Class* self, NSArray* array)
{
    return makeOrderedSet(self, array);
}

unsigned long long setCount(NSSet* self)
{
    return self->count();
}
bool setContains(NSSet* self, rt::Object* object)
{
    return self->containsObject(object);
}
rt::Id setMember(NSSet* self, rt::Object* object)
{
    return self->member(object);
}
rt::Id setAnyObject(NSSet* self)
{
    return self->anyObject();
}
rt::Ref<NSArray> setAllObjects(NSSet* self)
{
    return self->allObjects();
}
rt::Ref<NSSet> setCopy(NSSet* self)
{
    return self->copy();
}
rt::Ref<NSMutableSet> setMutableCopy(NSSet* self)
{
    return self->mutableCopy();
}
bool setIsSubset(NSSet* self, NSSet* other)
{
    return self->isSubsetOfSet(other);
}
bool setIntersects(NSSet* self, NSSet* other)
{
    return self->intersectsSet(other);
}
void mutableSetAdd(NSMutableSet* self, rt::Object* object)
{
    self->addObject(rt::Id(object));
}
void mutableSetAddArray(NSMutableSet* self, NSArray* array)
{
    self->addObjectsFromArray(array);
}
void mutableSetRemove(NSMutableSet* self, rt::Object* object)
{
    self->removeObject(object);
}
void mutableSetRemoveAll(NSMutableSet* self)
{
    self->removeAllObjects();
}
void mutableSetUnion(NSMutableSet* self, NSSet* other)
{
    self->unionSet(other);
}
void mutableSetMinus(NSMutableSet* self, NSSet* other)
{
    self->minusSet(other);
}
void mutableSetIntersect(NSMutableSet* self, NSSet* other)
{
    self->intersectSet(other);
}

unsigned long long orderedCount(NSOrderedSet* self)
{
    return self->count();
}
rt::Id orderedObjectAt(NSOrderedSet* self, unsigned long long index)
{
    return self->objectAtIndex(index);
}
unsigned long long orderedIndexOf(NSOrderedSet* self, rt::Object* object)
{
    return self->indexOfObject(object);
}
bool orderedContains(NSOrderedSet* self, rt::Object* object)
{
    return self->containsObject(object);
}
rt::Id orderedFirst(NSOrderedSet* self)
{
    return self->firstObject();
}
rt::Id orderedLast(NSOrderedSet* self)
{
    return self->lastObject();
}
rt::Ref<NSArray> orderedArray(NSOrderedSet* self)
{
    return self->array();
}
rt::Ref<NSSet> orderedSetOf(NSOrderedSet* self)
{
    return self->set();
}
rt::Ref<NSOrderedSet> orderedCopy(NSOrderedSet* self)
{
    return self->copy();
}
rt::Ref<NSMutableOrderedSet> orderedMutableCopy(NSOrderedSet* self)
{
    return self->mutableCopy();
}
void mutableOrderedAdd(NSMutableOrderedSet* self, rt::Object* object)
{
    self->addObject(rt::Id(object));
}
void mutableOrderedAddArray(NSMutableOrderedSet* self, NSArray* array)
{
    self->addObjectsFromArray(array);
}
void mutableOrderedInsert(NSMutableOrderedSet* self, rt::Object* object, unsigned long long index)
{
    self->insertObject(rt::Id(object), index);
}
void mutableOrderedRemove(NSMutableOrderedSet* self, rt::Object* object)
{
    self->removeObject(object);
}
void mutableOrderedRemoveAt(NSMutableOrderedSet* self, unsigned long long index)
{
    self->removeObjectAtIndex(index);
}
void mutableOrderedRemoveAll(NSMutableOrderedSet* self)
{
    self->removeAllObjects();
}
} // namespace

RT_IMPLEMENT(NSSet)
{
    rt::Class* c = cls.cls();
    rt::addFunction<&emptySet>(c->metaClass(), "set");
    rt::addFunction<&setWithArrayOf>(c->metaClass(), "setWithArray:");
    rt::addFunction<&setCount>(c, "count");
    rt::addFunction<&setContains>(c, "containsObject:");
    rt::addFunction<&setMember>(c, "member:");
    rt::addFunction<&setAnyObject>(c, "anyObject");
    rt::addFunction<&setAllObjects>(c, "allObjects");
    rt::addFunction<&setCopy>(c, "copy");
    rt::addFunction<&setMutableCopy>(c, "mutableCopy");
    rt::addFunction<&setIsSubset>(c, "isSubsetOfSet:");
    rt::addFunction<&setIntersects>(c, "intersectsSet:");
}

RT_IMPLEMENT(NSMutableSet)
{
    rt::Class* c = cls.cls();
    rt::addFunction<&mutableSetAdd>(c, "addObject:");
    rt::addFunction<&mutableSetAddArray>(c, "addObjectsFromArray:");
    rt::addFunction<&mutableSetRemove>(c, "removeObject:");
    rt::addFunction<&mutableSetRemoveAll>(c, "removeAllObjects");
    rt::addFunction<&mutableSetUnion>(c, "unionSet:");
    rt::addFunction<&mutableSetMinus>(c, "minusSet:");
    rt::addFunction<&mutableSetIntersect>(c, "intersectSet:");
}

RT_IMPLEMENT(NSOrderedSet)
{
    rt::Class* c = cls.cls();
    rt::addFunction<&emptyOrderedSet>(c->metaClass(), "orderedSet");
    rt::addFunction<&orderedSetWithArrayOf>(c->metaClass(), "orderedSetWithArray:");
    rt::addFunction<&orderedCount>(c, "count");
    rt::addFunction<&orderedObjectAt>(c, "objectAtIndex:");
    rt::addFunction<&orderedIndexOf>(c, "indexOfObject:");
    rt::addFunction<&orderedContains>(c, "containsObject:");
    rt::addFunction<&orderedFirst>(c, "firstObject");
    rt::addFunction<&orderedLast>(c, "lastObject");
    rt::addFunction<&orderedArray>(c, "array");
    rt::addFunction<&orderedSetOf>(c, "set");
    rt::addFunction<&orderedCopy>(c, "copy");
    rt::addFunction<&orderedMutableCopy>(c, "mutableCopy");
}

RT_IMPLEMENT(NSMutableOrderedSet)
{
    rt::Class* c = cls.cls();
    rt::addFunction<&mutableOrderedAdd>(c, "addObject:");
    rt::addFunction<&mutableOrderedAddArray>(c, "addObjectsFromArray:");
    rt::addFunction<&mutableOrderedInsert>(c, "insertObject:atIndex:");
    rt::addFunction<&mutableOrderedRemove>(c, "removeObject:");
    rt::addFunction<&mutableOrderedRemoveAt>(c, "removeObjectAtIndex:");
    rt::addFunction<&mutableOrderedRemoveAll>(c, "removeAllObjects");
}
