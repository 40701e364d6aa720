// The grid's album drop-down over a library the tests write: the title view's sizing and arrow, the
// drop-down's geometry, opening and closing from the title and the shaded area, the checkmark,
// switching albums with the selection kept, the album row's text and poster, a user's run through
// it with touches, and the open drop-down as a picture.
#include "picker/DZQPPhotoTitleView.h"
#include "picker/JZQPAlbumCell.h"
#include "picker/JZQPAlbumFixture_test.h"
#include "picker/JZQPAssetCell.h"
#include "picker/JZQPCommonTools.h"
#include "picker/JZQPPhotoPickerController.h"
#include "picker/UIImageMyBundle.h"
#include "platform/base/NSIndexPath.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UIScreen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Both pictures exist and hold the same pixels.
bool jzqpDropDownSamePicture(UIImage* a, UIImage* b)
{
    if (!a || !b || !a->CGImage() || !b->CGImage())
        return false;
    const CGImage& left = *a->CGImage();
    const CGImage& right = *b->CGImage();
    if (left.width() != right.width() || left.height() != right.height())
        return false;
    for (size_t y = 0; y < left.height(); ++y)
        for (size_t x = 0; x < left.width(); ++x)
            if (!(left.pixelAt(x, y) == right.pixelAt(x, y)))
                return false;
    return true;
}

} // namespace

TEST(DZQPPhotoTitleViewTest, SizesToItsTitleWithTheArrowAfterIt)
{
    struct Case {
        double screenWidth;
        const char* title;
        bool capped; // the text is wider than the room: the label takes the room
    };
    const Case cases[] = {
        { 390, "Recents", false },
        { 375, "Trips", false },
        { 390, "An album whose name runs far wider than any title bar could ever show", true },
        { 320, "An album whose name runs far wider than any title bar could ever show", true },
        { 390, "", false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(::testing::Message() << test.screenWidth << " wide, \"" << test.title << "\"");
        UIScreen::setMainScreen(CGSizeMake(test.screenWidth, 844), 3, UIEdgeInsetsZero);
        auto view = rt::make<DZQPPhotoTitleView>(CGRectZero);
        view->updateTitleView(test.title, 0);
        CGRect label = view->titleLabel()->frame();
        CGRect arrow = view->imageView()->frame();
        double room = test.screenWidth - 100;
        EXPECT_EQ(view->titleLabel()->text(), test.title);
        EXPECT_DOUBLE_EQ(label.origin.x, 10);
        EXPECT_DOUBLE_EQ(label.size.height, 30);
        EXPECT_LE(label.size.width, room);
        if (test.capped) {
            EXPECT_GT(label.size.width, room - 40);
        } else {
            // The title's own width in the label's font, so a label in another font shows.
            EXPECT_NEAR(label.size.width, JZQPCommonTools::qp_textWidth(test.title, 16), 0.01);
        }
        EXPECT_DOUBLE_EQ(arrow.origin.x, CGRectGetMaxX(label) + 10);
        EXPECT_DOUBLE_EQ(arrow.size.width, 24);
        EXPECT_DOUBLE_EQ(arrow.size.height, 24);
        EXPECT_DOUBLE_EQ(CGRectGetMidY(arrow), CGRectGetMidY(label));
        EXPECT_DOUBLE_EQ(view->frame().size.width, CGRectGetMaxX(arrow) + 10);
        EXPECT_DOUBLE_EQ(view->frame().size.height, 30);
        EXPECT_DOUBLE_EQ(view->layer()->cornerRadius(), 15);
    }
    UIScreen::resetForTests();
}

TEST(DZQPPhotoTitleViewTest, TheStyleSetsTheArrowAndATapHandsItOver)
{
    NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
    auto down = UIImageMyBundle::imageNamedFromMyBundle("photo_arrow_down");
    auto up = UIImageMyBundle::imageNamedFromMyBundle("photo_arrow_up");
    ASSERT_TRUE(down && up);
    ASSERT_FALSE(jzqpDropDownSamePicture(down.get(), up.get()));

    auto view = rt::make<DZQPPhotoTitleView>(CGRectZero);
    std::vector<int64_t> heard;
    view->setTapCallback(rt::Block::make([&heard](int64_t style) { heard.push_back(style); }));
    struct Case {
        int64_t style;
        UIImage* arrow;
    };
    // 7 is no style: the arrow stays as the style before left it.
    const Case cases[] = { { 0, down.get() }, { 1, up.get() }, { 7, up.get() }, { 0, down.get() } };
    std::vector<int64_t> expected;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.style);
        view->updateTitleView("Recents", test.style);
        EXPECT_EQ(view->style(), test.style);
        EXPECT_TRUE(jzqpDropDownSamePicture(view->imageView()->image().get(), test.arrow));
        view->tapTitleView();
        expected.push_back(test.style);
    }
    EXPECT_EQ(heard, expected);
    NSBundle::setMainBundlePath("");
}

