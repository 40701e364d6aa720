// Large images through tiles: the cut of a bitmap into tiles, the abandoning of a cut that a newer
// one overtook, the drawing of a tile for a tiled layer's request, and a 1000 × 30000 picture shown
// by the display view through its tiled surface (stored picture in testdata/, refreshed with
// ZYL_UPDATE_EXPECTED_IMAGES=1).
#include "editor/EditorScreens_test.h"
#include "editor/KWContextImageView.h"
#include "editor/KWLTiledLayer.h"
#include "editor/KWLView.h"
#include "editor/KWLViewContext.h"
#include "editor/KWZoomingView.h"

#include "platform/coregraphics/CGContext.h"
#include "platform/dispatch/MainLoop.h"
#include "platform/dispatch/WorkerPool.h"
#include "platform/uikit/UIViewRendering.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// One band colour every 3000 rows, darker on the right half: a tile drawn in the wrong place shows.
constexpr std::array<cg::PixelRGBA, 10> kKWLViewBands { { { 220, 40, 40, 255 }, { 240, 150, 40, 255 },
    { 230, 220, 50, 255 }, { 60, 190, 70, 255 }, { 40, 180, 200, 255 }, { 40, 80, 220, 255 },
    { 140, 60, 210, 255 }, { 220, 80, 170, 255 }, { 120, 120, 120, 255 }, { 250, 250, 250, 255 } } };

cg::PixelRGBA kwlViewBandColour(size_t x, size_t y, size_t width, size_t height)
{
    cg::PixelRGBA p = kKWLViewBands[std::min<size_t>(9, y * 10 / height)];
    if (x >= width / 2)
        p = { uint8_t(p.r / 2), uint8_t(p.g / 2), uint8_t(p.b / 2), 255 };
    return p;
}

rt::Ref<UIImage> kwlViewBandedImage(size_t width, size_t height)
{
    std::vector<uint8_t> bytes(width * height * 4);
    std::vector<uint8_t> row(width * 4);
    size_t rowBand = SIZE_MAX;
    for (size_t y = 0; y < height; ++y) {
        // Rows of one band are alike: each is made once and copied.
        if (size_t band = std::min<size_t>(9, y * 10 / height); band != rowBand) {
            rowBand = band;
            for (size_t x = 0; x < width; ++x) {
                cg::PixelRGBA p = kwlViewBandColour(x, y, width, height);
                row[x * 4 + 0] = p.b;
                row[x * 4 + 1] = p.g;
                row[x * 4 + 2] = p.r;
                row[x * 4 + 3] = 255;
            }
        }
        std::memcpy(&bytes[y * width * 4], row.data(), row.size());
    }
    return UIImage::imageWithCGImage(CGImage::create(width, height, std::move(bytes), ImageOpacity::Opaque));
}

class KWLViewTilesTest : public ::testing::Test {
protected:
    ~KWLViewTilesTest() override { dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2)); }
    // Pumps the main loop on virtual time until `done`, giving the cutting on the pool its time.
    bool waitFor(const std::function<bool()>& done) { return dsp::runUntil(dsp::Clock::now() + 120s, done); }
    dsp::VirtualClockScope m_clock;
};

} // namespace

TEST(KWLViewTileGridTest, TilesCoverTheBitmapRowByRowAndAreCutAtTheEdges)
{
    struct Case {
        size_t width, height;
        CGSize tile;
        size_t count;
        CGRect last;
    };
    const Case cases[] = {
        { 1000, 3000, { 256, 256 }, 48, CGRectMake(768, 2816, 232, 184) },
        { 256, 256, { 256, 256 }, 1, CGRectMake(0, 0, 256, 256) },
        { 257, 1, { 256, 256 }, 2, CGRectMake(256, 0, 1, 1) },
        { 10, 10, { 3.7, 3.7 }, 16, CGRectMake(9, 9, 1, 1) }, // whole pixels: 3 × 3 tiles
        { 0, 10, { 256, 256 }, 0, CGRectNull }, { 10, 10, { 0.5, 256 }, 0, CGRectNull },
        { 10, 10, { NAN, 256 }, 0, CGRectNull },
        { 30000, 30000, { 1, 1 }, 0, CGRectNull }, // more tiles than a grid may hold
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " by " << c.tile.width);
        auto rects = KWLViewContext::tileRects(c.width, c.height, c.tile);
        ASSERT_EQ(rects.size(), c.count);
        if (c.count)
            EXPECT_EQ(rects.back(), c.last);
    }
    // A cut that would be too fine doubles its tiles until the grid fits.
    CGSize bounded = KWLViewContext::boundedTileSize(30000, 30000, { 1, 1 });
    EXPECT_EQ(bounded, CGSizeMake(128, 128));
    EXPECT_FALSE(KWLViewContext::tileRects(30000, 30000, bounded).empty());
    EXPECT_EQ(KWLViewContext::boundedTileSize(1000, 3000, { 256, 256 }), CGSizeMake(256, 256));
}

