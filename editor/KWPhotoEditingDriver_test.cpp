// The photo editors driven as a user drives them, on a four-colour photo in the key window:
// - the crop-only editor opened as the camera opens it (pushed without animation on a navigation
//   controller presented full screen, the asset manager's options and callbacks set first) with a
//   1200 × 800 crop request: a pinch, a handle drag, Rotate and Done, then Reset, Cancel;
// - the full editor opened as the picker's preview opens it: Done untouched, the crop tool with its
//   ratio sheet, a drag and a pinch, the crop bar's Done and the navigation bar's Done.
// The screens and the results are compared with stored pictures (refresh with
// ZYL_UPDATE_EXPECTED_IMAGES=1 and look at them).
#include "editor/CropChannel_test.h"
#include "editor/EditorScreens_test.h"
#include "editor/JZPhotoEditingController.h"
#include "editor/JZPhotoSizeEditController.h"
#include "editor/KWClipToolbar.h"
#include "editor/KWEditingView.h"
#include "editor/KWPhotoEdit.h"
#include "editor/NSBundleKWME.h"
#include "editor/UIImageKWME.h"
#include "picker/JZQPImageManager.h"
#include "platform/base/NSBundle.h"
#include "platform/base/NSNumber.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/dispatch/Queue.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIAlertController.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UINavigationController.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <string>

using namespace std::chrono_literals;

namespace {

// Red, green / blue, yellow quarters; 1600 × 1200 unless told.
rt::Ref<UIImage> fourColourPhoto(size_t width = 1600, size_t height = 1200)
{
    return editor_test::quartersPhoto(width, height, editor_test::kPhotoQuarters);
}

// The camera's crop request.
rt::Ref<PGBaseOption> cropRequest(int32_t width = 1200, int32_t height = 800)
{
    auto option = rt::make<PGBaseOption>();
    option->setCrop(NSDictionary::dictionary({ { NSString::string("width"), NSNumber::numberWithInt(width) },
        { NSString::string("height"), NSNumber::numberWithInt(height) } }));
    option->setCropWidth(width);
    option->setCropHeight(height);
    return option;
}

// A bitmap's size as the size label writes it.
std::string pixelSizeText(const CGImage& bitmap)
{
    return std::to_string(bitmap.width()) + "x" + std::to_string(bitmap.height());
}

class FullEditorDelegate final : public rt::Object {
    RT_CLASS(FullEditorDelegate, rt::Object)
public:
    void didCancel(const rt::Id&) { ++cancels; }
    void didFinish(const rt::Id&, const rt::Id& edit)
    {
        ++finishes;
        result = rt::dynamicCast<KWPhotoEdit>(edit);
    }
    int cancels { 0 };
    int finishes { 0 };
    rt::Ref<KWPhotoEdit> result;
};
RT_IMPLEMENT(FullEditorDelegate)
{
    cls.method<&FullEditorDelegate::didCancel>("kw_PhotoEditingControllerDidCancel:");
    cls.method<&FullEditorDelegate::didFinish>("kw_PhotoEditingController:didFinishPhotoEdit:");
}

class PhotoEditingDriverTest : public KeyWindowTest {
protected:
    using Channel = CropChannel::Record;

    // The bars' icons come from the resources, as in the shipped program.
    PhotoEditingDriverTest()
    {
        NSBundleKWME::KW_forgetMediaEditingBundle();
        NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
    }
    ~PhotoEditingDriverTest() override
    {
        CropChannel::clear();
        NSBundleKWME::KW_forgetMediaEditingBundle();
        NSBundle::setMainBundlePath("");
    }

    // What the camera plug-in does before it opens the crop-only editor.
    void installCropChannel(const rt::Ref<PGBaseOption>& option, const rt::Ref<UIImage>& photo)
    {
        auto manager = JZQPImageManager::manager();
        manager->setOption(option);
        manager->setOriginalEditImage(photo);
        CropChannel { channel }.install();
    }
    int answers() { return CropChannel { channel }.answers(); }

    // Pushed without animation onto a navigation controller presented full screen.
    void push(const rt::Ref<UIViewController>& editor)
    {
        navigation = editor_test::pushFullScreen(*root, editor);
    }

