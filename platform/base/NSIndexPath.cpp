#include "platform/base/NSIndexPath.h"

#include "platform/base/NSSet.h"

#include <algorithm>

NSIndexPath::NSIndexPath(std::vector<unsigned long> indexes)
    : m_indexes { std::move(indexes) }
{
}

rt::Ref<NSIndexPath> NSIndexPath::indexPathWithIndex(unsigned long index)
{
    return rt::make<NSIndexPath>(std::vector<unsigned long> { index });
}

rt::Ref<NSIndexPath> NSIndexPath::indexPathForRow(long row, long section)
{
    return rt::make<NSIndexPath>(
        std::vector<unsigned long> { static_cast<unsigned long>(section), static_cast<unsigned long>(row) });
}

rt::Ref<NSIndexPath> NSIndexPath::indexPathForItem(long item, long section)
{
    return indexPathForRow(item, section);
}

unsigned long NSIndexPath::indexAtPosition(unsigned long position) const
{
    return position < m_indexes.size() ? m_indexes[position] : NSNotFound;
}

rt::Ref<NSIndexPath> NSIndexPath::indexPathByAddingIndex(unsigned long index) const
{
    auto indexes = m_indexes;
    indexes.push_back(index);
    return rt::make<NSIndexPath>(std::move(indexes));
}

rt::Ref<NSIndexPath> NSIndexPath::indexPathByRemovingLastIndex() const
{
    auto indexes = m_indexes;
    if (!indexes.empty())
        indexes.pop_back();
    return rt::make<NSIndexPath>(std::move(indexes));
}

long NSIndexPath::section() const
{
    return static_cast<long>(indexAtPosition(0));
}

long NSIndexPath::row() const
{
    return static_cast<long>(indexAtPosition(1));
}

NSComparisonResult NSIndexPath::compare(const NSIndexPath* other) const
{
    if (!other)
        return NSOrderedDescending;
    size_t common = std::min(m_indexes.size(), other->m_indexes.size());
    for (size_t i = 0; i < common; ++i) {
        if (m_indexes[i] != other->m_indexes[i])
            return m_indexes[i] < other->m_indexes[i] ? NSOrderedAscending : NSOrderedDescending;
    }
    if (m_indexes.size() == other->m_indexes.size())
        return NSOrderedSame;
    return m_indexes.size() < other->m_indexes.size() ? NSOrderedAscending : NSOrderedDescending;
}

size_t NSIndexPath::hash() const
{
    size_t h = m_indexes.size();
    for (unsigned long index : m_indexes)
        h = h * 31 + index;
    return h;
}

bool NSIndexPath::isEqual(const rt::Object* other) const
{
    auto path = dynamic_cast<const NSIndexPath*>(other);
    return path && path->m_indexes == m_indexes;
}

std::string NSIndexPath::describe() const
{
    std::string path;
    for (size_t i = 0; i < m_indexes.size(); ++i)
        path += (i ? " - " : "") + std::to_string(m_indexes[i]);
    return "<NSIndexPath: " + rt::addressText(this) + "> {length = " + std::to_string(m_indexes.size())
        + ", path = " + path + "}";
}

RT_IMPLEMENT(NSIndexPath)
{
    cls.classMethod<&NSIndexPath::indexPathWithIndex>("indexPathWithIndex:");
    cls.classMethod<&NSIndexPath::indexPathForRow>("indexPathForRow:inSection:");
    cls.classMethod<&NSIndexPath::indexPathForItem>("indexPathForItem:inSection:");
    cls.method<&NSIndexPath::length>("length");
    cls.method<&NSIndexPath::indexAtPosition>("indexAtPosition:");
    cls.method<&NSIndexPath::indexPathByAddingIndex>("indexPathByAddingIndex:");
    cls.method<&NSIndexPath::indexPathByRemovingLastIndex>("indexPathByRemovingLastIndex");
    cls.method<&NSIndexPath::section>("section");
    cls.method<&NSIndexPath::row>("row");
    cls.method<&NSIndexPath::item>("item");
    cls.method<&NSIndexPath::compare>("compare:");
}
