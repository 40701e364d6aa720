// The drop-down menu: row measures with and without icons, the frame's limits at the screen's
// edges and for few or many rows, the arrow's clamp, selection, row taps (handled once, also by a
// handler that clears itself or closes the menu, and a row without one), outside taps, the class
// front's settings, and pictures of the menu opening up and down, with and without icons.
#include "editor/unopened/menus/SPBaseCollectionViewCell.h"
#include "editor/unopened/menus/SPDropItem.h"
#include "editor/unopened/menus/SPDropMainMenu.h"
#include "editor/unopened/menus/SPDropMenu.h"

#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UIScreen.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace std::chrono_literals;

namespace {

rt::Ref<UIImage> spDropTestIcon(cg::PixelRGBA color)
{
    return UIImage::imageWithCGImage(CGImage::filled(20, 20, color));
}

rt::Ref<SPDropItem> spDropTestItem(const std::string& title, bool icon = false)
{
    auto item = rt::make<SPDropItem>();
    item->setTitle(nsstr(title));
    if (icon) {
        item->setImage(spDropTestIcon({ 90, 200, 250, 255 }), 0);
        item->setImage(spDropTestIcon({ 250, 200, 60, 255 }), 1);
    }
    return item;
}

class SPDropMenuTest : public KeyWindowTest {
protected:
    SPDropMenuTest() { SPDropMenu::resetForTests(); }
    ~SPDropMenuTest() override
    {
        SPDropMenu::dismissWithAnimated(false);
        SPDropMenu::resetForTests();
        dsp::runUntilIdle();
    }

    // A menu made directly with `count` rows, each counting its taps in `taps`.
    rt::Ref<SPDropMainMenu> menuWithRows(size_t count, std::vector<int>& taps)
    {
        taps.assign(count, 0);
        auto menu = rt::make<SPDropMainMenu>();
        for (size_t index = 0; index < count; ++index) {
            auto item = spDropTestItem("Row " + std::to_string(index + 1));
            item->setTapHandler(rt::Block::make([&taps, index](SPDropItem*) { ++taps[index]; }));
            menu->addItem(item);
        }
        return menu;
    }
    // The row's middle in window coordinates (it must be on screen).
    CGPoint rowCentre(SPDropMainMenu& menu, long index)
    {
        window->layoutIfNeeded();
        auto cell = menu.MyCollectView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(index, 0));
        EXPECT_TRUE(cell) << "row " << index << " has no cell";
        if (!cell)
            return {};
        CGRect frame = cell->convertRectToView(cell->bounds(), window.get());
        return { CGRectGetMidX(frame), CGRectGetMidY(frame) };
    }
    static std::vector<bool> selection(SPDropMainMenu& menu)
    {
        std::vector<bool> selected;
        for (const auto& item : menu.itemList())
            selected.push_back(rt::dynamicCast<SPDropItem>(item)->isSelected());
        return selected;
    }
    static double rowHeight(const rt::Id& item)
    {
        return rt::dynamicCast<SPDropItem>(item)->displayView()->frame().size.height;
    }
};

} // namespace

TEST(SPDropItemTest, RowsWrapTheirTitleAt84PointsOr56BesideATwentyPointIcon)
{
    const std::string longTitle = "A title long enough to wrap over several lines";
    struct Case {
        const char* name;
        std::string title;
        bool icon;
        double limit;
        double labelX;
    };
    const Case cases[] = {
        { "plain, long", longTitle, false, 84, 8 },
        { "icon, long", longTitle, true, 56, 36 },
        { "plain, short", "Copy", false, 84, 8 },
        { "icon, no title", "", true, 56, 36 },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        auto item = spDropTestItem(each.title, each.icon);
        auto row = item->displayView();
        auto label = item->textLabel();
        ASSERT_TRUE(label);
        CGRect text = label->frame();
        double height = row->frame().size.height;
        EXPECT_EQ(row->frame().origin, CGPointZero);
        EXPECT_EQ(row->frame().size.width, 100);
        EXPECT_LE(text.size.width, each.limit);
        EXPECT_EQ(text.origin.x, each.labelX);
        EXPECT_DOUBLE_EQ(height, std::max(each.icon ? 20.0 : 0.0, text.size.height) + 16);
        EXPECT_DOUBLE_EQ(text.origin.y, (height - text.size.height) / 2);
        EXPECT_EQ(item->imageView() != nullptr, each.icon);
        if (each.icon) {
            EXPECT_EQ(item->imageView()->frame(), CGRectMake(8, (height - 20) / 2, 20, 20));
        }
        // Made once: the same view every time.
        EXPECT_EQ(item->displayView(), row);
    }
    // The long title takes more than one line, and wider than the icon's limit without one.
    auto plain = spDropTestItem(longTitle);
    auto withIcon = spDropTestItem(longTitle, true);
    EXPECT_GT(plain->displayView()->frame().size.height,
        spDropTestItem("Copy")->displayView()->frame().size.height);
    EXPECT_GT(plain->textLabel()->frame().size.width, 56);
    EXPECT_GT(withIcon->displayView()->frame().size.height, plain->displayView()->frame().size.height);
}