namespace {

class JZQPAlbumDropDownTest : public JZQPAlbumFixture {
protected:
    // A picker made and configured as the gallery makes it for a plain multiple pick, on the grid of
    // the camera roll with its items shown.
    rt::Ref<JZQPPhotoPickerController> openGrid()
    {
        picker = JZQPImagePickerController::initWithMaxImagesCount(9, 4, nullptr);
        return presentGrid(
            picker,
            [](JZQPImagePickerController& p) {
                p.setAllowPickingVideo(true);
                p.setAllowPickingImage(true);
                p.setAllowTakeVideo(false);
                p.setAllowTakePicture(false);
                p.setAllowPickingGif(true);
                p.setAllowPickingMultipleVideo(true);
            },
            [](JZQPPhotoPickerController& grid) { return grid.albumArr().size() == 2; });
    }

    // Flips the drop-down from the title and lets the empty animation complete.
    void tapTitle(JZQPPhotoPickerController& grid)
    {
        grid.titleView()->tapTitleView();
        dsp::runUntilIdle();
        dsp::advance(std::chrono::seconds(1));
        settleRequests();
    }

    static bool isOpen(JZQPPhotoPickerController& grid)
    {
        return grid.blackContainer() && grid.blackContainer()->superview() == grid.view()
            && grid.popTableView()->superview() == grid.blackContainer();
    }

    // The rows of the open drop-down: album name and whether it carries the checkmark.
    static std::vector<std::pair<std::string, bool>> rows(JZQPPhotoPickerController& grid)
    {
        std::vector<std::pair<std::string, bool>> shown;
        auto table = grid.popTableView();
        for (long row = 0; row < table->numberOfRowsInSection(0); ++row) {
            auto cell = rt::dynamicCast<JZQPAlbumCell>(
                table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
            if (!cell || !cell->model())
                continue;
            shown.emplace_back(
                cell->model()->name()->utf8(), cell->accessoryType() == UITableViewCellAccessoryCheckmark);
        }
        return shown;
    }

    void choose(JZQPPhotoPickerController& grid, long row)
    {
        grid.didSelectRow(grid.popTableView().get(), NSIndexPath::indexPathForRow(row, 0).get());
        dsp::runUntilIdle();
        dsp::advance(std::chrono::seconds(1));
        settleRequests();
    }

    static std::vector<std::string> selectedIds(const JZQPPhotoPickerController& grid)
    {
        std::vector<std::string> ids;
        for (const auto& model : grid.models())
            if (model->isSelected())
                ids.push_back(model->asset()->localIdentifier()->utf8());
        return ids;
    }

    // The shown album's items at `indexes` become the picker's selection, marked as the grid marks.
    void pick(JZQPPhotoPickerController& grid, std::initializer_list<size_t> indexes)
    {
        for (size_t index : indexes)
            picker->addSelectedModel(grid.models().at(index));
        grid.checkSelectedModels();
        grid.refreshBottomToolBarStatus();
    }

    rt::Ref<JZQPImagePickerController> picker;
};

} // namespace

TEST_F(JZQPAlbumDropDownTest, TheTitleOpensAndClosesTheDropDownOverTheGrid)
{
    writeAlbums();
    auto grid = openGrid();
    ASSERT_TRUE(grid);
    ASSERT_TRUE(grid->titleView());
    EXPECT_EQ(grid->titleView()->titleLabel()->text(), "Recents");
    EXPECT_EQ(grid->titleView()->style(), 0);
    EXPECT_FALSE(isOpen(*grid)) << "the drop-down starts closed";

    // Each road flips it: the title twice, then the shaded area below the table closes it.
    struct Step {
        const char* road;
        bool open;
    };
    const Step steps[] = { { "title", true }, { "title", false }, { "title", true }, { "shade", false } };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.road);
        if (std::string(step.road) == "title") {
            tapTitle(*grid);
        } else {
            rt::send<void>(rt::Id(grid), rt::sel("emptyViewTap"));
            dsp::runUntilIdle();
            dsp::advance(std::chrono::seconds(1));
        }
        EXPECT_EQ(isOpen(*grid), step.open);
        EXPECT_EQ(grid->titleView()->style(), step.open ? 1 : 0);
        EXPECT_EQ(grid->titleView()->titleLabel()->text(), "Recents");
        for (const auto& part :
            { grid->blackContainer(), rt::Ref<UIView>(grid->popTableView()), grid->emptyContainer() }) {
            EXPECT_EQ(part->isHidden(), !step.open);
            EXPECT_DOUBLE_EQ(part->alpha(), step.open ? 1 : 0);
            if (!step.open) {
                EXPECT_TRUE(CGRectEqualToRect(part->frame(), CGRectZero));
            }
        }
    }
    EXPECT_TRUE(UIMainThreadViolations().empty());
}

