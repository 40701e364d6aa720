#include "platform/uikit/UICollectionView.h"

#include "platform/base/NSArray.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Exception.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIKitDriverTouches.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

int g_made = 0;
int g_reused = 0;

class GridCell final : public UICollectionViewCell {
    RT_CLASS_NAMED(GridCell, "CollectionTestCell", UICollectionViewCell)
public:
    GridCell() { ++g_made; }
    std::string text;
    void prepareForReuse() override
    {
        UICollectionViewCell::prepareForReuse();
        ++g_reused;
    }
};

class GridSource final : public rt::Object {
    RT_CLASS_NAMED(GridSource, "CollectionTestSource", rt::Object)
public:
    std::vector<long> items { 10 };
    std::vector<std::string> log;
    bool varySizes { false };
    std::string identifier { "cell" };

    long sections(UICollectionView*) { return long(items.size()); }
    long itemsIn(UICollectionView*, long section) { return items[size_t(section)]; }
    rt::Ref<UICollectionViewCell> cell(UICollectionView* view, NSIndexPath* path)
    {
        auto cell = view->dequeueReusableCellWithReuseIdentifier(identifier, rt::Ref<NSIndexPath>(path));
        if (auto grid = rt::dynamicCast<GridCell>(cell))
            grid->text = std::to_string(path->section()) + "-" + std::to_string(path->item());
        return cell;
    }
    rt::Ref<UICollectionReusableView> supplementary(
        UICollectionView* view, const std::string& kind, NSIndexPath* path)
    {
        return view->dequeueReusableSupplementaryViewOfKind(kind, "header", rt::Ref<NSIndexPath>(path));
    }
    void didSelect(UICollectionView*, NSIndexPath* path)
    {
        log.push_back("select " + std::to_string(path->item()));
    }
};

// A flow delegate that makes every other item wide.
class SizeDelegate final : public rt::Object {
    RT_CLASS_NAMED(SizeDelegate, "CollectionTestSizes", rt::Object)
public:
    CGSize size(UICollectionView*, UICollectionViewLayout*, NSIndexPath* path)
    {
        return path->item() % 2 ? CGSizeMake(150, 40) : CGSizeMake(60, 60);
    }
    UIEdgeInsets inset(UICollectionView*, UICollectionViewLayout*, long)
    {
        return UIEdgeInsetsMake(5, 5, 5, 5);
    }
};

// A flow delegate whose item sizes repeat a pattern.
class PatternSizes final : public rt::Object {
    RT_CLASS_NAMED(PatternSizes, "CollectionTestPatternSizes", rt::Object)
public:
    std::vector<CGSize> pattern { CGSizeMake(50, 50) };
    CGSize size(UICollectionView*, UICollectionViewLayout*, NSIndexPath* path)
    {
        return pattern[size_t(path->item()) % pattern.size()];
    }
};

} // namespace

RT_IMPLEMENT(PatternSizes)
{
    cls.method<&PatternSizes::size>("collectionView:layout:sizeForItemAtIndexPath:");
}
RT_IMPLEMENT(GridCell) { }
RT_IMPLEMENT(GridSource)
{
    cls.method<&GridSource::sections>("numberOfSectionsInCollectionView:");
    cls.method<&GridSource::itemsIn>("collectionView:numberOfItemsInSection:");
    cls.method<&GridSource::cell>("collectionView:cellForItemAtIndexPath:");
    cls.method<&GridSource::supplementary>("collectionView:viewForSupplementaryElementOfKind:atIndexPath:");
    cls.method<&GridSource::didSelect>("collectionView:didSelectItemAtIndexPath:");
}
RT_IMPLEMENT(SizeDelegate)
{
    cls.method<&SizeDelegate::size>("collectionView:layout:sizeForItemAtIndexPath:");
    cls.method<&SizeDelegate::inset>("collectionView:layout:insetForSectionAtIndex:");
}

