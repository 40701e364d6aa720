// The album grid over a library the tests write: which cell each item shows in both orders, the
// limited-access add cell and the reload that follows a change of the allowed set, the column and
// bar arithmetic, rotation, the crop-mode entry, the close button, and Done: every pick is
// delivered exactly once, in selection order, with failed items left out.
#include "picker/JZQPPhotoPickerController.h"

#include "editor/JZPhotoSizeEditController.h"
#include "picker/JZQPAssetCell.h"
#include "picker/JZQPCollectionView.h"
#include "picker/JZQPPhotoPreviewController.h"
#include "picker/JZQPPreviewFixture_test.h"
#include "picker/JZQPVideoPlayerController.h"
#include "picker/NSBundleJZQPImagePicker.h"
#include "picker/UIViewJZLayout.h"
#include "picker/iOS14GalleryAdapter.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSIndexPath.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/photos/PHPhotoLibrary.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UINavigationController.h"
#include "plugins/capture/options/PGGalleryOption.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the gallery plug-in hears as the picker's delegate.
class JZQPGridDelegateProbe final : public rt::Object {
    RT_CLASS(JZQPGridDelegateProbe, rt::Object)
public:
    void photos(JZQPImagePickerController*, rt::Id images, rt::Id assets, bool)
    {
        log.push_back("photos");
        ++plainCount;
        this->images = rt::dynamicCast<NSArray>(images);
        this->assets = rt::dynamicCast<NSArray>(assets);
    }
    void photosWithInfos(JZQPImagePickerController*, rt::Id, rt::Id, bool, rt::Id infos)
    {
        log.push_back("photos+infos");
        ++infosCount;
        this->infos = rt::dynamicCast<NSArray>(infos);
    }
    void video(JZQPImagePickerController*, rt::Id cover, rt::Id asset, bool)
    {
        log.push_back("video");
        ++videoCount;
        videoCover = cover;
        videoAsset = asset;
    }
    void cancelled(JZQPImagePickerController*) { ++cancelCount; }
    void overMax(JZQPImagePickerController*) { ++overMaxCount; }

    int plainCount { 0 };
    int infosCount { 0 };
    int videoCount { 0 };
    int cancelCount { 0 };
    int overMaxCount { 0 };
    // The messages and result blocks in the order they came.
    std::vector<std::string> log;
    rt::Ref<NSArray> images;
    rt::Ref<NSArray> assets;
    rt::Ref<NSArray> infos;
    rt::Id videoCover;
    rt::Id videoAsset;
};

} // namespace

namespace {

// A picker that remembers how each controller was pushed.
class JZQPPushRecordingPicker final : public JZQPImagePickerController {
    RT_CLASS(JZQPPushRecordingPicker, JZQPImagePickerController)
public:
    void pushViewController(const rt::Ref<UIViewController>& controller, bool animated,
        std::function<void()> completion = nullptr) override
    {
        pushes.emplace_back(controller, animated);
        JZQPImagePickerController::pushViewController(controller, animated, std::move(completion));
    }
    std::vector<std::pair<rt::Ref<UIViewController>, bool>> pushes;
};

} // namespace

RT_IMPLEMENT(JZQPPushRecordingPicker) { }

RT_IMPLEMENT(JZQPGridDelegateProbe)
{
    cls.method<&JZQPGridDelegateProbe::photos>(
        "imagePickerController:didFinishPickingPhotos:sourceAssets:isSelectOriginalPhoto:");
    cls.method<&JZQPGridDelegateProbe::photosWithInfos>(
        "imagePickerController:didFinishPickingPhotos:sourceAssets:isSelectOriginalPhoto:infos:");
    cls.method<&JZQPGridDelegateProbe::video>(
        "imagePickerController:didFinishPickingVideo:sourceAssets:isSelectOriginalPhoto:");
    cls.method<&JZQPGridDelegateProbe::cancelled>("qp_imagePickerControllerDidCancel:");
    cls.method<&JZQPGridDelegateProbe::overMax>("qp_imagePickerControllerPickOverMaxCount:");
}

TEST(JZQPGridItemsTest, MapsAssetCameraAndAddCellsInBothOrders)
{
    using Kind = JZQPGridItems::Kind;
    struct Case {
        JZQPGridItems items;
        size_t count;
        std::vector<Kind> kinds;
        std::vector<size_t> modelIndexes; // for the asset items, in item order
    };
    const Case cases[] = {
        { { 3, false, false, true }, 3, { Kind::Asset, Kind::Asset, Kind::Asset }, { 0, 1, 2 } },
        { { 3, true, false, true }, 4, { Kind::Asset, Kind::Asset, Kind::Asset, Kind::Camera }, { 0, 1, 2 } },
        { { 3, true, false, false }, 4, { Kind::Camera, Kind::Asset, Kind::Asset, Kind::Asset },
            { 0, 1, 2 } },
        { { 3, false, true, true }, 4, { Kind::Asset, Kind::Asset, Kind::Asset, Kind::Add }, { 0, 1, 2 } },
        { { 3, false, true, false }, 4, { Kind::Asset, Kind::Asset, Kind::Asset, Kind::Add }, { 0, 1, 2 } },
        // Both cells due: neither hides the other nor an asset.
        { { 2, true, true, true }, 4, { Kind::Asset, Kind::Asset, Kind::Camera, Kind::Add }, { 0, 1 } },
        { { 2, true, true, false }, 4, { Kind::Camera, Kind::Asset, Kind::Asset, Kind::Add }, { 0, 1 } },
        { { 0, true, true, false }, 2, { Kind::Camera, Kind::Add }, {} },
        { { 0, false, false, true }, 0, {}, {} },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(::testing::Message()
            << test.items.assetCount << " assets, camera " << test.items.cameraCell << ", add "
            << test.items.addCell << ", ascending " << test.items.ascending);
        ASSERT_EQ(test.items.count(), test.count);
        std::vector<size_t> indexes;
        for (size_t item = 0; item < test.count; ++item) {
            EXPECT_EQ(test.items.kind(item), test.kinds[item]) << "item " << item;
            if (test.items.kind(item) == Kind::Asset) {
                indexes.push_back(test.items.modelIndex(item));
                EXPECT_EQ(test.items.itemOfModel(test.items.modelIndex(item)), item);
            }
        }
        EXPECT_EQ(indexes, test.modelIndexes);
    }
}

