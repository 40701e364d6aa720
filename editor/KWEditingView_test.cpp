#include "editor/EditorScreens_test.h"
#include "editor/KWEditingView.h"

#include "editor/UIViewKWEditingProtocol.h"
#include "picker/JZQPImageManager.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIViewAnimationRecorder.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

// What the editor controller hears from the canvas, with the time of each message.
class EditingViewTestDelegate final : public rt::Object {
    RT_CLASS(EditingViewTestDelegate, rt::Object)
public:
    void willBeginEditing(const rt::Ref<KWEditingView>&) { note("willBeginEditing"); }
    void didEndEditing(const rt::Ref<KWEditingView>&) { note("didEndEditing"); }
    void willAppearClip(const rt::Ref<KWEditingView>&) { note("willAppearClip"); }
    void didAppearClip(const rt::Ref<KWEditingView>&) { note("didAppearClip"); }
    void willDisappearClip(const rt::Ref<KWEditingView>&) { note("willDisappearClip"); }
    void didDisappearClip(const rt::Ref<KWEditingView>&) { note("didDisappearClip"); }

    void note(std::string name)
    {
        std::chrono::duration<double> since = dsp::Clock::now() - start;
        events.emplace_back(std::move(name), std::round(since.count() * 1000) / 1000);
    }
    void restart()
    {
        events.clear();
        start = dsp::Clock::now();
    }

    dsp::Clock::time_point start = dsp::Clock::now();
    std::vector<std::pair<std::string, double>> events;
};
RT_IMPLEMENT(EditingViewTestDelegate)
{
    cls.method<&EditingViewTestDelegate::willBeginEditing>("kw_EditingViewWillBeginEditing:");
    cls.method<&EditingViewTestDelegate::didEndEditing>("kw_EditingViewDidEndEditing:");
    cls.method<&EditingViewTestDelegate::willAppearClip>("kw_EditingViewWillAppearClip:");
    cls.method<&EditingViewTestDelegate::didAppearClip>("kw_EditingViewDidAppearClip:");
    cls.method<&EditingViewTestDelegate::willDisappearClip>("kw_EditingViewWillDisappearClip:");
    cls.method<&EditingViewTestDelegate::didDisappearClip>("kw_EditingViewDidDisappearClip:");
}

// The crop-only controller's part: the turned image goes on the canvas, whose crop starts again.
class EditingViewTestController final : public rt::Object {
    RT_CLASS(EditingViewTestController, rt::Object)
public:
    void refreshViewController(const rt::Ref<UIImage>& image)
    {
        ++refreshes;
        auto view = canvas.lock();
        view->setImage(image);
        view->clippingView()->reset();
        view->setClipping(true, true);
    }
    rt::Weak<KWEditingView> canvas;
    int refreshes { 0 };
};
RT_IMPLEMENT(EditingViewTestController)
{
    cls.method<&EditingViewTestController::refreshViewController>("refreshViewController:");
}

// The crop-only editor's extra ratio: the crop size reduced by its greatest common divisor.
class EditingViewTestRatio final : public rt::Object {
    RT_CLASS(EditingViewTestRatio, rt::Object)
public:
    EditingViewTestRatio() = default;
    EditingViewTestRatio(int32_t width, int32_t height)
        : width { width }
        , height { height }
    {
    }
    int32_t jz_aspectWidth() const { return width; }
    int32_t jz_aspectHeight() const { return height; }
    int32_t width { 0 };
    int32_t height { 0 };
};
RT_IMPLEMENT(EditingViewTestRatio)
{
    cls.method<&EditingViewTestRatio::jz_aspectWidth>("jz_aspectWidth");
    cls.method<&EditingViewTestRatio::jz_aspectWidth>("kw_aspectWidth");
    cls.method<&EditingViewTestRatio::jz_aspectHeight>("jz_aspectHeight");
    cls.method<&EditingViewTestRatio::jz_aspectHeight>("kw_aspectHeight");
}

namespace {

constexpr cg::PixelRGBA kEditingRed { 255, 0, 0, 255 };
constexpr cg::PixelRGBA kEditingGreen { 0, 255, 0, 255 };
constexpr cg::PixelRGBA kEditingBlue { 0, 0, 255, 255 };
constexpr cg::PixelRGBA kEditingYellow { 255, 255, 0, 255 };

// Red, green (top) over blue, yellow (bottom): every turn of it differs.
rt::Ref<UIImage> editingQuarters(size_t width, size_t height)
{
    return editor_test::quartersPhoto(width, height);
}

rt::Ref<UIImage> editingPlain(size_t width, size_t height)
{
    return UIImage::imageWithCGImage(CGImage::filled(width, height, { 90, 120, 200, 255 }));
}

// The pixel at a share of the picture's width and height.
cg::PixelRGBA editingPixelAt(const rt::Ref<UIImage>& image, double x, double y)
{
    auto bitmap = image->CGImage();
    return bitmap->pixelAt(
        static_cast<size_t>(x * bitmap->width()), static_cast<size_t>(y * bitmap->height()));
}

bool editingFinite(CGRect r)
{
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width)
        && std::isfinite(r.size.height);
}

