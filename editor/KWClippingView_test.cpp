#include "editor/KWClippingView.h"

#include "editor/KWZoomingView.h"
#include "editor/UIViewKWEditingProtocol.h"
#include "picker/JZQPImageManager.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/base/NSValue.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIKitDriverTouches.h"
#include "platform/uikit/UIScreen.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <vector>

using namespace std::chrono_literals;

// What the crop grid's owner heard from the clipping view.
class ClippingListener final : public rt::Object {
    RT_CLASS(ClippingListener, rt::Object)
public:
    rt::Ref<rt::Block> willBeginZooming(const rt::Ref<KWClippingView>&)
    {
        return rt::Block::make([this](CGRect frame) { followedFrames.push_back(frame); });
    }
    void didEndZooming(const rt::Ref<KWClippingView>&) { ++endZooms; }
    void willBeginDragging(const rt::Ref<KWClippingView>&) { moves.push_back("drag"); }
    void didEndDecelerating(const rt::Ref<KWClippingView>&) { moves.push_back("end"); }
    void rotate(const rt::Ref<KWClippingView>& view, int64_t angle)
    {
        rotations.push_back(angle);
        if (resetOnRotate)
            view->reset();
    }
    std::vector<CGRect> followedFrames;
    std::vector<int64_t> rotations;
    std::vector<std::string> moves;
    int endZooms { 0 };
    bool resetOnRotate { false };
};
RT_IMPLEMENT(ClippingListener)
{
    cls.method<&ClippingListener::willBeginZooming>("kw_clippingViewWillBeginZooming:");
    cls.method<&ClippingListener::didEndZooming>("kw_clippingViewDidEndZooming:");
    cls.method<&ClippingListener::rotate>("jz_rotate:angle:");
    cls.method<&ClippingListener::willBeginDragging>("kw_clippingViewWillBeginDragging:");
    cls.method<&ClippingListener::didEndDecelerating>("kw_clippingViewDidEndDecelerating:");
}

namespace {

rt::Ref<UIImage> plainImage(size_t width, size_t height)
{
    return UIImage::imageWithCGImage(CGImage::filled(width, height, { 200, 40, 40, 255 }));
}

// Rectangles that went through a turn and back differ in the last bits.
void expectNearRect(CGRect actual, CGRect expected)
{
    EXPECT_NEAR(actual.origin.x, expected.origin.x, 1e-9);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, 1e-9);
    EXPECT_NEAR(actual.size.width, expected.size.width, 1e-9);
    EXPECT_NEAR(actual.size.height, expected.size.height, 1e-9);
}

rt::Ref<PGBaseOption> fixedCropOption()
{
    auto option = rt::make<PGBaseOption>();
    option->setCrop(NSDictionary::dictionary({ { NSString::string("width"), NSNumber::numberWithInt(300) },
        { NSString::string("height"), NSNumber::numberWithInt(200) } }));
    option->setCropWidth(300);
    option->setCropHeight(200);
    return option;
}

// A 400 x 400 editing area holding a crop over a 200 x 100 picture shown centred at its own size.
class ClippingViewTest : public KeyWindowTest {
protected:
    static constexpr CGRect kImageRect { { 100, 150 }, { 200, 100 } };

    ClippingViewTest()
    {
        area = rt::make<UIView>(CGRectMake(0, 0, 400, 400));
        window->addSubview(area);
        clipping = makeClipping();
        dsp::runUntilIdle();
    }
    ~ClippingViewTest() override { area->removeFromSuperview(); }

    rt::Ref<KWClippingView> makeClipping()
    {
        auto view = rt::make<KWClippingView>(kImageRect);
        area->addSubview(view);
        view->setEditRect(area->bounds());
        view->setClippingDelegate(listener);
        view->setImage(plainImage(200, 100));
        view->setCropRect(kImageRect);
        return view;
    }

    void settle() { dsp::advance(300ms); }

    rt::Ref<UIView> area;
    rt::Ref<ClippingListener> listener = rt::make<ClippingListener>();
    rt::Ref<KWClippingView> clipping;
};

} // namespace

