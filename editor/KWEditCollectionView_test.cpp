// The callback-driven collection wrapper: cells from the data by section, the default reuse
// identifier, selection with its item, the flow-layout questions answered by the delegate first,
// a layout that is not a flow layout, and the callbacks it passes on to its delegate.
#include "editor/KWEditCollectionView.h"

#include "platform/base/NSString.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UICollectionViewLayout.h"
#include "platform/uikit/UIScrollView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class KWEditCollectionProbeCell final : public UICollectionViewCell {
    RT_CLASS_NAMED(KWEditCollectionProbeCell, "KWEditCollectionTestCell", UICollectionViewCell)
public:
    std::string shown;
};

// A delegate that answers some of the questions and hears what is passed on.
class KWEditCollectionProbeDelegate final : public rt::Object {
    RT_CLASS_NAMED(KWEditCollectionProbeDelegate, "KWEditCollectionTestDelegate", rt::Object)
public:
    std::vector<std::string> heard;
    CGSize size(UICollectionView*, UICollectionViewLayout*, NSIndexPath* path)
    {
        return path->item() == 0 ? CGSizeMake(80, 30) : CGSizeMake(40, 30);
    }
    double lineSpacing(UICollectionView*, UICollectionViewLayout*, long) { return 3; }
    void didScroll(UIScrollView*) { heard.push_back("did scroll"); }
    void willBeginDragging(UIScrollView*) { heard.push_back("will begin dragging"); }
    void didEndDragging(UIScrollView*, bool decelerate)
    {
        heard.push_back(std::string("did end dragging ") + (decelerate ? "decelerating" : "still"));
    }
    void didEndDisplaying(UICollectionView*, UICollectionViewCell*, NSIndexPath* path)
    {
        heard.push_back("end displaying " + std::to_string(path->item()));
    }
};

// One that answers nothing.
class KWEditCollectionSilentDelegate final : public rt::Object {
    RT_CLASS_NAMED(KWEditCollectionSilentDelegate, "KWEditCollectionTestSilent", rt::Object)
};

} // namespace

RT_IMPLEMENT(KWEditCollectionProbeCell) { }
RT_IMPLEMENT(KWEditCollectionProbeDelegate)
{
    cls.method<&KWEditCollectionProbeDelegate::size>("collectionView:layout:sizeForItemAtIndexPath:");
    cls.method<&KWEditCollectionProbeDelegate::lineSpacing>(
        "collectionView:layout:minimumLineSpacingForSectionAtIndex:");
    cls.method<&KWEditCollectionProbeDelegate::didScroll>("scrollViewDidScroll:");
    cls.method<&KWEditCollectionProbeDelegate::willBeginDragging>("scrollViewWillBeginDragging:");
    cls.method<&KWEditCollectionProbeDelegate::didEndDragging>("scrollViewDidEndDragging:willDecelerate:");
    cls.method<&KWEditCollectionProbeDelegate::didEndDisplaying>(
        "collectionView:didEndDisplayingCell:forItemAtIndexPath:");
}
RT_IMPLEMENT(KWEditCollectionSilentDelegate) { }