std::pair<long, long> editingLabelNumbers(const KWEditingView& canvas)
{
    long w = -1, h = -1;
    std::sscanf(canvas.imagePixel()->text().c_str(), "%ldx%ld", &w, &h);
    return { w, h };
}

class EditingViewTest : public KeyWindowTest {
protected:
    EditingViewTest()
    {
        canvas->setClippingDelegate(listener);
        UIViewAnimationRecorder::clear();
    }

    void settle() { dsp::advance(1s); }

    rt::Ref<PGBaseOption> cropOption(int32_t width, int32_t height, bool resize = false)
    {
        auto option = rt::make<PGBaseOption>();
        option->setCrop(
            NSDictionary::dictionary({ { NSString::string("width"), NSNumber::numberWithInt(width) },
                { NSString::string("height"), NSNumber::numberWithInt(height) } }));
        option->setCropWidth(width);
        option->setCropHeight(height);
        option->setResize(resize);
        return option;
    }

    // Renders through the given form and waits for the main queue to hear the answer.
    std::pair<rt::Ref<UIImage>, bool> renderReportingFailure()
    {
        bool done = false;
        std::pair<rt::Ref<UIImage>, bool> answer;
        canvas->createEditImageReportingFailure([&](const rt::Ref<UIImage>& image, bool failed) {
            answer = { image, failed };
            done = true;
        });
        EXPECT_TRUE(dsp::runUntil(dsp::Clock::now() + 30s, [&] { return done; }));
        return answer;
    }
    rt::Ref<UIImage> render()
    {
        bool done = false;
        rt::Ref<UIImage> answer;
        canvas->createEditImage([&](const rt::Ref<UIImage>& image) {
            answer = image;
            done = true;
        });
        EXPECT_TRUE(dsp::runUntil(dsp::Clock::now() + 30s, [&] { return done; }));
        return answer;
    }

    rt::Ref<KWEditingView> canvas = rt::make<KWEditingView>(CGRectMake(0, 0, 375, 812));
    rt::Ref<EditingViewTestDelegate> listener = rt::make<EditingViewTestDelegate>();
};

} // namespace

TEST_F(EditingViewTest, BuildsTheCanvasAroundTheCropArea)
{
    EXPECT_EQ(canvas->refer_clippingInsets(), UIEdgeInsetsMake(20, 20, 64, 20));
    EXPECT_EQ(canvas->refer_clippingRect(), CGRectMake(20, 20, 335, 728));
    EXPECT_EQ(canvas->clippingMaxRect(), CGRectMake(20, 20, 335, 728));
    EXPECT_EQ(canvas->clippingMinSize(), CGSizeMake(80, 80));
    EXPECT_EQ(canvas->gridView()->controlMinSize(), CGSizeMake(80, 80));
    EXPECT_EQ(canvas->clippingView()->editRect(), CGRectMake(20, 20, 335, 728));
    EXPECT_EQ(canvas->clippingView()->superview(), canvas->clipZoomView());
    EXPECT_EQ(canvas->gridView()->alpha(), 0);
    EXPECT_EQ(canvas->imagePixel()->superview(), canvas);
    EXPECT_EQ(canvas->maximumZoomScale(), 2.5);
    // The canvas passes the editing operations on to its clipping view.
    EXPECT_EQ(UIViewKWEditingProtocol::kw_protocolxecutor(canvas.get()), canvas->clippingView());
}