TEST_F(ClippingViewTest, StartsUnchangedWithTheImageFillingTheCrop)
{
    EXPECT_EQ(clipping->frame(), kImageRect);
    EXPECT_EQ(clipping->first_minimumZoomScale(), 1);
    EXPECT_EQ(clipping->zoomingView()->frame(), CGRectMake(0, 0, 200, 100));
    EXPECT_FALSE(clipping->canReset());
    EXPECT_FALSE(clipping->photoEditData());
    // Every layer lies over the zooming view's whole bounds, the image at the bottom.
    auto zooming = clipping->zoomingView();
    ASSERT_EQ(zooming->subviews().size(), 4u);
    EXPECT_EQ(zooming->subviews()[0], rt::Ref<UIView>(zooming->imageView()));
    EXPECT_EQ(zooming->subviews()[1], rt::Ref<UIView>(zooming->splashView()));
    EXPECT_EQ(zooming->subviews()[2], rt::Ref<UIView>(zooming->drawView()));
    EXPECT_EQ(zooming->subviews()[3], rt::Ref<UIView>(zooming->stickerView()));
    EXPECT_EQ(UIViewKWEditingProtocol::kw_protocolxecutor(clipping.get()), rt::Ref<UIView>(zooming));
}

TEST_F(ClippingViewTest, FourTurnsEachWayComeBackToTheStart)
{
    struct Case {
        bool clockwise;
        std::vector<int64_t> angles;
    };
    for (const Case& c : { Case { false, { 90, 180, 270, 0 } }, Case { true, { -90, -180, -270, 0 } } }) {
        std::vector<int64_t> seen;
        for (int turn = 0; turn < 4; ++turn) {
            clipping->rotateClockwise(c.clockwise);
            // A turn while the last one still runs is ignored.
            clipping->rotateClockwise(c.clockwise);
            seen.push_back(clipping->angle());
            settle();
            EXPECT_FALSE(clipping->isRotating());
        }
        EXPECT_EQ(seen, c.angles);
        EXPECT_TRUE(CGAffineTransformIsIdentity(clipping->transform()));
    }
    EXPECT_EQ(listener->endZooms, 8);
}

TEST_F(ClippingViewTest, AQuarterTurnFitsTheTurnedCropIntoTheEditArea)
{
    clipping->rotateClockwise(false);
    // The 200 x 100 crop stands up as 200 x 400 in the middle of the 400 x 400 area, twice as large.
    CGRect frame = clipping->frame();
    expectNearRect(frame, CGRectMake(100, 0, 200, 400));
    EXPECT_EQ(clipping->turnedBackSize(), CGSizeMake(400, 200));
    EXPECT_DOUBLE_EQ(clipping->zoomScale(), 2);
    EXPECT_DOUBLE_EQ(clipping->minimumZoomScale(), 2);
    EXPECT_TRUE(clipping->canReset());
    // The crop grid followed the new frame while the turn ran.
    ASSERT_FALSE(listener->followedFrames.empty());
    EXPECT_EQ(listener->followedFrames.back(), frame);
    settle();
    EXPECT_EQ(listener->endZooms, 1);
}

TEST_F(ClippingViewTest, CropModeHandsTheTurnToTheOwnerWithItsOwnOptions)
{
    clipping->setOption(fixedCropOption());
    clipping->rotateClockwise(true);
    EXPECT_EQ(listener->rotations, std::vector<int64_t> { -90 });
    EXPECT_EQ(clipping->angle(), -90);
    EXPECT_TRUE(CGAffineTransformIsIdentity(clipping->transform()));
    EXPECT_FALSE(clipping->isRotating());
    EXPECT_EQ(clipping->frame(), kImageRect);
}

TEST_F(ClippingViewTest, TheManagersOptionsDoNotPutTheFullEditorIntoCropMode)
{
    auto manager = JZQPImageManager::manager();
    auto saved = manager->option();
    manager->setOption(fixedCropOption());
    clipping->rotateClockwise(true);
    manager->setOption(saved);
    EXPECT_TRUE(listener->rotations.empty());
    EXPECT_EQ(clipping->angle(), -90);
    EXPECT_FALSE(CGAffineTransformIsIdentity(clipping->transform()));
}