TEST_F(JZQPAlbumDropDownTest, TheTableTakesThreeQuartersAndTheShadeAQuarter)
{
    writeAlbums();
    auto grid = openGrid();
    ASSERT_TRUE(grid);
    for (double height : { 700.0, 812.0, 401.0 }) {
        SCOPED_TRACE(height);
        grid->view()->setFrame(CGRectMake(0, 0, 375, height));
        grid->showAlbumTableView();
        EXPECT_TRUE(CGRectEqualToRect(grid->blackContainer()->frame(), CGRectMake(0, 0, 375, height)));
        EXPECT_TRUE(CGRectEqualToRect(grid->popTableView()->frame(), CGRectMake(0, 0, 375, height * 3 / 4)));
        EXPECT_TRUE(CGRectEqualToRect(
            grid->emptyContainer()->frame(), CGRectMake(0, height * 3 / 4, 375, height / 4)));
        // On top of the grid and its bar.
        EXPECT_EQ(grid->view()->subviews().back(), rt::Ref<UIView>(grid->blackContainer()));
        EXPECT_DOUBLE_EQ(grid->popTableView()->rowHeight(), 50);
        grid->hideAlbumTableView();
        EXPECT_FALSE(grid->blackContainer()->superview());
    }
}

TEST_F(JZQPAlbumDropDownTest, ChoosingAnAlbumShowsItMovesTheCheckmarkAndKeepsTheSelection)
{
    writeAlbums();
    auto grid = openGrid();
    ASSERT_TRUE(grid);
    pick(*grid, { 1, 4 });
    ASSERT_EQ(selectedIds(*grid), (std::vector<std::string> { "p1", "p4" }));

    tapTitle(*grid);
    ASSERT_TRUE(isOpen(*grid));
    using Rows = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(rows(*grid), (Rows { { "Recents", true }, { "Trips", false } }));

    struct Switch {
        long row;
        const char* album;
        std::vector<std::string> items;
        std::vector<std::string> selected;
        Rows rowsAfter;
    };
    const Switch switches[] = {
        { 1, "Trips", { "p1", "p3" }, { "p1" }, { { "Recents", false }, { "Trips", true } } },
        { 0, "Recents", { "p0", "p1", "p2", "p3", "p4", "p5" }, { "p1", "p4" },
            { { "Recents", true }, { "Trips", false } } },
    };
    for (const auto& step : switches) {
        SCOPED_TRACE(step.album);
        if (!isOpen(*grid))
            tapTitle(*grid);
        ASSERT_TRUE(isOpen(*grid));
        choose(*grid, step.row);
        EXPECT_FALSE(isOpen(*grid)) << "choosing closes the drop-down";
        EXPECT_EQ(grid->titleView()->style(), 0);
        EXPECT_EQ(grid->model()->name()->utf8(), step.album);
        EXPECT_EQ(grid->titleView()->titleLabel()->text(), step.album);
        std::vector<std::string> items;
        for (const auto& model : grid->models())
            items.push_back(model->asset()->localIdentifier()->utf8());
        EXPECT_EQ(items, step.items);
        EXPECT_EQ(selectedIds(*grid), step.selected);
        EXPECT_EQ(
            grid->collectionView()->numberOfItemsInSection(0), static_cast<long>(grid->gridItems().count()));
        EXPECT_EQ(picker->selectedAssetIds(), (std::vector<std::string> { "p1", "p4" }));
        tapTitle(*grid);
        EXPECT_EQ(rows(*grid), step.rowsAfter);
    }
    EXPECT_TRUE(UIMainThreadViolations().empty());
}