TEST_F(EditingViewTest, LabelReadsTheCropInPixelsCentredOnTheGrid)
{
    canvas->setImage(editingPlain(4000, 3000));
    // Fitted to the canvas at the photo's own ratio, not rounded off it.
    EXPECT_EQ(canvas->clippingView()->frame(), CGRectMake(0, 265.375, 375, 281.25));
    canvas->setClipping(true, false);
    EXPECT_TRUE(canvas->isClipping());
    EXPECT_EQ(canvas->gridView()->alpha(), 1);
    EXPECT_EQ(canvas->imagePixel()->alpha(), 1);
    auto [w, h] = editingLabelNumbers(*canvas);
    EXPECT_NEAR(w, 4000, 1);
    EXPECT_NEAR(h, 3000, 1);
    EXPECT_EQ(canvas->cropSize(), CGSizeMake(w, h));
    CGRect grid = canvas->gridView()->gridRect();
    EXPECT_NEAR(canvas->imagePixel()->center().x, CGRectGetMidX(grid), 1e-9);
    EXPECT_NEAR(canvas->imagePixel()->center().y, CGRectGetMidY(grid), 1e-9);
    // The crop fills the crop area's width; the grid lies on it.
    EXPECT_NEAR(grid.size.width, 335, 1e-9);
    EXPECT_NEAR(canvas->clippingView()->frame().size.width, 335, 1e-9);
}

TEST_F(EditingViewTest, AnUntouchedCropRendersTheWholePhotoAtTheLabelsSize)
{
    struct Case {
        const char* name;
        size_t width, height;
        bool cropOnly;
        const char* text;
    };
    // Photos whose crop, zoomed to the crop area, has sides of fractional points; and one whose
    // fitted frame was rounded off the photo's ratio.
    const Case cases[] = {
        { "3000 x 2000, crop only", 3000, 2000, true, "3000x2000" },
        { "600 x 400, crop only", 600, 400, true, "600x400" },
        { "400 x 300", 400, 300, false, "400x300" },
        { "4000 x 3000", 4000, 3000, false, "4000x3000" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        canvas = rt::make<KWEditingView>(CGRectMake(0, 0, 375, 812));
        if (c.cropOnly)
            canvas->setOption(cropOption(1200, 800));
        canvas->setImage(editingPlain(c.width, c.height));
        canvas->setClipping(true, false);
        EXPECT_EQ(canvas->imagePixel()->text(), c.text);
        // Done straight from the crop.
        auto image = render();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), CGSizeMake(c.width, c.height));
        // At the least zoom.
        canvas->clippingView()->setZoomScale(canvas->clippingView()->minimumZoomScale());
        canvas->updateImagePixelText();
        EXPECT_EQ(canvas->imagePixel()->text(), c.text);
        // And once crop mode is left.
        canvas->setClipping(false, false);
        image = render();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), CGSizeMake(c.width, c.height));
    }
}

TEST_F(EditingViewTest, CropOnlyLabelKeepsTheCropRatioIn64Bits)
{
    struct Case {
        const char* name;
        bool cropOnly;
        long width, height;
        int32_t aw, ah;
        const char* text;
    };
    const Case cases[] = {
        { "the smaller height stays", true, 2999, 2001, 3, 2, "3001x2001" },
        { "the smaller width stays", true, 2001, 2999, 3, 2, "2001x1334" },
        { "the full editor measures only", false, 2999, 2001, 3, 2, "2999x2001" },
        // A width of 2^31 - 1 against 2: the product is far past 32 bits and the label stops at
        // what it can show.
        { "a huge ratio is clamped", true, 4000, 3000, 2147483647, 2, "2147483647x3000" },
        // Coprime neighbours near 2^31: the product needs 64 bits, the quotient is small.
        { "a near-square huge ratio", true, 4000, 3000, 2147483646, 2147483647, "2999x3000" },
        { "a ratio without a side is left alone", true, 2999, 2001, 0, 2, "2999x2001" },
    };
    canvas->setImage(editingPlain(4000, 3000));
    canvas->setClipping(true, false);
    for (const Case& c : cases) {
        canvas->setOption(c.cropOnly ? cropOption(1200, 800) : nullptr);
        canvas->setExtraAspectRatioList(NSArray::array({ rt::make<EditingViewTestRatio>(c.aw, c.ah) }));
        // A grid whose measure lands a quarter pixel past the wanted counts, so rounding is exact.
        CGSize reference = canvas->referenceSize();
        CGRect grid = canvas->gridView()->gridRect();
        grid.size
            = { (c.width + 0.25) * reference.width / 4000, (c.height + 0.25) * reference.height / 3000 };
        canvas->gridView()->setGridRect(grid);
        canvas->updateImagePixelText();
        EXPECT_EQ(canvas->imagePixel()->text(), c.text) << c.name;
    }
}

