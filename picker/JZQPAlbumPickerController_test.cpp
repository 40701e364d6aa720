// The album list, the picker's root page, over a library the tests write: its two listings (first
// without the albums' assets under the overlay, then with them), the states without access or
// albums, the title from the media kinds, its rows and layout, a user opening an album's grid from
// it, and the list as a picture.
#include "picker/JZQPAlbumPickerController.h"

#include "picker/JZQPAlbumCell.h"
#include "picker/JZQPAlbumFixture_test.h"
#include "picker/JZQPCommonTools.h"
#include "picker/JZQPPhotoPickerController.h"
#include "picker/NSBundleJZQPImagePicker.h"
#include "platform/base/NSIndexPath.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/WorkerPool.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UINavigationController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class JZQPAlbumListTest : public JZQPAlbumFixture {
protected:
    // A picker that stays on the album list (no grid pushed over it), presented; `configure` runs
    // before it shows.
    rt::Ref<JZQPAlbumPickerController> presentList(
        const std::function<void(JZQPImagePickerController&)>& configure = {})
    {
        picker = JZQPImagePickerController::initWithMaxImagesCount(9, 4, nullptr, false);
        picker->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
        if (configure)
            configure(*picker);
        root->presentViewController(picker, false);
        return rt::dynamicCast<JZQPAlbumPickerController>(picker->topViewController());
    }

    // The list once both listings have been shown.
    bool settleList(JZQPAlbumPickerController& list)
    {
        return settle([&] {
            return !list.albumArr().empty() && list.albumArr().front()->hasModels() && list.tableView();
        });
    }

    std::vector<std::string> names(const JZQPAlbumPickerController& list)
    {
        std::vector<std::string> shown;
        for (const auto& album : list.albumArr())
            shown.push_back(album->name()->utf8());
        return shown;
    }

    rt::Ref<JZQPImagePickerController> picker;
};

} // namespace

TEST_F(JZQPAlbumListTest, ListsFirstWithoutAssetsUnderTheOverlayThenWithThem)
{
    writeAlbums();
    auto list = presentList();
    ASSERT_TRUE(list);
    // What the page shows after each turn of the main loop, the library's and the pool's work done
    // before each turn: a new entry whenever it changes.
    struct State {
        size_t albums;
        bool assetsBuilt;
        bool overlay;
        bool table;
        bool operator==(const State&) const = default;
    };
    auto now = [&] {
        bool built = !list->albumArr().empty() && list->albumArr().front()->hasModels();
        return State { list->albumArr().size(), built, picker->isProgressHUDShown(),
            list->tableView() != nullptr };
    };
    std::vector<State> seen { now() };
    for (int turn = 0; turn < 200 && !(seen.back().assetsBuilt); ++turn) {
        dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
        phototest::drainLibraryQueue();
        dsp::runOnce();
        if (!(now() == seen.back()))
            seen.push_back(now());
    }
    const std::vector<State> expected {
        { 0, false, true, false }, // the first listing runs under the overlay
        { 2, false, false, true }, // its albums, without their assets; the overlay goes
        { 2, true, false, true }, // the second listing, with the assets, and no overlay
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t at = 0; at < expected.size(); ++at) {
        SCOPED_TRACE(at);
        EXPECT_EQ(seen[at].albums, expected[at].albums);
        EXPECT_EQ(seen[at].assetsBuilt, expected[at].assetsBuilt);
        EXPECT_EQ(seen[at].overlay, expected[at].overlay);
        EXPECT_EQ(seen[at].table, expected[at].table);
    }
    EXPECT_FALSE(list->isFirstAppear());
    EXPECT_EQ(names(*list), (std::vector<std::string> { "Recents", "Trips" }));

    // Appearing again lists with the assets at once, without the overlay.
    picker->pushViewController(rt::make<UIViewController>(), false);
    dsp::runUntilIdle();
    picker->popViewController(false);
    EXPECT_FALSE(picker->isProgressHUDShown());
    ASSERT_TRUE(settleList(*list));
    EXPECT_FALSE(picker->isProgressHUDShown());
    EXPECT_TRUE(UIMainThreadViolations().empty());
}

