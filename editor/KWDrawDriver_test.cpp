// The full editor's drawing and splash layers driven as the tool bar and a finger will drive them,
// on a 1170 × 1560 four-colour photo in the key window: drawing switched on and each pen brush set
// through the canvas's protocol operations, strokes dragged across the photo, a tap and two fingers
// that leave nothing, a stamp that goes under a pen, undo; then the mosaic, blur and smear brushes
// after their loaders, the splash undo, a memory warning that empties the brush cache, and Done,
// whose result is compared with a stored picture and whose edit, handed to a new editor, brings
// every stroke back. Animated GIFs play for ever or stop on their last frame after their passes,
// and a very long picture shows through tiles. The screens are stored pictures too (refresh with
// ZYL_UPDATE_EXPECTED_IMAGES=1 and look at them).
#include "editor/CropChannel_test.h"
#include "editor/EditorScreens_test.h"
#include "editor/JZPhotoEditingController.h"
#include "editor/KWBrush.h"
#include "editor/KWBrushCache.h"
#include "editor/KWClippingView.h"
#include "editor/KWDrawView.h"
#include "editor/KWEditingView.h"
#include "editor/KWPhotoEdit.h"
#include "editor/KWStickerView.h"
#include "editor/KWZoomingView.h"
#include "editor/NSBundleKWME.h"
#include "editor/UIImageKWME.h"
#include "editor/UIViewKWEditingProtocol.h"
#include "platform/base/NSBundle.h"
#include "platform/base/NSData.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGImageDestination.h"
#include "platform/coregraphics/CGImageSource.h"
#include "platform/dispatch/WorkerPool.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIApplicationDriver.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UINavigationController.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace std::chrono_literals;

class KWDrawDriverDelegate final : public rt::Object {
    RT_CLASS(KWDrawDriverDelegate, rt::Object)
public:
    void didFinish(const rt::Id&, const rt::Id& edit)
    {
        ++finishes;
        result = rt::dynamicCast<KWPhotoEdit>(edit);
    }
    void drawBegan() { heard.push_back("draw began"); }
    void drawEnded() { heard.push_back("draw ended"); }
    void splashBegan() { heard.push_back("splash began"); }
    void splashEnded() { heard.push_back("splash ended"); }
    int finishes { 0 };
    rt::Ref<KWPhotoEdit> result;
    std::vector<std::string> heard;
};
RT_IMPLEMENT(KWDrawDriverDelegate)
{
    cls.method<&KWDrawDriverDelegate::didFinish>("kw_PhotoEditingController:didFinishPhotoEdit:");
    cls.method<&KWDrawDriverDelegate::drawBegan>("kw_photoEditDrawBegan");
    cls.method<&KWDrawDriverDelegate::drawEnded>("kw_photoEditDrawEnded");
    cls.method<&KWDrawDriverDelegate::splashBegan>("kw_photoEditSplashBegan");
    cls.method<&KWDrawDriverDelegate::splashEnded>("kw_photoEditSplashEnded");
}

namespace {

using Edit = UIViewKWEditingProtocol;

class KWDrawDriverTest : public KeyWindowTest {
protected:
    // The brushes' images and the bars' icons come from the resources, as in the shipped program.
    KWDrawDriverTest()
    {
        NSBundleKWME::KW_forgetMediaEditingBundle();
        NSBundle::setMainBundlePath(ZYL_RESOURCES_DIR);
        KWSmearBrush::seedRandom(56);
    }
    ~KWDrawDriverTest() override
    {
        // A loader or a render still running would land in the next test.
        dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
        dsp::runUntilIdle();
        KWBrushCache::free();
        NSBundleKWME::KW_forgetMediaEditingBundle();
        NSBundle::setMainBundlePath("");
    }

