#include "platform/base/NSArray.h"

#include "platform/base/Description.h"
#include "platform/runtime/Exception.h"

#include <algorithm>

namespace {
[[noreturn]] void raiseArrayRange(const rt::Object* self, const char* method, size_t index, size_t count)
{
    throw rt::Exception("NSRangeException",
        "*** -[" + std::string(rt::classNameOf(self)) + " " + method + "]: index " + std::to_string(index)
            + " beyond bounds"
            + (count ? " [0 .. " + std::to_string(count - 1) + "]" : std::string(" for empty array")));
}
void requireObject(const rt::Object* self, const rt::Id& object, const char* method)
{
    if (!object)
        throw rt::Exception(rt::kInvalidArgumentException,
            "*** -[" + std::string(rt::classNameOf(self)) + " " + method + "]: object cannot be nil");
}
} // namespace

NSArray::NSArray(std::vector<rt::Id> items)
    : m_items { std::move(items) }
{
    for (auto& item : m_items)
        requireObject(this, item, "initWithObjects:count:");
}

rt::Ref<NSArray> NSArray::array(std::initializer_list<rt::Id> items)
{
    return rt::make<NSArray>(std::vector<rt::Id>(items));
}

rt::Id NSArray::objectAtIndex(size_t index) const
{
    if (index >= m_items.size())
        raiseArrayRange(this, "objectAtIndex:", index, m_items.size());
    return m_items[index];
}

bool NSArray::containsObject(const rt::Object* object) const
{
    return object && std::any_of(m_items.begin(), m_items.end(), [&](const rt::Id& item) {
        return item->isEqual(object);
    });
}

rt::Ref<NSArray> NSArray::copy() const
{
    if (!isMutable())
        return rt::Ref<NSArray>(const_cast<NSArray*>(this));
    return rt::make<NSArray>(m_items);
}

rt::Ref<NSMutableArray> NSArray::mutableCopy() const
{
    return rt::make<NSMutableArray>(m_items);
}

bool NSArray::isEqual(const rt::Object* other) const
{
    if (other == this)
        return true;
    auto* array = dynamic_cast<const NSArray*>(other);
    if (!array || array->m_items.size() != m_items.size())
        return false;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (!m_items[i]->isEqual(array->m_items[i].get()))
            return false;
    }
    return true;
}

std::string NSArray::describe() const
{
    return description::element(this, 0);
}

void NSMutableArray::addObject(rt::Id object)
{
    requireObject(this, object, "addObject:");
    m_items.push_back(std::move(object));
}

void NSMutableArray::insertObject(rt::Id object, size_t index)
{
    requireObject(this, object, "insertObject:atIndex:");
    if (index > m_items.size())
        raiseArrayRange(this, "insertObject:atIndex:", index, m_items.size());
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(index), std::move(object));
}

void NSMutableArray::replaceObjectAtIndex(size_t index, rt::Id object)
{
    requireObject(this, object, "replaceObjectAtIndex:withObject:");
    if (index >= m_items.size())
        raiseArrayRange(this, "replaceObjectAtIndex:withObject:", index, m_items.size());
    m_items[index] = std::move(object);
}

void NSMutableArray::removeObjectAtIndex(size_t index)
{
    if (index >= m_items.size())
        raiseArrayRange(this, "removeObjectAtIndex:", index, m_items.size());
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
}

void NSMutableArray::removeLastObject()
{
    if (!m_items.empty())
        m_items.pop_back();
}

void NSMutableArray::removeObject(const rt::Object* object)
{
    if (!object)
        return;
    std::erase_if(m_items, [&](const rt::Id& item) { return item->isEqual(object); });
}

RT_IMPLEMENT(NSArray)
{
    cls.method<&NSArray::count>("count")
        .method<&NSArray::objectAtIndex>("objectAtIndex:")
        .method<&NSArray::containsObject>("containsObject:")
        .method<&NSArray::copy>("copy")
        .method<&NSArray::mutableCopy>("mutableCopy");
}

RT_IMPLEMENT(NSMutableArray)
{
    cls.method<&NSMutableArray::addObject>("addObject:")
        .method<&NSMutableArray::removeAllObjects>("removeAllObjects");
}