namespace {

class Collections : public ::testing::Test {
protected:
    dsp::VirtualClockScope m_clock;
    rt::Ref<UICollectionViewFlowLayout> layout = rt::make<UICollectionViewFlowLayout>();
    rt::Ref<UIView> root = rt::make<UIView>(CGRectMake(0, 0, 375, 300));
    rt::Ref<UICollectionView> view = rt::make<UICollectionView>(CGRectMake(0, 0, 375, 300), layout);
    rt::Ref<GridSource> source = rt::make<GridSource>();

    void SetUp() override
    {
        g_made = g_reused = 0;
        root->addSubview(view);
        view->registerClassForCell(GridCell::staticClass(), "cell");
        view->registerClassForSupplementaryView(
            UICollectionReusableView::staticClass(), UICollectionElementKindSectionHeader, "header");
        view->setDataSource(source);
        view->setDelegate(source);
    }

    CGRect frameOf(long item, long section = 0)
    {
        return view->layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForItem(item, section))
            ->frame();
    }
};

TEST_F(Collections, FlowLayoutFillsLinesAndSharesTheRoom)
{
    layout->setItemSize(CGSizeMake(80, 80));
    layout->setSectionInset(UIEdgeInsetsMake(10, 10, 10, 10));
    layout->setHeaderReferenceSize(CGSizeMake(0, 30));
    view->reloadData();
    // 355 points of room: four items with at least 10 between, the 5 left over shared by 3 gaps.
    double gap = 10 + 5.0 / 3;
    EXPECT_EQ(frameOf(0), CGRectMake(10, 40, 80, 80));
    EXPECT_DOUBLE_EQ(frameOf(1).origin.x, 10 + 80 + gap);
    EXPECT_DOUBLE_EQ(frameOf(3).origin.x, 10 + 3 * (80 + gap));
    EXPECT_EQ(frameOf(4), CGRectMake(10, 130, 80, 80));
    EXPECT_DOUBLE_EQ(frameOf(9).origin.x, 10 + 80 + gap) << "the last line keeps the spacing above it";
    EXPECT_EQ(view->contentSize(), CGSizeMake(375, 30 + 10 + 3 * 80 + 2 * 10 + 10));

    // Horizontal: columns down the view, then across.
    layout->setScrollDirection(UICollectionViewScrollDirectionHorizontal);
    layout->setSectionInset(UIEdgeInsetsZero);
    layout->setHeaderReferenceSize(CGSizeZero);
    view->layoutIfNeeded();
    // 300 points down: three items (260 with spacing), the 40 left shared by two gaps.
    EXPECT_EQ(frameOf(1), CGRectMake(0, 110, 80, 80));
    EXPECT_EQ(frameOf(3), CGRectMake(90, 0, 80, 80));
    EXPECT_EQ(view->contentSize(), CGSizeMake(4 * 80 + 3 * 10, 300));

    // Delegate sizes and insets; items of a line are centred on its depth.
    auto sizes = rt::make<SizeDelegate>();
    view->setDelegate(sizes);
    layout->setScrollDirection(UICollectionViewScrollDirectionVertical);
    view->layoutIfNeeded();
    EXPECT_EQ(frameOf(0), CGRectMake(5, 5, 60, 60));
    EXPECT_EQ(frameOf(1).origin.y, 15);
    EXPECT_EQ(frameOf(1).size, CGSizeMake(150, 40));
}

