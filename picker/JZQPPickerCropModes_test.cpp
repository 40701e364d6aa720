// The picker's preview-rooted modes over a library the tests write: the preview-only mode hands
// back what stays selected (with the caller's images and assets kept in step), the first page's
// back closes the picker, and the crop-type mode shows its frame, cuts what lies under it and
// finishes after the picker has gone; stored pictures of the round frame and of a circular cut.
#include "picker/JZQPAssetPreviewCell.h"
#include "picker/JZQPImageCropManager.h"
#include "picker/JZQPPhotoPreviewController.h"
#include "picker/JZQPPhotoPreviewView.h"
#include "picker/JZQPPreviewFixture_test.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSIndexPath.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/uikit/UIKitDriverTouches.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr std::string_view kJZQPCropModesManifest = R"({
  "assets": [
    {"id": "p0", "file": "p0.jpg"}, {"id": "p1", "file": "p1.jpg"}, {"id": "p2", "file": "p2.jpg"}
  ],
  "albums": [{"id": "roll", "type": 2, "subtype": 209, "title": "Recents"}]
})";

class JZQPCropModesTest : public JZQPPreviewFixture {
protected:
    JZQPCropModesTest()
    {
        photos.writeJPEG("p0.jpg", 600, 450);
        photos.writeJPEG("p1.jpg", 450, 600);
        photos.writeJPEG("p2.jpg", 640, 320);
        photos.writeManifest(kJZQPCropModesManifest);
        loadLibrary();
        for (const char* id : { "p0", "p1", "p2" }) {
            assets.push_back(PHAsset::fetchAssetsWithLocalIdentifiers({ id }, nullptr)->at<PHAsset>(0));
            images.push_back(UIImage::imageWithCGImage(phototest::pictureOf(10, 10)));
        }
    }

    ~JZQPCropModesTest() override
    {
        settleRequests();
        EXPECT_TRUE(UIMainThreadViolations().empty()) << "views were touched off the main thread";
    }

    void present(const rt::Ref<JZQPImagePickerController>& made)
    {
        picker = made;
        picker->setModalPresentationStyle(UIModalPresentationStyle::FullScreen);
        root->presentViewController(picker, false);
        dsp::runUntilIdle();
        preview()->view()->layoutIfNeeded();
        settleRequests();
        dsp::runUntilIdle();
    }
    rt::Ref<JZQPPhotoPreviewController> preview() const
    {
        return rt::dynamicCast<JZQPPhotoPreviewController>(picker->topViewController());
    }
    rt::Ref<JZQPPhotoPreviewView> page(long item) const
    {
        auto cell = rt::dynamicCast<JZQPPhotoPreviewCell>(
            preview()->collectionView()->cellForItemAtIndexPath(NSIndexPath::indexPathForItem(item, 0)));
        return cell ? cell->previewView() : nullptr;
    }
    void tap(const rt::Ref<UIView>& view)
    {
        CGRect frame = view->convertRectToView(view->bounds(), window.get());
        ui::touchTap(*window, CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame)));
        dsp::runUntilIdle();
    }
    bool dismissed() const { return !root->presentedViewController(); }

    static std::vector<std::string> idsOf(const std::vector<rt::Ref<PHAsset>>& list)
    {
        std::vector<std::string> ids;
        for (const auto& asset : list)
            ids.push_back(asset ? asset->localIdentifier()->utf8() : "(none)");
        return ids;
    }
    static std::vector<std::string> idsOf(const NSArray& list)
    {
        std::vector<std::string> ids;
        for (const auto& item : list)
            if (auto asset = rt::dynamicCast<PHAsset>(item))
                ids.push_back(asset->localIdentifier()->utf8());
        return ids;
    }
    // Which of the caller's images `list` holds, by position in `images`.
    std::vector<int> imageIndexes(const std::vector<rt::Ref<UIImage>>& list) const
    {
        std::vector<int> indexes;
        for (const auto& image : list)
            indexes.push_back(
                static_cast<int>(std::find(images.begin(), images.end(), image) - images.begin()));
        return indexes;
    }

    std::vector<rt::Ref<PHAsset>> assets;
    std::vector<rt::Ref<UIImage>> images;
    rt::Ref<JZQPImagePickerController> picker;
};