    // The full editor as the picker's preview opens it; with an edit, reopened on it.
    void open(const rt::Ref<UIImage>& photo, const rt::Ref<KWPhotoEdit>& edit = nullptr)
    {
        editor = rt::make<JZPhotoEditingController>();
        editor->init();
        editor->setNaviHeight(64);
        editor->setDelegate(delegate);
        editor->setOperationType(45);
        if (edit)
            editor->setPhotoEdit(edit);
        else
            editor->setEditImage(photo);
        navigation = editor_test::pushFullScreen(*root, editor);
        canvas = editor->EditingView();
        ASSERT_TRUE(canvas);
        zooming = canvas->clippingView()->zoomingView();
        ASSERT_TRUE(zooming);
        draw = zooming->drawView();
        splash = zooming->splashView();
        ASSERT_TRUE(draw && splash);
        // The controller makes itself the canvas's delegate; the test listens in its place.
        Edit::setEditDelegate(canvas.get(), delegate);
        letTouchesPastTheItemLayer(*zooming);
    }

    // This base's item layer takes every touch that lands on it; the finished one lets those beside
    // its items through to the layers below, as this does meanwhile.
    static void letTouchesPastTheItemLayer(KWZoomingView& zooming)
    {
        auto sticker = zooming.stickerView();
        CGPoint middle { sticker->bounds().size.width / 2, sticker->bounds().size.height / 2 };
        if (sticker->hitTest(middle, nullptr) == rt::Ref<UIView>(sticker))
            sticker->setUserInteractionEnabled(false);
    }

    // A point of the photo, as fractions of its shown size, in the window.
    CGPoint at(double x, double y) const
    {
        CGSize size = draw->bounds().size;
        return draw->convertPointToView({ size.width * x, size.height * y }, nullptr);
    }
    // A finger dragged through the points (fractions of the photo), a few moves between each two.
    void dragThrough(const std::vector<CGPoint>& fractions)
    {
        ui::TouchDriver touches(*window);
        size_t finger = touches.down(at(fractions.front().x, fractions.front().y));
        for (size_t i = 1; i < fractions.size(); ++i) {
            for (int step = 1; step <= 6; ++step) {
                double t = step / 6.0;
                CGPoint a = fractions[i - 1];
                CGPoint b = fractions[i];
                touches.wait(1 / 60.0);
                touches.move(finger, at(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t));
            }
        }
        touches.wait(1 / 60.0);
        touches.up(finger);
        dsp::runUntilIdle();
    }
    void drag(CGPoint from, CGPoint to)
    {
        ui::touchDrag(*window, at(from.x, from.y), at(to.x, to.y), 0.3, 12);
        dsp::runUntilIdle();
    }
    // A pen brush of the tool bar's menu, set with the colour as the tool bar sets them.
    void setPen(const rt::Ref<KWBrush>& brush, const rt::Ref<UIColor>& color)
    {
        brush->setBundle(NSBundleKWME::KW_mediaEditingBundle());
        Edit::setDrawBrush(canvas.get(), brush);
        if (color)
            Edit::setDrawColor(canvas.get(), color);
    }
    static rt::Ref<KWStampBrush> fruitStamp()
    {
        auto stamp = rt::make<KWStampBrush>();
        std::vector<rt::Id> names;
        for (int i = 1; i <= 6; ++i)
            names.push_back(NSString::string("brush/fruit/" + std::to_string(i) + "@2x.png"));
        stamp->setPatterns(rt::make<NSArray>(names));
        stamp->setScale(8);
        return stamp;
    }
    // Runs a loader as the controller does before its tool can be chosen, and waits for its answer.
    // The answer is shared with the completion, which may still come after a wait that gave up.
    bool load(const std::function<void(KWBrushLoadCompletion)>& loader)
    {
        struct Answer {
            int answers { 0 };
            bool loaded { false };
        };
        auto answer = std::make_shared<Answer>();
        loader([answer](bool ok) {
            ++answer->answers;
            answer->loaded = ok;
        });
        EXPECT_TRUE(
            dsp::runUntil(dsp::Clock::now() + kCropRenderDeadline, [&] { return answer->answers > 0; }));
        return answer->loaded;
    }
    // The splash tools' patterns for the photo on this canvas, as the controller loads them.
    void loadSplashPatterns(const rt::Ref<UIImage>& photo)
    {
        CGSize size = canvasSize();
        EXPECT_TRUE(load([&](KWBrushLoadCompletion done) {
            KWMosaicBrush::loadBrushImage(photo, 15, size, true, std::move(done));
        }));
        EXPECT_TRUE(load([&](KWBrushLoadCompletion done) {
            KWBlurryBrush::loadBrushImage(photo, 5, size, true, std::move(done));
        }));
        EXPECT_TRUE(load([&](KWBrushLoadCompletion done) {
            KWSmearBrush::loadBrushImage(photo, size, true, std::move(done));
        }));
    }
    CGSize canvasSize() const { return zooming->bounds().size; }