TEST(SPDropItemTest, SelectionShowsTheColourAndIconStoredForTheNewState)
{
    auto item = spDropTestItem("Paste", true);
    auto red = UIColor::colorWithRed(1, 0, 0, 1);
    item->setTitleColor(red, 1);
    item->displayView();
    auto normalIcon = item->imageForState(0);
    EXPECT_EQ(item->imageView()->image(), normalIcon);

    item->setSelected(true);
    EXPECT_EQ(item->textLabel()->textColor(), red);
    EXPECT_EQ(item->imageView()->image(), item->imageForState(1));
    // Nothing stored for state 0's colour: the label keeps the selected one.
    item->setSelected(false);
    EXPECT_EQ(item->textLabel()->textColor(), red);
    EXPECT_EQ(item->imageView()->image(), normalIcon);

    // Nil removes the state's entry.
    item->setTitleColor(nullptr, 1);
    EXPECT_FALSE(item->colorForState(1));
    // The protocol's handler accessors answer through the runtime too.
    auto handler = rt::Block::make([](SPDropItem*) {});
    rt::send<void>(rt::Id(item), rt::sel("setLongPressHandler:"), handler);
    EXPECT_EQ(rt::send<rt::Ref<rt::Block>>(rt::Id(item), rt::sel("longPressHandler")), handler);
    EXPECT_TRUE(item->rtClass()->conformsTo(SPDropItemProtocol()));
    EXPECT_EQ(SPBaseCollectionViewCell::identifier(), "SPBaseCollectionViewCell");
}

TEST_F(SPDropMenuTest, TheHeightCoversTheRowsShownAndNoMoreThanThereAre)
{
    struct Case {
        const char* name;
        size_t rows;
        bool throughTheFront;
        size_t rowsTall;
    };
    const Case cases[] = {
        { "direct, six rows: four shown, the list scrolls", 6, false, 4 },
        { "direct, two rows: as tall as the two", 2, false, 2 },
        { "direct, no rows", 0, false, 0 },
        { "through SPDropMenu, six rows: all shown", 6, true, 6 },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        std::vector<int> taps;
        auto menu = menuWithRows(each.rows, taps);
        if (each.throughTheFront) {
            SPDropMenu::showFromPoint({ 180, 100 }, menu->items());
            menu = SPDropMenu::currentMenu();
            EXPECT_EQ(menu->displayMaxNum(), 6u);
        } else {
            menu->showFromPoint({ 180, 100 }, false);
        }
        double height = 20;
        for (size_t index = 0; index < each.rowsTall; ++index)
            height += rowHeight(menu->itemList()[index]) + 3;
        EXPECT_DOUBLE_EQ(menu->frame().size.height, height);
        EXPECT_EQ(menu->frame().size.width, each.rows ? 100 : 0);
        auto list = menu->MyCollectView();
        window->layoutIfNeeded();
        EXPECT_EQ(list->contentSize().height > list->bounds().size.height + 1, each.rows > each.rowsTall);
        menu->dismissWithAnimated(false);
        SPDropMenu::dismissWithAnimated(false);
        EXPECT_FALSE(menu->superview());
    }
}