// The flow layout finds the elements in a rect from its lines; the answer must be the one of
// testing every element, in the same order, wherever the rect falls.
TEST_F(Collections, FlowLayoutElementsInRectMatchTestingEveryElement)
{
    struct Case {
        const char* name;
        UICollectionViewScrollDirection direction;
        std::vector<CGSize> pattern;
        std::vector<long> sections;
        UIEdgeInsets inset;
        CGSize header;
        CGSize footer;
        double lineSpacing;
    };
    const UIEdgeInsets none = UIEdgeInsetsZero;
    const Case cases[] = {
        { "uniform grid", UICollectionViewScrollDirectionVertical, { CGSizeMake(90, 90) }, { 500 }, none,
            CGSizeZero, CGSizeZero, 2 },
        { "mixed heights centred in lines", UICollectionViewScrollDirectionVertical,
            { CGSizeMake(60, 60), CGSizeMake(150, 20), CGSizeMake(40, 110), CGSizeMake(200, 35) }, { 120 },
            UIEdgeInsetsMake(12, 7, 9, 3), CGSizeZero, CGSizeZero, 10 },
        { "sections with headers and footers", UICollectionViewScrollDirectionVertical,
            { CGSizeMake(80, 30), CGSizeMake(80, 70) }, { 17, 0, 40, 1 }, UIEdgeInsetsMake(5, 5, 5, 5),
            CGSizeMake(0, 25), CGSizeMake(0, 15), 4 },
        { "no line spacing", UICollectionViewScrollDirectionVertical, { CGSizeMake(120, 50) }, { 60 }, none,
            CGSizeZero, CGSizeZero, 0 },
        { "overlapping lines", UICollectionViewScrollDirectionVertical,
            { CGSizeMake(100, 40), CGSizeMake(100, 90) }, { 50 }, none, CGSizeZero, CGSizeZero, -60 },
        { "lines going backwards", UICollectionViewScrollDirectionVertical,
            { CGSizeMake(100, 40), CGSizeMake(100, 90) }, { 50 }, none, CGSizeZero, CGSizeZero, -120 },
        { "items wider than the view", UICollectionViewScrollDirectionVertical,
            { CGSizeMake(500, 30), CGSizeMake(30, 30) }, { 30 }, none, CGSizeZero, CGSizeZero, 5 },
        { "empty items", UICollectionViewScrollDirectionVertical, { CGSizeMake(0, 0), CGSizeMake(50, 0) },
            { 40 }, none, CGSizeZero, CGSizeZero, 10 },
        { "horizontal mixed widths", UICollectionViewScrollDirectionHorizontal,
            { CGSizeMake(60, 60), CGSizeMake(25, 100), CGSizeMake(130, 45) }, { 90, 30 },
            UIEdgeInsetsMake(4, 8, 6, 10), CGSizeMake(20, 0), CGSizeMake(35, 0), 6 },
        { "horizontal lines going backwards", UICollectionViewScrollDirectionHorizontal,
            { CGSizeMake(70, 100), CGSizeMake(20, 100) }, { 45 }, none, CGSizeMake(30, 0), CGSizeZero, -90 },
        // A delegate's sizes are whatever it answers: no number, or negative.
        { "sizes that are no number", UICollectionViewScrollDirectionVertical,
            { CGSizeMake(60, 60), CGSizeMake(NAN, 40), CGSizeMake(50, NAN), CGSizeMake(80, 30) }, { 60 },
            none, CGSizeZero, CGSizeZero, 5 },
        { "negative sizes", UICollectionViewScrollDirectionVertical,
            { CGSizeMake(60, -45), CGSizeMake(-20, 40), CGSizeMake(90, 90) }, { 60 }, none, CGSizeZero,
            CGSizeZero, 3 },
    };
    auto sizes = rt::make<PatternSizes>();
    view->setDelegate(sizes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sizes->pattern = c.pattern;
        source->items = c.sections;
        layout->setScrollDirection(c.direction);
        layout->setSectionInset(c.inset);
        layout->setHeaderReferenceSize(c.header);
        layout->setFooterReferenceSize(c.footer);
        layout->setMinimumLineSpacing(c.lineSpacing);
        view->reloadData();
        view->layoutIfNeeded();

        auto everyElementIn = [&](CGRect rect) {
            UICollectionViewAttributesList list;
            auto keep = [&](const rt::Ref<UICollectionViewLayoutAttributes>& each) {
                if (each && CGRectIntersectsRect(each->frame(), rect))
                    list.push_back(each);
            };
            for (long s = 0; s < long(c.sections.size()); ++s) {
                auto path = NSIndexPath::indexPathForItem(0, s);
                keep(layout->layoutAttributesForSupplementaryViewOfKind(
                    UICollectionElementKindSectionHeader, path));
                for (long i = 0; i < c.sections[size_t(s)]; ++i)
                    keep(layout->layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForItem(i, s)));
                keep(layout->layoutAttributesForSupplementaryViewOfKind(
                    UICollectionElementKindSectionFooter, path));
            }
            return list;
        };

        bool vertical = c.direction == UICollectionViewScrollDirectionVertical;
        CGSize content = layout->collectionViewContentSize();
        double length = vertical ? content.height : content.width;
        auto along = [&](double at, double size) {
            return vertical ? CGRectMake(0, at, 375, size) : CGRectMake(at, 0, size, 300);
        };
        std::vector<CGRect> rects { CGRectZero, CGRectNull, CGRectMake(0, 0, content.width, content.height),
            along(-100, 100), along(length, 100), along(length - 1, 1), along(-50, length + 100),
            CGRectMake(10, 10, 0, 200), CGRectMake(200, 200, -150, -120), CGRectMake(370, 0, 50, 2000),
            CGRectMake(0, 290, 2000, 50), CGRectInfinite, CGRectMake(NAN, NAN, 100, 100), along(NAN, 300),
            along(100, NAN), along(-std::numeric_limits<double>::max(), INFINITY) };
        // Windows scrolled through the whole content, and rects ending or starting on every edge.
        for (double at = -40; at < length + 40; at += 37)
            rects.push_back(along(at, vertical ? 300 : 375));
        for (long s = 0; s < long(c.sections.size()); ++s) {
            for (long i = 0; i < c.sections[size_t(s)]; ++i) {
                CGRect frame = layout->layoutAttributesForItemAtIndexPath(NSIndexPath::indexPathForItem(i, s))
                                   ->frame();
                double start = vertical ? CGRectGetMinY(frame) : CGRectGetMinX(frame);
                double end = vertical ? CGRectGetMaxY(frame) : CGRectGetMaxX(frame);
                rects.push_back(along(end, 20));
                rects.push_back(along(start - 20, 20));
                rects.push_back(along(start, 0.5));
                rects.push_back(along(end - 0.5, 0.5));
                rects.push_back(CGRectInset(frame, 1, 1));
            }
        }
        for (CGRect rect : rects) {
            auto fast = layout->layoutAttributesForElementsInRect(rect);
            auto every = everyElementIn(rect);
            ASSERT_EQ(fast, every) << "rect " << rect.origin.x << "," << rect.origin.y << " "
                                   << rect.size.width << "x" << rect.size.height;
        }
    }
}