    rt::Ref<JZPhotoSizeEditController> openCropOnly(const rt::Ref<UIImage>& photo)
    {
        auto editor = rt::make<JZPhotoSizeEditController>();
        editor->init();
        editor->setEditImage(photo);
        editor->setOperationType(32);
        editor->setOption(JZQPImageManager::manager()->option());
        editor->setDelegate(root);
        push(editor);
        return editor;
    }

    void settle() { dsp::advance(2s); }

    // The button of `bar` whose touch-up action is `action`.
    static rt::Ref<UIButton> buttonFor(UIView& bar, const char* action)
    {
        for (const auto& subview : bar.subviews()) {
            auto button = rt::dynamicCast<UIButton>(subview);
            if (!button)
                continue;
            for (rt::SEL each : button->actionsForTarget(rt::Id(&bar), UIControlEventTouchUpInside))
                if (each == rt::sel(action))
                    return button;
        }
        return nullptr;
    }
    static rt::Ref<UIButton> buttonWithTarget(UIView& bar, const rt::Id& target, const char* action)
    {
        for (const auto& subview : bar.subviews()) {
            auto button = rt::dynamicCast<UIButton>(subview);
            if (!button)
                continue;
            for (rt::SEL each : button->actionsForTarget(target, UIControlEventTouchUpInside))
                if (each == rt::sel(action))
                    return button;
        }
        return nullptr;
    }
    void tap(UIView& view)
    {
        CGPoint centre = view.convertPointToView(
            { view.bounds().size.width / 2, view.bounds().size.height / 2 }, nullptr);
        ui::touchTap(*window, centre);
        settle();
    }

    void expectScreen(const std::string& name) { editor_test::expectStoredScreen(window.get(), name); }
    // A result, scaled to fit 160 × 160 so that it is small enough to store.
    void expectResult(const std::string& name, const rt::Ref<UIImage>& image)
    {
        ASSERT_TRUE(image) << name;
        auto small = UIImageKWME::KWME_scaleToFitSize(image, { 160, 160 });
        ASSERT_TRUE(small) << name;
        expectPicture(name, *small->CGImage());
    }
    void expectPicture(const std::string& name, const CGImage& picture)
    {
        editor_test::expectStoredPicture(picture, name);
    }

    std::shared_ptr<Channel> channel = std::make_shared<Channel>();
    rt::Ref<UINavigationController> navigation;
};

} // namespace

TEST_F(PhotoEditingDriverTest, TheCropOnlyEditorCropsAtTheRequestedRatio)
{
    auto photo = fourColourPhoto();
    installCropChannel(cropRequest(), photo);
    auto editor = openCropOnly(photo);
    auto canvas = editor->EditingView();
    auto bar = editor->clippingToolBarIfMade();
    ASSERT_TRUE(canvas && bar);
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    EXPECT_TRUE(canvas->isClipping());
    expectScreen("photo-editor-crop-start");

    // A pinch on the photo, then the bottom-right corner pulled in.
    auto clipping = canvas->clippingView();
    CGPoint middle = clipping->convertPointToView(
        { clipping->bounds().size.width / 2, clipping->bounds().size.height / 2 }, nullptr);
    double zoom = clipping->zoomScale();
    ui::touchPinch(*window, middle, 80, 140, 0.4);
    settle();
    EXPECT_GT(clipping->zoomScale(), zoom);
    auto corner = canvas->gridView()->bottomRightCornerView();
    CGPoint handle = corner->convertPointToView(
        { corner->bounds().size.width / 2, corner->bounds().size.height / 2 }, nullptr);
    ui::touchDrag(*window, handle, { handle.x - 60, handle.y - 40 }, 0.4, 12);
    settle();
    EXPECT_DOUBLE_EQ(bar->alpha(), 1);
    EXPECT_TRUE(bar->enableReset());

    // Rotate turns the photo itself; the crop keeps its 3:2 frame.
    auto rotate = buttonFor(*bar, "clippingRotate:");
    ASSERT_TRUE(rotate);
    tap(*rotate);
    EXPECT_EQ(canvas->image()->size(), CGSizeMake(1200, 1600));
    CGRect grid = canvas->gridView()->gridRect();
    EXPECT_NEAR(grid.size.width / grid.size.height, 1.5, 0.01);
    expectScreen("photo-editor-crop-turned");

    // Done: the rendered crop goes to the success callback on the global queue.
    auto done = buttonFor(*bar, "clippingOk:");
    ASSERT_TRUE(done);
    tap(*done);
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + kCropRenderDeadline, [&] { return answers() >= 1; }));
    {
        std::lock_guard guard(channel->lock);
        EXPECT_EQ(channel->successes, 1);
        EXPECT_EQ(channel->failures, 0);
        EXPECT_TRUE(channel->successOnGlobal);
        ASSERT_TRUE(channel->image);
        CGSize size = channel->image->size();
        EXPECT_NEAR(size.width / size.height, 1.5, 0.01);
        expectResult("photo-editor-crop-result", channel->image);
    }
    EXPECT_FALSE(JZQPImageManager::manager()->cropSuccessCallback());
    // The editor stays, cropping, until its owner takes it away.
    EXPECT_EQ(navigation->topViewController().get(), editor.get());
    EXPECT_TRUE(canvas->isClipping());

    // Reset after a turn puts the manager's photo back.
    tap(*rotate);
    EXPECT_NE(canvas->image().get(), photo.get());
    auto reset = buttonFor(*bar, "clippingReset:");
    ASSERT_TRUE(reset);
    EXPECT_TRUE(reset->isEnabled());
    tap(*reset);
    EXPECT_EQ(canvas->image().get(), JZQPImageManager::manager()->originalEditImage().get());
    EXPECT_TRUE(canvas->isClipping());

    // Cancel, twice: the callback both times.
    auto cancel = buttonFor(*bar, "clippingCancel:");
    ASSERT_TRUE(cancel);
    tap(*cancel);
    tap(*cancel);
    std::lock_guard guard(channel->lock);
    EXPECT_EQ(channel->cancels, 2);
}