TEST_F(JZQPCropModesTest, PreviewOnlyKeepsTheCallersImagesAndAssetsInStepWithTheSelection)
{
    struct Step {
        long index; // the page the select button is tapped on
        std::vector<int> images;
        std::vector<std::string> assets;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        { "second of three left out", { { 1, { 0, 2 }, { "p0", "p2" } } } },
        { "left out, then taken again at the end",
            { { 1, { 0, 2 }, { "p0", "p2" } }, { 1, { 0, 2, 1 }, { "p0", "p2", "p1" } } } },
        { "all left out", { { 0, { 1, 2 }, { "p1", "p2" } }, { 2, { 1 }, { "p1" } }, { 1, {}, {} } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<rt::Ref<NSArray>> handed;
        bool wasDismissed = false;
        auto made = JZQPImagePickerController::initWithSelectedAssets(assets, images, 0);
        made->setDidFinishPickingPhotosHandle(rt::Block::make([&, this](rt::Id photos, rt::Id chosen, bool) {
            wasDismissed = dismissed();
            handed = { rt::dynamicCast<NSArray>(photos), rt::dynamicCast<NSArray>(chosen) };
        }));
        present(made);
        ASSERT_EQ(picker->viewControllers().size(), 1u);
        ASSERT_TRUE(preview());
        EXPECT_EQ(preview()->models().size(), 3u);
        EXPECT_EQ(idsOf(preview()->assetsTemp()), (std::vector<std::string> { "p0", "p1", "p2" }));
        for (const auto& step : c.steps) {
            preview()->setCurrentIndex(step.index);
            preview()->refreshNaviBarAndBottomBarState();
            preview()->select(preview()->selectButton().get());
            EXPECT_EQ(imageIndexes(preview()->photos()), step.images);
            EXPECT_EQ(idsOf(picker->selectedAssets()), step.assets);
        }
        auto expectedImages = imageIndexes(preview()->photos());
        auto expectedAssets = idsOf(picker->selectedAssets());
        preview()->doneButtonClick();
        ASSERT_TRUE(settle([&] { return handed.size() == 2; }));
        EXPECT_TRUE(wasDismissed) << "the handle ran before the picker was gone";
        ASSERT_TRUE(handed[0] && handed[1]);
        std::vector<rt::Ref<UIImage>> got;
        for (const auto& item : *handed[0])
            got.push_back(rt::dynamicCast<UIImage>(item));
        EXPECT_EQ(imageIndexes(got), expectedImages);
        EXPECT_EQ(idsOf(*handed[1]), expectedAssets);
    }
}

TEST_F(JZQPCropModesTest, CallersListsShorterThanThePagesChangeNothingOutOfRange)
{
    // One image for three assets: leaving out the third page touches its asset only.
    auto made = JZQPImagePickerController::initWithSelectedAssets(assets, { images[0] }, 2);
    present(made);
    preview()->setCurrentIndex(2);
    preview()->select(preview()->selectButton().get());
    EXPECT_EQ(imageIndexes(preview()->photos()), (std::vector<int> { 0 }));
    EXPECT_EQ(idsOf(picker->selectedAssets()), (std::vector<std::string> { "p0", "p1" }));
    preview()->select(preview()->selectButton().get());
    EXPECT_EQ(idsOf(picker->selectedAssets()), (std::vector<std::string> { "p0", "p1", "p2" }));
}

TEST_F(JZQPCropModesTest, BackOnTheFirstPageClosesThePickerWithoutItsBlock)
{
    int backs = 0;
    auto made = JZQPImagePickerController::initWithSelectedAssets(assets, images, 1);
    present(made);
    preview()->setBackButtonClickBlock(rt::Block::make([&](bool) { ++backs; }));
    tap(preview()->backButton());
    EXPECT_TRUE(settle([&] { return dismissed(); }));
    EXPECT_EQ(backs, 0);
}

TEST_F(JZQPCropModesTest, CropTypeShowsItsFrameCutsUnderItAndFinishesOnceThePickerIsGone)
{
    struct Case {
        bool circle;
        CGRect crop;
    };
    const Case cases[] = {
        { false, CGRectMake(37.5, 281, 300, 250) },
        { true, CGRectMake(87.5, 306, 200, 200) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.circle ? "round" : "rectangle");
        rt::Id cut;
        rt::Id cutAsset;
        bool wasDismissed = false;
        int framesStyled = 0;
        auto made = JZQPImagePickerController::initCropTypeWithAsset(
            assets[0], images[0], rt::Block::make([&, this](rt::Id image, rt::Id asset) {
                wasDismissed = dismissed();
                cut = image;
                cutAsset = asset;
            }));
        EXPECT_EQ(made->maxImagesCount(), 1);
        EXPECT_TRUE(made->allowCrop());
        EXPECT_FALSE(made->allowPickingOriginalPhoto());
        made->setNeedCircleCrop(c.circle);
        made->setCropRect(c.crop);
        made->setCropViewSettingBlock(rt::Block::make([&](rt::Id) { ++framesStyled; }));
        present(made);
        ASSERT_TRUE(preview());
        EXPECT_TRUE(preview()->isCropImage());

        // The frame over the page, the dimming under it, the bars on top.
        auto frame = preview()->cropView();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->frame(), c.crop);
        EXPECT_FALSE(frame->isUserInteractionEnabled());
        EXPECT_EQ(frame->layer()->cornerRadius(), c.circle ? c.crop.size.width / 2 : 0);
        ASSERT_TRUE(preview()->cropBgView());
        EXPECT_EQ(preview()->cropBgView()->layer()->sublayers().size(), 1u);
        EXPECT_GE(framesStyled, 1);
        auto subviews = preview()->view()->subviews();
        ASSERT_GE(subviews.size(), 2u);
        EXPECT_EQ(subviews.back().get(), preview()->toolBar().get());
        // Laid out again with nothing changed, the frame stays the one made.
        preview()->view()->setNeedsLayout();
        preview()->view()->layoutIfNeeded();
        EXPECT_EQ(preview()->cropView().get(), frame.get());

        // The page: zoom up to 4, room to scroll every part under the frame.
        auto view = page(0);
        ASSERT_TRUE(view);
        EXPECT_TRUE(view->allowCrop());
        EXPECT_DOUBLE_EQ(view->scrollView()->maximumZoomScale(), 4);
        EXPECT_DOUBLE_EQ(view->scrollView()->contentInset().left, c.crop.origin.x);
        EXPECT_TRUE(view->scrollView()->alwaysBounceVertical());

        tap(preview()->doneButton());
        ASSERT_TRUE(settle([&] { return static_cast<bool>(cut); }));
        EXPECT_TRUE(wasDismissed) << "the completion ran before the picker was gone";
        auto image = rt::dynamicCast<UIImage>(cut);
        ASSERT_TRUE(image);
        // The frame's size at the screen's scale (the round clip redraws that at the scale again).
        EXPECT_EQ(image->size(), CGSizeMake(c.crop.size.width * 3, c.crop.size.height * 3));
        EXPECT_EQ(rt::dynamicCast<PHAsset>(cutAsset).get(), assets[0].get());
        // Round: clear in the corners, the picture inside.
        auto corner = image->CGImage()->pixelAt(2, 2);
        EXPECT_EQ(corner.a, c.circle ? 0 : 255);
        EXPECT_EQ(
            image->CGImage()->pixelAt(image->CGImage()->width() / 2, image->CGImage()->height() / 2).a, 255);
        if (c.circle)
            expectPreviewPicture(*UIImageView::withImage(image), "crop-circular-cut.png");
    }
}

TEST_F(JZQPCropModesTest, CropTypeWithoutAnAssetHandsOverThePictureCutAsAPageShowsIt)
{
    struct Case {
        const char* name;
        bool circle;
        CGRect crop;
    };
    // The frames lie on the middle of the screen, where a square picture fitted to the width lies.
    const Case cases[] = {
        { "rectangle", false, CGRectMake(37.5, 281, 300, 250) },
        { "round", true, CGRectMake(87.5, 306, 200, 200) },
    };
    // Opaque all over, with a lighter top-left quarter: a corner shows whether it was cut.
    auto photo = UIImage::imageWithCGImage(phototest::pictureOf(1200, 1200));
    auto lighter = photo->CGImage()->pixelAt(0, 0);
    auto plain = photo->CGImage()->pixelAt(1199, 1199);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rt::Id cut;
        rt::Id cutAsset = rt::make<NSArray>();
        int calls = 0;
        auto made = JZQPImagePickerController::initCropTypeWithAsset(
            nullptr, photo, rt::Block::make([&](rt::Id image, rt::Id asset) {
                ++calls;
                cut = image;
                cutAsset = asset;
            }));
        made->setNeedCircleCrop(c.circle);
        made->setCropRect(c.crop);
        present(made);
        ASSERT_TRUE(preview());

        tap(preview()->doneButton());
        ASSERT_TRUE(settle([&] { return calls > 0; }));
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(dismissed());
        EXPECT_FALSE(cutAsset);
        auto image = rt::dynamicCast<UIImage>(cut);
        ASSERT_TRUE(image);
        // The frame's size at the screen's scale, not the whole picture.
        EXPECT_EQ(image->size(), CGSizeMake(c.crop.size.width * 3, c.crop.size.height * 3));
        auto bitmap = image->CGImage();
        size_t w = bitmap->width(), h = bitmap->height();
        EXPECT_EQ(bitmap->pixelAt(w / 2, h / 2).a, 255);
        if (c.circle) {
            EXPECT_EQ(bitmap->pixelAt(2, 2).a, 0);
            EXPECT_EQ(bitmap->pixelAt(w - 3, h - 3).a, 0);
        } else {
            // The middle of the picture: its lighter quarter up to the centre, the plain rest after.
            EXPECT_EQ(bitmap->pixelAt(2, 2), lighter);
            EXPECT_EQ(bitmap->pixelAt(w - 3, h - 3), plain);
            EXPECT_EQ(bitmap->pixelAt(w / 2 - 6, h / 2 - 6), lighter);
            EXPECT_EQ(bitmap->pixelAt(w / 2 + 6, h / 2 + 6), plain);
        }
        // Nothing of the cut stays in the preview.
        for (const auto& subview : preview()->view()->subviews())
            EXPECT_FALSE(rt::dynamicCast<JZQPPhotoPreviewView>(subview));
    }
}