TEST_F(Collections, OnlyVisibleItemsHaveCellsAndCellsAreReused)
{
    source->items = { 1000 };
    layout->setItemSize(CGSizeMake(125, 100));
    layout->setMinimumInteritemSpacing(0);
    layout->setMinimumLineSpacing(0);
    view->reloadData();
    EXPECT_EQ(view->visibleCells().size(), 9u);
    EXPECT_EQ(g_made, 9);
    EXPECT_TRUE(view->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(8, 0)));
    EXPECT_FALSE(view->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(9, 0)));

    view->setContentOffset(CGPointMake(0, 300));
    view->layoutIfNeeded();
    EXPECT_EQ(view->visibleCells().size(), 9u);
    EXPECT_EQ(g_made, 9) << "the items that came in reused the cells that left";
    EXPECT_EQ(g_reused, 9);
    auto cell = rt::dynamicCast<GridCell>(view->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(10, 0)));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->text, "0-10");
    EXPECT_EQ(cell->frame(), CGRectMake(125, 300, 125, 100));
    // Half a row further: four rows show.
    view->setContentOffset(CGPointMake(0, 350));
    view->layoutIfNeeded();
    EXPECT_EQ(view->visibleCells().size(), 12u);
    EXPECT_EQ(g_made, 12);
    EXPECT_EQ(view->indexPathForItemAtPoint(CGPointMake(130, 410))->item(), 13);
    EXPECT_FALSE(view->indexPathForItemAtPoint(CGPointMake(380, 410)));
}