    void expectScreen(const std::string& name) { editor_test::expectStoredScreen(window.get(), name); }

    rt::Ref<KWDrawDriverDelegate> delegate = rt::make<KWDrawDriverDelegate>();
    rt::Ref<JZPhotoEditingController> editor;
    rt::Ref<UINavigationController> navigation;
    rt::Ref<KWEditingView> canvas;
    rt::Ref<KWZoomingView> zooming;
    rt::Ref<KWDrawView> draw;
    rt::Ref<KWDrawView> splash;
};

} // namespace

namespace {

// The number of tracks a layer's edit data holds in a finished edit (the canvas's state, its
// clipping view's, then the layer's under its zooming view key); 0 when any step is missing.
size_t kwDrawDriverTracks(const rt::Ref<NSDictionary>& editData, std::string_view layerKey)
{
    auto step = [](const rt::Ref<NSDictionary>& from, std::string_view key) {
        return from ? rt::dynamicCast<NSDictionary>(from->objectForKey(key)) : nullptr;
    };
    auto zooming = step(step(editData, "kKWEditingViewData_clippingView"), "KWClippingViewData_zoomingView");
    auto layer = step(zooming, layerKey);
    auto tracks = layer ? rt::dynamicCast<NSArray>(layer->objectForKey(kKWDrawViewDataKey)) : nullptr;
    return tracks ? tracks->count() : 0;
}

} // namespace