namespace {

rt::Ref<NSArray> kwEditCollectionTexts(std::initializer_list<std::vector<std::string>> sections)
{
    std::vector<rt::Id> arrays;
    for (const auto& section : sections) {
        std::vector<rt::Id> items;
        for (const auto& text : section)
            items.push_back(NSString::string(text));
        arrays.push_back(rt::make<NSArray>(std::move(items)));
    }
    return rt::make<NSArray>(std::move(arrays));
}

rt::Ref<KWEditCollectionView> kwEditCollectionRow()
{
    auto row = rt::make<KWEditCollectionView>(CGRectMake(0, 0, 300, 50));
    row->setScrollDirection(UICollectionViewScrollDirectionHorizontal);
    row->setItemSize({ 50, 50 });
    row->setMinimumLineSpacing(0);
    row->setMinimumInteritemSpacing(0);
    return row;
}

TEST(KWEditCollectionView, CellsComeFromTheDataThroughTheCallbacks)
{
    struct Case {
        const char* name;
        bool identifierCallback;
        std::string identifier;
    };
    const Case cases[] = {
        { "no identifier callback: the default identifier", false, "KWEditCollectionViewCell" },
        { "the callback's identifier", true, "tool" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = kwEditCollectionRow();
        row->registerClassForCell(KWEditCollectionProbeCell::staticClass(), c.identifier);
        row->setDataSources(kwEditCollectionTexts({ { "draw", "text" }, { "crop" } }));
        std::vector<std::string> selected;
        row->callbackCellIdentifier(
            c.identifierCallback ? KWEditCollectionView::DequeueBlock([&](auto&) { return c.identifier; })
                                 : nullptr,
            [](const rt::Ref<NSIndexPath>&, const rt::Id& item, const rt::Ref<UICollectionViewCell>& cell) {
                if (auto probe = rt::dynamicCast<KWEditCollectionProbeCell>(cell))
                    probe->shown = rt::dynamicCast<NSString>(item)->utf8();
            },
            [&](const rt::Ref<NSIndexPath>& path, const rt::Id& item) {
                selected.push_back(std::to_string(path->section()) + ":"
                    + (item ? rt::dynamicCast<NSString>(item)->utf8() : std::string("none")));
            });
        row->reloadData();
        row->layoutIfNeeded();
        auto collection = row->collectionView();
        ASSERT_TRUE(collection);
        EXPECT_EQ(collection->numberOfSections(), 2);
        EXPECT_EQ(collection->numberOfItemsInSection(0), 2);
        EXPECT_EQ(collection->numberOfItemsInSection(1), 1);
        auto cell = rt::dynamicCast<KWEditCollectionProbeCell>(
            row->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 1)));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->shown, "crop");
        EXPECT_EQ(cell->reuseIdentifier(), c.identifier);

        // As the inner view tells its delegate, the wrapper.
        rt::send<void>(rt::Ref<UIView>(row), rt::sel("collectionView:didSelectItemAtIndexPath:"), collection,
            NSIndexPath::indexPathForItem(1, 0));
        // An index path outside the data (a stale one) selects with no item.
        row->collectionViewDidSelectItemAtIndexPath(collection.get(), NSIndexPath::indexPathForItem(5, 0));
        EXPECT_EQ(selected, (std::vector<std::string> { "0:text", "0:none" }));
    }
}

TEST(KWEditCollectionView, WithoutCallbacksCellsComeAsDequeuedAndSelectionsDoNothing)
{
    auto row = kwEditCollectionRow();
    row->registerClassForCell(
        UICollectionViewCell::staticClass(), KWEditCollectionView::kDefaultCellIdentifier);
    // Sections that are not arrays count as empty.
    row->setDataSources(rt::make<NSArray>(std::vector<rt::Id> { NSString::string("not an array"),
        rt::make<NSArray>(std::vector<rt::Id> { NSString::string("one") }) }));
    row->reloadData();
    row->layoutIfNeeded();
    EXPECT_EQ(row->collectionView()->numberOfItemsInSection(0), 0);
    EXPECT_TRUE(row->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 1)));
    row->collectionViewDidSelectItemAtIndexPath(
        row->collectionView().get(), NSIndexPath::indexPathForItem(0, 1));
}

