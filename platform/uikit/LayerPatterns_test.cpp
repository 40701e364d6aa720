#include "platform/uikit/CAShapeLayer.h"
#include "platform/uikit/CATiledLayer.h"
#include "platform/uikit/TestData_test.h"

#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewRendering.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace layerpatterns {

using cg::PixelRGBA;

constexpr PixelRGBA kTopLeft { 255, 0, 0, 255 };
constexpr PixelRGBA kTopRight { 0, 255, 0, 255 };
constexpr PixelRGBA kBottomLeft { 0, 0, 255, 255 };
constexpr PixelRGBA kBottomRight { 255, 255, 255, 255 };

// Two by two pixels, a different colour in each: any shift of the pattern shows.
CGColor quadrantPattern()
{
    std::vector<uint8_t> bytes;
    for (PixelRGBA p : { kTopLeft, kTopRight, kBottomLeft, kBottomRight })
        bytes.insert(bytes.end(), { p.b, p.g, p.r, p.a });
    return *CGColorCreatePatternWithImage(CGImage::create(2, 2, std::move(bytes), ImageOpacity::Opaque), 1);
}

// The picture's pixel at column x and row y of a pattern anchored at the origin.
PixelRGBA quadrantAt(long x, long y)
{
    auto wrap = [](long v) { return ((v % 2) + 2) % 2; };
    static const PixelRGBA kQuadrants[2][2] = { { kTopLeft, kTopRight }, { kBottomLeft, kBottomRight } };
    return kQuadrants[wrap(y)][wrap(x)];
}

// Fills its bounds with a pattern after moving the drawing one point right.
class ShiftedFillView final : public UIView {
    RT_CLASS_NAMED(ShiftedFillView, "LayerPatternsTestShiftedFillView", UIView)
public:
    void drawRect(CGRect) override
    {
        CGContextRef context = UIGraphicsGetCurrentContext();
        context->translateCTM(1, 0);
        context->setFillColor(quadrantPattern());
        context->fillRect(CGRectMake(-1, 0, bounds().size.width, bounds().size.height));
    }
};

// Backed by tiles three pixels wide: the pattern must run on across the tiles' seams.
class TiledPatternView final : public UIView {
    RT_CLASS_NAMED(TiledPatternView, "LayerPatternsTestTiledPatternView", UIView)
public:
    rt::Class* layerClass() const override { return CATiledLayer::staticClass(); }
    void drawRect(CGRect rect) override
    {
        CGContextRef context = UIGraphicsGetCurrentContext();
        context->setFillColor(quadrantPattern());
        context->fillRect(rect);
    }
};

} // namespace layerpatterns

RT_IMPLEMENT(layerpatterns::ShiftedFillView) { }
RT_IMPLEMENT(layerpatterns::TiledPatternView) { }