TEST_F(EditingViewTest, ResizeOptionsKeepTheLabelOffScreen)
{
    window->addSubview(canvas);
    canvas->setOption(cropOption(1200, 800, true));
    canvas->setImage(editingPlain(400, 300));
    canvas->setClipping(true, true);
    settle();
    EXPECT_FALSE(canvas->imagePixel()->superview());
    EXPECT_FALSE(UIKitDriver::isOnScreen(*canvas->imagePixel()));
    // Still measured, for whoever reads it.
    EXPECT_FALSE(canvas->imagePixel()->text().empty());
    canvas->setOption(cropOption(1200, 800, false));
    EXPECT_EQ(canvas->imagePixel()->superview(), canvas);
    EXPECT_TRUE(UIKitDriver::isOnScreen(*canvas->imagePixel()));
    // The options are the controller's, and the clipping view follows the same ones.
    EXPECT_EQ(canvas->clippingView()->option(), canvas->option());
}

TEST_F(EditingViewTest, FixedRatioHidesTheGridsRatio)
{
    canvas->setImage(editingPlain(400, 300));
    canvas->setAspectRatioIndex(3);
    EXPECT_EQ(canvas->aspectRatioIndex(), 3u);
    EXPECT_TRUE(canvas->aspectRatioDescs());
    canvas->setFixedAspectRatio(true);
    EXPECT_EQ(canvas->aspectRatioIndex(), 0u);
    EXPECT_FALSE(canvas->aspectRatioDescs());
    canvas->setAspectRatioIndex(5);
    EXPECT_EQ(canvas->gridView()->aspectRatio(), 3u);
}

TEST_F(EditingViewTest, RotateResetAndCanResetActOnlyInCropMode)
{
    canvas->setImage(editingPlain(400, 300));
    auto clipping = canvas->clippingView();
    canvas->rotate();
    canvas->reset();
    EXPECT_EQ(clipping->angle(), 0);
    EXPECT_TRUE(CGAffineTransformIsIdentity(clipping->transform()));
    EXPECT_FALSE(clipping->isReseting());
    EXPECT_FALSE(canvas->canReset());

    canvas->setClipping(true, true);
    settle();
    EXPECT_FALSE(canvas->canReset());
    canvas->rotate();
    settle();
    EXPECT_EQ(clipping->angle(), -90);
    EXPECT_EQ(canvas->gridView()->angle(), -90);
    EXPECT_TRUE(canvas->canReset());
    canvas->reset();
    settle();
    EXPECT_EQ(clipping->angle(), 0);
    EXPECT_FALSE(canvas->canReset());
}

TEST_F(EditingViewTest, EditDataHoldsOnlyWhatWasChosen)
{
    canvas->setImage(editingPlain(400, 300));
    canvas->setClipping(true, true);
    settle();
    EXPECT_FALSE(canvas->photoEditData());

    canvas->setAspectRatioIndex(3);
    settle();
    auto data = canvas->photoEditData();
    ASSERT_TRUE(data);
    auto grid = rt::dynamicCast<NSDictionary>(data->objectForKey("KWClippingViewData"));
    ASSERT_TRUE(grid);
    auto ratio = rt::dynamicCast<NSNumber>(grid->objectForKey("kKWEditingViewData_gridView_aspectRatio"));
    ASSERT_TRUE(ratio);
    EXPECT_EQ(ratio->unsignedLongLongValue(), 3u);
    EXPECT_TRUE(rt::dynamicCast<NSDictionary>(data->objectForKey("kKWEditingViewData_clippingView")));
    canvas->setClipping(false, true);
    settle();

    // Another canvas takes it back.
    auto other = rt::make<KWEditingView>(CGRectMake(0, 0, 375, 812));
    other->setImage(editingPlain(400, 300));
    other->setPhotoEditData(canvas->photoEditData());
    EXPECT_EQ(other->gridView()->aspectRatio(), 3u);
    EXPECT_EQ(other->old_aspectRatio(), 3u);
    EXPECT_EQ(other->clippingView()->frame(), canvas->clippingView()->frame());
    EXPECT_EQ(other->clippingRect(), other->clippingView()->frame());

    // Nothing restored is nothing changed; a mistyped ratio is skipped.
    auto plain = rt::make<KWEditingView>(CGRectMake(0, 0, 375, 812));
    plain->setImage(editingPlain(400, 300));
    auto bad = NSMutableDictionary::dictionary();
    auto badGrid = NSMutableDictionary::dictionary();
    badGrid->setObject(NSString::string("three"), "kKWEditingViewData_gridView_aspectRatio");
    bad->setObject(badGrid, "KWClippingViewData");
    plain->setPhotoEditData(bad);
    EXPECT_EQ(plain->gridView()->aspectRatio(), 0u);
    plain->setPhotoEditData(nullptr);
    EXPECT_FALSE(plain->photoEditData());
}