namespace {

class JZQPPhotoPickerControllerTest : public JZQPPreviewFixture {
protected:
    // `count` photos p0... of 1000 × 750 in one camera roll; `extra` manifest entries go after them.
    void writeLibrary(size_t count, const std::string& extra = {})
    {
        std::string assets;
        for (size_t i = 0; i < count; ++i) {
            std::string id = "p" + std::to_string(i);
            photos.writeJPEG(id + ".jpg", i < 3 ? 1000 : 64, i < 3 ? 750 : 48);
            assets += (assets.empty() ? "" : ",") + std::string(R"({"id": ")") + id + R"(", "file": ")" + id
                + R"(.jpg"})";
        }
        if (!extra.empty())
            assets += (assets.empty() ? "" : ",") + extra;
        photos.writeManifest(R"({"assets": [)" + assets
            + R"(], "albums": [{"id": "roll", "type": 2, "subtype": 209, "title": "Recents"}]})");
        loadLibrary();
    }

    // A picker made as the gallery makes it, `configure`d before it shows, with its grid loaded.
    rt::Ref<JZQPPhotoPickerController> openGrid(
        const std::function<void(JZQPImagePickerController&)>& configure = {},
        rt::Ref<JZQPImagePickerController> made = nullptr)
    {
        picker = made ? made : JZQPImagePickerController::initWithMaxImagesCount(9, 4, rt::Id(delegate));
        return presentGrid(picker, configure);
    }

    // A pick that asks for a 100 × 100 crop: the grid's crop mode.
    static void askForACrop()
    {
        auto option = rt::make<PGGalleryOption>();
        option->setCrop(NSDictionary::dictionary({}));
        option->setCropWidth(100);
        option->setCropHeight(100);
        JZQPImageManager::manager()->setOption(option);
    }

    // Five photos of which limited access allows the first three; no camera cell.
    rt::Ref<JZQPPhotoPickerController> openLimitedGrid()
    {
        writeLibrary(5);
        photos::setAuthorizationStatus(PHAuthorizationStatusLimited);
        photos::setLimitedIdentifiers({ "p0", "p1", "p2" });
        return openGrid([](JZQPImagePickerController& p) {
            p.setAllowTakePicture(false);
            p.setAllowTakeVideo(false);
        });
    }

    void select(JZQPPhotoPickerController& grid, const std::vector<size_t>& indexes)
    {
        for (size_t index : indexes) {
            auto model = grid.models().at(index);
            model->setIsSelected(true);
            picker->addSelectedModel(model);
        }
        grid.refreshBottomToolBarStatus();
    }

    bool delivered() { return delegate->plainCount > 0 || delegate->videoCount > 0; }

    // The picker's alert, while one is presented.
    rt::Ref<UIAlertController> shownAlert()
    {
        return picker ? rt::dynamicCast<UIAlertController>(picker->presentedViewController()) : nullptr;
    }

    // Runs `step` on main at every turn until it answers true (or a generous number of turns).
    static void onEveryTurn(std::function<bool()> step, int turns = 2'000'000)
    {
        dsp::Queue::main().async([step = std::move(step), turns]() mutable {
            if (!step() && turns > 0)
                onEveryTurn(std::move(step), turns - 1);
        });
    }

    // A 1 s clip "video" after `photoCount` photos; false (the test skips) without ffmpeg.
    bool writeLibraryWithVideo(size_t photoCount)
    {
        if (photos.writeMP4("v.mp4").empty())
            return false;
        writeLibrary(photoCount, R"({"id": "video", "file": "v.mp4"})");
        return true;
    }

    std::string idOf(const rt::Id& asset)
    {
        auto held = rt::dynamicCast<PHAsset>(asset);
        return held ? held->localIdentifier()->utf8() : std::string("(none)");
    }

    rt::Ref<JZQPGridDelegateProbe> delegate { rt::make<JZQPGridDelegateProbe>() };
    rt::Ref<JZQPImagePickerController> picker;
};

} // namespace

TEST_F(JZQPPhotoPickerControllerTest, OpensOnTheNewestItemInEitherOrder)
{
    writeLibrary(40);
    struct Case {
        bool ascending;
        long cameraItem;
        long firstAssetItem;
    };
    for (Case test : { Case { true, 40, 0 }, Case { false, 0, 1 } }) {
        SCOPED_TRACE(test.ascending ? "ascending" : "descending");
        auto grid = openGrid(
            [&](JZQPImagePickerController& p) { p.setSortAscendingByModificationDate(test.ascending); });
        ASSERT_TRUE(grid);
        auto view = grid->collectionView();
        EXPECT_EQ(view->numberOfItemsInSection(0), 41);
        EXPECT_EQ(grid->gridItems().kind(static_cast<size_t>(test.cameraItem)), JZQPGridItems::Kind::Camera);
        EXPECT_EQ(grid->gridItems().modelIndex(static_cast<size_t>(test.firstAssetItem)), 0u);
        // The camera cell is the newest end: on screen once the grid shows.
        auto visible = view->indexPathsForVisibleItems();
        bool shown = false;
        for (size_t at = 0; visible && at < visible->count(); ++at)
            shown = shown
                || rt::dynamicCast<NSIndexPath>(visible->objectAtIndex(at))->item() == test.cameraItem;
        EXPECT_TRUE(shown);
        EXPECT_EQ(view->contentOffset().y > 0, test.ascending);
        root->dismissViewController(false);
        dsp::runUntilIdle();
    }
}

TEST_F(JZQPPhotoPickerControllerTest, ColumnsAndBarFollowTheScreenAndAccess)
{
    writeLibrary(4);
    auto grid = openGrid();
    ASSERT_TRUE(grid);
    double width = grid->view()->bounds().size.width;
    EXPECT_DOUBLE_EQ(grid->layout()->itemSize().width, (width - 25) / 4);
    EXPECT_DOUBLE_EQ(grid->bottomToolBar()->frame().size.height, 84); // the default phone has a notch
    EXPECT_DOUBLE_EQ(grid->previewButton()->frame().origin.y, 3);
    EXPECT_FALSE(grid->limitTipsLabel());
    EXPECT_FALSE(grid->doneButton()->isEnabled());
    EXPECT_EQ(grid->doneButton()->titleForState(UIControlStateDisabled)->utf8(), picker->doneBtnTitleStr());
    EXPECT_DOUBLE_EQ(grid->doneButton()->frame().size.width, 60);

    select(*grid, { 0, 2, 3 });
    EXPECT_TRUE(grid->doneButton()->isEnabled());
    EXPECT_EQ(
        grid->doneButton()->titleForState(UIControlStateNormal)->utf8(), picker->doneBtnTitleStr() + "(3)");
    EXPECT_DOUBLE_EQ(grid->doneButton()->frame().size.width, 80);
    EXPECT_DOUBLE_EQ(grid->doneButton()->frame().origin.x, width - 92);
    EXPECT_DOUBLE_EQ(UIViewJZLayout::jzqp_centerY(grid->doneButton().get()),
        UIViewJZLayout::jzqp_centerY(grid->previewButton().get()));
}