TEST_F(SPDropMenuTest, TheMenuKeepsTenPointsFromTheScreenEdgesAndTheArrowTwentyFromItsSides)
{
    const double screen = UIScreen::mainScreen()->bounds().size.width;
    struct Case {
        const char* name;
        CGPoint anchor;
        double x;
        double arrowX;
    };
    const Case cases[] = {
        { "near the left edge", { 5, 200 }, 10, 20 },
        { "in the middle", { 180, 200 }, 130, 50 },
        { "near the right edge", { screen - 2, 200 }, screen - 110, 80 },
    };
    for (uint64_t direction : { kSPDropMainMenuDirectionAbove, kSPDropMainMenuDirectionBelow }) {
        for (const auto& each : cases) {
            SCOPED_TRACE(std::string(each.name) + (direction ? ", below" : ", above"));
            std::vector<int> taps;
            auto menu = menuWithRows(2, taps);
            menu->setDirection(direction);
            menu->showFromPoint(each.anchor, false);
            CGRect frame = menu->frame();
            EXPECT_DOUBLE_EQ(frame.origin.x, each.x);
            EXPECT_DOUBLE_EQ(frame.origin.y, direction ? each.anchor.y : each.anchor.y - frame.size.height);
            EXPECT_DOUBLE_EQ(menu->arrowPoint().x, each.arrowX);
            EXPECT_DOUBLE_EQ(menu->arrowPoint().y, direction ? 0 : frame.size.height);
            // The bubble leaves the arrow's room on the side the arrow is on.
            EXPECT_EQ(
                menu->containView()->frame(), CGRectMake(0, direction ? 0 : 10, 100, frame.size.height - 10));
            menu->dismissWithAnimated(false);
        }
    }
}

TEST_F(SPDropMenuTest, AnchoredToAViewTheMenuOpensFromItsBottomOrTopEdge)
{
    auto anchor = rt::make<UIView>(CGRectMake(100, 300, 80, 40));
    window->addSubview(anchor);
    for (uint64_t direction : { kSPDropMainMenuDirectionAbove, kSPDropMainMenuDirectionBelow }) {
        std::vector<int> taps;
        auto menu = menuWithRows(1, taps);
        menu->setDirection(direction);
        menu->showInView(anchor, false);
        EXPECT_TRUE(menu->isShowInView());
        CGRect frame = menu->frame();
        EXPECT_DOUBLE_EQ(frame.origin.x, 140 - 50);
        EXPECT_DOUBLE_EQ(frame.origin.y, direction ? 340 : 300 - frame.size.height);
        EXPECT_EQ(menu->arrowPoint(), (CGPoint { 50, direction ? 0 : frame.size.height }));
        menu->dismissWithAnimated(false);
    }
    // The all-ones direction is the default one.
    auto menu = rt::make<SPDropMainMenu>();
    menu->setDirection(~uint64_t(0));
    EXPECT_EQ(menu->direction(), kSPDropMainMenuDirectionBelow);
}

TEST_F(SPDropMenuTest, ARowTapCallsItsHandlerOnceLeavesItTheOnlySelectedRowAndFoldsTheMenu)
{
    std::vector<int> taps;
    auto menu = menuWithRows(3, taps);
    // Two rows marked before showing: only the first stays.
    rt::dynamicCast<SPDropItem>(menu->itemList()[0])->setSelected(true);
    rt::dynamicCast<SPDropItem>(menu->itemList()[2])->setSelected(true);
    menu->showFromPoint({ 180, 100 });
    dsp::advance(300ms);
    EXPECT_EQ(selection(*menu), (std::vector<bool> { true, false, false }));
    CGRect shown = menu->frame();
    auto cover = menu->bigView();
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->superview(), window);

    ui::touchTap(*window, rowCentre(*menu, 1));
    EXPECT_EQ(taps, (std::vector<int> { 0, 1, 0 }));
    EXPECT_EQ(selection(*menu), (std::vector<bool> { false, true, false }));
    // Folding up towards the anchor over 0.25 s, then gone with its cover.
    EXPECT_EQ(menu->frame(), CGRectMake(shown.origin.x, shown.origin.y, shown.size.width, 0));
    EXPECT_TRUE(menu->superview());
    dsp::advance(300ms);
    EXPECT_FALSE(menu->superview());
    EXPECT_FALSE(cover->superview());
    EXPECT_EQ(taps, (std::vector<int> { 0, 1, 0 }));
}