TEST_F(KWDrawDriverTest, PensSplashesAndDoneOnAFullEditor)
{
    auto photo = editor_test::quartersPhoto(1170, 1560, editor_test::kPhotoQuarters);
    open(photo);
    if (HasFatalFailure())
        return;
    EXPECT_TRUE(rt::dynamicCast<KWPaintBrush>(draw->brush()));
    EXPECT_TRUE(rt::dynamicCast<KWMosaicBrush>(splash->brush()));
    EXPECT_FALSE(Edit::drawEnable(canvas.get()));

    // Off, the drawing layer takes no stroke.
    drag({ 0.1, 0.1 }, { 0.9, 0.1 });
    EXPECT_EQ(draw->count(), 0);

    // The drawing tool, with each pen of the tool bar's menu.
    Edit::setDrawEnable(canvas.get(), true);
    EXPECT_TRUE(Edit::drawEnable(canvas.get()));
    setPen(rt::make<KWPaintBrush>(), UIColor::whiteColor());
    dragThrough({ { 0.1, 0.05 }, { 0.4, 0.1 }, { 0.7, 0.05 }, { 0.9, 0.1 } });
    ASSERT_EQ(draw->count(), 1);
    EXPECT_EQ(delegate->heard, (std::vector<std::string> { "draw began", "draw ended" }));
    EXPECT_TRUE(Edit::drawCanUndo(canvas.get()));

    // A tap, and two fingers, leave nothing.
    ui::touchTap(*window, at(0.5, 0.5));
    dsp::runUntilIdle();
    {
        ui::TouchDriver touches(*window);
        auto fingers = touches.down({ at(0.3, 0.5), at(0.6, 0.5) });
        for (int step = 1; step <= 5; ++step) {
            touches.wait(1 / 60.0);
            touches.move(
                { { fingers[0], at(0.3, 0.5 + step * 0.02) }, { fingers[1], at(0.6, 0.5 + step * 0.02) } });
        }
        touches.upAll();
        dsp::runUntilIdle();
    }
    EXPECT_EQ(draw->count(), 1);
    EXPECT_EQ(draw->layer()->sublayers().size(), 1u);
    EXPECT_EQ(delegate->heard.size(), 2u);

    setPen(rt::make<KWHighlightBrush>(), UIColor::redColor());
    dragThrough({ { 0.1, 0.16 }, { 0.5, 0.2 }, { 0.9, 0.16 } });
    setPen(KWChalkBrush::initWithImageName("brush/EditImageChalkBrush@2x.png"), UIColor::yellowColor());
    dragThrough({ { 0.1, 0.26 }, { 0.5, 0.3 }, { 0.9, 0.26 } });
    setPen(rt::make<KWFluorescentBrush>(), UIColor::cyanColor());
    dragThrough({ { 0.1, 0.35 }, { 0.5, 0.39 }, { 0.9, 0.35 } });
    ASSERT_EQ(draw->count(), 4);

    // The stamp goes under every pen stroke, drawn before it or not.
    setPen(fruitStamp(), nullptr);
    dragThrough({ { 0.15, 0.12 }, { 0.85, 0.38 } });
    ASSERT_EQ(draw->count(), 5);
    auto stampLayer = rt::dynamicCast<CALayer>(draw->layerArray()->objectAtIndex(4));
    ASSERT_TRUE(stampLayer);
    EXPECT_EQ(draw->layer()->sublayers().front(), stampLayer);
    EXPECT_FALSE(stampLayer->sublayers().empty());

    // The eraser paints the photo back over the pens, once its picture is loaded.
    EXPECT_TRUE(load([&](KWBrushLoadCompletion done) {
        KWEraserBrush::loadEraserImage(photo, canvasSize(), true, std::move(done));
    }));
    setPen(rt::make<KWEraserBrush>(), UIColor::greenColor());
    EXPECT_DOUBLE_EQ(draw->brush()->lineWidth(), Edit::kw_drawLineWidth(zooming.get()) + 4);
    dragThrough({ { 0.3, 0.02 }, { 0.3, 0.42 } });
    ASSERT_EQ(draw->count(), 6);
    // A last pen stroke, undone: the newest stroke goes, the stamp under the pens stays.
    setPen(rt::make<KWPaintBrush>(), UIColor::blackColor());
    dragThrough({ { 0.2, 0.7 }, { 0.8, 0.75 } });
    ASSERT_EQ(draw->count(), 7);
    Edit::drawUndo(canvas.get());
    EXPECT_EQ(draw->count(), 6);
    EXPECT_EQ(draw->layer()->sublayers().front(), stampLayer);
    expectScreen("draw-driver-pens");

    // The splash tools, after their loaders.
    Edit::setDrawEnable(canvas.get(), false);
    Edit::setSplashEnable(canvas.get(), true);
    loadSplashPatterns(photo);
    delegate->heard.clear();
    Edit::setSplashStateType(canvas.get(), KWSplashStateTypeMosaic);
    dragThrough({ { 0.05, 0.5 }, { 0.7, 0.5 }, { 0.7, 0.6 } });
    Edit::setSplashStateType(canvas.get(), KWSplashStateTypeBlurry);
    EXPECT_EQ(Edit::splashStateType(canvas.get()), KWSplashStateTypeBlurry);
    dragThrough({ { 0.5, 0.58 }, { 0.5, 0.95 } });
    Edit::setSplashStateType(canvas.get(), KWSplashStateTypeSmear);
    dragThrough({ { 0.15, 0.85 }, { 0.5, 0.8 }, { 0.85, 0.85 } });
    EXPECT_EQ(splash->count(), 3);
    EXPECT_EQ(draw->count(), 6);
    EXPECT_EQ(delegate->heard,
        (std::vector<std::string> { "splash began", "splash ended", "splash began", "splash ended",
            "splash began", "splash ended" }));
    expectScreen("draw-driver-splashes");

    // The splash tool's undo takes its newest stroke and leaves the pens alone.
    auto smearLayer = rt::dynamicCast<CALayer>(splash->layerArray()->objectAtIndex(2));
    Edit::setSplashStateType(canvas.get(), KWSplashStateTypeMosaic);
    dragThrough({ { 0.1, 0.92 }, { 0.9, 0.92 } });
    ASSERT_EQ(splash->count(), 4);
    Edit::splashUndo(canvas.get());
    EXPECT_EQ(splash->count(), 3);
    EXPECT_TRUE(Edit::splashCanUndo(canvas.get()));
    EXPECT_EQ(draw->count(), 6);
    ASSERT_EQ(splash->layer()->sublayers().size(), 3u);
    EXPECT_EQ(splash->layer()->sublayers().back(), smearLayer);

    // A memory warning empties the brush cache: a splash brush then draws nothing, and the strokes
    // drawn keep their look.
    UIApplicationDriver::receiveMemoryWarning();
    dsp::runUntilIdle();
    EXPECT_FALSE(KWMosaicBrush::mosaicBrushCache());
    EXPECT_FALSE(KWBlurryBrush::blurryBrushCache());
    EXPECT_FALSE(KWSmearBrush::smearBrushCache());
    EXPECT_FALSE(KWEraserBrush::eraserBrushCache());
    Edit::setSplashStateType(canvas.get(), KWSplashStateTypeMosaic);
    dragThrough({ { 0.1, 0.1 }, { 0.9, 0.9 } });
    EXPECT_EQ(splash->count(), 3);

    // Done: the edit holds both layers' strokes and the preview shows them.
    Edit::setSplashEnable(canvas.get(), false);
    editor->finishButtonClick();
    ASSERT_TRUE(
        dsp::runUntil(dsp::Clock::now() + kCropRenderDeadline, [&] { return delegate->finishes >= 1; }));
    ASSERT_TRUE(delegate->result);
    auto edit = delegate->result;
    ASSERT_TRUE(edit->editData());
    EXPECT_EQ(kwDrawDriverTracks(edit->editData(), "KWZoomingViewData_draw"), 6u);
    EXPECT_EQ(kwDrawDriverTracks(edit->editData(), "KWZoomingViewData_splash"), 3u);
    auto preview = edit->editPreviewImage();
    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->size(), CGSizeMake(1170, 1560));
    auto small = UIImageKWME::KWME_scaleToFitSize(preview, { 240, 240 });
    ASSERT_TRUE(small);
    editor_test::expectStoredPicture(*small->CGImage(), "draw-driver-result");

    // Handed back, the edit rebuilds every stroke: the pens over the splashes, the stamp under the
    // pens, each undoable again. The splash patterns the memory warning dropped come back first,
    // as the splash tool reloads them.
    root->dismissViewController(false);
    dsp::runUntilIdle();
    loadSplashPatterns(photo);
    open(photo, edit);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(draw->count(), 6);
    EXPECT_EQ(splash->count(), 3);
    EXPECT_EQ(draw->layer()->sublayers().size(), 6u);
    EXPECT_EQ(splash->layer()->sublayers().size(), 3u);
    ASSERT_FALSE(draw->layer()->sublayers().empty());
    EXPECT_EQ(CALayerKWBrush::kw_level(*draw->layer()->sublayers().front()), 3);
    EXPECT_TRUE(Edit::drawCanUndo(canvas.get()));
    EXPECT_TRUE(Edit::splashCanUndo(canvas.get()));
    expectScreen("draw-driver-reopened");
}