struct CropStartCase {
    const char* name;
    size_t width, height;
    // The largest 3:2 crop of the photo, in pixels.
    double cropWidth, cropHeight;
};

void PrintTo(const CropStartCase& c, std::ostream* os)
{
    *os << c.name;
}

class CropOnlyStartTest : public PhotoEditingDriverTest,
                          public ::testing::WithParamInterface<CropStartCase> { };

TEST_P(CropOnlyStartTest, OffersTheLargestCropOfTheRequestedRatio)
{
    const CropStartCase& c = GetParam();
    auto photo = fourColourPhoto(c.width, c.height);
    installCropChannel(cropRequest(), photo);
    auto editor = openCropOnly(photo);
    auto canvas = editor->EditingView();
    ASSERT_TRUE(canvas);

    // The crop frame lies on the photo and reaches two opposite edges of it.
    auto clipping = canvas->clippingView();
    auto zooming = clipping->zoomingView();
    CGRect shown = zooming->convertRectToView(zooming->bounds(), canvas.get());
    CGRect grid = canvas->gridView()->gridRect();
    EXPECT_TRUE(CGRectContainsRect(CGRectInset(shown, -0.5, -0.5), grid));
    bool widthFilled = std::fabs(shown.size.width - grid.size.width) < 0.5;
    bool heightFilled = std::fabs(shown.size.height - grid.size.height) < 0.5;
    EXPECT_TRUE(widthFilled || heightFilled) << "photo " << shown.size.width << "x" << shown.size.height
                                             << ", crop " << grid.size.width << "x" << grid.size.height;
    EXPECT_NEAR(canvas->cropSize().width, c.cropWidth, 2);
    EXPECT_NEAR(canvas->cropSize().height, c.cropHeight, 2);

    // Done untouched hands back that crop: the fixed ratio is itself the edit, not a failure.
    tap(*buttonFor(*editor->clippingToolBarIfMade(), "clippingOk:"));
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + kCropRenderDeadline, [&] { return answers() >= 1; }));
    std::lock_guard guard(channel->lock);
    EXPECT_EQ(channel->successes, 1);
    EXPECT_EQ(channel->failures, 0);
    ASSERT_TRUE(channel->image);
    CGSize size = channel->image->size();
    EXPECT_NEAR(size.width, c.cropWidth, 2);
    EXPECT_NEAR(size.height, c.cropHeight, 2);
}

INSTANTIATE_TEST_SUITE_P(Photos, CropOnlyStartTest,
    ::testing::Values(CropStartCase { "Landscape4to3", 800, 600, 800, 533 },
        CropStartCase { "Portrait3to4", 600, 800, 600, 400 },
        CropStartCase { "AlreadyThreeToTwo", 750, 500, 750, 500 }),
    [](const ::testing::TestParamInfo<CropStartCase>& info) { return std::string(info.param.name); });