TEST_F(JZQPAlbumDropDownTest, ARowReadsTheNameAndTheLightGreyCountAndTheHooksSeeIt)
{
    writeAlbums(12);
    std::vector<rt::Ref<JZQPAlbumModel>> albums;
    JZQPImageManager::manager()->getAllAlbums(
        true, true, false, [&](const std::vector<rt::Ref<JZQPAlbumModel>>& list) { albums = list; });
    ASSERT_EQ(albums.size(), 2u);

    auto cell = rt::dynamicCast<JZQPAlbumCell>(rt::make<JZQPAlbumCell>()->initWithStyle(0, "QPAlbumCell"));
    ASSERT_TRUE(cell);
    std::vector<std::string> heard;
    cell->setAlbumCellDidSetModelBlock(rt::Block::make([&heard](rt::Id, rt::Id poster, rt::Id label) {
        heard.push_back(std::string("model ") + (poster && label ? "with views" : "without views"));
    }));
    cell->setAlbumCellDidLayoutSubviewsBlock(
        rt::Block::make([&heard](rt::Id, rt::Id, rt::Id) { heard.push_back("layout"); }));
    struct Case {
        size_t album;
        const char* text;
        size_t nameLength;
    };
    const Case cases[] = { { 0, "Recents  (12)", 7 }, { 1, "Trips  (2)", 5 } };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        cell->setModel(albums[test.album]);
        auto text = cell->titleLabel()->attributedText();
        ASSERT_TRUE(text);
        EXPECT_EQ(text->string()->utf8(), test.text);
        auto colorAt = [&](size_t index) {
            return rt::dynamicCast<UIColor>(text->attributeAtIndex(NSForegroundColorAttributeName, index));
        };
        ASSERT_TRUE(colorAt(0) && colorAt(test.nameLength));
        EXPECT_TRUE(
            colorAt(0)->isEqual(UIColor::colorWithRed(217 / 255.0, 217 / 255.0, 217 / 255.0, 1).get()));
        EXPECT_TRUE(colorAt(test.nameLength)->isEqual(UIColor::lightGrayColor().get()));
    }
    cell->setFrame(CGRectMake(0, 0, 375, 70));
    cell->layoutIfNeeded();
    EXPECT_TRUE(CGRectEqualToRect(cell->posterImageView()->frame(), CGRectMake(0, 0, 50, 50)));
    CGRect title = cell->titleLabel()->frame();
    EXPECT_DOUBLE_EQ(title.origin.x, 60);
    EXPECT_DOUBLE_EQ(title.size.width, 375 - 130);
    EXPECT_DOUBLE_EQ(title.origin.y, (70 - title.size.height) / 2);
    EXPECT_TRUE(CGRectEqualToRect(cell->bottomView()->frame(), CGRectMake(0, 69.5, 375, 0.5)));
    EXPECT_EQ(heard, (std::vector<std::string> { "model with views", "model with views", "layout" }));
    EXPECT_EQ(cell->selectionStyle(), UITableViewCellSelectionStyleNone);
    ASSERT_TRUE(cell->tintColor());
    EXPECT_TRUE(
        cell->tintColor()->isEqual(UIColor::colorWithRed(7 / 255.0, 175 / 255.0, 86 / 255.0, 1).get()));
}

