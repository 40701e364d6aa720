// The crop surface driven as a user drives it: a key window holding a clipping view under a crop
// grid, over a 4000 × 3000 photo stored sideways (EXIF orientation 6) and shown upright. A finger
// drags the grid's right edge, drags the photo, pinches, and the crop turns four times; the grid
// follows every change and the screen is compared with stored pictures (refresh with
// ZYL_UPDATE_EXPECTED_IMAGES=1 and look at them).
#include "editor/EditorScreens_test.h"
#include "editor/KWClippingView.h"
#include "editor/KWGridView.h"
#include "editor/KWZoomingView.h"
#include "editor/UIImageKWME.h"

#include "platform/base/NSData.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/uikit/KeyWindowFixture_test.h"
#include "platform/uikit/UIKitDriver.h"
#include "platform/uikit/UIKitDriverTouches.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <vips/vips.h>

using namespace std::chrono_literals;

// What the editing view does between the grid and the clipping view while cropping: the grid
// follows the crop, and a resized grid zooms the crop in and out.
class CropGlue final : public rt::Object {
    RT_CLASS(CropGlue, rt::Object)
public:
    rt::Ref<rt::Block> willBeginZooming(const rt::Ref<KWClippingView>& clipping)
    {
        rt::Weak<KWClippingView> weakClipping { clipping };
        rt::Weak<KWGridView> weakGrid { grid };
        return rt::Block::make([weakClipping, weakGrid](CGRect frame) {
            auto clipping = weakClipping.lock();
            auto grid = weakGrid.lock();
            if (!clipping || !grid)
                return;
            if (clipping->isReseting() || clipping->isRotating()) {
                grid->setAngle(clipping->angle());
                grid->setGridRect(frame, true, true);
            } else if (clipping->isZooming()) {
                grid->setShowMaskLayer(false);
            } else {
                grid->setGridRectAnimated(frame, true);
            }
        });
    }
    void didEndZooming(const rt::Ref<KWClippingView>&) { showMask(); }
    void didEndDecelerating(const rt::Ref<KWClippingView>&) { showMask(); }
    void gridBegan(const rt::Ref<KWGridView>&) { grid->setShowMaskLayer(false); }
    void gridResizing(const rt::Ref<KWGridView>&) { clipping->zoomInToRect(grid->gridRect()); }
    void gridEnded(const rt::Ref<KWGridView>&) { clipping->zoomOutToRect(grid->gridRect()); }

    void showMask()
    {
        if (!grid->isDragging())
            grid->setShowMaskLayer(true);
    }

    rt::Ref<KWGridView> grid;
    rt::Ref<KWClippingView> clipping;
};
RT_IMPLEMENT(CropGlue)
{
    cls.method<&CropGlue::willBeginZooming>("kw_clippingViewWillBeginZooming:");
    cls.method<&CropGlue::didEndZooming>("kw_clippingViewDidEndZooming:");
    cls.method<&CropGlue::didEndDecelerating>("kw_clippingViewDidEndDecelerating:");
    cls.method<&CropGlue::gridBegan>("kw_gridViewDidBeginResizing:");
    cls.method<&CropGlue::gridResizing>("kw_gridViewDidResizing:");
    cls.method<&CropGlue::gridEnded>("kw_gridViewDidEndResizing:");
}

