// The download ring's geometry and look, and the zoomable view: the fit rule with its snap, the
// zoom limit for wide photos, double and single taps through real touches, the ring and progress
// of cloud downloads, and a recycled view dropping what arrives late for its previous asset.
#include "picker/JZQPPhotoPreviewView.h"

#include "picker/JZQPPreviewPages_test.h"
#include "picker/JZQPProgressView.h"
#include "platform/coregraphics/CGImageDestination.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/uikit/UIKitDriverTouches.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <span>
#include <vector>

namespace {

constexpr double kJZQPViewTestNaN = std::numeric_limits<double>::quiet_NaN();

rt::Ref<UIImage> jzqpViewTestPicture(size_t width, size_t height)
{
    return UIImage::imageWithCGImage(phototest::pictureOf(width, height));
}

// The ring is an arc from twelve o'clock, clockwise on the screen, as long as the fraction says;
// what is no fraction draws no arc, and more than a whole turn draws one turn.
TEST(JZQPProgressView, TheRingRunsClockwiseFromTheTopForTheFraction)
{
    struct Case {
        double progress;
        double sweep; // of a whole turn
    };
    const Case cases[] = {
        { 0.3, 0.3 },
        { 0.5, 0.5 },
        { 0.02, 0.02 },
        { 1, 1 },
        { 2, 1 },
        { 0, 0 },
        { -1, 0 },
        { kJZQPViewTestNaN, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.progress);
        auto ring = rt::make<JZQPProgressView>();
        ring->setFrame({ { 0, 0 }, { 40, 40 } });
        ring->setProgress(c.progress);
        auto layer = ring->progressLayer();
        ASSERT_TRUE(layer->path());
        const CGPath& path = *layer->path();
        ASSERT_FALSE(path.elements().empty());
        CGPoint start = path.elements().front().points[0];
        EXPECT_NEAR(start.x, 20, 1e-9);
        EXPECT_NEAR(start.y, 0, 1e-9);
        double angle = -std::numbers::pi / 2 + 2 * std::numbers::pi * c.sweep;
        CGPoint end = *path.currentPoint();
        EXPECT_NEAR(end.x, 20 + 20 * std::cos(angle), 1e-6);
        EXPECT_NEAR(end.y, 20 + 20 * std::sin(angle), 1e-6);
        if (c.sweep > 0) {
            // Clockwise on a y-down screen: the first stretch heads right from the top.
            ASSERT_GE(path.elements().size(), 2u);
            EXPECT_GT(path.elements()[1].points[2].x, 20);
        } else {
            EXPECT_LE(path.elements().size(), 2u);
        }
    }
}

TEST(JZQPProgressView, TheRingIsAWhiteRoundCappedStrokeWithAShadowThatFollowsTheViewSize)
{
    auto ring = rt::make<JZQPProgressView>();
    ring->setFrame({ { 0, 0 }, { 40, 40 } });
    ring->setProgress(0.25);
    auto layer = ring->progressLayer();
    EXPECT_EQ(layer->lineWidth(), 5);
    EXPECT_EQ(layer->lineCap(), kCALineCapRound);
    EXPECT_EQ(layer->strokeColor(), UIColor::whiteColor()->CGColor());
    EXPECT_EQ(layer->shadowOffset(), (CGSize { 1, 1 }));
    EXPECT_FLOAT_EQ(layer->shadowOpacity(), 0.5f);
    EXPECT_EQ(layer->shadowRadius(), 2);
    EXPECT_EQ(layer->shadowColor(), UIColor::blackColor()->CGColor());

    ring->setFrame({ { 5, 5 }, { 60, 60 } });
    EXPECT_EQ(layer->frame(), (CGRect { { 0, 0 }, { 60, 60 } }));
    CGPoint end = *layer->path()->currentPoint();
    // A quarter turn on a radius of 30 from the top ends at three o'clock.
    EXPECT_NEAR(end.x, 60, 1e-6);
    EXPECT_NEAR(end.y, 30, 1e-6);
}

// On its own view, where a ring is a large part of the picture (on a whole screen the default
// tolerance would hide it).
TEST(JZQPProgressView, TheRingAtThreeTenthsLooksRight)
{
    auto backdrop = rt::make<UIView>(CGRect { { 0, 0 }, { 60, 60 } });
    backdrop->setBackgroundColor(UIColor::colorWithWhite(0.2, 1));
    auto ring = rt::make<JZQPProgressView>();
    ring->setFrame({ { 10, 10 }, { 40, 40 } });
    ring->setProgress(0.3);
    backdrop->addSubview(ring);
    backdrop->layoutIfNeeded();
    auto image = UIViewRenderImage(*backdrop, 2);
    ASSERT_TRUE(image);
    auto expected = (std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / "preview-ring.png").string();
    cg::ImageTolerance strict;
    strict.maxDifferingFraction = 0.001;
    auto result = cg::compareWithExpectedPNG(*image->CGImage(), expected, strict);
    EXPECT_TRUE(result.matched) << result.message;
}

// The container for a picture in a view 300 wide (its scroll view 280) and of the given height.
TEST(JZQPPhotoPreviewView, FitsThePictureSnapsAPointAndTakesTheFullHeightWithoutOne)
{
    struct Case {
        const char* name;
        size_t width, height; // 0 × 0: no picture yet
        double viewHeight;
        CGRect container;
        double contentHeight;
        bool bounces;
    };
    const Case cases[] = {
        { "nothing yet", 0, 0, 600, { { 0, 0 }, { 280, 600 } }, 600, false },
        { "wide, centred", 400, 200, 600, { { 0, 230 }, { 280, 140 } }, 600, false },
        { "tall, from the top", 100, 400, 600, { { 0, 0 }, { 280, 1120 } }, 1120, true },
        { "a sliver", 4000, 2, 600, { { 0, 0 }, { 280, 600 } }, 600, false },
        { "half a point taller", 280, 600, 599.5, { { 0, 0 }, { 280, 599.5 } }, 599.5, false },
        { "a point taller", 280, 600, 599, { { 0, 0 }, { 280, 599 } }, 599, false },
        { "two points taller", 280, 600, 598, { { 0, 0 }, { 280, 600 } }, 600, true },
        { "floored", 300, 301, 600, { { 0, 160 }, { 280, 280 } }, 600, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = rt::make<JZQPPhotoPreviewView>(CGRect { { 0, 0 }, { 300, c.viewHeight } });
        view->layoutIfNeeded();
        if (c.width)
            view->imageView()->setImage(jzqpViewTestPicture(c.width, c.height));
        view->resizeSubviews();
        EXPECT_EQ(view->scrollView()->frame(), (CGRect { { 10, 0 }, { 280, c.viewHeight } }));
        EXPECT_EQ(view->imageContainerView()->frame(), c.container);
        EXPECT_EQ(view->imageView()->frame(), (CGRect { { 0, 0 }, c.container.size }));
        EXPECT_EQ(view->scrollView()->contentSize(), (CGSize { 280, c.contentHeight }));
        EXPECT_EQ(view->scrollView()->alwaysBounceVertical(), c.bounces);
        EXPECT_EQ(view->progressView()->frame(), (CGRect { { 130, (c.viewHeight - 40) / 2 }, { 40, 40 } }));
    }
}

TEST(JZQPPhotoPreviewView, TheZoomLimitGrowsForWidePhotosAndNeverDividesByNothing)
{
    struct Case {
        double width, height;
        bool crop;
        double limit;
    };
    const Case cases[] = {
        { 3000, 1000, false, 5 },
        { 1200, 1000, false, 2.5 },
        { 1500, 1000, false, 2.5 },
        { 1000, 3000, false, 2.5 },
        { 3000, 1000, true, 8 },
        { 1200, 1000, true, 4 },
        // Audio has no pixels; broken records may lack a side.
        { 0, 0, false, 2.5 },
        { 3000, 0, false, 2.5 },
        { kJZQPViewTestNaN, 1000, false, 2.5 },
        { std::numeric_limits<double>::infinity(), 1000, false, 2.5 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_DOUBLE_EQ(JZQPPhotoPreviewView::maximumZoomScaleForPixels(c.width, c.height, c.crop), c.limit);
    }
}

class JZQPPhotoPreviewViewTest : public JZQPPreviewPagesTest {
protected:
    // A view of 300 × 600 at the root of its own tree, for touches.
    rt::Ref<JZQPPhotoPreviewView> placedView()
    {
        root = rt::make<UIView>(CGRect { { 0, 0 }, { 300, 600 } });
        auto view = rt::make<JZQPPhotoPreviewView>(CGRect { { 0, 0 }, { 300, 600 } });
        root->addSubview(view);
        root->layoutIfNeeded();
        return view;
    }
    rt::Ref<UIView> root;
};

TEST_F(JZQPPhotoPreviewViewTest, EachAssetSetsTheZoomLimitForItsProportions)
{
    load(R"({"assets": [
        {"id": "pano", "file": "pano.jpg", "type": "image", "size": [3000, 1000]},
        {"id": "photo", "file": "photo.jpg", "type": "image", "size": [1200, 1000]},
        {"id": "sound", "file": "sound.m4a", "type": "audio"}],
      "albums": [{"id": "roll", "type": 2, "subtype": 209, "title": "Recents"}]})");
    auto view = placedView();
    view->setAsset(asset("pano"));
    EXPECT_DOUBLE_EQ(view->scrollView()->maximumZoomScale(), 5);
    view->setAllowCrop(true);
    EXPECT_DOUBLE_EQ(view->scrollView()->maximumZoomScale(), 8);
    view->setAllowCrop(false);
    view->setAsset(asset("photo"));
    EXPECT_DOUBLE_EQ(view->scrollView()->maximumZoomScale(), 2.5);
    view->setAsset(asset("sound"));
    EXPECT_DOUBLE_EQ(view->scrollView()->maximumZoomScale(), 2.5);
}

// A double tap zooms in around the point, keeping the zoomed picture centred while it is smaller
// than the view; a second double tap returns to the fit; a single tap reaches the block only once
// the double tap has failed.
TEST_F(JZQPPhotoPreviewViewTest, DoubleTapZoomsAroundThePointAndBackAndASingleTapWaitsForIt)
{
    auto view = placedView();
    int singleTaps = 0;
    view->setSingleTapGestureBlock([&] { ++singleTaps; });
    view->imageView()->setImage(jzqpViewTestPicture(280, 210));
    view->resizeSubviews();
    ASSERT_EQ(view->imageContainerView()->frame(), (CGRect { { 0, 195 }, { 280, 210 } }));

    ui::playTouches(*root, ui::tapScript({ 150, 300 }, 2, 1));
    // The rectangle is the view's size over the limit (120 × 240) around the tapped point (140,
    // 105 in the picture): the width decides, 280 ÷ 120.
    EXPECT_NEAR(view->scrollView()->zoomScale(), 280.0 / 120.0, 1e-9);
    CGSize content = view->scrollView()->contentSize();
    EXPECT_NEAR(content.height, 210 * 280.0 / 120.0, 1e-6);
    // Lower than the view: centred in it.
    EXPECT_NEAR(view->imageContainerView()->center().y, 300, 1e-6);
    EXPECT_NEAR(view->imageContainerView()->center().x, content.width / 2, 1e-6);
    // The tapped point stays in the middle of the visible width.
    CGRect visible = view->scrollView()->bounds();
    EXPECT_NEAR((visible.origin.x + visible.size.width / 2) / view->scrollView()->zoomScale(), 140, 1e-6);

    ui::TouchDriver(*root).wait(1);
    EXPECT_EQ(singleTaps, 0);

    ui::playTouches(*root, ui::tapScript({ 150, 300 }, 2, 1));
    ui::TouchDriver(*root).wait(1);
    EXPECT_DOUBLE_EQ(view->scrollView()->zoomScale(), 1);
    EXPECT_EQ(view->scrollView()->contentInset(), UIEdgeInsetsZero);
    EXPECT_EQ(singleTaps, 0);

    ui::playTouches(*root, ui::tapScript({ 150, 300 }, 1, 1));
    EXPECT_EQ(singleTaps, 0);
    ui::TouchDriver(*root).wait(1);
    EXPECT_EQ(singleTaps, 1);
    EXPECT_DOUBLE_EQ(view->scrollView()->zoomScale(), 1);
}

// A cloud download shows the ring from 0.02, tells each fraction below 1 to the block, and the
// picture hides the ring and tells 1.
TEST_F(JZQPPhotoPreviewViewTest, ACloudDownloadShowsTheRingAndTellsItsProgress)
{
    m_photos.writeJPEG("cloud.jpg", 160, 120);
    load(R"({"assets": [{"id": "cloud", "file": "cloud.jpg", "cloud": {"progress": [0.001, 0.5, 1]}}],
      "albums": [{"id": "roll", "type": 2, "subtype": 209, "title": "Recents"}]})");
    auto view = placedView();
    struct Heard {
        double progress;
        bool ringShown;
        double ring;
    };
    std::vector<Heard> heard;
    view->setImageProgressUpdateBlock([&](double progress) {
        heard.push_back({ progress, !view->progressView()->isHidden(), view->progressView()->progress() });
    });
    view->setAsset(asset("cloud"));
    EXPECT_NE(view->imageRequestID(), 0);
    ASSERT_TRUE(runUntil([&] { return view->imageView()->image() && view->imageRequestID() == 0; }));
    settle();
    ASSERT_EQ(heard.size(), 3u);
    EXPECT_DOUBLE_EQ(heard[0].progress, 0.02);
    EXPECT_TRUE(heard[0].ringShown);
    EXPECT_DOUBLE_EQ(heard[0].ring, 0.02);
    EXPECT_DOUBLE_EQ(heard[1].progress, 0.5);
    EXPECT_TRUE(heard[1].ringShown);
    EXPECT_DOUBLE_EQ(heard[2].progress, 1.0);
    EXPECT_FALSE(heard[2].ringShown);
    EXPECT_TRUE(view->progressView()->isHidden());
    EXPECT_EQ(view->imageRequestID(), 0);
}