namespace {

struct KWDrawDriverGifFrame {
    cg::PixelRGBA colour;
    double delay;
};

// A GIF of 234 × 312 frames of one colour each, with their delays, looping for ever.
rt::Ref<NSData> kwDrawDriverGif(const std::vector<KWDrawDriverGifFrame>& frames)
{
    auto data = NSMutableData::data();
    auto destination = CGImageDestinationCreateWithData(data, kUTTypeGIF, frames.size(), nullptr);
    CGImageDestinationSetProperties(destination.get(),
        NSDictionary::dictionary(
            { { NSString::string(kCGImagePropertyGIFDictionary),
                NSDictionary::dictionary(
                    { { NSString::string(kCGImagePropertyGIFLoopCount), NSNumber::numberWithInt(0) } }) } })
            .get());
    for (const auto& frame : frames) {
        auto properties = NSDictionary::dictionary({ { NSString::string(kCGImagePropertyGIFDictionary),
            NSDictionary::dictionary({ { NSString::string(kCGImagePropertyGIFUnclampedDelayTime),
                NSNumber::numberWithDouble(frame.delay) } }) } });
        CGImageDestinationAddImage(
            destination.get(), CGImage::filled(234, 312, frame.colour).get(), properties.get());
    }
    CGImageDestinationFinalize(destination.get());
    return data;
}

// What a GIF's frames and delays become for the editor: an animated image lasting the delays' sum,
// and the delays as seconds.
struct KWDrawDriverAnimation {
    rt::Ref<UIImage> image;
    rt::Ref<NSArray> durations;
};

KWDrawDriverAnimation kwDrawDriverAnimationOf(const rt::Ref<NSData>& data)
{
    auto source = CGImageSourceCreateWithData(data, nullptr);
    std::vector<rt::Ref<UIImage>> frames;
    std::vector<rt::Id> durations;
    double total = 0;
    for (size_t i = 0; source && i < CGImageSourceGetCount(source.get()); ++i) {
        frames.push_back(
            UIImage::imageWithCGImage(CGImageSourceCreateImageAtIndex(source.get(), i, nullptr)));
        auto properties = CGImageSourceCopyPropertiesAtIndex(source.get(), i, nullptr);
        auto gif = properties
            ? rt::dynamicCast<NSDictionary>(properties->objectForKey(kCGImagePropertyGIFDictionary))
            : nullptr;
        auto delay
            = gif ? rt::dynamicCast<NSNumber>(gif->objectForKey(kCGImagePropertyGIFDelayTime)) : nullptr;
        double seconds = delay ? delay->doubleValue() : cg::kGIFDefaultDelay;
        total += seconds;
        durations.push_back(NSNumber::numberWithDouble(seconds));
    }
    return { UIImage::animatedImageWithImages(std::move(frames), total),
        rt::make<NSArray>(std::move(durations)) };
}

class KWDrawDriverGifTest : public KWDrawDriverTest {
protected:
    // The full editor on a GIF's frames and delays; answers its image layer.
    rt::Ref<KWDataFilterImageView> openAnimated(const std::vector<KWDrawDriverGifFrame>& frames)
    {
        auto animation = kwDrawDriverAnimationOf(kwDrawDriverGif(frames));
        EXPECT_EQ(animation.image->images().size(), frames.size());
        editor = rt::make<JZPhotoEditingController>();
        editor->init();
        editor->setNaviHeight(64);
        editor->setDelegate(delegate);
        editor->setOperationType(45);
        editor->setEditImage(animation.image, animation.durations);
        navigation = editor_test::pushFullScreen(*root, editor);
        canvas = editor->EditingView();
        return canvas ? canvas->clippingView()->zoomingView()->imageView() : nullptr;
    }
};

} // namespace