namespace {

// A 4000 × 3000 JPEG of four coloured quarters (red, green / blue, yellow as stored), marked to be
// shown turned a quarter clockwise: upright it is 3000 × 4000 with blue top left, red top right,
// yellow bottom left and green bottom right.
rt::Ref<UIImage> sidewaysPhoto()
{
    constexpr int width = 4000;
    constexpr int height = 3000;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    const uint8_t quarters[4][3] = { { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 }, { 255, 255, 0 } };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* colour = quarters[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
            std::copy(colour, colour + 3, &rgb[(static_cast<size_t>(y) * width + x) * 3]);
        }
    }
    cg::startVips();
    VipsImage* image
        = vips_image_new_from_memory(rgb.data(), rgb.size(), width, height, 3, VIPS_FORMAT_UCHAR);
    VipsImage* srgb = nullptr;
    vips_copy(image, &srgb, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
    g_object_unref(image);
    void* buffer = nullptr;
    size_t length = 0;
    bool failed = !srgb || vips_jpegsave_buffer(srgb, &buffer, &length, "Q", 90, "strip", TRUE, nullptr) != 0;
    if (srgb)
        g_object_unref(srgb);
    if (failed) {
        vips_error_clear();
        return nullptr;
    }
    std::vector<uint8_t> jpeg(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + length);
    g_free(buffer);
    // An EXIF block holding only the orientation, right after the start marker.
    const uint8_t exif[] = {
        0xFF,
        0xE1,
        0x00,
        0x22,
        'E',
        'x',
        'i',
        'f',
        0,
        0,
        'M',
        'M',
        0x00,
        0x2A,
        0x00,
        0x00,
        0x00,
        0x08,
        0x00,
        0x01,
        0x01,
        0x12,
        0x00,
        0x03,
        0x00,
        0x00,
        0x00,
        0x01,
        0x00,
        0x06,
        0x00,
        0x00,
        0x00,
        0x00,
        0x00,
        0x00,
    };
    jpeg.insert(jpeg.begin() + 2, std::begin(exif), std::end(exif));
    return UIImage::imageWithData(rt::make<NSData>(std::move(jpeg)));
}

void expectRectNear(CGRect actual, CGRect expected, double tolerance)
{
    EXPECT_NEAR(actual.origin.x, expected.origin.x, tolerance);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, tolerance);
    EXPECT_NEAR(actual.size.width, expected.size.width, tolerance);
    EXPECT_NEAR(actual.size.height, expected.size.height, tolerance);
}

class ClippingDriverTest : public KeyWindowTest {
protected:
    // The editing area below the status bar and the crop area inside it.
    static constexpr CGRect kArea { { 0, 44 }, { 375, 734 } };
    static constexpr CGRect kEditRect { { 20, 20 }, { 335, 694 } };

    void build(const rt::Ref<UIImage>& photo)
    {
        area = rt::make<UIView>(kArea);
        area->setBackgroundColor(UIColor::blackColor());
        area->setClipsToBounds(true);
        window->addSubview(area);
        CGRect fitted = CGRectIntegral(AVFitRect(photo->size()));
        clipping = rt::make<KWClippingView>(fitted);
        area->addSubview(clipping);
        clipping->setEditRect(kEditRect);
        clipping->setImage(photo);
        clipping->setCropRect(fitted);
        clipping->setUseGesture(true);
        grid = rt::make<KWGridView>(area->bounds());
        area->addSubview(grid);
        grid->setControlMaxRect(kEditRect);
        grid->setControlSize(fitted.size);
        grid->setControlMinSize({ 80, 80 });
        grid->setGridRect(fitted);
        grid->setShowMaskLayer(true);
        glue->grid = grid;
        glue->clipping = clipping;
        clipping->setClippingDelegate(glue);
        grid->setDelegate(glue);
        settle();
    }

    static CGRect AVFitRect(CGSize size)
    {
        double scale = std::min(kEditRect.size.width / size.width, kEditRect.size.height / size.height);
        CGSize fitted { size.width * scale, size.height * scale };
        return { { CGRectGetMidX(kEditRect) - fitted.width / 2,
                     CGRectGetMidY(kEditRect) - fitted.height / 2 },
            fitted };
    }

    void settle() { dsp::advance(1s); }

    CGPoint inWindow(CGPoint point, UIView& view) { return view.convertPointToView(point, nullptr); }

    void expectScreen(const std::string& name) { editor_test::expectStoredScreen(window.get(), name); }