// Handlers that take the menu or themselves away while they run, and a row with none.
TEST_F(SPDropMenuTest, HandlersThatClearThemselvesOrCloseTheMenuAndRowsWithoutOne)
{
    struct Case {
        const char* name;
        std::function<void(SPDropItem*)> body;
        bool withHandler;
    };
    int calls = 0;
    const Case cases[] = {
        { "clears its own handler", [&](SPDropItem* item) { ++calls, item->setTapHandler(nullptr); }, true },
        { "closes the menu through the front", [&](SPDropItem*) { ++calls, SPDropMenu::dismiss(); }, true },
        { "closes and drops everything",
            [&](SPDropItem* item) {
                ++calls;
                item->setTapHandler(nullptr);
                SPDropMenu::dismissWithAnimated(false);
                SPDropMenu::resetForTests();
            },
            true },
        { "no handler", nullptr, false },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        calls = 0;
        auto item = spDropTestItem("Only row");
        if (each.withHandler)
            item->setTapHandler(rt::Block::make([body = each.body](SPDropItem* tapped) { body(tapped); }));
        rt::Weak<SPDropItem> weakItem(item.get());
        SPDropMenu::showFromPoint({ 180, 100 }, NSArray::array({ rt::Id(item) }));
        rt::Weak<SPDropMainMenu> menu(SPDropMenu::currentMenu().get());
        item = nullptr;
        dsp::advance(300ms);
        ui::touchTap(*window, rowCentre(*menu.lock(), 0));
        dsp::advance(300ms);
        EXPECT_EQ(calls, each.withHandler ? 1 : 0);
        if (auto shown = menu.lock()) {
            EXPECT_FALSE(shown->superview());
            EXPECT_TRUE(weakItem.lock()->isSelected());
        }
        SPDropMenu::dismissWithAnimated(false);
    }
}

TEST_F(SPDropMenuTest, OnlyTapsOutsideTheListCloseTheMenu)
{
    std::vector<int> taps;
    auto menu = menuWithRows(2, taps);
    size_t windowViews = window->subviews().size();
    // Shown twice: one cover, or the first would swallow every touch once the menu is gone.
    menu->showFromPoint({ 180, 100 }, false);
    menu->showFromPoint({ 180, 100 }, false);
    EXPECT_EQ(window->subviews().size(), windowViews + 1);
    window->layoutIfNeeded();
    // Between the two rows: inside the list, on no row.
    CGPoint first = rowCentre(*menu, 0);
    CGPoint second = rowCentre(*menu, 1);
    auto cell = menu->MyCollectView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(0, 0));
    CGRect firstFrame = cell->convertRectToView(cell->bounds(), window.get());
    CGPoint gap { first.x, CGRectGetMaxY(firstFrame) + 1.5 };
    ASSERT_LT(gap.y, second.y);
    ui::touchTap(*window, gap);
    dsp::advance(300ms);
    EXPECT_TRUE(menu->superview());
    EXPECT_EQ(taps, (std::vector<int> { 0, 0 }));

    ui::touchTap(*window, { 300, 600 });
    dsp::advance(300ms);
    EXPECT_FALSE(menu->superview());
    EXPECT_EQ(taps, (std::vector<int> { 0, 0 }));
    EXPECT_EQ(window->subviews().size(), windowViews);

    // Shown again while a row tap folds it: the fold's end leaves the new showing alone, and an
    // outside tap still closes it with its cover.
    menu->showFromPoint({ 180, 100 });
    dsp::advance(300ms);
    ui::touchTap(*window, rowCentre(*menu, 0));
    menu->showFromPoint({ 180, 100 });
    dsp::advance(300ms);
    EXPECT_EQ(taps, (std::vector<int> { 1, 0 }));
    ASSERT_TRUE(menu->bigView());
    EXPECT_EQ(menu->superview(), menu->bigView());
    EXPECT_EQ(window->subviews().size(), windowViews + 1);
    ui::touchTap(*window, { 300, 600 });
    dsp::advance(300ms);
    EXPECT_FALSE(menu->superview());
    EXPECT_EQ(window->subviews().size(), windowViews);
}