TEST_F(KWDrawDriverGifTest, AnAnimatedGifPlaysWithItsDelaysForEver)
{
    const std::vector<KWDrawDriverGifFrame> frames { { { 220, 40, 40, 255 }, 0.5 },
        { { 40, 180, 60, 255 }, 0.2 }, { { 40, 80, 220, 255 }, 0.3 } };
    auto imageView = openAnimated(frames);
    ASSERT_TRUE(imageView && imageView->displayLink());

    // Wait for the start of a pass, then follow the frames tick by tick: each stays its own delay.
    auto tick = std::chrono::duration_cast<dsp::Clock::duration>(std::chrono::duration<double>(1 / 60.0));
    auto passes = imageView->loopTimes();
    ASSERT_TRUE(dsp::runUntil(dsp::Clock::now() + 5s, [&] { return imageView->loopTimes() > passes; }));
    passes = imageView->loopTimes();
    ASSERT_EQ(imageView->index(), 0);
    std::vector<double> stays;
    auto since = dsp::Clock::now();
    long shown = 0;
    for (int ticks = 0; ticks < 60 * 3 && stays.size() < 6; ++ticks) {
        dsp::advance(tick);
        if (imageView->index() != shown) {
            stays.push_back(std::chrono::duration<double>(dsp::Clock::now() - since).count());
            since = dsp::Clock::now();
            shown = imageView->index();
            if (shown == 1)
                expectScreen("draw-driver-gif-second-frame");
        }
    }
    ASSERT_EQ(stays.size(), 6u);
    for (size_t i = 0; i < stays.size(); ++i)
        EXPECT_NEAR(stays[i], frames[i % 3].delay, 1 / 60.0 + 1e-6) << "frame " << i % 3;
    // A GIF that loops for ever never stops.
    EXPECT_EQ(imageView->loopTimes(), passes + 2);
    EXPECT_TRUE(imageView->displayLink());
    dsp::advance(10s);
    EXPECT_EQ(imageView->loopTimes(), passes + 12);

    // A stroke over the animation, then Done: the edit's data is a GIF of as many frames, with the
    // same delays, looping for ever.
    Edit::setEditDelegate(canvas.get(), delegate);
    auto zoom = canvas->clippingView()->zoomingView();
    draw = zoom->drawView();
    letTouchesPastTheItemLayer(*zoom);
    Edit::setDrawEnable(canvas.get(), true);
    Edit::setDrawColor(canvas.get(), UIColor::whiteColor());
    CGSize size = draw->bounds().size;
    ui::touchDrag(*window, draw->convertPointToView({ size.width * 0.2, size.height * 0.5 }, nullptr),
        draw->convertPointToView({ size.width * 0.8, size.height * 0.5 }, nullptr), 0.3, 12);
    dsp::runUntilIdle();
    ASSERT_EQ(draw->count(), 1);
    editor->finishButtonClick();
    ASSERT_TRUE(
        dsp::runUntil(dsp::Clock::now() + kCropRenderDeadline, [&] { return delegate->finishes >= 1; }));
    ASSERT_TRUE(delegate->result && delegate->result->editPreviewData());
    auto source = CGImageSourceCreateWithData(delegate->result->editPreviewData(), nullptr);
    ASSERT_TRUE(source);
    ASSERT_EQ(CGImageSourceGetCount(source.get()), 3u);
    auto file = CGImageSourceCopyProperties(source.get(), nullptr);
    auto gif
        = file ? rt::dynamicCast<NSDictionary>(file->objectForKey(kCGImagePropertyGIFDictionary)) : nullptr;
    ASSERT_TRUE(gif);
    auto loop = rt::dynamicCast<NSNumber>(gif->objectForKey(kCGImagePropertyGIFLoopCount));
    ASSERT_TRUE(loop);
    EXPECT_EQ(loop->intValue(), 0);
    for (size_t i = 0; i < 3; ++i) {
        auto properties = CGImageSourceCopyPropertiesAtIndex(source.get(), i, nullptr);
        auto frame = rt::dynamicCast<NSDictionary>(properties->objectForKey(kCGImagePropertyGIFDictionary));
        ASSERT_TRUE(frame) << i;
        auto delay = rt::dynamicCast<NSNumber>(frame->objectForKey(kCGImagePropertyGIFDelayTime));
        ASSERT_TRUE(delay) << i;
        EXPECT_NEAR(delay->doubleValue(), frames[i].delay, 0.01) << i;
    }
}