TEST_F(EditingViewTest, UntouchedCanvasesReportNoEdit)
{
    // The canvas puts the photo on whole points; photos whose fitted rectangle falls between points
    // must still count as untouched.
    const CGSize photos[] = { { 1600, 1200 }, { 400, 300 }, { 4000, 3000 }, { 1500, 1000 }, { 1200, 1600 },
        { 1080, 1920 }, { 300, 2000 }, { 333, 777 } };
    for (CGSize photo : photos) {
        SCOPED_TRACE(std::to_string(static_cast<int>(photo.width)) + "x"
            + std::to_string(static_cast<int>(photo.height)));
        auto fresh = rt::make<KWEditingView>(CGRectMake(0, 0, 375, 812));
        window->addSubview(fresh);
        fresh->setImage(editingPlain(static_cast<size_t>(photo.width), static_cast<size_t>(photo.height)));
        auto clipping = fresh->clippingView();
        EXPECT_FALSE(clipping->canReset());
        EXPECT_FALSE(fresh->photoEditData());

        fresh->setClipping(true, true);
        settle();
        EXPECT_FALSE(fresh->canReset());
        fresh->setClipping(false, true);
        settle();
        EXPECT_FALSE(fresh->photoEditData());

        // A point off is an edit.
        CGRect frame = clipping->frame();
        clipping->setFrame(CGRectOffset(frame, 0, 1));
        EXPECT_TRUE(clipping->canReset());
        clipping->setFrame(frame);
        fresh->removeFromSuperview();
    }
}

TEST_F(EditingViewTest, GesturesCloseTogetherMakeOneEdit)
{
    canvas->setImage(editingPlain(400, 300));
    canvas->setClipping(true, true);
    settle();
    auto clipping = canvas->clippingView();
    auto send = [&](const char* selector) { rt::send<void>(canvas, rt::sel(selector), clipping); };
    listener->restart();
    send("kw_clippingViewWillBeginDragging:");
    EXPECT_EQ(canvas->editedOperation(), uint64_t { KWEditedOperationPan });
    EXPECT_FALSE(canvas->gridView()->showMaskLayer());
    dsp::advance(100ms);
    send("kw_clippingViewDidEndDecelerating:");
    EXPECT_EQ(canvas->editedOperation(), 0u);
    dsp::advance(100ms);
    send("kw_clippingViewWillBeginDragging:");
    dsp::advance(100ms);
    send("kw_clippingViewDidEndDecelerating:");
    settle();
    using Events = std::vector<std::pair<std::string, double>>;
    EXPECT_EQ(listener->events, (Events { { "willBeginEditing", 0 }, { "didEndEditing", 0.55 } }));
    EXPECT_TRUE(canvas->gridView()->showMaskLayer());

    // A grid drag in progress holds the end back until its own zoom ends.
    listener->restart();
    rt::send<rt::Ref<rt::Block>>(canvas, rt::sel("kw_clippingViewWillBeginZooming:"), clipping);
    rt::send<void>(canvas, rt::sel("kw_gridViewDidBeginResizing:"), canvas->gridView());
    EXPECT_EQ(canvas->editedOperation(), uint64_t { KWEditedOperationZoom | KWEditedOperationGrid });
    send("kw_clippingViewDidEndZooming:");
    settle();
    EXPECT_EQ(listener->events, (Events { { "willBeginEditing", 0 } }));
}

TEST_F(EditingViewTest, EntersAndLeavesCropModeOnTheClock)
{
    canvas->setImage(editingPlain(400, 300));
    listener->restart();
    canvas->setClipping(true, true);
    settle();
    using Events = std::vector<std::pair<std::string, double>>;
    EXPECT_EQ(listener->events, (Events { { "willAppearClip", 0 }, { "didAppearClip", 0.5 } }));
    EXPECT_FALSE(canvas->clippingView()->clipsToBounds());
    EXPECT_EQ(canvas->maximumZoomScale(), canvas->minimumZoomScale());

    listener->restart();
    UIViewAnimationRecorder::clear();
    canvas->setClipping(false, true);
    auto records = UIViewAnimationRecorder::records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].duration, static_cast<double>(0.1f));
    EXPECT_TRUE(canvas->clippingView()->clipsToBounds());
    dsp::advance(std::chrono::duration_cast<dsp::Clock::duration>(std::chrono::duration<double>(0.1f)));
    records = UIViewAnimationRecorder::records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1].duration, 0.25);
    EXPECT_EQ(records[1].delay, 0);
    EXPECT_EQ(records[2].duration, 0.125);
    EXPECT_EQ(records[2].delay, 0.125);
    EXPECT_EQ(records[2].options, UIViewAnimationOptionCurveEaseOut);
    settle();
    ASSERT_EQ(listener->events.size(), 2u);
    EXPECT_EQ(listener->events[0], (std::pair<std::string, double> { "willDisappearClip", 0 }));
    EXPECT_EQ(listener->events[1].first, "didDisappearClip");
    EXPECT_NEAR(listener->events[1].second, 0.35, 0.001);
    EXPECT_EQ(canvas->gridView()->alpha(), 0);
    EXPECT_FALSE(canvas->isClipping());
}

