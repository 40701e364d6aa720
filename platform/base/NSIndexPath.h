// A path of indexes into nested arrays; lists use two-index paths (section, then row or item).
// Paths are values: equal when their indexes are, ordered index by index with a shorter path
// before a longer one that it begins.
#pragma once

#include "platform/base/NSDate.h"
#include "platform/runtime/Declare.h"

#include <vector>

class NSIndexPath final : public rt::Object {
    RT_CLASS(NSIndexPath, rt::Object)
public:
    NSIndexPath() = default;
    explicit NSIndexPath(std::vector<unsigned long> indexes);
    static rt::Ref<NSIndexPath> indexPathWithIndex(unsigned long index);
    static rt::Ref<NSIndexPath> indexPathForRow(long row, long section);
    static rt::Ref<NSIndexPath> indexPathForItem(long item, long section);

    unsigned long length() const { return m_indexes.size(); }
    // NSNotFound beyond the length.
    unsigned long indexAtPosition(unsigned long position) const;
    const std::vector<unsigned long>& indexes() const { return m_indexes; }
    rt::Ref<NSIndexPath> indexPathByAddingIndex(unsigned long index) const;
    rt::Ref<NSIndexPath> indexPathByRemovingLastIndex() const;

    // The first index; the second for row and item (NSNotFound where the path is too short).
    long section() const;
    long row() const;
    long item() const { return row(); }

    NSComparisonResult compare(const NSIndexPath* other) const;
    size_t hash() const override;
    bool isEqual(const rt::Object* other) const override;
    // "<NSIndexPath: 0x…> {length = 2, path = 0 - 3}"
    std::string describe() const override;

private:
    std::vector<unsigned long> m_indexes;
};

// For ordered containers and comparisons of paths held by reference.
struct NSIndexPathLess final {
    bool operator()(const rt::Ref<NSIndexPath>& a, const rt::Ref<NSIndexPath>& b) const
    {
        return a->compare(b.get()) == NSOrderedAscending;
    }
};