TEST_F(JZQPAlbumDropDownTest, APosterArrivingForAnAlbumTheRowNoLongerShowsIsDropped)
{
    writeAlbums();
    std::vector<rt::Ref<JZQPAlbumModel>> albums;
    JZQPImageManager::manager()->getAllAlbums(
        true, true, false, [&](const std::vector<rt::Ref<JZQPAlbumModel>>& list) { albums = list; });
    ASSERT_EQ(albums.size(), 2u);
    // An album the library cannot answer a poster for: the row asks nothing for it.
    auto empty = rt::make<JZQPAlbumModel>();
    empty->setName(nsstr("Empty"));

    auto cell = rt::dynamicCast<JZQPAlbumCell>(rt::make<JZQPAlbumCell>()->initWithStyle(0, "QPAlbumCell"));
    ASSERT_TRUE(cell);
    struct Case {
        const char* name;
        bool reused; // the row shows the empty album before the poster comes
        bool posterExpected;
    };
    const Case cases[] = { { "kept", false, true }, { "reused", true, false } };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The poster of the "kept" case stays in the row when it is reused.
        photos::holdImageRequests();
        cell->setModel(albums[0]);
        if (test.reused)
            cell->setModel(empty);
        photos::releaseImageRequests();
        settleRequests();
        auto poster = cell->posterImageView()->image();
        EXPECT_EQ(poster != nullptr, test.posterExpected);
        // The newest photo of the roll is portrait.
        if (poster) {
            EXPECT_LT(poster->size().width, poster->size().height);
        }
    }
    EXPECT_TRUE(UIMainThreadViolations().empty()) << "the poster is set on the main queue";
}

// ---- As a user: touches on the screen.

TEST_F(JZQPAlbumDropDownTest, AUserOpensTheDropDownAndSwitchesAlbumsKeepingTheSelection)
{
    writeAlbums();
    auto grid = openGrid();
    ASSERT_TRUE(grid);
    auto tap = [&](UIView& view) {
        CGRect shown = UIKitDriver::visibleRect(view);
        ASSERT_FALSE(CGRectIsNull(shown)) << UIKitDriver::describe();
        ui::touchTap(*window, CGPointMake(CGRectGetMidX(shown), CGRectGetMidY(shown)));
        dsp::advance(std::chrono::seconds(1));
        settleRequests();
    };
    auto cellOf = [&](long item) {
        return rt::dynamicCast<JZQPAssetCell>(
            grid->collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(item, 0)));
    };
    // p1 and p4 picked by their marks in the camera roll.
    for (long item : { 1L, 4L }) {
        auto cell = cellOf(item);
        ASSERT_TRUE(cell) << item;
        tap(*cell->selectPhotoButton());
    }
    ASSERT_EQ(picker->selectedAssetIds(), (std::vector<std::string> { "p1", "p4" }));

    tap(*grid->titleView());
    ASSERT_TRUE(isOpen(*grid)) << UIKitDriver::describe();
    auto trips = grid->popTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0));
    ASSERT_TRUE(trips);
    tap(*trips);
    EXPECT_FALSE(isOpen(*grid));
    ASSERT_EQ(grid->model()->name()->utf8(), "Trips");
    // Trips shows p1 (picked, numbered mark on) and p3.
    auto first = cellOf(0);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->model()->isSelected());
    EXPECT_EQ(first->model()->asset()->localIdentifier()->utf8(), "p1");
    EXPECT_TRUE(first->selectPhotoButton()->isSelected());
    auto second = cellOf(1);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->model()->isSelected());

    // Back to the roll by the title again: both picks still marked, Done counts two.
    tap(*grid->titleView());
    ASSERT_TRUE(isOpen(*grid));
    auto roll = grid->popTableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
    ASSERT_TRUE(roll);
    tap(*roll);
    ASSERT_EQ(grid->model()->name()->utf8(), "Recents");
    EXPECT_EQ(selectedIds(*grid), (std::vector<std::string> { "p1", "p4" }));
    EXPECT_EQ(
        grid->doneButton()->titleForState(UIControlStateNormal)->utf8(), picker->doneBtnTitleStr() + "(2)");
    EXPECT_TRUE(UIMainThreadViolations().empty());
}

// ---- Picture through the toolkit renderer.

TEST_F(JZQPAlbumDropDownTest, TheOpenDropDownOverTheGridMatchesThePicture)
{
    writeAlbums();
    auto grid = openGrid();
    ASSERT_TRUE(grid);
    pick(*grid, { 2 });
    grid->collectionView()->reloadData();
    tapTitle(*grid);
    ASSERT_TRUE(isOpen(*grid));
    ASSERT_TRUE(settle([&] { return postersShown(*grid->popTableView()); }));
    settleRequests();
    expectPreviewPicture(*picker->view(), "grid-album-dropdown.png");
}