TEST_F(ClippingViewTest, CropModeRefusesATurnWhileTheOwnersResetRuns)
{
    // The owner turns the image and resets the view; a second turn before that reset ended would
    // turn the image from the stale angle.
    clipping->setOption(fixedCropOption());
    listener->resetOnRotate = true;
    clipping->rotateClockwise(true);
    EXPECT_TRUE(clipping->isReseting());
    clipping->rotateClockwise(true);
    EXPECT_EQ(listener->rotations, std::vector<int64_t> { -90 });
    settle();
    clipping->rotateClockwise(true);
    EXPECT_EQ(listener->rotations, (std::vector<int64_t> { -90, -90 }));
}

TEST_F(ClippingViewTest, TurningByAnAngleOutsideTheQuarterTurnsLeavesItUnturned)
{
    clipping->transformRotate(45);
    EXPECT_TRUE(CGAffineTransformIsIdentity(clipping->transform()));
}

TEST_F(ClippingViewTest, EditStateRoundTripsThroughAFreshView)
{
    // The editing view commits the turned crop as the grid shows it.
    clipping->rotateClockwise(false);
    settle();
    clipping->setCropRect(clipping->frame());
    auto data = clipping->photoEditData();
    ASSERT_TRUE(data);
    auto clip = rt::dynamicCast<NSDictionary>(data->objectForKey("KWClippingViewData"));
    ASSERT_TRUE(clip);
    std::vector<std::string> keys;
    for (const auto& [key, value] : *clip)
        keys.push_back(rt::dynamicCast<NSString>(key)->utf8());
    EXPECT_EQ(keys,
        (std::vector<std::string> { "KWClippingViewData_frame", "KWClippingViewData_zoomScale",
            "KWClippingViewData_contentSize", "KWClippingViewData_contentOffset",
            "KWClippingViewData_minimumZoomScale", "KWClippingViewData_maximumZoomScale",
            "KWClippingViewData_clipsToBounds", "KWClippingViewData_first_minimumZoomScale",
            "KWClippingViewData_transform", "KWClippingViewData_angle" }));
    // Empty layers add nothing.
    EXPECT_FALSE(data->objectForKey("KWClippingViewData_zoomingView"));

    auto restored = makeClipping();
    restored->setPhotoEditData(data);
    EXPECT_EQ(restored->angle(), 90);
    EXPECT_EQ(restored->transform(), clipping->transform());
    EXPECT_EQ(restored->saveRect(), clipping->saveRect());
    expectNearRect(restored->frame(), clipping->frame());
    EXPECT_EQ(restored->zoomScale(), clipping->zoomScale());
    EXPECT_EQ(restored->contentOffset(), clipping->contentOffset());
    EXPECT_TRUE(restored->canReset());

    // An edit state without the crop's entry leaves the geometry as it is.
    restored->setPhotoEditData(nullptr);
    EXPECT_EQ(restored->angle(), 90);
}

TEST_F(ClippingViewTest, UnusableEditStateEntriesKeepTheGeometry)
{
    double nan = std::nan("");
    auto clip = NSDictionary::dictionary({
        { NSString::string("KWClippingViewData_frame"),
            NSValue::valueWithCGRect(CGRectMake(nan, 0, INFINITY, 10)) },
        { NSString::string("KWClippingViewData_zoomScale"), NSNumber::numberWithDouble(nan) },
        { NSString::string("KWClippingViewData_minimumZoomScale"), NSNumber::numberWithDouble(-3) },
        { NSString::string("KWClippingViewData_maximumZoomScale"), NSString::string("5") },
        { NSString::string("KWClippingViewData_transform"),
            NSValue::valueWithCGAffineTransform(CGAffineTransformMake(nan, 0, 0, 1, 0, 0)) },
    });
    clipping->setPhotoEditData(
        NSDictionary::dictionary({ { NSString::string("KWClippingViewData"), clip } }));
    EXPECT_EQ(clipping->frame(), kImageRect);
    EXPECT_EQ(clipping->zoomScale(), 1);
    EXPECT_EQ(clipping->minimumZoomScale(), 1);
    EXPECT_TRUE(CGAffineTransformIsIdentity(clipping->transform()));
    EXPECT_FALSE(clipping->canReset());
}