TEST_F(Collections, DequeuingAnUnregisteredIdentifierRaises)
{
    source->identifier = "unknown";
    try {
        view->reloadData();
        FAIL() << "no exception";
    } catch (const rt::Exception& e) {
        EXPECT_EQ(e.name(), "NSInternalInconsistencyException");
        EXPECT_NE(e.reason().find("UICollectionElementKindCell with identifier unknown"), std::string::npos);
    }
    // Headers need their class too.
    source->identifier = "cell";
    layout->setHeaderReferenceSize(CGSizeMake(0, 20));
    view->registerClassForSupplementaryView(nullptr, UICollectionElementKindSectionHeader, "header");
    EXPECT_THROW(view->reloadData(), rt::Exception);
    view->registerClassForSupplementaryView(
        UICollectionReusableView::staticClass(), UICollectionElementKindSectionHeader, "header");
    view->reloadData();
    auto header = view->supplementaryViewForElementKind(
        UICollectionElementKindSectionHeader, NSIndexPath::indexPathForItem(0, 0));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->frame(), CGRectMake(0, 0, 375, 20));
}

TEST_F(Collections, ScrollingToItemsAndPaging)
{
    source->items = { 10 };
    layout->setScrollDirection(UICollectionViewScrollDirectionHorizontal);
    layout->setItemSize(CGSizeMake(375, 300));
    layout->setMinimumLineSpacing(0);
    view->setPagingEnabled(true);
    view->reloadData();
    view->scrollToItemAtIndexPath(
        NSIndexPath::indexPathForItem(3, 0), UICollectionViewScrollPositionCenteredHorizontally, false);
    EXPECT_EQ(view->contentOffset(), CGPointMake(3 * 375, 0));
    EXPECT_TRUE(view->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(3, 0)));
    EXPECT_EQ(view->visibleCells().size(), 1u);
    // A flick to the left pages to the next item.
    ui::touchDrag(*root, { 300, 150 }, { 200, 150 }, 0.1);
    dsp::advance(std::chrono::seconds(2));
    EXPECT_EQ(view->contentOffset(), CGPointMake(4 * 375, 0));
    EXPECT_THROW(
        view->scrollToItemAtIndexPath(NSIndexPath::indexPathForItem(30, 0), 0, false), rt::Exception);
}

TEST_F(Collections, BatchUpdatesAndSelection)
{
    source->items = { 6, 2 };
    layout->setItemSize(CGSizeMake(100, 100));
    view->reloadData();
    auto third = view->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(2, 0));
    source->items = { 7, 1 };
    bool completed = false;
    view->performBatchUpdates(
        [&] {
            view->insertItemsAtIndexPaths({ NSIndexPath::indexPathForItem(0, 0) });
            view->deleteItemsAtIndexPaths({ NSIndexPath::indexPathForItem(1, 1) });
        },
        [&](bool finished) { completed = finished; });
    EXPECT_EQ(view->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(3, 0)), third);
    EXPECT_EQ(view->numberOfItemsInSection(0), 7);
    dsp::runUntilIdle();
    EXPECT_TRUE(completed);

    source->items = { 9, 1 };
    EXPECT_THROW(view->insertItemsAtIndexPaths({ NSIndexPath::indexPathForItem(0, 0) }), rt::Exception);
    source->items = { 8, 1 };
    view->reloadData();

    ui::touchTap(*root, { 150, 50 });
    EXPECT_EQ(source->log, (std::vector<std::string> { "select 1" }));
    EXPECT_TRUE(view->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(1, 0))->isSelected());
    ASSERT_EQ(view->indexPathsForSelectedItems()->count(), 1u);
}

} // namespace