TEST_F(JZQPAlbumListTest, WithoutAccessOrAlbumsThereIsNoTableAndNoOverlay)
{
    struct Case {
        const char* name;
        PHAuthorizationStatus status;
        bool photos;
    };
    const Case cases[] = {
        { "denied", PHAuthorizationStatusDenied, true },
        { "restricted", PHAuthorizationStatusRestricted, true },
        { "no albums", PHAuthorizationStatusAuthorized, false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        if (test.photos)
            writeAlbums();
        else
            photos.writeManifest(R"({"assets": [], "albums": [{"id": "roll", "type": 2, "subtype": 209}]})");
        ASSERT_TRUE(loadLibrary());
        photos::setAuthorizationStatus(test.status);
        auto list = presentList();
        ASSERT_TRUE(list);
        settleRequests();
        dsp::advance(std::chrono::seconds(1));
        settleRequests();
        EXPECT_FALSE(list->tableView());
        EXPECT_TRUE(list->albumArr().empty());
        EXPECT_FALSE(picker->isProgressHUDShown());
        root->dismissViewController(false);
        dsp::runUntilIdle();
    }
}

TEST_F(JZQPAlbumListTest, TheTitleFollowsTheMediaKinds)
{
    writeAlbums();
    struct Case {
        bool image;
        bool video;
        std::string title;
    };
    const Case cases[] = {
        { true, true, NSBundleJZQPImagePicker::localized("Photos") },
        { true, false, NSBundleJZQPImagePicker::localized("Photos") },
        { false, true, NSBundleJZQPImagePicker::localized("Videos") },
        { false, false, "as it was" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.title);
        auto list = presentList([&](JZQPImagePickerController& p) {
            p.setAllowPickingImage(test.image);
            p.setAllowPickingVideo(test.video);
            p.viewControllers().front()->navigationItem()->setTitle("as it was");
        });
        ASSERT_TRUE(list);
        EXPECT_EQ(list->navigationItem()->title(), test.title);
        settleRequests();
        root->dismissViewController(false);
        dsp::runUntilIdle();
    }
}

TEST_F(JZQPAlbumListTest, RowsCarryTheAlbumsTheSelectionTheThemeAndADisclosure)
{
    writeAlbums();
    auto list = presentList();
    ASSERT_TRUE(list);
    ASSERT_TRUE(settleList(*list));
    auto table = list->tableView();
    EXPECT_DOUBLE_EQ(table->rowHeight(), 70);
    table->layoutIfNeeded();
    const char* texts[] = { "Recents  (6)", "Trips  (2)" };
    ASSERT_EQ(table->numberOfRowsInSection(0), 2);
    for (long row = 0; row < 2; ++row) {
        SCOPED_TRACE(texts[row]);
        auto cell = rt::dynamicCast<JZQPAlbumCell>(
            table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->titleLabel()->attributedText()->string()->utf8(), texts[row]);
        EXPECT_EQ(cell->accessoryType(), UITableViewCellAccessoryDisclosureIndicator);
        ASSERT_TRUE(cell->selectedCountButton()->backgroundColor());
        EXPECT_TRUE(cell->selectedCountButton()->backgroundColor()->isEqual(picker->iconThemeColor().get()));
    }

    // The picker's selection reaches every album at the next listing, which counts it.
    auto roll = list->albumArr().front()->models();
    picker->addSelectedModel(roll.at(1));
    picker->addSelectedModel(roll.at(4));
    list->configTableView();
    ASSERT_TRUE(settle([&] { return list->albumArr().front()->selectedModels().size() == 2; }));
    settleRequests();
    struct Count {
        const char* album;
        uint64_t selected;
    };
    const Count counts[] = { { "Recents", 2 }, { "Trips", 1 } };
    for (size_t at = 0; at < 2; ++at) {
        SCOPED_TRACE(counts[at].album);
        EXPECT_EQ(list->albumArr()[at]->name()->utf8(), counts[at].album);
        EXPECT_EQ(list->albumArr()[at]->selectedCount(), counts[at].selected);
    }
}

TEST_F(JZQPAlbumListTest, TheTableStartsBelowATranslucentBar)
{
    writeAlbums();
    auto list = presentList();
    ASSERT_TRUE(list);
    ASSERT_TRUE(settleList(*list));
    for (bool translucent : { false, true }) {
        SCOPED_TRACE(translucent ? "translucent" : "opaque");
        auto bar = picker->navigationBar();
        bar->setTranslucent(translucent);
        list->viewDidLayoutSubviews();
        CGRect table = list->tableView()->frame();
        CGSize view = list->view()->bounds().size;
        double top = translucent ? bar->frame().size.height + JZQPCommonTools::qp_statusBarHeight() : 0;
        EXPECT_DOUBLE_EQ(table.origin.y, top);
        EXPECT_DOUBLE_EQ(table.size.height, view.height - top);
        EXPECT_DOUBLE_EQ(table.size.width, view.width);
    }
}

// ---- As a user: touches on the screen.

TEST_F(JZQPAlbumListTest, AUserOpensAnAlbumFromTheListAndPicksInItsGrid)
{
    writeAlbums();
    auto list = presentList([](JZQPImagePickerController& p) { p.setColumnNumber(3); });
    ASSERT_TRUE(list);
    ASSERT_TRUE(settleList(*list));
    list->view()->layoutIfNeeded();
    EXPECT_EQ(picker->viewControllers().size(), 1u) << "the list is the only page";
    auto cancel = list->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->title(), picker->cancelBtnTitleStr());
    EXPECT_EQ(cancel->target(), rt::Id(picker));
    EXPECT_EQ(cancel->action(), rt::sel("cancelButtonClick"));

    UIKitDriverTarget row;
    row.label = "Trips  (2)";
    auto found = UIKitDriver::waitFor(row, std::chrono::seconds(1));
    ASSERT_TRUE(found) << UIKitDriver::describe();
    CGRect shown = UIKitDriver::visibleRect(*found.value());
    ui::touchTap(*window, CGPointMake(CGRectGetMidX(shown), CGRectGetMidY(shown)));
    dsp::advance(std::chrono::seconds(1));

    auto grid = rt::dynamicCast<JZQPPhotoPickerController>(picker->topViewController());
    ASSERT_TRUE(grid) << UIKitDriver::describe();
    EXPECT_EQ(grid->model()->name()->utf8(), "Trips");
    EXPECT_EQ(grid->columnNumber(), 3);
    ASSERT_TRUE(settle([&] { return grid->collectionView() && !grid->collectionView()->isHidden(); }));
    settleRequests();
    std::vector<std::string> items;
    for (const auto& model : grid->models())
        items.push_back(model->asset()->localIdentifier()->utf8());
    EXPECT_EQ(items, (std::vector<std::string> { "p1", "p3" }));
    EXPECT_EQ(grid->titleView()->titleLabel()->text(), "Trips");
    EXPECT_FALSE(list->tableView()->indexPathForSelectedRow()) << "the row is deselected";
    EXPECT_TRUE(UIMainThreadViolations().empty());
}

// ---- Picture through the toolkit renderer.

TEST_F(JZQPAlbumListTest, TheAlbumListMatchesThePicture)
{
    writeAlbums();
    auto list = presentList();
    ASSERT_TRUE(list);
    ASSERT_TRUE(settleList(*list));
    list->view()->layoutIfNeeded();
    ASSERT_TRUE(settle([&] { return postersShown(*list->tableView()); }));
    settleRequests();
    expectPreviewPicture(*picker->view(), "album-list.png");
}