TEST_F(ClippingViewTest, AnEditStateAngleOffTheQuarterTurnsIsIgnored)
{
    for (long long angle : { 45LL, 360LL, -450LL, std::numeric_limits<long long>::max() }) {
        auto clip = NSDictionary::dictionary(
            { { NSString::string("KWClippingViewData_angle"), NSNumber::numberWithLongLong(angle) } });
        clipping->setPhotoEditData(
            NSDictionary::dictionary({ { NSString::string("KWClippingViewData"), clip } }));
        EXPECT_EQ(clipping->angle(), 0) << angle;
        // The next turn is a quarter turn of the view, not a change of the crop's sides alone.
        clipping->rotateClockwise(false);
        settle();
        EXPECT_EQ(clipping->angle(), 90) << angle;
        expectNearRect(clipping->frame(), CGRectMake(100, 0, 200, 400));
        EXPECT_FALSE(CGAffineTransformIsIdentity(clipping->transform())) << angle;
        clipping->reset();
        settle();
    }
}

TEST_F(ClippingViewTest, WideningCoversWhatRunsPastTheImageBeyondTheTolerance)
{
    // A 100-point crop inside the 200-point image, which spans x 150 to 350 in the area.
    clipping->setCropRect(CGRectMake(150, 150, 100, 100));
    ASSERT_EQ(clipping->cappedCropRectInImageRectWithCropRect(CGRectMake(0, 0, 1000, 1000)),
        CGRectMake(150, 150, 200, 100));
    struct Case {
        double x;
        double expectedWidth;
    };
    for (const Case& c : { Case { 160, 100 }, Case { 230.4, 100 }, Case { 231, 120 } }) {
        clipping->setCropRect(CGRectMake(150, 150, 100, 100));
        clipping->zoomInToRect(CGRectMake(c.x, 150, 120, 100));
        EXPECT_EQ(clipping->frame().size.width, c.expectedWidth) << c.x;
        EXPECT_EQ(clipping->frame().origin.x, 150) << c.x;
    }
}

TEST_F(ClippingViewTest, CappingMovesTheStartOntoTheImageAndKeepsTheWidth)
{
    EXPECT_EQ(clipping->cappedCropRectInImageRectWithCropRect(CGRectMake(90, 160, 100, 50)),
        CGRectMake(100, 160, 100, 50));
    EXPECT_EQ(clipping->cappedCropRectInImageRectWithCropRect(CGRectMake(250, 200, 100, 100)),
        CGRectMake(250, 200, 50, 50));
}

TEST_F(ClippingViewTest, AResetDuringAResetIsIgnoredAndRunsAgainAfterwards)
{
    clipping->rotateClockwise(false);
    settle();
    listener->endZooms = 0;
    clipping->reset();
    EXPECT_TRUE(clipping->isReseting());
    EXPECT_EQ(clipping->angle(), 0);
    EXPECT_FALSE(clipping->canReset());
    clipping->rotateClockwise(false);
    settle();
    EXPECT_EQ(clipping->angle(), 90);
    clipping->reset();
    clipping->reset();
    settle();
    EXPECT_FALSE(clipping->isReseting());
    EXPECT_EQ(listener->endZooms, 3);
    EXPECT_EQ(clipping->angle(), 0);
    EXPECT_EQ(clipping->frame(), kImageRect);
    clipping->reset();
    EXPECT_TRUE(clipping->isReseting());
    settle();
    EXPECT_FALSE(clipping->isReseting());
}

TEST_F(ClippingViewTest, AResetTowardsARectangleEndsWithItsZoomOut)
{
    clipping->resetToRect(CGRectMake(150, 150, 100, 100));
    EXPECT_TRUE(clipping->isReseting());
    settle();
    EXPECT_FALSE(clipping->isReseting());
}

TEST_F(ClippingViewTest, AResetWhoseZoomOutIsSkippedWhileDraggingEndsAtOnce)
{
    clipping->setUseGesture(true);
    ui::TouchDriver touches(*window);
    CGPoint start = clipping->convertPointToView(CGPointMake(100, 50), nullptr);
    size_t finger = touches.down(start);
    for (int step = 1; step <= 6; ++step) {
        touches.wait(1.0 / 60);
        touches.move(finger, { start.x + 8 * step, start.y });
    }
    ASSERT_TRUE(clipping->isDragging());
    clipping->resetToRect(CGRectMake(150, 150, 100, 100));
    EXPECT_FALSE(clipping->isReseting());
    touches.up(finger);
    settle();
    dsp::advance(3s);
    clipping->reset();
    EXPECT_TRUE(clipping->isReseting());
    settle();
}