TEST_F(JZQPPhotoPickerControllerTest, LimitedAccessShowsTheAddCellAndReloadsOnAChange)
{
    auto grid = openLimitedGrid();
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->status(), 4);
    ASSERT_EQ(grid->collectionView()->numberOfItemsInSection(0), 4);
    EXPECT_EQ(grid->gridItems().kind(3), JZQPGridItems::Kind::Add);
    // The bar makes room for the tips row, whose text is the user's.
    EXPECT_DOUBLE_EQ(grid->bottomToolBar()->frame().size.height, 154);
    EXPECT_DOUBLE_EQ(grid->previewButton()->frame().origin.y, 73);
    ASSERT_TRUE(grid->limitTipsLabel());
    EXPECT_NE(grid->limitTipsLabel()->text(), "Limit tips");

    size_t before = photos::limitedPickerPresentations();
    grid->didSelectItem(grid->collectionView().get(), NSIndexPath::indexPathForItem(3, 0).get());
    dsp::runUntilIdle();
    EXPECT_EQ(photos::limitedPickerPresentations(), before + 1);
    if (root->presentedViewController() && root->presentedViewController()->presentedViewController())
        root->presentedViewController()->dismissViewController(false);
    dsp::runUntilIdle();

    photos::chooseLimitedIdentifiers({ "p0", "p1", "p2", "p3" });
    ASSERT_TRUE(settle([&] { return grid->models().size() == 4; }));
    EXPECT_EQ(grid->collectionView()->numberOfItemsInSection(0), 5);
}

TEST_F(JZQPPhotoPickerControllerTest, AccessBecomingLimitedLaterStillMakesTheAddCell)
{
    writeLibrary(3);
    auto grid = openGrid([](JZQPImagePickerController& p) {
        p.setAllowTakePicture(false);
        p.setAllowTakeVideo(false);
    });
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->collectionView()->numberOfItemsInSection(0), 3);
    photos::setAuthorizationStatus(PHAuthorizationStatusLimited);
    grid->adapter()->setStatus(4);
    photos::setLimitedIdentifiers({ "p0", "p1" });
    ASSERT_TRUE(settle([&] { return grid->status() == 4 && grid->models().size() == 2; }));
    grid->view()->layoutIfNeeded();
    EXPECT_EQ(grid->collectionView()->numberOfItemsInSection(0), 3);
    EXPECT_TRUE(grid->collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(2, 0)));
}

// A grid that shows again before its first items have come (a page pushed and popped at once)
// loads twice, and the second load builds the bar anew over the first one's: one bar stays, with
// its own buttons, and the first bar's views are all gone from it.
TEST_F(JZQPPhotoPickerControllerTest, AGridShownAgainBeforeItsItemsArriveBuildsOneBar)
{
    writeLibrary(3);
    std::vector<rt::Ref<UIView>> bars;
    picker = JZQPImagePickerController::initWithMaxImagesCount(9, 4, rt::Id(delegate));
    picker->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
    picker->setPhotoPickerPageUIConfigBlock(
        rt::Block::make([&bars](rt::Id, rt::Id bar, rt::Id, rt::Id, rt::Id, rt::Id, rt::Id, rt::Id, rt::Id) {
            bars.push_back(rt::dynamicCast<UIView>(bar));
        }));
    root->presentViewController(picker, false);
    picker->pushViewController(rt::make<UIViewController>(), false);
    picker->popViewController(false);
    auto grid = picker->photoPickerVc();
    ASSERT_TRUE(grid);
    ASSERT_TRUE(settle([&] { return bars.size() == 2; }));
    settleRequests();
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars.back(), grid->bottomToolBar());
    size_t shown = 0;
    for (auto& view : grid->view()->subviews())
        shown += std::ranges::count(bars, view);
    EXPECT_EQ(shown, 1u);
    EXPECT_FALSE(bars.front()->superview());
    EXPECT_TRUE(bars.front()->subviews().empty());
    EXPECT_EQ(grid->doneButton()->superview(), grid->bottomToolBar());
}

TEST_F(JZQPPhotoPickerControllerTest, RotationKeepsTheTopRowOnceAndThenScrollsFreely)
{
    writeLibrary(40);
    auto grid = openGrid();
    ASSERT_TRUE(grid);
    auto view = grid->collectionView();
    double row = grid->layout()->itemSize().height + 5;
    view->setContentOffset(CGPointMake(0, 2 * row));
    NSNotificationCenter::defaultCenter()->postNotificationName(
        nsstr("UIApplicationDidChangeStatusBarOrientationNotification"), nullptr);
    EXPECT_DOUBLE_EQ(grid->offsetItemCount(), 2);
    view->setContentOffset(CGPointMake(0, 5 * row));
    grid->view()->setNeedsLayout();
    grid->view()->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(view->contentOffset().y, 2 * row);
    // A later pass leaves where the user scrolled.
    view->setContentOffset(CGPointMake(0, 4 * row));
    grid->view()->setNeedsLayout();
    grid->view()->layoutIfNeeded();
    EXPECT_DOUBLE_EQ(view->contentOffset().y, 4 * row);
}

TEST_F(JZQPPhotoPickerControllerTest, OriginalOnlyLocksTheToggle)
{
    writeLibrary(2);
    JZQPImageManager::manager()->setOriginImageOnly(true);
    auto grid = openGrid();
    ASSERT_TRUE(grid);
    auto toggle = grid->originalPhotoButton();
    ASSERT_TRUE(toggle);
    bool was = toggle->isSelected();
    grid->originalPhotoButtonClick();
    EXPECT_EQ(toggle->isSelected(), was);
    EXPECT_NEAR(toggle->alpha(), 0.4, 1e-6);
    JZQPImageManager::manager()->setOriginImageOnly(false);
    grid->originalPhotoButtonClick();
    EXPECT_NE(toggle->isSelected(), was);
    EXPECT_EQ(grid->isSelectOriginalPhoto(), toggle->isSelected());
}

TEST_F(JZQPPhotoPickerControllerTest, CloseButtonIsAnnouncedAndCancels)
{
    writeLibrary(2);
    auto grid = openGrid();
    ASSERT_TRUE(grid);
    auto close = grid->customCloseButtonView();
    ASSERT_TRUE(close);
    EXPECT_EQ(close->accessibilityLabel(), "关闭");
    EXPECT_EQ(close->accessibilityTraits() & UIAccessibilityTraitButton, UIAccessibilityTraitButton);
    EXPECT_EQ(close->superview(), picker->view());
    EXPECT_DOUBLE_EQ(close->frame().origin.x, 8);
    close->sendActionsForControlEvents(UIControlEventTouchUpInside);
    ASSERT_TRUE(settle([&] { return delegate->cancelCount == 1; }));
}