    // The photo's pixels that the crop shows, cut from the upright photo and turned by the crop's
    // angle: what the crop keeps, in the orientation the screen shows it.
    void expectCropPicture(const std::string& name, const rt::Ref<UIImage>& photo)
    {
        auto zooming = clipping->zoomingView();
        CGRect visible = clipping->convertRectToView(clipping->bounds(), zooming.get());
        auto upright = UIImageKWME::KWME_fixOrientation(photo);
        ASSERT_TRUE(upright);
        double pixelsPerPoint = upright->size().width * upright->scale() / zooming->bounds().size.width;
        CGRect pixels = CGRectIntegral(
            CGRect { { visible.origin.x * pixelsPerPoint, visible.origin.y * pixelsPerPoint },
                { visible.size.width * pixelsPerPoint, visible.size.height * pixelsPerPoint } });
        auto cut = UIImageKWME::KWME_cropInRect(upright, pixels);
        ASSERT_TRUE(cut) << name;
        auto turned = UIImageKWME::KWME_imageRotatedByRadians(cut, clipping->angle() * M_PI / 180);
        ASSERT_TRUE(turned) << name;
        // Small enough to store; the quarters' borders still show where the crop fell.
        auto small = UIImageKWME::KWME_scaleToFitSize(turned, { 160, 160 });
        ASSERT_TRUE(small) << name;
        auto expected = (std::filesystem::path(ZYL_TEST_SOURCE_DIR) / "testdata" / (name + ".png")).string();
        auto result = cg::compareWithExpectedPNG(*small->CGImage(), expected);
        EXPECT_TRUE(result.matched) << name << ": " << result.message;
    }

    rt::Ref<UIView> area;
    rt::Ref<KWClippingView> clipping;
    rt::Ref<KWGridView> grid;
    rt::Ref<CropGlue> glue = rt::make<CropGlue>();
};

} // namespace

TEST_F(ClippingDriverTest, DragsPinchesAndTurnsKeepTheGridOnTheCrop)
{
    auto photo = sidewaysPhoto();
    ASSERT_TRUE(photo);
    ASSERT_EQ(photo->size(), CGSizeMake(3000, 4000));
    build(photo);
    EXPECT_EQ(clipping->zoomingView()->imageView()->contextType(), KWContextTypeDefault);
    EXPECT_FALSE(clipping->canReset());
    expectScreen("kw-clipping-start");

    // The right edge handle pulled 120 points in: the narrower crop is zoomed out to fill the area.
    auto edge = grid->rightEdgeView();
    CGPoint handle = inWindow({ edge->bounds().size.width / 2, edge->bounds().size.height / 2 }, *edge);
    ui::touchDrag(*window, handle, { handle.x - 120, handle.y }, 0.4, 12);
    settle();
    EXPECT_FALSE(grid->isDragging());
    expectRectNear(grid->gridRect(), clipping->frame(), 0.5);
    EXPECT_TRUE(clipping->canReset());
    expectScreen("kw-clipping-edge");

    // The photo dragged left under the crop, then pinched open.
    CGPoint middle
        = inWindow({ clipping->bounds().size.width / 2, clipping->bounds().size.height / 2 }, *clipping);
    CGPoint offsetBefore = clipping->contentOffset();
    ui::touchDrag(*window, middle, { middle.x - 60, middle.y }, 0.5, 15);
    settle();
    EXPECT_GT(clipping->contentOffset().x, offsetBefore.x);
    double zoomBefore = clipping->zoomScale();
    ui::touchPinch(*window, middle, 80, 160, 0.4);
    settle();
    EXPECT_GT(clipping->zoomScale(), zoomBefore);
    expectRectNear(grid->gridRect(), clipping->frame(), 0.5);
    expectScreen("kw-clipping-pinched");

    // Four turns: the grid takes each angle and the turned crop's frame.
    std::vector<int64_t> angles;
    for (int turn = 0; turn < 4; ++turn) {
        clipping->rotateClockwise(true);
        settle();
        angles.push_back(grid->angle());
        expectRectNear(grid->gridRect(), clipping->frame(), 0.5);
        if (turn == 0) {
            expectScreen("kw-clipping-turned");
            expectCropPicture("kw-clipping-crop-turned", photo);
        }
    }
    EXPECT_EQ(angles, (std::vector<int64_t> { -90, -180, -270, 0 }));
    EXPECT_EQ(clipping->angle(), 0);
    EXPECT_TRUE(clipping->canReset());
    expectScreen("kw-clipping-end");
}