// Swiping on between cloud photos: whatever comes for the previous asset, answered already or
// still waiting to start, never shows on the view.
TEST_F(JZQPPhotoPreviewViewTest, ANewAssetDropsThePreviousAssetsLateProgressAndPicture)
{
    m_photos.writeJPEG("first.jpg", 160, 120);
    m_photos.writeJPEG("second.jpg", 90, 160);
    load(R"({"assets": [
        {"id": "first", "file": "first.jpg", "cloud": {"progress": [0.3, 0.6, 1]}},
        {"id": "second", "file": "second.jpg", "cloud": {"progress": [0.25, 1]}}],
      "albums": [{"id": "roll", "type": 2, "subtype": 209, "title": "Recents"}]})");
    for (bool answeredFirst : { true, false }) {
        SCOPED_TRACE(answeredFirst ? "the first asset answered before the switch" : "still waiting");
        photos::resetImageRequestsForTests();
        auto view = placedView();
        std::vector<double> heard;
        view->setImageProgressUpdateBlock([&](double progress) { heard.push_back(progress); });
        if (!answeredFirst)
            photos::holdImageRequests();
        view->setAsset(asset("first"));
        PHImageRequestID first = view->imageRequestID();
        if (answeredFirst) {
            ASSERT_TRUE(photos::waitForImageRequests(120)); // its answers now wait on main
        }
        view->setAsset(asset("second"));
        // Nothing of the first photo while the second loads.
        EXPECT_FALSE(view->imageView()->image());
        if (!answeredFirst)
            photos::releaseImageRequests();
        ASSERT_TRUE(runUntil([&] { return view->imageView()->image() && view->imageRequestID() == 0; }));
        settle();
        // The download is drawn at the request's size: the second photo's proportions tell it.
        CGSize shown = view->imageView()->image()->size();
        EXPECT_NEAR(shown.width / shown.height, 90.0 / 160.0, 0.01);
        EXPECT_EQ(heard, (std::vector<double> { 0.25, 1.0 }));
        EXPECT_TRUE(view->progressView()->isHidden());
        if (!answeredFirst) {
            // The waiting request was cancelled before it started, so the first photo's download
            // never began.
            bool cancelled = false;
            for (const auto& record : photos::imageRequestLog()) {
                if (record.requestID == first) {
                    for (const auto& delivery : record.deliveries)
                        cancelled = cancelled || delivery.cancelled;
                }
                EXPECT_FALSE(
                    record.assetIdentifier == "first" && record.kind == photos::ImageRequestKind::Data);
            }
            EXPECT_TRUE(cancelled);
        }
    }
}