TEST_F(JZQPPhotoPickerControllerTest, CropModeHasNoBarAndATapOpensTheCropEditor)
{
    writeLibrary(3);
    askForACrop();
    JZQPImageManager::manager()->setOriginalEditImage(nullptr);
    auto recording = rt::make<JZQPPushRecordingPicker>();
    recording->setUp(9, 4, rt::Id(delegate), true);
    auto grid = openGrid({}, recording);
    ASSERT_TRUE(grid);
    ASSERT_TRUE(grid->bottomToolBar());
    EXPECT_FALSE(grid->bottomToolBar()->superview());
    EXPECT_DOUBLE_EQ(grid->collectionView()->frame().size.height, grid->view()->bounds().size.height);
    auto path = NSIndexPath::indexPathForItem(static_cast<long>(grid->gridItems().itemOfModel(1)), 0);
    // A second tap while the original loads opens no second editor.
    recording->pushes.clear();
    grid->didSelectItem(grid->collectionView().get(), path.get());
    grid->didSelectItem(grid->collectionView().get(), path.get());
    ASSERT_TRUE(settle(
        [&] { return bool(rt::dynamicCast<JZPhotoSizeEditController>(picker->topViewController())); }));
    settleRequests();
    ASSERT_EQ(recording->pushes.size(), 1u);
    EXPECT_FALSE(recording->pushes[0].second) << "pushed with an animation";
    EXPECT_TRUE(JZQPImageManager::manager()->originalEditImage());
}

TEST_F(JZQPPhotoPickerControllerTest, ACropEntryLandingAfterThePickerClosedChangesNothing)
{
    writeLibrary(3);
    askForACrop();
    JZQPImageManager::manager()->setOriginalEditImage(nullptr);
    rt::Weak<JZQPPhotoPickerController> weak;
    {
        auto grid = openGrid();
        ASSERT_TRUE(grid);
        weak = grid;
        photos::holdImageRequests();
        grid->didSelectItem(grid->collectionView().get(), NSIndexPath::indexPathForItem(0, 0).get());
    }
    root->dismissViewController(false);
    dsp::runUntilIdle();
    picker = nullptr;
    dsp::runUntilIdle();
    ASSERT_FALSE(weak.lock()) << "the grid outlived its picker";
    photos::releaseImageRequests();
    settleRequests();
    EXPECT_FALSE(JZQPImageManager::manager()->originalEditImage());
}

TEST_F(JZQPPhotoPickerControllerTest, AReloadBeforeTheFirstAppearanceStillBuildsTheGrid)
{
    // The picker loads the grid's view as it is made: a library change may reload it before it shows.
    writeLibrary(5);
    photos::setAuthorizationStatus(PHAuthorizationStatusLimited);
    photos::setLimitedIdentifiers({ "p0", "p1", "p2" });
    auto made = JZQPImagePickerController::initWithMaxImagesCount(9, 4, rt::Id(delegate));
    made->setAllowTakePicture(false);
    made->setAllowTakeVideo(false);
    auto early = made->photoPickerVc();
    ASSERT_TRUE(early && early->adapter());
    photos::chooseLimitedIdentifiers({ "p0", "p1", "p2", "p3" });
    ASSERT_TRUE(settle([&] { return early->models().size() == 4; }));
    EXPECT_FALSE(early->collectionView());

    auto grid = openGrid({}, made);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid, early);
    ASSERT_TRUE(grid->bottomToolBar());
    EXPECT_EQ(grid->models().size(), 4u);
    EXPECT_EQ(grid->collectionView()->numberOfItemsInSection(0), 5);
}

// ---- Done

TEST_F(JZQPPhotoPickerControllerTest, DoneDeliversScaledPhotosInSelectionOrder)
{
    writeLibrary(4);
    auto grid = openGrid();
    ASSERT_TRUE(grid);
    select(*grid, { 2, 0, 1 });
    size_t asked = photos::imageRequestLog().size();
    grid->doneButtonClick();
    ASSERT_TRUE(settle([&] { return delivered(); }));
    settleRequests();
    EXPECT_EQ(delegate->plainCount, 1);
    EXPECT_EQ(delegate->infosCount, 1);
    ASSERT_TRUE(delegate->images && delegate->assets && delegate->infos);
    ASSERT_EQ(delegate->images->count(), 3u);
    ASSERT_EQ(delegate->infos->count(), 3u);
    const char* order[] = { "p2", "p0", "p1" };
    for (size_t at = 0; at < 3; ++at) {
        EXPECT_EQ(idOf(delegate->assets->objectAtIndex(at)), order[at]);
        auto image = rt::dynamicCast<UIImage>(delegate->images->objectAtIndex(at));
        ASSERT_TRUE(image);
        EXPECT_DOUBLE_EQ(image->size().width, 828);
        EXPECT_DOUBLE_EQ(image->size().height, 621);
        EXPECT_TRUE(rt::dynamicCast<NSDictionary>(delegate->infos->objectAtIndex(at)));
    }
    EXPECT_FALSE(picker->isProgressHUDShown());

    // Each picture is asked at the size the manager's short form asks, not at the delivered width
    // times the screen scale and a half.
    auto log = photos::imageRequestLog();
    ASSERT_EQ(log.size(), asked + 3);
    JZQPImageManager::manager()->getPhotoWithAsset(
        rt::dynamicCast<PHAsset>(delegate->assets->objectAtIndex(0)).get(),
        [](UIImage*, NSDictionary*, bool) {});
    settleRequests();
    CGSize shortForm = photos::imageRequestLog().back().targetSize;
    EXPECT_LT(shortForm.width, 828 * JZQPImageManager::qpScreenScale() * 1.5);
    for (size_t at = asked; at < log.size(); ++at) {
        EXPECT_EQ(log[at].assetIdentifier, order[at - asked]);
        EXPECT_EQ(log[at].targetSize, shortForm) << log[at].assetIdentifier;
    }
}