TEST_F(ClippingViewTest, ZoomingOutFitsTheCropIntoTheEditArea)
{
    clipping->setCropRect(CGRectMake(150, 150, 100, 100));
    bool completed = false;
    // The grid shrank to the 80-point square 10 points in from the crop's corner.
    clipping->zoomOutToRect(CGRectMake(160, 160, 80, 80), [&] { completed = true; });
    // It grows fivefold to fill the 400-point area, and the content follows so that the same part
    // of the picture shows.
    EXPECT_EQ(clipping->frame(), CGRectMake(0, 0, 400, 400));
    EXPECT_EQ(clipping->saveRect(), CGRectMake(0, 0, 400, 400));
    EXPECT_DOUBLE_EQ(clipping->zoomScale(), 5);
    EXPECT_DOUBLE_EQ(clipping->minimumZoomScale(), 4);
    EXPECT_EQ(clipping->contentSize(), CGSizeMake(1000, 500));
    EXPECT_EQ(clipping->contentOffset(), CGPointMake(50, 50));
    EXPECT_EQ(listener->followedFrames.back(), CGRectMake(0, 0, 400, 400));
    EXPECT_FALSE(completed);
    settle();
    EXPECT_TRUE(completed);
    EXPECT_EQ(listener->endZooms, 1);

    // A crop that is already the rectangle is only centred.
    clipping->setCropRect(CGRectMake(10, 20, 300, 300));
    clipping->zoomOutToRect(CGRectMake(10, 20, 300, 300), nullptr);
    EXPECT_EQ(clipping->frame(), CGRectMake(50, 50, 300, 300));
    settle();
    EXPECT_EQ(listener->endZooms, 2);
}

TEST_F(ClippingViewTest, DraggingTheContentIsReported)
{
    clipping->setUseGesture(true);
    clipping->setCropRect(CGRectMake(150, 150, 100, 100));
    ui::touchDrag(*window, clipping->convertPointToView(CGPointMake(80, 50), nullptr),
        clipping->convertPointToView(CGPointMake(40, 50), nullptr), 0.5, 20);
    dsp::advance(3s);
    ASSERT_FALSE(listener->moves.empty());
    EXPECT_EQ(listener->moves.front(), "drag");
    EXPECT_EQ(listener->moves.back(), "end");
    EXPECT_GT(clipping->contentOffset().x, 0);
}

TEST_F(ClippingViewTest, OnlyLayersHoldingSomethingAreCaptured)
{
    // Empty drawing and item layers give nothing.
    EXPECT_FALSE(clipping->editOtherImagesInRect(kImageRect, 0));
    // Any other view above the image counts.
    auto mark = rt::make<UIView>(CGRectMake(0, 0, 100, 100));
    mark->setBackgroundColor(UIColor::colorWithRed(0, 1, 0, 1));
    clipping->zoomingView()->addSubview(mark);
    auto capture = clipping->editOtherImagesInRect(CGRectMake(100, 150, 200, 100), 0);
    ASSERT_TRUE(capture);
    EXPECT_EQ(capture->size(), CGSizeMake(200, 100));
    auto turned = clipping->editOtherImagesInRect(CGRectMake(100, 150, 200, 100), M_PI / 2);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->size().width, std::round(turned->size().width));
    EXPECT_GT(turned->size().height, turned->size().width);
}

TEST_F(ClippingViewTest, WithoutGesturesTheCropDoesNotMove)
{
    // A crop inside the picture, where a drag that the view takes moves the content for good (the
    // whole picture would only bounce back).
    clipping->setCropRect(CGRectMake(150, 150, 100, 100));
    CGPoint offset = clipping->contentOffset();
    ui::touchDrag(*window, clipping->convertPointToView(CGPointMake(80, 50), nullptr),
        clipping->convertPointToView(CGPointMake(40, 50), nullptr), 0.5, 20);
    dsp::advance(3s);
    EXPECT_EQ(clipping->contentOffset(), offset);
    EXPECT_TRUE(listener->moves.empty());
}