// A download that fails takes the ring away, leaves nothing in flight and tells the block 0, so
// that nothing waits for a picture that will not come.
TEST_F(JZQPPhotoPreviewViewTest, AFailedDownloadHidesTheRingAndEndsTheRequest)
{
    m_photos.writeJPEG("lost.jpg", 160, 120);
    load(R"({"assets": [{"id": "lost", "file": "lost.jpg", "cloud": {"progress": [0.4], "fails": true}}],
      "albums": [{"id": "roll", "type": 2, "subtype": 209, "title": "Recents"}]})");
    auto view = placedView();
    std::vector<std::pair<double, bool>> heard; // with the ring shown
    view->setImageProgressUpdateBlock(
        [&](double progress) { heard.emplace_back(progress, !view->progressView()->isHidden()); });
    view->setAsset(asset("lost"));
    ASSERT_NE(view->imageRequestID(), 0);
    ASSERT_TRUE(runUntil([&] { return view->imageRequestID() == 0; }));
    settle();
    EXPECT_EQ(heard, (std::vector<std::pair<double, bool>> { { 0.4, true }, { 0.0, false } }));
    EXPECT_TRUE(view->progressView()->isHidden());
    EXPECT_FALSE(view->imageView()->image());
}

// No model: a picture shown goes, and a request still on its way is cancelled and shows nothing.
TEST_F(JZQPPhotoPreviewViewTest, NoModelCancelsTheRequestAndClearsThePicture)
{
    m_photos.writeJPEG("photo.jpg", 160, 120);
    load(R"({"assets": [{"id": "photo", "file": "photo.jpg", "cloud": {"progress": [0.5, 1]}}],
      "albums": [{"id": "roll", "type": 2, "subtype": 209, "title": "Recents"}]})");
    for (bool shownFirst : { true, false }) {
        SCOPED_TRACE(shownFirst ? "a picture shown" : "a request on its way");
        photos::resetImageRequestsForTests();
        auto view = placedView();
        std::vector<double> heard;
        view->setImageProgressUpdateBlock([&](double progress) { heard.push_back(progress); });
        if (!shownFirst)
            photos::holdImageRequests();
        view->setModel(JZQPAssetModel::modelWithAsset(asset("photo"), JZQPAssetModelMediaTypePhoto));
        PHImageRequestID request = view->imageRequestID();
        ASSERT_NE(request, 0);
        if (shownFirst) {
            ASSERT_TRUE(runUntil([&] { return view->imageView()->image() && view->imageRequestID() == 0; }));
            settle();
            heard.clear();
        }
        view->setModel(nullptr);
        EXPECT_FALSE(view->imageView()->image());
        EXPECT_EQ(view->imageRequestID(), 0);
        photos::releaseImageRequests();
        settle();
        EXPECT_FALSE(view->imageView()->image());
        EXPECT_TRUE(view->progressView()->isHidden());
        EXPECT_TRUE(heard.empty());
        if (!shownFirst) {
            auto log = photos::imageRequestLog();
            ASSERT_EQ(log.size(), 1u);
            ASSERT_EQ(log[0].deliveries.size(), 1u);
            EXPECT_TRUE(log[0].deliveries[0].cancelled);
        }
    }
}