TEST_F(JZQPPhotoPickerControllerTest, DoneShortCutsAnswerAtOnce)
{
    writeLibrary(3);
    struct Case {
        const char* name;
        std::function<void(JZQPImagePickerController&)> configure;
        std::vector<size_t> selection;
        std::function<void(JZQPGridDelegateProbe&, JZQPImagePickerController&)> check;
    };
    const Case cases[] = {
        { "below the minimum", [](JZQPImagePickerController& p) { p.setMinImagesCount(3); }, { 0, 1 },
            [](JZQPGridDelegateProbe& d, JZQPImagePickerController& p) {
                EXPECT_EQ(d.plainCount, 0);
                auto alert = rt::dynamicCast<UIAlertController>(p.presentedViewController());
                ASSERT_TRUE(alert);
                auto title = NSBundleJZQPImagePicker::localized("Select a minimum of %zd photos");
                title.replace(title.find("%zd"), 3, "3");
                EXPECT_EQ(alert->title().value_or(""), title);
                EXPECT_FALSE(p.photoPickerVc()->doneButton()->isEnabled());
            } },
        { "assets only", [](JZQPImagePickerController& p) { p.setOnlyReturnAsset(true); }, { 1, 0 },
            [&](JZQPGridDelegateProbe& d, JZQPImagePickerController& p) {
                EXPECT_EQ(d.plainCount, 1);
                EXPECT_FALSE(p.isProgressHUDShown());
                EXPECT_FALSE(d.images);
                EXPECT_FALSE(d.infos);
                ASSERT_TRUE(d.assets);
                ASSERT_EQ(d.assets->count(), 2u);
                EXPECT_EQ(idOf(d.assets->objectAtIndex(0)), "p1");
            } },
        { "nothing selected", [](JZQPImagePickerController& p) { p.setAlwaysEnableDoneBtn(true); }, {},
            [](JZQPGridDelegateProbe& d, JZQPImagePickerController& p) {
                EXPECT_EQ(d.plainCount, 1);
                ASSERT_TRUE(d.images && d.assets && d.infos);
                EXPECT_EQ(d.images->count() + d.assets->count() + d.infos->count(), 0u);
                EXPECT_FALSE(p.presentingViewController());
            } },
        // The gallery's setting: the picker still dismisses itself, as nothing else will.
        { "nothing selected, no self-dismissal",
            [](JZQPImagePickerController& p) {
                p.setAlwaysEnableDoneBtn(true);
                p.setAutoDismiss(false);
            },
            {},
            [](JZQPGridDelegateProbe& d, JZQPImagePickerController& p) {
                EXPECT_EQ(d.plainCount, 1);
                EXPECT_FALSE(p.presentingViewController());
            } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        delegate = rt::make<JZQPGridDelegateProbe>();
        auto grid = openGrid(test.configure);
        ASSERT_TRUE(grid);
        select(*grid, test.selection);
        grid->doneButtonClick();
        // Below the minimum nothing is delivered: the alert is all there is to wait for.
        settle([&] { return delivered() || picker->presentedViewController(); });
        settleRequests();
        dsp::advance(std::chrono::seconds(1));
        test.check(*delegate, *picker);
        if (picker->presentedViewController())
            picker->dismissViewController(false);
        if (root->presentedViewController())
            root->dismissViewController(false);
        dsp::runUntilIdle();
    }
}

TEST_F(JZQPPhotoPickerControllerTest, DoneLeavesOutWhatCannotBeHadAndDeliversOnce)
{
    // A photo whose bytes are no picture, and one kept in the cloud whose download fails.
    photos.writeBytes("bad.jpg", { 0xff, 0xd8, 0xff, 0x00, 0x01, 0x02 });
    photos.writeJPEG("cloud.jpg", 1000, 750);
    writeLibrary(2,
        R"({"id": "bad", "file": "bad.jpg", "type": "image", "size": [1000, 750]},)"
        R"({"id": "cloud", "file": "cloud.jpg", "cloud": {"progress": [0.5], "fails": true}})");
    auto grid = openGrid();
    ASSERT_TRUE(grid);
    std::vector<size_t> selection;
    for (size_t at = 0; at < grid->models().size(); ++at)
        selection.push_back(at);
    ASSERT_EQ(selection.size(), 4u);
    select(*grid, selection);
    grid->doneButtonClick();
    ASSERT_TRUE(settle([&] { return delivered(); }));
    settleRequests();
    EXPECT_EQ(delegate->plainCount, 1);
    ASSERT_TRUE(delegate->assets);
    ASSERT_EQ(delegate->assets->count(), 2u);
    EXPECT_EQ(idOf(delegate->assets->objectAtIndex(0)), "p0");
    EXPECT_EQ(idOf(delegate->assets->objectAtIndex(1)), "p1");
    EXPECT_EQ(delegate->images->count(), 2u);
    EXPECT_EQ(delegate->infos->count(), 2u);
    // Neither the overlay nor the download alert outlives the pick.
    EXPECT_FALSE(picker->isProgressHUDShown());
    EXPECT_FALSE(rt::dynamicCast<UIAlertController>(picker->presentedViewController()));
}

// A library folder without a manifest names each photo by its file name, whatever its bytes: a
// name that is not UTF-8 is chosen, renumbered and delivered like any other.
TEST_F(JZQPPhotoPickerControllerTest, APhotoNamedInBytesThatAreNotUTF8IsDelivered)
{
    const std::string latin1 = "caf\xE9.jpg";
    const std::string other = "caf\xE8.jpg";
    for (const auto& name : { std::string("a.jpg"), latin1, other })
        photos.writeJPEG(name, 64, 48);
    ASSERT_TRUE(loadLibrary());
    auto grid = openGrid();
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->models().size(), 3u);
    std::vector<std::string> shown;
    for (const auto& model : grid->models())
        shown.push_back(model->asset()->identifier());
    auto at = [&](const std::string& name) {
        return static_cast<size_t>(std::find(shown.begin(), shown.end(), name) - shown.begin());
    };
    ASSERT_LT(at(latin1), 3u);
    ASSERT_LT(at(other), 3u);
    select(*grid, { at(latin1), at("a.jpg") });
    EXPECT_EQ(picker->selectedAssetIds(), (std::vector<std::string> { latin1, "a.jpg" }));
    grid->doneButtonClick();
    ASSERT_TRUE(settle([&] { return delivered(); }));
    settleRequests();
    ASSERT_TRUE(delegate->assets);
    std::vector<std::string> delivered;
    for (size_t i = 0; i < delegate->assets->count(); ++i) {
        auto asset = rt::dynamicCast<PHAsset>(delegate->assets->objectAtIndex(i));
        delivered.push_back(asset ? asset->identifier() : "(none)");
    }
    EXPECT_EQ(delivered, (std::vector<std::string> { latin1, "a.jpg" }));
    EXPECT_EQ(delegate->images->count(), 2u);
}