TEST_F(KWLViewTilesTest, ALargeBitmapIsCutOffTheMainThreadIntoItsTiles)
{
    auto context = rt::make<KWLViewContext>();
    EXPECT_EQ(context->tileSize(), CGSizeMake(256, 256));
    EXPECT_EQ(context->queue()->maxConcurrentOperationCount(), 1);
    bool completed = false;
    context->configurationcontextWithImage(kwlViewBandedImage(1000, 3000), [&] { completed = true; });
    EXPECT_FALSE(completed);
    ASSERT_TRUE(waitFor([&] { return completed; }));
    EXPECT_EQ(context->columns(), 4);
    EXPECT_EQ(context->rows(), 12);
    ASSERT_EQ(context->images().size(), 48u);
    EXPECT_EQ(context->imageBounds(), CGRectMake(0, 0, 1000, 3000));
    EXPECT_EQ(context->images()[3]->size(), CGSizeMake(232, 256));
    EXPECT_EQ(context->images()[44]->size(), CGSizeMake(256, 184));
    EXPECT_EQ(context->images()[47]->size(), CGSizeMake(232, 184));
    // Tile 13 is column 1 of row 3: pixels from (256, 768) on.
    EXPECT_EQ(context->images()[13]->CGImage()->pixelAt(0, 0), kwlViewBandColour(256, 768, 1000, 3000));
    EXPECT_EQ(context->images()[47]->CGImage()->pixelAt(231, 183), kwlViewBandColour(999, 2999, 1000, 3000));
}

TEST_F(KWLViewTilesTest, ANewerCutAbandonsTheOneWaitingOrRunning)
{
    auto context = rt::make<KWLViewContext>();
    int first = 0;
    int second = 0;
    context->configurationcontextWithImage(kwlViewBandedImage(600, 600), [&] { ++first; });
    context->setTileSize({ 100, 100 });
    context->configurationcontextWithImage(kwlViewBandedImage(300, 200), [&] { ++second; });
    ASSERT_TRUE(waitFor([&] { return second == 1; }));
    dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
    dsp::runUntilIdle();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(context->imageBounds(), CGRectMake(0, 0, 300, 200));
    EXPECT_EQ(context->images().size(), 6u);

    // A context that goes before its cut delivers takes nothing with it.
    int orphaned = 0;
    {
        auto gone = rt::make<KWLViewContext>();
        gone->configurationcontextWithImage(kwlViewBandedImage(300, 300), [&] { ++orphaned; });
    }
    dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
    dsp::runUntilIdle();
    EXPECT_EQ(orphaned, 0);
}

TEST_F(KWLViewTilesTest, ATileRequestDrawsTheTileOfItsClipBox)
{
    auto context = rt::make<KWLViewContext>();
    bool completed = false;
    context->configurationcontextWithImage(kwlViewBandedImage(1000, 3000), [&] { completed = true; });
    ASSERT_TRUE(waitFor([&] { return completed; }));
    auto layer = rt::make<KWLTiledLayer>();
    EXPECT_EQ(layer->fadeDuration(), 0);
    struct Case {
        CGRect clip;
        std::optional<cg::PixelRGBA> drawn;
    };
    const Case cases[] = {
        { CGRectMake(768, 2816, 232, 184), kwlViewBandColour(999, 2999, 1000, 3000) },
        { CGRectMake(0, 0, 256, 256), kwlViewBandColour(0, 0, 1000, 3000) },
        { CGRectMake(512, 1536, 256, 256), kwlViewBandColour(600, 1600, 1000, 3000) },
        { CGRectMake(1024, 0, 256, 256), std::nullopt }, // past the last column
        { CGRectMake(0, 3072, 256, 256), std::nullopt }, // past the last row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clip.origin.x << "," << c.clip.origin.y);
        auto bitmap
            = CGContext::makeBitmap(1300, 3400, CGContextOrigin::TopLeft, 1, ImageOpacity::Transparent);
        bitmap->clipToRect(c.clip);
        context->drawLayer(layer, bitmap);
        auto picture = bitmap->makeImage();
        CGPoint probe = { CGRectGetMaxX(c.clip) - 1, CGRectGetMaxY(c.clip) - 1 };
        cg::PixelRGBA seen = picture->pixelAt(size_t(probe.x), size_t(probe.y));
        if (c.drawn)
            EXPECT_EQ(seen, *c.drawn);
        else
            EXPECT_EQ(seen.a, 0);
    }
}