namespace {

// Bands of colour down a tall picture, one every 500 rows, each half dark, half light across.
rt::Ref<UIImage> kwDrawDriverTallBands(size_t width, size_t height)
{
    static const cg::PixelRGBA bands[] = { { 220, 40, 40, 255 }, { 40, 180, 60, 255 }, { 40, 80, 220, 255 },
        { 240, 210, 40, 255 }, { 150, 60, 200, 255 } };
    std::vector<uint8_t> bytes(width * height * 4);
    for (size_t y = 0; y < height; ++y) {
        const cg::PixelRGBA& p = bands[(y / 500) % 5];
        for (size_t x = 0; x < width; ++x) {
            uint8_t shade = x < width / 2 ? 0 : 30;
            uint8_t* out = &bytes[(y * width + x) * 4];
            out[0] = static_cast<uint8_t>(std::min(255, p.b + shade));
            out[1] = static_cast<uint8_t>(std::min(255, p.g + shade));
            out[2] = static_cast<uint8_t>(std::min(255, p.r + shade));
            out[3] = 255;
        }
    }
    return UIImage::imageWithCGImage(CGImage::create(width, height, std::move(bytes), ImageOpacity::Opaque));
}

} // namespace

TEST_F(KWDrawDriverTest, AVeryLongPictureShowsThroughTiles)
{
    auto tall = kwDrawDriverTallBands(1000, 30000);
    ASSERT_EQ(KWZoomingView::contextTypeForImage(*tall), KWContextTypeLargeImage);
    open(tall);
    if (HasFatalFailure())
        return;
    auto imageView = zooming->imageView();
    ASSERT_TRUE(imageView);
    // The tiles are cut off the main thread; the view shows them once they arrive.
    auto large = imageView->largeImageView();
    ASSERT_TRUE(large);
    ASSERT_TRUE(dsp::runUntil(
        dsp::Clock::now() + kCropRenderDeadline, [&] { return !large->context()->images().empty(); }));
    dsp::runUntilIdle();
    // The whole picture, cut into tiles of the image layer's size when the picture came, the
    // screen's 375 × 812: 3 across (the last 250 wide), 37 down (the last 768 high).
    CGRect pixels = large->context()->imageBounds();
    EXPECT_EQ(pixels.size, CGSizeMake(1000, 30000));
    EXPECT_EQ(window->bounds().size, CGSizeMake(375, 812));
    EXPECT_EQ(large->context()->columns(), 3);
    EXPECT_EQ(large->context()->rows(), 37);
    const auto& tiles = large->context()->images();
    ASSERT_EQ(tiles.size(), 111u);
    EXPECT_EQ(tiles.front()->size(), CGSizeMake(375, 812));
    EXPECT_EQ(tiles[2]->size(), CGSizeMake(250, 812));
    EXPECT_EQ(tiles.back()->size(), CGSizeMake(250, 768));
    expectScreen("draw-driver-long-picture");

    // A stroke draws over the long picture as over any other.
    Edit::setDrawEnable(canvas.get(), true);
    dragThrough({ { 0.1, 0.01 }, { 0.9, 0.02 } });
    EXPECT_EQ(draw->count(), 1);
}

TEST_F(KWDrawDriverGifTest, AnAnimatedGifWithALoopCountStopsOnItsLastFrame)
{
    const std::vector<KWDrawDriverGifFrame> frames { { { 220, 40, 40, 255 }, 0.2 },
        { { 40, 180, 60, 255 }, 0.3 }, { { 40, 80, 220, 255 }, 0.5 } };
    auto imageView = openAnimated(frames);
    ASSERT_TRUE(imageView && imageView->displayLink());
    // Two more passes from now, then the last frame stays.
    auto passes = imageView->loopTimes();
    imageView->setLoopCount(passes + 2);
    dsp::advance(2500ms);
    EXPECT_EQ(imageView->loopTimes(), passes + 2);
    EXPECT_TRUE(imageView->displayLink()->isPaused());
    EXPECT_EQ(imageView->index(), 2);
    dsp::advance(5s);
    EXPECT_EQ(imageView->loopTimes(), passes + 2);
    EXPECT_EQ(imageView->index(), 2);
    expectScreen("draw-driver-gif-stopped");
}