TEST_F(ClippingViewTest, ItemsFarOutsideTheVisibleAreaMustComeBack)
{
    auto zooming = clipping->zoomingView();
    auto moveCenter = zooming->stickerView()->moveCenter();
    ASSERT_TRUE(moveCenter);
    ASSERT_EQ(moveCenter, zooming->moveCenter());
    // The visible 200 x 100 window less 44 points on each side is (44, 44, 112, 12).
    EXPECT_FALSE(moveCenter->call<bool>(CGRectMake(90, 40, 20, 20)));
    EXPECT_TRUE(moveCenter->call<bool>(CGRectMake(0, 0, 20, 20)));
    EXPECT_TRUE(moveCenter->call<bool>(CGRectMake(170, 60, 20, 20)));
    // At a screen scale of 2 the margin is 22 points.
    UIViewKWEditingProtocol::setScreenScale(clipping.get(), 2);
    EXPECT_FALSE(moveCenter->call<bool>(CGRectMake(0, 0, 30, 30)));
}

TEST_F(ClippingViewTest, HitsOnTheContentAnswerTheClippingView)
{
    // The item layer and the image take touches, the drawing layers do not.
    auto zooming = clipping->zoomingView();
    zooming->imageView()->setUserInteractionEnabled(false);
    zooming->stickerView()->setUserInteractionEnabled(false);
    EXPECT_EQ(clipping->hitTest(CGPointMake(50, 50), nullptr), rt::Ref<UIView>(clipping));
    // The item layer takes touches only on its items: beside them they reach the image.
    zooming->stickerView()->setUserInteractionEnabled(true);
    EXPECT_EQ(clipping->hitTest(CGPointMake(50, 50), nullptr), rt::Ref<UIView>(clipping));
}

TEST_F(ClippingViewTest, CancelRestoresTheGeometryBeforeTheLastCrop)
{
    CGPoint offset = clipping->contentOffset();
    clipping->setCropRect(CGRectMake(150, 160, 80, 60));
    EXPECT_EQ(clipping->cropRect(), CGRectMake(150, 160, 80, 60));
    clipping->cancel();
    EXPECT_EQ(clipping->frame(), kImageRect);
    EXPECT_EQ(clipping->contentOffset(), offset);
    EXPECT_EQ(clipping->saveRect(), kImageRect);
}

TEST(ZoomingViewContextTest, TheImagesShapeChoosesTheDisplayContext)
{
    dsp::VirtualClockScope clock;
    UIScreen::setMainScreen(CGSizeMake(390, 844), 3, UIEdgeInsetsZero);
    struct Case {
        size_t width;
        size_t height;
        long type;
    };
    for (const Case& c : { Case { 100, 2000, KWContextTypeLargeImage },
             Case { 1000, 1000, KWContextTypeDefault }, Case { 100, 1250, KWContextTypeDefault },
             Case { 4880, 4000, KWContextTypeLargeImage }, Case { 0, 0, KWContextTypeDefault } }) {
        auto image = UIImage::imageWithCGImage(CGImage::filled(c.width, c.height, { 0, 0, 0, 255 }));
        if (!image)
            continue;
        EXPECT_EQ(KWZoomingView::contextTypeForImage(*image), c.type) << c.width << "x" << c.height;
    }
    auto frame = UIImage::imageWithCGImage(CGImage::filled(100, 2000, { 0, 0, 0, 255 }));
    auto animated = UIImage::animatedImageWithImages({ frame, frame }, 1);
    EXPECT_EQ(KWZoomingView::contextTypeForImage(*animated), KWContextTypeDefault);

    auto zooming = rt::make<KWZoomingView>(CGRectMake(0, 0, 10, 200));
    zooming->setImage(frame);
    EXPECT_EQ(zooming->imageView()->contextType(), KWContextTypeLargeImage);
    zooming->setImage(animated);
    EXPECT_EQ(zooming->imageView()->contextType(), KWContextTypeDefault);
    UIScreen::resetForTests();
}
