// Pictures of the scrolling views in a state a person would see mid-gesture: a zoomed scroll view,
// a table and a collection scrolled part way, compared with stored pictures.
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UICollectionView.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UITableView.h"
#include "platform/uikit/UIViewRendering.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

std::string testdata(const char* name)
{
    return (std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / name).string();
}

rt::Ref<UIColor> hue(long index)
{
    static const double colours[][3] = { { 0.95, 0.3, 0.3 }, { 0.3, 0.7, 0.35 }, { 0.25, 0.45, 0.9 },
        { 0.95, 0.75, 0.2 }, { 0.6, 0.35, 0.8 } };
    const auto& c = colours[size_t(index) % 5];
    return UIColor::colorWithRed(c[0], c[1], c[2], 1);
}

class PictureCell final : public UICollectionViewCell {
    RT_CLASS_NAMED(PictureCell, "ListRenderingCell", UICollectionViewCell)
public:
    PictureCell()
    {
        label = rt::make<UILabel>();
        label->setFont(UIFont::boldSystemFontOfSize(12));
        label->setTextColor(UIColor::whiteColor());
        label->setTextAlignment(NSTextAlignmentCenter);
        contentView()->addSubview(label);
        layer()->setCornerRadius(6);
        setClipsToBounds(true);
    }
    rt::Ref<UILabel> label;

protected:
    void layoutSubviews() override
    {
        UICollectionViewCell::layoutSubviews();
        label->setFrame(contentView()->bounds());
    }
};

// Data source of both lists, and the zoom delegate.
class PictureSource final : public rt::Object {
    RT_CLASS_NAMED(PictureSource, "ListRenderingSource", rt::Object)
public:
    rt::Ref<UIView> zoomed;
    long rows(UITableView*, long) { return 30; }
    rt::Ref<UITableViewCell> row(UITableView* table, NSIndexPath* path)
    {
        auto cell = table->dequeueReusableCellWithIdentifierForIndexPath("row", rt::Ref<NSIndexPath>(path));
        cell->textLabel()->setText("Row " + std::to_string(path->row()));
        cell->setAccessoryType(path->row() % 3 == 0 ? UITableViewCellAccessoryCheckmark
                                                    : UITableViewCellAccessoryDisclosureIndicator);
        return cell;
    }
    std::optional<std::string> title(UITableView*, long) { return std::string("Section"); }
    long items(UICollectionView*, long) { return 40; }
    rt::Ref<UICollectionViewCell> item(UICollectionView* view, NSIndexPath* path)
    {
        auto cell = rt::dynamicCast<PictureCell>(
            view->dequeueReusableCellWithReuseIdentifier("item", rt::Ref<NSIndexPath>(path)));
        cell->setBackgroundColor(hue(path->item()));
        cell->label->setText(std::to_string(path->item()));
        return cell;
    }
    rt::Ref<UIView> viewForZooming(UIScrollView*) { return zoomed; }
};

} // namespace

RT_IMPLEMENT(PictureCell) { }
RT_IMPLEMENT(PictureSource)
{
    cls.method<&PictureSource::rows>("tableView:numberOfRowsInSection:");
    cls.method<&PictureSource::row>("tableView:cellForRowAtIndexPath:");
    cls.method<&PictureSource::title>("tableView:titleForHeaderInSection:");
    cls.method<&PictureSource::items>("collectionView:numberOfItemsInSection:");
    cls.method<&PictureSource::item>("collectionView:cellForItemAtIndexPath:");
    cls.method<&PictureSource::viewForZooming>("viewForZoomingInScrollView:");
}

namespace {

class ListRendering : public ::testing::Test {
protected:
    dsp::VirtualClockScope m_clock;
    rt::Ref<PictureSource> source = rt::make<PictureSource>();

    static void expectPicture(UIView& view, const char* name)
    {
        auto image = UIViewRenderImage(view, 2);
        ASSERT_TRUE(image);
        auto result = cg::compareWithExpectedPNG(*image->CGImage(), testdata(name));
        EXPECT_TRUE(result.matched) << result.message;
    }
};

TEST_F(ListRendering, ZoomedScrollView)
{
    auto root = rt::make<UIView>(CGRectMake(0, 0, 160, 120));
    auto scroll = rt::make<UIScrollView>(CGRectMake(0, 0, 160, 120));
    scroll->setBackgroundColor(UIColor::darkGrayColor());
    root->addSubview(scroll);
    // A 4 × 3 board of coloured squares with a label in the middle.
    auto board = rt::make<UIView>(CGRectMake(0, 0, 160, 120));
    for (long i = 0; i < 12; ++i) {
        auto square = rt::make<UIView>(CGRectMake(double(i % 4) * 40, double(i / 4) * 40, 40, 40));
        square->setBackgroundColor(hue(i));
        board->addSubview(square);
    }
    auto label = rt::make<UILabel>(CGRectMake(40, 50, 80, 20));
    label->setText("Zoom");
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setBackgroundColor(UIColor::whiteColor());
    board->addSubview(label);
    scroll->addSubview(board);
    scroll->setContentSize(board->frame().size);
    scroll->setMaximumZoomScale(4);
    source->zoomed = board;
    scroll->setDelegate(source);
    // Two fingers spread from 40 to 100 points apart around the label's middle.
    ui::touchPinch(*root, { 80, 60 }, 40, 100, 0.3);
    EXPECT_DOUBLE_EQ(scroll->zoomScale(), 2.5);
    EXPECT_NEAR(scroll->contentOffset().x, 120, 1e-9);
    EXPECT_NEAR(scroll->contentOffset().y, 90, 1e-9);
    expectPicture(*scroll, "zoomed-scroll-view.png");
}

TEST_F(ListRendering, TableMidScroll)
{
    auto table = rt::make<UITableView>(CGRectMake(0, 0, 180, 220), UITableViewStylePlain);
    table->registerClassForCell(UITableViewCell::staticClass(), "row");
    table->setDataSource(source);
    table->setDelegate(source);
    table->reloadData();
    table->selectRowAtIndexPath(NSIndexPath::indexPathForRow(4, 0), false, UITableViewScrollPositionNone);
    // Part way down, the section header pinned above the rows that pass under it.
    table->setContentOffset(CGPointMake(0, 100));
    table->layoutIfNeeded();
    expectPicture(*table, "table-mid-scroll.png");
}

TEST_F(ListRendering, CollectionMidScroll)
{
    auto layout = rt::make<UICollectionViewFlowLayout>();
    layout->setItemSize(CGSizeMake(50, 50));
    layout->setSectionInset(UIEdgeInsetsMake(8, 8, 8, 8));
    layout->setMinimumLineSpacing(8);
    auto view = rt::make<UICollectionView>(CGRectMake(0, 0, 190, 200), layout);
    view->setBackgroundColor(UIColor::whiteColor());
    view->registerClassForCell(PictureCell::staticClass(), "item");
    view->setDataSource(source);
    view->reloadData();
    view->setContentOffset(CGPointMake(0, 85));
    view->layoutIfNeeded();
    expectPicture(*view, "collection-mid-scroll.png");
}

} // namespace