TEST(KWEditCollectionView, FlowQuestionsGoToTheDelegateFirstThenToTheLayout)
{
    auto row = kwEditCollectionRow();
    row->setSectionInset({ 1, 2, 3, 4 });
    auto view = row->collectionView();
    auto layout = view->collectionViewLayout();
    auto path = NSIndexPath::indexPathForItem(0, 0);
    auto other = NSIndexPath::indexPathForItem(1, 0);
    auto probe = rt::make<KWEditCollectionProbeDelegate>();
    struct Case {
        const char* name;
        rt::Id delegate;
        CGSize first, second;
        double lineSpacing;
    };
    const Case cases[] = {
        { "no delegate: the layout's settings", nullptr, { 50, 50 }, { 50, 50 }, 0 },
        { "a delegate answering nothing", rt::make<KWEditCollectionSilentDelegate>(), { 50, 50 }, { 50, 50 },
            0 },
        { "the delegate's answers", probe, { 80, 30 }, { 40, 30 }, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        row->setDelegate(c.delegate);
        EXPECT_EQ(row->collectionViewLayoutSizeForItemAtIndexPath(view.get(), layout.get(), path), c.first);
        EXPECT_EQ(row->collectionViewLayoutSizeForItemAtIndexPath(view.get(), layout.get(), other), c.second);
        EXPECT_EQ(row->collectionViewLayoutMinimumLineSpacingForSectionAtIndex(view.get(), layout.get(), 0),
            c.lineSpacing);
        // What the delegate leaves out comes from the layout.
        EXPECT_EQ(row->collectionViewLayoutInsetForSectionAtIndex(view.get(), layout.get(), 0),
            (UIEdgeInsets { 1, 2, 3, 4 }));
    }
}

TEST(KWEditCollectionView, TheFlowLayoutLaysItemsOutAtTheDelegatesSizes)
{
    auto row = kwEditCollectionRow();
    row->registerClassForCell(KWEditCollectionProbeCell::staticClass(), "KWEditCollectionViewCell");
    row->setDataSources(kwEditCollectionTexts({ { "draw", "text", "crop" } }));
    auto probe = rt::make<KWEditCollectionProbeDelegate>();
    row->setDelegate(probe);
    row->reloadData();
    row->layoutIfNeeded();
    auto view = row->collectionView();
    ASSERT_TRUE(rt::dynamicCast<UICollectionViewFlowLayout>(view->collectionViewLayout()));
    view->layoutIfNeeded();
    auto first = view->layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 0));
    auto second = view->layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForItem(1, 0));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->frame().size, CGSizeMake(80, 30));
    EXPECT_EQ(second->frame().size, CGSizeMake(40, 30));
    // Side by side, the delegate's line spacing apart.
    EXPECT_EQ(second->frame().origin.x, CGRectGetMaxX(first->frame()) + 3);
}

TEST(KWEditCollectionView, ALayoutThatIsNotAFlowLayoutAnswersZeroSettings)
{
    auto row = kwEditCollectionRow();
    EXPECT_EQ(row->itemSize(), CGSizeMake(50, 50));
    row->setCollectionViewLayout(rt::make<UICollectionViewLayout>());
    EXPECT_FALSE(row->collectionViewLayout());
    EXPECT_EQ(row->itemSize(), CGSizeZero);
    EXPECT_EQ(row->minimumLineSpacing(), 0);
    EXPECT_EQ(row->scrollDirection(), 0);
    EXPECT_EQ(row->sectionInset(), UIEdgeInsets {});
    // Writes go nowhere and harm nothing.
    row->setItemSize({ 10, 10 });
    EXPECT_EQ(row->itemSize(), CGSizeZero);
    // The inner view took the layout all the same.
    EXPECT_FALSE(rt::dynamicCast<UICollectionViewFlowLayout>(row->collectionView()->collectionViewLayout()));
}

TEST(KWEditCollectionView, ScrollAndDisplayCallbacksReachADelegateThatAnswersThem)
{
    auto row = kwEditCollectionRow();
    auto probe = rt::make<KWEditCollectionProbeDelegate>();
    // The inner view's delegate is the wrapper, which answers every scroll callback; the sends
    // below are the inner view's.
    auto wrapper = rt::Ref<UIView>(row);
    auto inner = row->collectionView();
    auto sendToWrapper = [&] {
        rt::send<void>(wrapper, rt::sel("scrollViewDidScroll:"), rt::Ref<UIScrollView>(inner));
        rt::send<void>(wrapper, rt::sel("scrollViewWillBeginDragging:"), rt::Ref<UIScrollView>(inner));
        rt::send<void>(
            wrapper, rt::sel("scrollViewDidEndDragging:willDecelerate:"), rt::Ref<UIScrollView>(inner), true);
        rt::send<void>(wrapper, rt::sel("scrollViewDidEndDecelerating:"), rt::Ref<UIScrollView>(inner));
        row->collectionViewDidEndDisplayingCell(
            inner.get(), rt::make<UICollectionViewCell>(), NSIndexPath::indexPathForItem(4, 0));
    };
    EXPECT_EQ(inner->delegate().get(), wrapper.get());
    sendToWrapper(); // no delegate: nothing to hear, nothing breaks
    // The delegate is held weakly: the test keeps it alive while the row asks it.
    auto silent = rt::make<KWEditCollectionSilentDelegate>();
    row->setDelegate(silent);
    sendToWrapper();
    row->setDelegate(probe);
    sendToWrapper();
    EXPECT_EQ(probe->heard,
        (std::vector<std::string> {
            "did scroll", "will begin dragging", "did end dragging decelerating", "end displaying 4" }));
}

} // namespace