TEST_F(EditingViewTest, CancellingRestoresTheCropAndRatio)
{
    canvas->setImage(editingPlain(400, 300));
    CGRect before = canvas->clippingView()->frame();
    canvas->setClipping(true, false);
    canvas->setAspectRatioIndex(2);
    settle();
    EXPECT_NE(canvas->clippingView()->frame(), before);
    canvas->cancelClipping(true);
    settle();
    EXPECT_FALSE(canvas->isClipping());
    EXPECT_EQ(canvas->gridView()->aspectRatio(), 0u);
    EXPECT_EQ(canvas->clippingView()->frame(), before);
    EXPECT_EQ(canvas->gridView()->gridRect(), before);
}

TEST_F(EditingViewTest, CropOnlyRotationTurnsTheImageOnceAtATime)
{
    auto controller = rt::make<EditingViewTestController>();
    controller->canvas = canvas;
    canvas->setController(controller);
    canvas->setOption(cropOption(40, 80));
    canvas->setImage(editingQuarters(80, 40));
    canvas->setClipping(true, false);

    canvas->rotate();
    EXPECT_EQ(controller->refreshes, 1);
    ASSERT_TRUE(canvas->image());
    EXPECT_EQ(canvas->image()->size(), CGSizeMake(40, 80));
    // A counter-clockwise quarter turn: green comes to the top left.
    EXPECT_EQ(editingPixelAt(canvas->image(), 0.25, 0.25), kEditingGreen);
    EXPECT_EQ(editingPixelAt(canvas->image(), 0.75, 0.25), kEditingYellow);
    EXPECT_EQ(editingPixelAt(canvas->image(), 0.25, 0.75), kEditingRed);
    EXPECT_EQ(canvas->clippingView()->angle(), 0);
    EXPECT_TRUE(CGAffineTransformIsIdentity(canvas->clippingView()->transform()));

    // A second turn while the first one still settles is not taken.
    canvas->rotate();
    dsp::advance(300ms);
    canvas->rotate();
    EXPECT_EQ(controller->refreshes, 1);
    settle();
    canvas->rotate();
    EXPECT_EQ(controller->refreshes, 2);
    EXPECT_EQ(canvas->image()->size(), CGSizeMake(80, 40));
    EXPECT_EQ(editingPixelAt(canvas->image(), 0.25, 0.25), kEditingYellow);
    settle();

    // Without a controller that answers, nothing changes but the clipping view's angle.
    auto image = canvas->image();
    canvas->setController(nullptr);
    canvas->rotate();
    EXPECT_EQ(canvas->image(), image);
}

TEST_F(EditingViewTest, RendersTheTurnedCrop)
{
    canvas->setImage(editingQuarters(80, 40));
    canvas->setClipping(true, false);
    // The grid pulled in to the left half of the picture, then the crop turned a quarter.
    CGRect frame = canvas->clippingView()->frame();
    canvas->gridView()->setGridRect({ frame.origin, { frame.size.width / 2, frame.size.height } });
    rt::send<void>(canvas, rt::sel("kw_gridViewDidEndResizing:"), canvas->gridView());
    settle();
    canvas->rotate();
    settle();
    canvas->setClipping(false, false);

    auto image = render();
    ASSERT_TRUE(image);
    EXPECT_NEAR(image->size().width, 40, 1);
    EXPECT_NEAR(image->size().height, 40, 1);
    // Red above blue, turned a quarter counter-clockwise: red on the left.
    EXPECT_EQ(editingPixelAt(image, 0.2, 0.5), kEditingRed);
    EXPECT_EQ(editingPixelAt(image, 0.8, 0.5), kEditingBlue);
    auto [reported, failed] = renderReportingFailure();
    EXPECT_FALSE(failed);
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->size(), image->size());
}