// Done straight away hands back exactly what the size label reads: the largest crop of the
// requested ratio, to the pixel, whatever the photo's size, scale and ratio.
TEST_F(PhotoEditingDriverTest, AnUntouchedCropIsTheLabelsSizeToThePixel)
{
    struct Case {
        const char* name;
        size_t width, height;
        double scale;
        int32_t cropWidth, cropHeight;
        const char* label;
    };
    const Case cases[] = {
        { "4032 x 3024 at 4:3", 4032, 3024, 1, 1200, 900, "4032x3024" },
        { "4000 x 3000 at scale 2, 4:3", 4000, 3000, 2, 1200, 900, "4000x3000" },
        { "1080 x 1920 at 9:16", 1080, 1920, 1, 900, 1600, "1080x1920" },
        { "4032 x 3024 at 3:2", 4032, 3024, 1, 1200, 800, "4032x2688" },
        { "4032 x 3024 at 1:1", 4032, 3024, 1, 500, 500, "3024x3024" },
        { "3024 x 4032 at 3:4", 3024, 4032, 1, 900, 1200, "3024x4032" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto photo = UIImage::imageWithCGImageScaleOrientation(
            CGImage::filled(c.width, c.height, { 90, 120, 200, 255 }), c.scale, UIImageOrientationUp);
        channel = std::make_shared<Channel>();
        installCropChannel(cropRequest(c.cropWidth, c.cropHeight), photo);
        auto editor = openCropOnly(photo);
        auto canvas = editor->EditingView();
        ASSERT_TRUE(canvas);
        EXPECT_EQ(canvas->imagePixel()->text(), c.label);

        tap(*buttonFor(*editor->clippingToolBarIfMade(), "clippingOk:"));
        ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + kCropRenderDeadline, [&] { return answers() >= 1; }));
        std::lock_guard guard(channel->lock);
        EXPECT_EQ(channel->successes, 1);
        ASSERT_TRUE(channel->image);
        auto bitmap = channel->image->CGImage();
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(pixelSizeText(*bitmap), c.label);
        root->dismissViewController(false, nullptr);
        settle();
    }
}

// Reset in the crop-only editor goes back to the largest crop of the requested ratio: the window
// of the photo and the grid drawn over it are one rectangle, and Done hands back photo to the edges.
TEST_F(PhotoEditingDriverTest, ResetReturnsToTheCropOfTheRequestedRatio)
{
    struct Case {
        const char* name;
        size_t width, height;
        int32_t cropWidth, cropHeight;
        bool dragFirst;
    };
    const Case cases[] = {
        { "square of a landscape photo", 1600, 1200, 480, 480, false },
        { "square of a portrait photo", 1200, 1600, 480, 480, false },
        { "square after a drag", 1600, 1200, 480, 480, true },
        { "3:2 of a landscape photo", 1600, 1200, 1200, 800, false },
    };
    constexpr cg::PixelRGBA kBlue { 40, 80, 220, 255 };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto photo = UIImage::imageWithCGImage(CGImage::filled(c.width, c.height, kBlue));
        channel = std::make_shared<Channel>();
        installCropChannel(cropRequest(c.cropWidth, c.cropHeight), photo);
        auto editor = openCropOnly(photo);
        auto canvas = editor->EditingView();
        auto bar = editor->clippingToolBarIfMade();
        ASSERT_TRUE(canvas && bar);
        const std::string start = canvas->imagePixel()->text();
        if (c.dragFirst) {
            auto corner = canvas->gridView()->bottomRightCornerView();
            CGPoint handle = corner->convertPointToView(
                { corner->bounds().size.width / 2, corner->bounds().size.height / 2 }, nullptr);
            ui::touchDrag(*window, handle, { handle.x - 60, handle.y - 60 }, 0.4, 12);
            settle();
            EXPECT_NE(canvas->imagePixel()->text(), start);
        }

        tap(*buttonFor(*bar, "clippingReset:"));
        EXPECT_TRUE(canvas->isClipping());
        CGRect grid = canvas->gridView()->gridRect();
        CGRect shown = canvas->clippingView()->frame();
        EXPECT_NEAR(grid.size.width * c.cropHeight, grid.size.height * c.cropWidth, grid.size.width);
        EXPECT_NEAR(shown.origin.x, grid.origin.x, 0.5);
        EXPECT_NEAR(shown.origin.y, grid.origin.y, 0.5);
        EXPECT_NEAR(shown.size.width, grid.size.width, 0.5);
        EXPECT_NEAR(shown.size.height, grid.size.height, 0.5);
        EXPECT_EQ(canvas->imagePixel()->text(), start);

        tap(*buttonFor(*bar, "clippingOk:"));
        ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + kCropRenderDeadline, [&] { return answers() >= 1; }));
        std::lock_guard guard(channel->lock);
        ASSERT_TRUE(channel->image);
        auto bitmap = channel->image->CGImage();
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(pixelSizeText(*bitmap), start);
        // Photo to every edge: no rows or columns of nothing.
        const size_t w = bitmap->width(), h = bitmap->height();
        for (size_t x : { size_t { 0 }, w / 2, w - 1 })
            for (size_t y : { size_t { 0 }, h / 2, h - 1 })
                EXPECT_EQ(bitmap->pixelAt(x, y), kBlue) << x << "," << y;
        root->dismissViewController(false, nullptr);
        settle();
    }
}