namespace layerpatterns {

TEST(LayerPatterns, EachLayerStartsThePatternAtItsOwnTopLeftCorner)
{
    auto root = rt::make<UIView>(CGRectMake(0, 0, 24, 12));
    auto background = CALayer::layer();
    background->setFrame(CGRectMake(1, 1, 4, 4));
    background->setBackgroundColor(quadrantPattern());
    root->layer()->addSublayer(background);

    auto scrolled = CALayer::layer(); // its bounds start at (1, 0): its corner is still the start
    scrolled->setFrame(CGRectMake(6, 2, 4, 4));
    scrolled->setBounds(CGRectMake(1, 0, 4, 4));
    scrolled->setBackgroundColor(quadrantPattern());
    root->layer()->addSublayer(scrolled);

    auto shape = CAShapeLayer::layer();
    shape->setFrame(CGRectMake(11, 3, 4, 4));
    CGPath square;
    square.addRect(CGRectMake(0, 0, 4, 4));
    shape->setPath(square);
    shape->setFillColor(quadrantPattern());
    root->layer()->addSublayer(shape);

    auto drawn = rt::make<ShiftedFillView>();
    drawn->setFrame(CGRectMake(16, 1, 4, 4));
    root->addSubview(drawn);

    auto tiled = rt::make<TiledPatternView>();
    tiled->setFrame(CGRectMake(1, 7, 9, 4));
    rt::dynamicCast<CATiledLayer>(tiled->layer())->setTileSize(CGSizeMake(3, 3));
    root->addSubview(tiled);

    auto image = UIViewRenderImage(*root, 1);
    ASSERT_TRUE(image);
    const CGImage& pixels = *image->CGImage();
    struct Region {
        const char* name;
        CGRect frame;
    };
    for (Region region : { Region { "layer background", background->frame() },
             Region { "scrolled layer", scrolled->frame() }, Region { "shape layer fill", shape->frame() },
             Region { "drawRect: after a move", drawn->frame() }, Region { "tiled view", tiled->frame() } }) {
        SCOPED_TRACE(region.name);
        auto x0 = long(region.frame.origin.x), y0 = long(region.frame.origin.y);
        for (long y = 0; y < long(region.frame.size.height); ++y) {
            for (long x = 0; x < long(region.frame.size.width); ++x)
                ASSERT_EQ(pixels.pixelAt(size_t(x0 + x), size_t(y0 + y)), quadrantAt(x, y)) << x << ", " << y;
        }
    }
}

// An image of `pixels` × `pixels` at scale 2 drawn by `draw` in a y-down context of its points.
rt::Ref<UIImage> drawnImage(size_t pixels, const std::function<void(CGContext&)>& draw)
{
    auto context
        = CGContext::makeBitmap(pixels, pixels, CGContextOrigin::TopLeft, 2, ImageOpacity::Transparent);
    draw(*context);
    return rt::make<UIImage>(context->makeImage(), 2, UIImageOrientationUp);
}

// A view whose drawing strokes and fills with patterns; and its outline in a pattern too.
class PatternCanvas final : public UIView {
    RT_CLASS_NAMED(PatternCanvas, "LayerPatternsTestPatternCanvas", UIView)
public:
    rt::Ref<UIColor> dots;
    rt::Ref<UIColor> stripes;
    void drawRect(CGRect) override
    {
        CGContextRef context = UIGraphicsGetCurrentContext();
        context->setFillColor(dots->CGColor());
        context->fillEllipseInRect(CGRectMake(6, 6, 60, 40));
        context->setStrokeColor(stripes->CGColor());
        context->setLineWidth(6);
        context->setLineJoin(kCGLineJoinRound);
        context->strokeRect(CGRectMake(4, 4, 64, 44));
    }
};

} // namespace layerpatterns

RT_IMPLEMENT(layerpatterns::PatternCanvas) { }