TEST_F(SPDropMenuTest, TheFrontKeepsItsSettingsForLaterMenusAndOneCurrentMenu)
{
    std::vector<int> taps;
    auto rows = menuWithRows(2, taps)->items();
    EXPECT_FALSE(SPDropMenu::isOnShow());
    SPDropMenu::showFromPoint({ 180, 100 }, rows);
    auto first = SPDropMenu::currentMenu();
    EXPECT_EQ(first->direction(), kSPDropMainMenuDirectionBelow);

    // The direction waits for the next menu; the colour and the flag reach this one now.
    SPDropMenu::setDirection(kSPDropMainMenuDirectionAbove);
    auto blue = UIColor::colorWithRed(0, 0, 1, 1);
    SPDropMenu::setBackgroundColor(blue);
    SPDropMenu::setAutoDismiss(false);
    EXPECT_EQ(first->direction(), kSPDropMainMenuDirectionBelow);
    EXPECT_EQ(first->containView()->backgroundColor(), blue);
    EXPECT_FALSE(first->isAutoDismiss());

    // A row tap closes the menu anyway; it stays the current one.
    dsp::advance(300ms);
    ui::touchTap(*window, rowCentre(*first, 0));
    dsp::advance(300ms);
    EXPECT_EQ(taps, (std::vector<int> { 1, 0 }));
    EXPECT_FALSE(first->superview());
    EXPECT_TRUE(SPDropMenu::isOnShow());

    SPDropMenu::showFromPoint({ 180, 400 }, rows);
    auto second = SPDropMenu::currentMenu();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->direction(), kSPDropMainMenuDirectionAbove);
    EXPECT_EQ(second->containView()->backgroundColor(), blue);
    EXPECT_FALSE(second->isAutoDismiss());
    EXPECT_EQ(SPDropMenu::SPDrapMainMenuPropertys()->count(), 3u);

    // No colour: the current menu takes it as given, the stored one is forgotten.
    SPDropMenu::setBackgroundColor(nullptr);
    EXPECT_FALSE(second->containerViewbackgroundColor());
    EXPECT_FALSE(SPDropMenu::SPDrapMainMenuPropertys()->objectForKey("SPDropMainMenu_backgroundColor"));

    // The next show closes the current menu at once; the new one is black again.
    SPDropMenu::showFromPoint({ 180, 100 }, rows);
    EXPECT_FALSE(second->superview());
    EXPECT_TRUE(
        UIColor::blackColor()->isEqual(SPDropMenu::currentMenu()->containView()->backgroundColor().get()));
    SPDropMenu::dismiss();
    EXPECT_FALSE(SPDropMenu::isOnShow());
}

TEST_F(SPDropMenuTest, PicturesOfTheMenuOpeningUpAndDownWithAndWithoutIcons)
{
    struct Case {
        const char* name;
        uint64_t direction;
        bool icons;
    };
    const Case cases[] = {
        { "menu-below-plain", kSPDropMainMenuDirectionBelow, false },
        { "menu-below-icons", kSPDropMainMenuDirectionBelow, true },
        { "menu-above-plain", kSPDropMainMenuDirectionAbove, false },
        { "menu-above-icons", kSPDropMainMenuDirectionAbove, true },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        auto menu = rt::make<SPDropMainMenu>();
        menu->setDirection(each.direction);
        menu->setContainerViewbackgroundColor(UIColor::colorWithRed(0.2, 0.25, 0.3, 1));
        for (const char* title : { "Copy", "Share with a friend", "Delete" })
            menu->addItem(spDropTestItem(title, each.icons));
        auto selected = rt::dynamicCast<SPDropItem>(menu->itemList()[1]);
        selected->setTitleColor(UIColor::colorWithRed(1, 0.8, 0.2, 1), 1);
        selected->setSelected(true);
        // Held at the left edge (x = 10), the tip 30 points in: a bubble drawn with its arrow in
        // the middle would not match.
        menu->showFromPoint({ 40, 300 }, false);
        auto path
            = (std::filesystem::temp_directory_path() / (std::string(each.name) + ".snapshot.png")).string();
        ASSERT_TRUE(UIKitDriver::snapshot(path, menu.get(), 2));
        auto shot = UIImage::imageWithContentsOfFile(path);
        std::filesystem::remove(path);
        ASSERT_TRUE(shot);
        auto expected
            = (std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / (std::string(each.name) + ".png"));
        auto result = cg::compareWithExpectedPNG(*shot->CGImage(), expected.string());
        EXPECT_TRUE(result.matched) << result.message;
        menu->dismissWithAnimated(false);
    }
}