TEST_F(PhotoEditingDriverTest, TheFullEditorHandsItsDelegateTheEdit)
{
    auto photo = fourColourPhoto();
    auto delegate = rt::make<FullEditorDelegate>();
    auto editor = rt::make<JZPhotoEditingController>();
    editor->init();
    editor->setNaviHeight(64);
    editor->setDelegate(delegate);
    editor->setOperationType(45);
    editor->setEditImage(photo);
    push(editor);
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    auto canvas = editor->EditingView();
    auto naviBar = editor->edit_naviBar();
    ASSERT_TRUE(canvas && naviBar);
    expectScreen("photo-editor-full-start");

    // Done untouched: the delegate hears of no edit.
    auto finish = buttonWithTarget(*naviBar, editor, "finishButtonClick");
    ASSERT_TRUE(finish);
    tap(*finish);
    ASSERT_TRUE(
        dsp::runUntil(dsp::Clock::now() + kCropRenderDeadline, [&] { return delegate->finishes >= 1; }));
    EXPECT_FALSE(delegate->result);

    // The crop tool, as the tool bar enters it.
    canvas->setClipping(true, true);
    editor->changeClipMenu(true);
    settle();
    auto bar = editor->clippingToolBarIfMade();
    ASSERT_TRUE(bar);
    EXPECT_DOUBLE_EQ(naviBar->alpha(), 0);
    EXPECT_FALSE(bar->enableReset());

    // The ratio sheet, cancelled.
    auto ratio = buttonFor(*bar, "clippingClamp:");
    ASSERT_TRUE(ratio);
    tap(*ratio);
    auto sheet = rt::dynamicCast<UIAlertController>(navigation->presentedViewController());
    ASSERT_TRUE(sheet);
    expectScreen("photo-editor-ratio-sheet");
    ASSERT_TRUE(sheet->tapAction(0));
    settle();
    EXPECT_EQ(canvas->aspectRatioIndex(), 0u);

    // The photo dragged and pinched under the crop.
    auto clipping = canvas->clippingView();
    CGPoint middle = clipping->convertPointToView(
        { clipping->bounds().size.width / 2, clipping->bounds().size.height / 2 }, nullptr);
    ui::touchPinch(*window, middle, 80, 160, 0.4);
    settle();
    ui::touchDrag(*window, middle, { middle.x - 50, middle.y + 30 }, 0.5, 15);
    settle();
    tap(*buttonFor(*bar, "clippingOk:"));
    EXPECT_FALSE(canvas->isClipping());
    EXPECT_FALSE(bar->superview());
    EXPECT_DOUBLE_EQ(naviBar->alpha(), 1);

    tap(*finish);
    ASSERT_TRUE(
        dsp::runUntil(dsp::Clock::now() + kCropRenderDeadline, [&] { return delegate->finishes >= 2; }));
    ASSERT_TRUE(delegate->result);
    EXPECT_EQ(delegate->result->editImage().get(), editor->editImage().get());
    EXPECT_TRUE(delegate->result->editData());
    EXPECT_TRUE(delegate->result->editPreviewData());
    expectResult("photo-editor-full-result", delegate->result->editPreviewImage());
    // The overlay went with the answer.
    EXPECT_FALSE(editor->progressHUD() && editor->progressHUD()->superview());
    EXPECT_EQ(delegate->cancels, 0);
}