TEST_F(JZQPPhotoPickerControllerTest, DoneWaitsForACloudDownloadBehindItsAlert)
{
    photos.writeJPEG("cloud.jpg", 1000, 750);
    writeLibrary(1, R"({"id": "cloud", "file": "cloud.jpg", "cloud": {"progress": [0.25, 0.5, 1]}})");
    // Left alone, the alert goes with the delivery; closed with OK just as the last picture lands
    // (its hop already queued behind the tap), the delivery still comes once the alert has gone.
    for (bool tapOK : { false, true }) {
        SCOPED_TRACE(tapOK ? "OK tapped" : "alert left alone");
        delegate = rt::make<JZQPGridDelegateProbe>();
        auto grid = openGrid();
        ASSERT_TRUE(grid);
        select(*grid, { 1, 0 });
        bool sawAlert = false;
        bool overlayWithAlert = false;
        onEveryTurn([&] {
            auto alert = shownAlert();
            if (!alert)
                return delivered();
            sawAlert = true;
            overlayWithAlert = overlayWithAlert || picker->isProgressHUDShown();
            if (!tapOK)
                return true;
            photos::waitForImageRequests(120);
            dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
            phototest::drainLibraryQueue();
            EXPECT_TRUE(alert->tapAction(0));
            return true;
        });
        grid->doneButtonClick();
        ASSERT_TRUE(settle([&] { return delivered(); }));
        settleRequests();
        EXPECT_TRUE(sawAlert);
        EXPECT_FALSE(overlayWithAlert) << "the overlay stayed under the alert";
        EXPECT_EQ(delegate->plainCount, 1);
        ASSERT_TRUE(delegate->assets);
        ASSERT_EQ(delegate->assets->count(), 2u);
        EXPECT_EQ(idOf(delegate->assets->objectAtIndex(0)), "cloud");
        EXPECT_FALSE(shownAlert());
        EXPECT_FALSE(picker->presentingViewController());
        root->dismissViewController(false);
        dsp::runUntilIdle();
    }
}

TEST_F(JZQPPhotoPickerControllerTest, ASecondDoneWhileTheFirstCollectsDeliversNothingMore)
{
    writeLibrary(4);
    auto grid = openGrid([](JZQPImagePickerController& p) { p.setAutoDismiss(false); });
    ASSERT_TRUE(grid);
    select(*grid, { 0, 1 });
    photos::holdImageRequests();
    grid->doneButtonClick();
    // A selection change while it collects leaves Done off; neither the button nor the preview's
    // Done starts a second pick.
    select(*grid, { 2 });
    EXPECT_FALSE(grid->doneButton()->isEnabled());
    grid->doneButtonClick();
    auto preview = rt::make<JZQPPhotoPreviewController>();
    grid->pushPhotoPrevireViewController(preview);
    dsp::runUntilIdle();
    preview->doneButtonClickBlock()->call(false);
    photos::releaseImageRequests();
    ASSERT_TRUE(settle([&] { return delivered(); }));
    settleRequests();
    dsp::advance(std::chrono::seconds(1));
    settleRequests();
    EXPECT_EQ(delegate->plainCount, 1);
    ASSERT_TRUE(delegate->assets);
    EXPECT_EQ(delegate->assets->count(), 2u);
    EXPECT_FALSE(grid->isCollecting());
}

TEST_F(JZQPPhotoPickerControllerTest, CancelWhileDoneCollectsDeliversNothing)
{
    writeLibrary(3);
    for (bool autoDismiss : { false, true }) {
        SCOPED_TRACE(autoDismiss ? "dismisses itself" : "the gallery dismisses it");
        delegate = rt::make<JZQPGridDelegateProbe>();
        auto grid = openGrid([&](JZQPImagePickerController& p) { p.setAutoDismiss(autoDismiss); });
        ASSERT_TRUE(grid);
        select(*grid, { 0, 2 });
        photos::holdImageRequests();
        grid->doneButtonClick();
        ASSERT_TRUE(grid->customCloseButtonView());
        grid->customCloseButtonView()->sendActionsForControlEvents(UIControlEventTouchUpInside);
        ASSERT_TRUE(settle([&] { return delegate->cancelCount == 1; }));
        EXPECT_FALSE(picker->isProgressHUDShown());
        photos::releaseImageRequests();
        settleRequests();
        dsp::advance(std::chrono::seconds(1));
        settleRequests();
        EXPECT_EQ(delegate->plainCount, 0);
        EXPECT_EQ(delegate->infosCount, 0);
        if (root->presentedViewController())
            root->dismissViewController(false);
        dsp::runUntilIdle();
    }
}

TEST_F(JZQPPhotoPickerControllerTest, DeliveryMessagesAndBlocksComeInOrder)
{
    if (!writeLibraryWithVideo(2))
        GTEST_SKIP() << "no ffmpeg to write the clip";
    struct Case {
        const char* name;
        bool singleVideo;
        bool videoFails;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { "photos", false, false, { "photos", "photos+infos", "photos block", "photos+infos block" } },
        { "single video", true, false, { "video", "video block" } },
        // No video message names nothing: what survived (nothing) goes out as a photo result.
        { "single video that cannot be had", true, true,
            { "photos", "photos+infos", "photos block", "photos+infos block" } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        photos::setCloudSteps("video",
            test.videoFails ? std::optional<photos::CloudSteps>(photos::CloudSteps { { 0.5 }, true })
                            : std::nullopt);
        delegate = rt::make<JZQPGridDelegateProbe>();
        auto probe = delegate;
        auto grid = openGrid([&](JZQPImagePickerController& p) {
            if (test.singleVideo) {
                p.setAllowPickingImage(false);
                p.setMaxImagesCount(1);
            }
            p.setAllowTakePicture(false);
            p.setAllowTakeVideo(false);
            p.setDidFinishPickingPhotosHandle(
                rt::Block::make([probe](rt::Id, rt::Id, bool) { probe->log.push_back("photos block"); }));
            p.setDidFinishPickingPhotosWithInfosHandle(rt::Block::make(
                [probe](rt::Id, rt::Id, bool, rt::Id) { probe->log.push_back("photos+infos block"); }));
            p.setDidFinishPickingVideoHandle(rt::Block::make([probe](rt::Id cover, rt::Id asset) {
                probe->log.push_back("video block");
                EXPECT_TRUE(rt::dynamicCast<UIImage>(cover));
                EXPECT_TRUE(rt::dynamicCast<PHAsset>(asset));
            }));
        });
        ASSERT_TRUE(grid);
        std::vector<size_t> selection;
        for (size_t at = 0; at < grid->models().size(); ++at)
            if ((grid->models()[at]->type() == JZQPAssetModelMediaTypeVideo) == test.singleVideo)
                selection.push_back(at);
        ASSERT_FALSE(selection.empty());
        select(*grid, selection);
        grid->doneButtonClick();
        ASSERT_TRUE(settle([&] { return delivered(); }));
        settleRequests();
        dsp::advance(std::chrono::seconds(1));
        settleRequests();
        EXPECT_EQ(delegate->log, test.expected);
        if (test.singleVideo && !test.videoFails) {
            EXPECT_TRUE(rt::dynamicCast<UIImage>(delegate->videoCover));
            EXPECT_EQ(idOf(delegate->videoAsset), "video");
        }
        if (test.videoFails) {
            ASSERT_TRUE(delegate->assets);
            EXPECT_EQ(delegate->assets->count(), 0u);
        }
        if (root->presentedViewController())
            root->dismissViewController(false);
        dsp::runUntilIdle();
    }
}

TEST_F(JZQPPhotoPickerControllerTest, AVideoTapOpensItsPageOnlyWithNothingSelected)
{
    if (!writeLibraryWithVideo(2))
        GTEST_SKIP() << "no ffmpeg to write the clip";
    auto grid = openGrid([](JZQPImagePickerController& p) {
        p.setAllowTakePicture(false);
        p.setAllowTakeVideo(false);
    });
    ASSERT_TRUE(grid);
    size_t video = grid->models().size();
    for (size_t at = 0; at < grid->models().size(); ++at)
        if (grid->models()[at]->type() == JZQPAssetModelMediaTypeVideo)
            video = at;
    ASSERT_LT(video, grid->models().size());
    auto path = NSIndexPath::indexPathForItem(static_cast<long>(grid->gridItems().itemOfModel(video)), 0);

    select(*grid, { video == 0 ? 1u : 0u });
    grid->didSelectItem(grid->collectionView().get(), path.get());
    dsp::runUntilIdle();
    auto alert = shownAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title().value_or(""),
        NSBundleJZQPImagePicker::localized("Can not choose both video and photo"));
    EXPECT_EQ(picker->topViewController(), grid);
    alert->tapAction(0);
    dsp::runUntilIdle();

    picker->setSelectedModels({});
    grid->didSelectItem(grid->collectionView().get(), path.get());
    dsp::runUntilIdle();
    EXPECT_FALSE(shownAlert());
    auto page = rt::dynamicCast<JZQPVideoPlayerController>(picker->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->model(), grid->models()[video]);
}