namespace layerpatterns {

TEST(LayerPatternsRendering, PatternStrokesMatchTheExpectedPicture)
{
    auto stripes = UIColor::colorWithPatternImage(drawnImage(12, [](CGContext& c) {
        c.setFillColor(CGColorCreateGenericRGB(1, 0.85, 0.3, 1));
        c.fillRect(CGRectMake(0, 0, 6, 6));
        c.setStrokeColor(CGColorCreateGenericRGB(0.6, 0.1, 0.1, 1));
        c.setLineWidth(1.5);
        c.strokeLineSegments(
            std::vector<CGPoint> { { -1, 7 }, { 7, -1 }, { -1, 1 }, { 1, -1 }, { 5, 7 }, { 7, 5 } });
    }));
    auto dots = UIColor::colorWithPatternImage(drawnImage(16, [](CGContext& c) {
        c.setFillColor(CGColorCreateGenericRGB(0.85, 0.93, 1, 1));
        c.fillRect(CGRectMake(0, 0, 8, 8));
        c.setFillColor(CGColorCreateGenericRGB(0.1, 0.3, 0.8, 1));
        c.fillEllipseInRect(CGRectMake(2, 2, 4, 4));
    }));
    ASSERT_TRUE(stripes && dots);

    auto root = rt::make<UIView>(CGRectMake(0, 0, 200, 120));
    root->setBackgroundColor(UIColor::whiteColor());

    // A layer background and a border in patterns.
    auto card = CALayer::layer();
    card->setFrame(CGRectMake(10, 62, 72, 48));
    card->setBackgroundColor(dots->CGColor());
    card->setCornerRadius(10);
    card->setBorderWidth(5);
    card->setBorderColor(stripes->colorWithAlphaComponent(0.6)->CGColor());
    root->layer()->addSublayer(card);

    // Brush strokes: a wave and a loop with round caps and joins, in two patterns, one faded.
    auto wave = CAShapeLayer::layer();
    wave->setFrame(CGRectMake(95, 8, 100, 104));
    CGPath path;
    path.moveToPoint(CGPointMake(8, 20));
    path.addCurveToPoint(CGPointMake(30, -10), CGPointMake(60, 50), CGPointMake(92, 16));
    path.moveToPoint(CGPointMake(10, 60));
    path.addQuadCurveToPoint(CGPointMake(50, 110), CGPointMake(90, 60));
    path.addLineToPoint(CGPointMake(60, 70));
    wave->setPath(path);
    wave->setFillColor(std::nullopt);
    wave->setStrokeColor(stripes->CGColor());
    wave->setLineWidth(14);
    wave->setLineCap(kCALineCapRound);
    wave->setLineJoin(kCALineJoinRound);
    root->layer()->addSublayer(wave);

    auto blot = CAShapeLayer::layer();
    blot->setFrame(CGRectMake(120, 80, 60, 30));
    CGPath ellipse;
    ellipse.addEllipseInRect(CGRectMake(0, 0, 60, 30));
    blot->setPath(ellipse);
    blot->setFillColor(dots->colorWithAlphaComponent(0.5)->CGColor());
    root->layer()->addSublayer(blot);

    auto canvas = rt::make<PatternCanvas>();
    canvas->dots = dots;
    canvas->stripes = stripes;
    canvas->setFrame(CGRectMake(10, 6, 72, 52));
    root->addSubview(canvas);

    auto image = UIViewRenderImage(*root, 2);
    ASSERT_TRUE(image);
    auto result = cg::compareWithExpectedPNG(*image->CGImage(), testdata("pattern-strokes.png"));
    EXPECT_TRUE(result.matched) << result.message;
}

// Draws each tile in one of two colours by its place, its outline, and a disc across all tiles:
// a tile placed or clipped wrongly breaks the disc's edge.
class TileCanvas final : public UIView {
    RT_CLASS_NAMED(TileCanvas, "LayerPatternsTestTileCanvas", UIView)
public:
    rt::Class* layerClass() const override { return CATiledLayer::staticClass(); }
    void drawRect(CGRect rect) override
    {
        CGContextRef context = UIGraphicsGetCurrentContext();
        long column = std::lround(rect.origin.x / 32);
        long row = std::lround(rect.origin.y / 32);
        context->setFillColor((column + row) % 2 ? CGColorCreateGenericRGB(0.9, 0.95, 0.85, 1)
                                                 : CGColorCreateGenericRGB(0.8, 0.88, 0.95, 1));
        context->fillRect(rect);
        context->setStrokeColor(CGColorCreateGenericRGB(0.4, 0.4, 0.45, 1));
        context->setLineWidth(1);
        context->strokeRect(CGRectInset(rect, 0.5, 0.5));
        context->setFillColor(CGColorCreateGenericRGB(0.85, 0.2, 0.3, 0.8));
        context->fillEllipseInRect(CGRectMake(20, 10, 110, 80));
        context->setStrokeColor(CGColorCreateGenericRGB(0.2, 0.1, 0.3, 1));
        context->setLineWidth(3);
        context->beginPath();
        context->moveToPoint(5, 95);
        context->addLineToPoint(145, 5);
        context->strokePath();
        ++tiles;
    }
    int tiles { 0 };
};

} // namespace layerpatterns

RT_IMPLEMENT(layerpatterns::TileCanvas) { }

namespace layerpatterns {

TEST(LayerPatternsRendering, ATiledLayerMatchesTheExpectedPicture)
{
    auto view = rt::make<TileCanvas>();
    view->setFrame(CGRectMake(0, 0, 150, 100));
    auto layer = rt::dynamicCast<CATiledLayer>(view->layer());
    layer->setContentsScale(2);
    layer->setTileSize(CGSizeMake(64, 64)); // 32 points
    auto image = UIViewRenderImage(*view, 2);
    ASSERT_TRUE(image);
    EXPECT_EQ(view->tiles, 5 * 4);
    auto result = cg::compareWithExpectedPNG(*image->CGImage(), testdata("tiled-layer.png"));
    EXPECT_TRUE(result.matched) << result.message;
}

} // namespace layerpatterns