TEST_F(KWLViewTilesTest, AVeryLongImageShowsThroughTiles)
{
    // A display view of 40 × 1200 points for a 1000 × 30000 picture, as the editor sets it up for
    // a picture more than 12.5 times as long as it is wide: tiles of the view's size in pixels.
    auto view = rt::make<KWContextImageView>(CGRectMake(0, 0, 40, 1200));
    view->setContentMode(UIViewContentModeScaleAspectFit);
    view->setContextType(KWContextTypeLargeImage);
    view->setImageByUIImage(kwlViewBandedImage(1000, 30000));
    auto large = view->largeImageView();
    ASSERT_TRUE(large);
    EXPECT_EQ(large->tileSize(), CGSizeMake(40, 1200));
    ASSERT_TRUE(waitFor([&] { return large->context()->images().size() == 625u; }));
    EXPECT_EQ(large->context()->columns(), 25);
    EXPECT_EQ(large->context()->rows(), 25);
    EXPECT_EQ(large->bounds(), CGRectMake(0, 0, 1000, 30000));
    EXPECT_EQ(large->frame(), CGRectMake(0, 0, 40, 1200));
    auto layer = rt::dynamicCast<KWLTiledLayer>(large->layer());
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->tileSize(), CGSizeMake(40, 1200));
    EXPECT_EQ(layer->delegate(), rt::Id(large->context()));

    auto picture = UIViewRenderImage(*view, 1);
    ASSERT_TRUE(picture);
    auto bitmap = picture->CGImage();
    ASSERT_EQ(bitmap->width(), 40u);
    ASSERT_EQ(bitmap->height(), 1200u);
    for (size_t band = 0; band < 10; ++band) {
        SCOPED_TRACE(band);
        size_t y = band * 120 + 60;
        EXPECT_EQ(bitmap->pixelAt(10, y), kwlViewBandColour(250, y * 25, 1000, 30000));
        EXPECT_EQ(bitmap->pixelAt(30, y), kwlViewBandColour(750, y * 25, 1000, 30000));
    }
    editor_test::expectStoredPicture(*bitmap, "large-image-tiles");
    // What the view renders out is the picture itself, not its tiles.
    auto rendered = view->renderedUIImage();
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->size(), CGSizeMake(1000, 30000));
}

TEST_F(KWLViewTilesTest, TheCanvasShowsAVeryLongPictureThroughTilesWhateverItsLayoutOrder)
{
    // The zooming view may get its picture before its size, as the canvas builds it. Thirty times
    // as long as wide is a large image however small.
    auto zooming = rt::make<KWZoomingView>(CGRectZero);
    zooming->setImage(kwlViewBandedImage(200, 6000));
    auto imageView = zooming->imageView();
    ASSERT_EQ(imageView->contextType(), KWContextTypeLargeImage);
    zooming->setFrame(CGRectMake(0, 0, 40, 1200));
    zooming->layoutIfNeeded();
    auto large = imageView->largeImageView();
    ASSERT_TRUE(large);
    ASSERT_TRUE(waitFor([&] { return !large->context()->images().empty(); }));
    EXPECT_EQ(large->bounds(), CGRectMake(0, 0, 200, 6000));
    EXPECT_EQ(large->frame(), CGRectMake(0, 0, 40, 1200));
    auto picture = UIViewRenderImage(*zooming, 1);
    ASSERT_TRUE(picture);
    auto bitmap = picture->CGImage();
    for (size_t band = 0; band < 10; ++band) {
        SCOPED_TRACE(band);
        size_t y = band * 120 + 60;
        EXPECT_EQ(bitmap->pixelAt(10, y), kwlViewBandColour(50, y * 5, 200, 6000));
        EXPECT_EQ(bitmap->pixelAt(30, y), kwlViewBandColour(150, y * 5, 200, 6000));
    }
}