TEST_F(JZQPPhotoPickerControllerTest, AnEditIsSavedAndDeliveredWithTheAssetItMade)
{
    writeLibrary(3);
    for (bool saveFails : { false, true }) {
        SCOPED_TRACE(saveFails ? "save fails" : "saved");
        delegate = rt::make<JZQPGridDelegateProbe>();
        auto grid = openGrid();
        ASSERT_TRUE(grid);
        auto edited = UIImage::imageWithCGImage(
            CGImage::create(40, 30, std::vector<uint8_t>(40 * 30 * 4, 200), ImageOpacity::Opaque));
        grid->models()[1]->setEditedImage(edited);
        select(*grid, { 0, 1 });
        if (saveFails)
            photos::failNextChange(true);
        grid->doneButtonClick();
        // Something newer than the edit lands meanwhile: the delivered asset is still the edit's.
        auto later = photos::assetRecord("p2");
        ASSERT_TRUE(later);
        later->localIdentifier = saveFails ? "later-2" : "later-1";
        later->creationDate = 4'102'444'800; // 2100
        photos::addAsset(*later);
        size_t before = photos::allAssetRecords().size();
        ASSERT_TRUE(settle([&] { return delivered(); }));
        settleRequests();
        ASSERT_TRUE(delegate->assets);
        ASSERT_EQ(delegate->assets->count(), 2u);
        EXPECT_EQ(idOf(delegate->assets->objectAtIndex(0)), "p0");
        EXPECT_EQ(rt::dynamicCast<UIImage>(delegate->images->objectAtIndex(1)), edited);
        std::string second = idOf(delegate->assets->objectAtIndex(1));
        if (saveFails) {
            EXPECT_EQ(second, "p1");
            EXPECT_EQ(photos::allAssetRecords().size(), before);
        } else {
            EXPECT_NE(second, "p1");
            EXPECT_NE(second.rfind("later", 0), 0u) << second;
            EXPECT_TRUE(photos::assetRecord(second));
            EXPECT_EQ(photos::allAssetRecords().size(), before + 1);
        }
        root->dismissViewController(false);
        dsp::runUntilIdle();
    }
}

TEST_F(JZQPPhotoPickerControllerTest, AnEditFromTheSelectionPreviewLandsOnItsOwnAsset)
{
    writeLibrary(4);
    auto grid = openGrid();
    ASSERT_TRUE(grid);
    select(*grid, { 3 });
    auto preview = rt::make<JZQPPhotoPreviewController>();
    grid->pushPhotoPrevireViewController(preview);
    dsp::runUntilIdle();
    auto edited = JZQPAssetModel::modelWithAsset(grid->models()[3]->asset(), JZQPAssetModelMediaTypePhoto);
    auto before = grid->models();
    // The preview of the selection reports index 0: the grid's first entry is another asset. It may
    // report from any thread; the grid's list changes on main only.
    std::thread([&] { preview->editPhotoImageBlock()->call(rt::Id(edited), int64_t { 0 }); }).join();
    EXPECT_EQ(grid->models()[3], before[3]);
    dsp::runUntilIdle();
    EXPECT_EQ(grid->models()[0], before[0]);
    EXPECT_EQ(grid->models()[3], edited);
    preview->editPhotoImageBlock()->call(rt::Id(edited), int64_t { 99 });
    dsp::runUntilIdle();
    EXPECT_EQ(grid->models().size(), before.size());
}

TEST_F(JZQPPhotoPickerControllerTest, SelectionStopsAtTheLimitAndRenumbers)
{
    writeLibrary(5);
    auto grid = openGrid([](JZQPImagePickerController& p) {
        p.setMaxImagesCount(2);
        p.setShowSelectedIndex(true);
        p.setShowPhotoCannotSelectLayer(true);
        p.setAllowTakePicture(false);
        p.setAllowTakeVideo(false);
    });
    ASSERT_TRUE(grid);
    auto cellAt = [&](size_t item) {
        grid->view()->layoutIfNeeded();
        grid->collectionView()->layoutIfNeeded();
        return rt::dynamicCast<JZQPAssetCell>(grid->collectionView()->cellForItemAtIndexPath(
            NSIndexPath::indexPathForItem(static_cast<long>(item), 0)));
    };
    auto tapSelect = [&](size_t item) {
        auto cell = cellAt(item);
        ASSERT_TRUE(cell);
        cell->selectPhotoButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
        dsp::runUntilIdle();
    };
    tapSelect(1);
    tapSelect(3);
    ASSERT_EQ(picker->selectedModels().size(), 2u);
    EXPECT_EQ(picker->selectedAssetIds(), (std::vector<std::string> { "p1", "p3" }));
    EXPECT_EQ(cellAt(3)->index(), 2);
    EXPECT_EQ(delegate->overMaxCount, 0);

    // Full: a third is refused and only the delegate hears of it; the rest are greyed.
    tapSelect(4);
    EXPECT_EQ(picker->selectedModels().size(), 2u);
    EXPECT_EQ(delegate->overMaxCount, 1);
    EXPECT_FALSE(grid->models()[4]->isSelected());
    for (size_t item : { 0, 2, 4 })
        EXPECT_FALSE(cellAt(item)->cannotSelectLayerButton()->isHidden()) << item;
    EXPECT_TRUE(cellAt(1)->cannotSelectLayerButton()->isHidden());
    EXPECT_EQ(
        grid->doneButton()->titleForState(UIControlStateNormal)->utf8(), picker->doneBtnTitleStr() + "(2)");

    // Deselecting the first renumbers the second and frees the others.
    tapSelect(1);
    EXPECT_EQ(picker->selectedAssetIds(), (std::vector<std::string> { "p3" }));
    EXPECT_EQ(cellAt(3)->index(), 1);
    EXPECT_TRUE(cellAt(4)->cannotSelectLayerButton()->isHidden());
}