TEST_F(JZQPCropModesTest, TheCropFrameLeavesThePageWhenTheCropNoLongerApplies)
{
    struct Case {
        const char* name;
        std::function<void(JZQPImagePickerController&)> change;
    };
    const Case cases[] = {
        { "crop turned off", [](JZQPImagePickerController& p) { p.setAllowCrop(false); } },
        { "several to pick", [](JZQPImagePickerController& p) { p.setMaxImagesCount(2); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        present(JZQPImagePickerController::initCropTypeWithAsset(assets[0], images[0], nullptr));
        ASSERT_TRUE(preview());
        auto frame = preview()->cropView();
        auto dimming = preview()->cropBgView();
        ASSERT_TRUE(frame && dimming);
        ASSERT_EQ(frame->superview().get(), preview()->view().get());

        c.change(*picker);
        preview()->view()->setNeedsLayout();
        preview()->view()->layoutIfNeeded();
        EXPECT_FALSE(preview()->cropView());
        EXPECT_FALSE(preview()->cropBgView());
        EXPECT_FALSE(frame->superview());
        EXPECT_FALSE(dimming->superview());

        // On again, with one to pick: a frame is made anew.
        picker->setMaxImagesCount(1);
        picker->setAllowCrop(true);
        preview()->view()->setNeedsLayout();
        preview()->view()->layoutIfNeeded();
        ASSERT_TRUE(preview()->cropView());
        EXPECT_EQ(preview()->cropView()->superview().get(), preview()->view().get());
        EXPECT_EQ(preview()->cropView()->frame(), picker->cropRect());
        EXPECT_TRUE(preview()->cropBgView() && preview()->cropBgView()->superview());

        root->dismissViewController(false);
        settleRequests();
        dsp::runUntilIdle();
    }
}

// Done with no page to take hands nothing over and leaves the picker up; a caller's index past the
// pages is held to the last one.
TEST_F(JZQPCropModesTest, DoneWithoutACurrentItemHandsNothingOver)
{
    struct Case {
        const char* name;
        std::vector<rt::Ref<PHAsset>> assets;
        long index;
        int64_t heldIndex;
    };
    const Case cases[] = {
        { "no pages", {}, 0, 0 },
        { "an index past the pages", assets, 7, 2 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int handed = 0;
        auto made = JZQPImagePickerController::initWithSelectedAssets(c.assets, {}, c.index);
        made->setDidFinishPickingPhotosHandle(rt::Block::make([&](rt::Id, rt::Id, bool) { ++handed; }));
        present(made);
        ASSERT_TRUE(preview());
        EXPECT_EQ(preview()->currentIndex(), c.heldIndex);
        preview()->doneButtonClick();
        settleRequests();
        dsp::runUntilIdle();
        if (c.assets.empty()) {
            EXPECT_EQ(handed, 0) << "an empty pick was handed over";
            EXPECT_FALSE(dismissed());
        } else {
            EXPECT_EQ(handed, 1);
        }
        root->dismissViewController(false);
        settleRequests();
        dsp::runUntilIdle();
    }
}

TEST_F(JZQPCropModesTest, ANegativeCircleRadiusIsHeldToNothing)
{
    auto made = JZQPImagePickerController::initCropTypeWithAsset(assets[0], images[0], nullptr);
    made->setCircleCropRadius(-40);
    EXPECT_EQ(made->circleCropRadius(), 0);
    EXPECT_EQ(made->cropRect().size, CGSizeMake(0, 0));
}

TEST_F(JZQPCropModesTest, RectangleCropPreviewWithARoundFrame)
{
    auto made = JZQPImagePickerController::initCropTypeWithAsset(assets[0], images[0], nullptr);
    made->setCircleCropRadius(120);
    made->setNeedCircleCrop(true);
    present(made);
    expectPreviewPicture(*window, "crop-preview-round-frame.png");
}

} // namespace
