#include "platform/base/NSIndexPath.h"

#include "platform/base/NSSet.h"

#include <gtest/gtest.h>

namespace {

TEST(NSIndexPath, IsAValueOrderedIndexByIndex)
{
    auto a = NSIndexPath::indexPathForRow(3, 1);
    auto b = NSIndexPath::indexPathForItem(3, 1);
    EXPECT_TRUE(a->isEqual(b.get()));
    EXPECT_EQ(a->hash(), b->hash());
    EXPECT_EQ(a->section(), 1);
    EXPECT_EQ(a->row(), 3);
    EXPECT_EQ(a->item(), 3);
    struct Case {
        std::vector<unsigned long> left, right;
        NSComparisonResult expected;
    };
    for (const auto& c : std::vector<Case> { { { 0, 5 }, { 1, 0 }, NSOrderedAscending },
             { { 1, 2 }, { 1, 1 }, NSOrderedDescending }, { { 1 }, { 1, 0 }, NSOrderedAscending },
             { { 2, 2 }, { 2, 2 }, NSOrderedSame } }) {
        auto left = rt::make<NSIndexPath>(c.left);
        auto right = rt::make<NSIndexPath>(c.right);
        EXPECT_EQ(left->compare(right.get()), c.expected);
        EXPECT_EQ(right->compare(left.get()), NSComparisonResult(-c.expected));
    }
    EXPECT_EQ(a->compare(nullptr), NSOrderedDescending);

    // Short paths answer NSNotFound where they have no index.
    auto single = NSIndexPath::indexPathWithIndex(4);
    EXPECT_EQ(single->length(), 1u);
    EXPECT_EQ(single->indexAtPosition(1), NSNotFound);
    EXPECT_EQ(single->row(), long(NSNotFound));
    auto longer = single->indexPathByAddingIndex(7);
    EXPECT_TRUE(longer->isEqual(NSIndexPath::indexPathForRow(7, 4).get()));
    EXPECT_TRUE(longer->indexPathByRemovingLastIndex()->isEqual(single.get()));
    EXPECT_EQ(NSIndexPath::indexPathWithIndex(0)->indexPathByRemovingLastIndex()->length(), 0u);
    EXPECT_NE(a->describe().find("{length = 2, path = 1 - 3}"), std::string::npos);
    // Equal paths count once in a set.
    auto set = NSSet::set({ a, b, single });
    EXPECT_EQ(set->count(), 2u);
}

} // namespace