TEST_F(EditingViewTest, AFailedRenderIsReportedOnlyWhenAsked)
{
    window->addSubview(canvas);
    canvas->setImage(editingQuarters(80, 40));
    // A crop that lies wholly outside the picture leaves nothing to cut.
    canvas->clippingView()->setContentOffset({ 5000, 5000 });
    auto [reported, failed] = renderReportingFailure();
    EXPECT_TRUE(failed);
    EXPECT_FALSE(reported);
    // The full editor still gets what the crop shows.
    auto snapshot = render();
    EXPECT_TRUE(snapshot);
    // The same by selector, as a controller of another library asks for it.
    bool heard = false;
    rt::send<void>(canvas, rt::sel("createEditImageReportingFailure:"),
        rt::Block::make([&](rt::Id image, bool failedBySelector) {
            EXPECT_FALSE(image);
            EXPECT_TRUE(failedBySelector);
            heard = true;
        }));
    EXPECT_TRUE(dsp::runUntil(dsp::Clock::now() + 30s, [&] { return heard; }));

    auto empty = rt::make<KWEditingView>(CGRectMake(0, 0, 375, 812));
    canvas = empty;
    auto [nothing, emptyFailed] = renderReportingFailure();
    EXPECT_TRUE(emptyFailed);
    EXPECT_FALSE(nothing);
}

TEST_F(EditingViewTest, SizelessCanvasesAndImagesKeepFiniteGeometry)
{
    struct Case {
        const char* name;
        CGRect frame;
        rt::Ref<UIImage> image;
    };
    const Case cases[] = {
        { "a canvas without size", CGRectZero, editingPlain(40, 30) },
        { "an image without pixels", CGRectMake(0, 0, 375, 812), rt::make<UIImage>() },
        { "a canvas smaller than its margins", CGRectMake(0, 0, 30, 30), editingPlain(40, 30) },
    };
    for (const Case& c : cases) {
        auto view = rt::make<KWEditingView>(c.frame);
        view->setImage(c.image);
        view->setClipping(true, true);
        dsp::advance(1s);
        view->rotate();
        view->reset();
        dsp::advance(1s);
        view->updateImagePixelText();
        EXPECT_TRUE(editingFinite(view->clippingRect())) << c.name;
        EXPECT_TRUE(editingFinite(view->clippingMaxRect())) << c.name;
        EXPECT_TRUE(editingFinite(view->gridView()->gridRect())) << c.name;
        EXPECT_TRUE(editingFinite(view->clippingView()->frame())) << c.name;
        EXPECT_TRUE(std::isfinite(view->zoomScale())) << c.name;
        EXPECT_TRUE(std::isfinite(view->maximumZoomScale())) << c.name;
        EXPECT_TRUE(std::isfinite(view->imagePixel()->center().x)) << c.name;
        EXPECT_TRUE(std::isfinite(view->cropSize().width)) << c.name;
        view->setClipping(false, false);
        EXPECT_TRUE(editingFinite(view->clippingView()->frame())) << c.name;
        EXPECT_TRUE(std::isfinite(view->contentOffset().x) && std::isfinite(view->contentOffset().y))
            << c.name;
    }
}

TEST_F(EditingViewTest, TouchesGoToTheCanvasOrTheCropByMode)
{
    window->addSubview(canvas);
    canvas->setImage(editingPlain(400, 300));
    // Beside the picture the zoom container is hit: outside crop mode the canvas takes it.
    CGPoint besideImage { 187, 100 };
    EXPECT_EQ(canvas->hitTest(besideImage, nullptr), canvas);
    auto pan = canvas->panGestureRecognizer();
    EXPECT_TRUE(canvas->shouldReceiveTouch(pan, nullptr));
    // While a tool paints, one finger belongs to it and only the pinch zooms the canvas.
    UIViewKWEditingProtocol::setDrawEnable(canvas.get(), true);
    EXPECT_FALSE(canvas->shouldReceiveTouch(pan, nullptr));
    EXPECT_TRUE(canvas->shouldReceiveTouch(rt::make<UIPinchGestureRecognizer>(), nullptr));
    UIViewKWEditingProtocol::setDrawEnable(canvas.get(), false);

    canvas->setClipping(true, false);
    EXPECT_EQ(canvas->hitTest(besideImage, nullptr), canvas->clippingView());
    EXPECT_FALSE(canvas->shouldReceiveTouch(pan, nullptr));
}