// ---- As a user: touches on the screen, the picker made as the gallery makes it.

namespace {

class JZQPPhotoPickerDriverTest : public JZQPPhotoPickerControllerTest {
protected:
    void tapView(UIView& view)
    {
        CGRect shown = UIKitDriver::visibleRect(view);
        ASSERT_FALSE(CGRectIsNull(shown));
        ui::touchTap(*window, CGPointMake(CGRectGetMidX(shown), CGRectGetMidY(shown)));
        dsp::advance(std::chrono::seconds(1));
        settleRequests();
    }
};

} // namespace

TEST_F(JZQPPhotoPickerDriverTest, SelectThreePreviewBackDoneAndClose)
{
    writeLibrary(40);
    auto grid = openGrid([](JZQPImagePickerController& p) { p.setAutoDismiss(false); });
    ASSERT_TRUE(grid);
    // Three cells on screen, picked by their marks.
    std::vector<std::string> picked;
    for (long item : { 39L, 36L, 30L }) {
        auto cell = rt::dynamicCast<JZQPAssetCell>(
            grid->collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(item, 0)));
        ASSERT_TRUE(cell) << item;
        tapView(*cell->selectPhotoButton());
        picked.push_back("p" + std::to_string(item));
    }
    EXPECT_EQ(picker->selectedAssetIds(), picked);
    EXPECT_EQ(
        grid->doneButton()->titleForState(UIControlStateNormal)->utf8(), picker->doneBtnTitleStr() + "(3)");

    tapView(*grid->previewButton());
    auto preview = rt::dynamicCast<JZQPPhotoPreviewController>(picker->topViewController());
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->models().size(), 3u);
    tapView(*preview->backButton());
    ASSERT_TRUE(settle([&] { return picker->topViewController() == grid; }));

    tapView(*grid->doneButton());
    ASSERT_TRUE(settle([&] { return delivered(); }));
    settleRequests();
    EXPECT_EQ(delegate->plainCount, 1);
    EXPECT_EQ(delegate->infosCount, 1);
    ASSERT_TRUE(delegate->assets);
    ASSERT_EQ(delegate->assets->count(), 3u);
    for (size_t at = 0; at < 3; ++at)
        EXPECT_EQ(idOf(delegate->assets->objectAtIndex(at)), picked[at]);
    EXPECT_EQ(delegate->images->count(), 3u);

    // The gallery dismisses a picker that does not dismiss itself; the next one is closed.
    root->dismissViewController(false);
    dsp::runUntilIdle();
    grid = openGrid();
    ASSERT_TRUE(grid && grid->customCloseButtonView());
    tapView(*grid->customCloseButtonView());
    ASSERT_TRUE(settle([&] { return delegate->cancelCount == 1; }));
    EXPECT_TRUE(UIMainThreadViolations().empty());
}

// ---- Pictures through the toolkit renderer

namespace {

class JZQPPhotoPickerPictureTest : public JZQPPhotoPickerControllerTest {
protected:
    // Six photos, a GIF and (with ffmpeg) a video.
    void writeMixedLibrary()
    {
        std::vector<cg::GIFFrame> frames;
        for (uint8_t shade : { 60, 200 }) {
            std::vector<uint8_t> pixels(48 * 48 * 4, 255);
            for (size_t at = 0; at < pixels.size(); at += 4)
                pixels[at + 1] = shade;
            frames.push_back({ CGImage::create(48, 48, pixels, ImageOpacity::Opaque), 10 });
        }
        photos.writeBytes("g.gif", *cg::encodeGIF(frames, 0));
        bool video = !photos.writeMP4("v.mp4").empty();
        std::string extra = R"({"id": "gif", "file": "g.gif", "filename": "IMG_0001.GIF"})";
        if (video)
            extra += R"(,{"id": "video", "file": "v.mp4"})";
        writeLibrary(6, extra);
    }

    void expectScreen(JZQPPhotoPickerController& grid, const char* name)
    {
        ASSERT_TRUE(settle([&] {
            for (auto& cell : grid.collectionView()->visibleCells()) {
                auto asset = rt::dynamicCast<JZQPAssetCell>(cell);
                if (asset && (asset->imageRequestID() != 0 || !asset->imageView()->image()))
                    return false;
            }
            return true;
        }));
        dsp::advance(std::chrono::seconds(1));
        settleRequests();
        expectPreviewPicture(*picker->view(), name);
    }
};

} // namespace

TEST_F(JZQPPhotoPickerPictureTest, GridWithNumberedSelectionsStripsCameraAndLayers)
{
    writeMixedLibrary();
    auto grid = openGrid([](JZQPImagePickerController& p) {
        p.setAllowPickingGif(true);
        p.setAllowPickingMultipleVideo(true);
        p.setMaxImagesCount(3);
        p.setShowSelectedIndex(true);
        p.setShowPhotoCannotSelectLayer(true);
    });
    ASSERT_TRUE(grid);
    select(*grid, { 4, 0, 2 });
    grid->collectionView()->reloadData();
    expectScreen(*grid, "grid-selected.png");
}

TEST_F(JZQPPhotoPickerPictureTest, LimitedAccessBarWithTipsAndAddCell)
{
    auto grid = openLimitedGrid();
    ASSERT_TRUE(grid);
    expectScreen(*grid, "grid-limited.png");
}

TEST_F(JZQPPhotoPickerPictureTest, CropModeGrid)
{
    writeLibrary(6);
    askForACrop();
    auto grid = openGrid();
    ASSERT_TRUE(grid);
    expectScreen(*grid, "grid-crop.png");
}