// A GIF shows its still first, then its frames; the file's data is asked for once, and the full
// still, held back by the library until the frames show, does not stop the animation.
TEST_F(JZQPPhotoPreviewViewTest, AGifModelAnimatesItsFramesAfterTheStill)
{
    cg::GIFFrame frame { phototest::pictureOf(40, 30), 10 };
    std::vector<cg::GIFFrame> frames { frame, frame, frame };
    m_photos.writeBytes("moving.gif", *cg::encodeGIF(frames, 0));
    load(R"({"assets": [{"id": "gif", "file": "moving.gif", "degraded": true}],
      "albums": [{"id": "roll", "type": 2, "subtype": 209, "title": "Recents"}]})");
    auto view = placedView();
    photos::holdFinalImages();
    view->setModel(JZQPAssetModel::modelWithAsset(asset("gif"), JZQPAssetModelMediaTypePhotoGif));
    auto shownFrames = [&] {
        auto image = view->imageView()->image();
        return image ? image->images().size() : 0;
    };
    ASSERT_TRUE(runUntil([&] { return shownFrames() == 3; }));
    auto stills = [] {
        size_t delivered = 0;
        for (const auto& record : photos::imageRequestLog())
            if (record.kind == photos::ImageRequestKind::Image) {
                for (const auto& delivery : record.deliveries)
                    delivered += delivery.hasResult ? 1 : 0;
            }
        return delivered;
    };
    ASSERT_EQ(stills(), 1u); // only the degraded one so far

    photos::releaseImageRequests();
    settle();
    ASSERT_EQ(stills(), 2u);
    EXPECT_EQ(shownFrames(), 3u);
    EXPECT_EQ(view->imageContainerView()->frame(), (CGRect { { 0, 195 }, { 280, 210 } }));
    size_t dataRequests = 0;
    for (const auto& record : photos::imageRequestLog())
        dataRequests += record.kind == photos::ImageRequestKind::Data ? 1 : 0;
    EXPECT_EQ(dataRequests, 1u);
}

TEST_F(JZQPPhotoPreviewViewTest, AZoomedPhotoLooksRight)
{
    m_photos.writeJPEG("photo.jpg", 160, 120);
    load(R"({"assets": [{"id": "photo", "file": "photo.jpg"}],
      "albums": [{"id": "roll", "type": 2, "subtype": 209, "title": "Recents"}]})");
    root = rt::make<UIView>(CGRect { { 0, 0 }, { 200, 300 } });
    root->setBackgroundColor(UIColor::blackColor());
    auto view = rt::make<JZQPPhotoPreviewView>(CGRect { { 0, 0 }, { 200, 300 } });
    root->addSubview(view);
    root->layoutIfNeeded();
    view->setAsset(asset("photo"));
    ASSERT_TRUE(runUntil([&] { return view->imageRequestID() == 0 && view->imageView()->image(); }));
    settle();
    // Into the lighter top-left quarter.
    ui::playTouches(*root, ui::tapScript({ 60, 120 }, 2, 1));
    ui::TouchDriver(*root).wait(1);
    ASSERT_GT(view->scrollView()->zoomScale(), 1);
    expectPicture(*root, 1, "preview-zoomed-photo.png");
}

} // namespace