TEST_F(EditingViewTest, SafeAreaChangesReachTheCropArea)
{
    // A long picture fills the canvas's height, so the phone's insets cut into it.
    canvas->setImage(editingPlain(100, 2000));
    EXPECT_EQ(canvas->extraSafeAreaInsets(), UIEdgeInsetsZero);
    window->addSubview(canvas);
    window->layoutIfNeeded();
    EXPECT_EQ(canvas->extraSafeAreaInsets(), UIScreen::kPhoneSafeArea);
    // The crop area is in the canvas's own coordinates, which scroll with its content.
    CGRect area = canvas->refer_clippingRect();
    CGPoint origin = canvas->bounds().origin;
    EXPECT_EQ(area, CGRectMake(origin.x + 20, origin.y + 64, 335, 812 - 64 - 98));
    // The content starts below the top inset.
    EXPECT_EQ(canvas->contentOffset().y, -canvas->contentInset().top + 44);
}

TEST_F(EditingViewTest, TheManagersLeftoverOptionsDontMakeAFullEditorCropOnly)
{
    // An earlier crop of the process left fixed-size options with resizing in the manager.
    auto manager = JZQPImageManager::manager();
    auto kept = manager->option();
    manager->setOption(cropOption(1200, 800, true));
    auto controller = rt::make<EditingViewTestController>();
    controller->canvas = canvas;
    canvas->setController(controller);
    canvas->setExtraAspectRatioList(NSArray::array({ rt::make<EditingViewTestRatio>(3, 2) }));
    canvas->setImage(editingPlain(400, 300));
    canvas->setClipping(true, false);

    EXPECT_EQ(canvas->imagePixel()->superview(), canvas);
    canvas->rotate();
    settle();
    // The crop turned; the image stayed.
    EXPECT_EQ(controller->refreshes, 0);
    EXPECT_EQ(canvas->clippingView()->angle(), -90);
    EXPECT_FALSE(CGAffineTransformIsIdentity(canvas->clippingView()->transform()));
    // The label measures the crop as it is.
    auto [w, h] = editingLabelNumbers(*canvas);
    EXPECT_NEAR(w, 300, 1);
    EXPECT_NEAR(h, 400, 1);
    manager->setOption(kept);
}

TEST_F(EditingViewTest, TheDefaultRatioIsChosenOnTheFirstEntryOnly)
{
    struct Case {
        const char* name;
        bool extraList;
        uint64_t index;
        uint64_t gridRatio;
    };
    const Case cases[] = {
        { "a built-in ratio", false, 2, 2 },
        { "the controller's first extra ratio", true, 1, 101 },
    };
    for (const Case& c : cases) {
        auto view = rt::make<KWEditingView>(CGRectMake(0, 0, 375, 812));
        if (c.extraList)
            view->setExtraAspectRatioList(NSArray::array({ rt::make<EditingViewTestRatio>(3, 2) }));
        view->setImage(editingPlain(400, 300));
        view->setDefaultAspectRatioIndex(c.index);
        EXPECT_EQ(view->onceDefaultAspectRatioIndex(), static_cast<int64_t>(c.index)) << c.name;
        view->setClipping(true, true);
        settle();
        EXPECT_EQ(view->gridView()->aspectRatio(), c.gridRatio) << c.name;
        EXPECT_EQ(view->onceDefaultAspectRatioIndex(), 0) << c.name;
        // Cancelling comes back to the chosen ratio, not to "Original".
        view->setAspectRatioIndex(0);
        view->cancelClipping(false);
        EXPECT_EQ(view->gridView()->aspectRatio(), c.gridRatio) << c.name;
        view->setClipping(true, true);
        settle();
        EXPECT_EQ(view->gridView()->aspectRatio(), c.gridRatio) << c.name;
    }
}

TEST_F(EditingViewTest, AnimatedImagesRenderEveryFrameOrNone)
{
    auto animation = UIImage::animatedImageWithImages({ editingQuarters(80, 40), editingPlain(80, 40) }, 0.5);
    canvas->setImage(animation);
    auto image = render();
    ASSERT_TRUE(image);
    ASSERT_EQ(image->images().size(), 2u);
    EXPECT_EQ(image->duration(), 0.5);
    EXPECT_EQ(image->images()[0]->size(), CGSizeMake(80, 40));
    EXPECT_EQ(editingPixelAt(image->images()[0], 0.75, 0.75), kEditingYellow);

    // No frame can be cut: the full editor gets the unedited animation, the crop-only one hears of it.
    canvas->clippingView()->setContentOffset({ 5000, 5000 });
    EXPECT_EQ(render(), animation);
    auto [reported, failed] = renderReportingFailure();
    EXPECT_TRUE(failed);
    EXPECT_FALSE(reported);
}
