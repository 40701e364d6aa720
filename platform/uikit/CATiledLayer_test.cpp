#include "platform/uikit/CATiledLayer.h"
#include "platform/uikit/TestData_test.h"

#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/ImageComparison.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/CAShapeLayer.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewRendering.h"

#include <cairo.h>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace tiledlayer {

using cg::PixelRGBA;

constexpr PixelRGBA kWhite { 255, 255, 255, 255 };
constexpr PixelRGBA kRedPixel { 255, 0, 0, 255 };
constexpr PixelRGBA kBluePixel { 0, 0, 255, 255 };

// What a drawing was asked for: the layer, the clip box and the context's scale.
struct Request {
    CALayer* layer;
    CGRect clip;
    double scale;
};

// A layer delegate of no view: it records each request and fills the clip box with its colour.
class Painter final : public rt::Object {
    RT_CLASS_NAMED(Painter, "TiledLayerTestPainter", rt::Object)
public:
    void drawLayer(rt::Ref<CALayer> layer, rt::Ref<CGContext> context)
    {
        CGRect clip = context->getClipBoundingBox();
        requests.push_back({ layer.get(), clip, context->getCTM().a });
        context->setFillColor(color);
        context->fillRect(clip);
    }
    std::vector<Request> requests;
    CGColor color { CGColorCreateGenericRGB(1, 0, 0, 1) };
};

// An object that draws nothing: it answers no drawLayer:inContext:.
class Bystander final : public rt::Object {
    RT_CLASS_NAMED(Bystander, "TiledLayerTestBystander", rt::Object)
};

// A view that records the rectangles its drawRect: is given and fills them blue.
class DrawingView : public UIView {
    RT_CLASS_NAMED(DrawingView, "TiledLayerTestDrawingView", UIView)
public:
    void drawRect(CGRect rect) override
    {
        rects.push_back(rect);
        CGContextRef context = UIGraphicsGetCurrentContext();
        context->setFillColor(CGColorCreateGenericRGB(0, 0, 1, 1));
        context->fillRect(rect);
    }
    std::vector<CGRect> rects;
};

// The same backed by a tiled layer.
class TiledView final : public DrawingView {
    RT_CLASS_NAMED(TiledView, "TiledLayerTestTiledView", DrawingView)
public:
    rt::Class* layerClass() const override { return CATiledLayer::staticClass(); }
};

// Backed by a shape layer, which draws for itself: its drawRect: is never asked.
class ShapeBackedView final : public DrawingView {
    RT_CLASS_NAMED(ShapeBackedView, "TiledLayerTestShapeBackedView", DrawingView)
public:
    rt::Class* layerClass() const override { return CAShapeLayer::staticClass(); }
};

// A view naming a class that makes no layer.
class MisnamedView final : public UIView {
    RT_CLASS_NAMED(MisnamedView, "TiledLayerTestMisnamedView", UIView)
public:
    rt::Class* layerClass() const override { return UIView::staticClass(); }
};

class QuickTiledLayer final : public CATiledLayer {
    RT_CLASS_NAMED(QuickTiledLayer, "TiledLayerTestQuickTiledLayer", CATiledLayer)
public:
    double fadeDuration() const override { return 0; }
};

} // namespace tiledlayer

RT_IMPLEMENT(tiledlayer::Painter)
{
    cls.method<&tiledlayer::Painter::drawLayer>("drawLayer:inContext:");
}
RT_IMPLEMENT(tiledlayer::Bystander) { }
RT_IMPLEMENT(tiledlayer::DrawingView) { }
RT_IMPLEMENT(tiledlayer::TiledView) { }
RT_IMPLEMENT(tiledlayer::MisnamedView) { }
RT_IMPLEMENT(tiledlayer::ShapeBackedView) { }
RT_IMPLEMENT(tiledlayer::QuickTiledLayer) { }

namespace tiledlayer {

// A white root of `size` points holding `layer`.
rt::Ref<UIView> rootHolding(const rt::Ref<CALayer>& layer, CGSize size)
{
    auto root = rt::make<UIView>(CGRect { {}, size });
    root->setBackgroundColor(UIColor::whiteColor());
    root->layer()->addSublayer(layer);
    return root;
}

PixelRGBA pixelOf(UIView& view, double x, double y, double scale = 1)
{
    auto image = UIViewRenderImage(view, scale);
    return image->CGImage()->pixelAt(size_t(x * scale), size_t(y * scale));
}

TEST(CALayerDelegate, AnyObjectHeldWeaklyDrawsAFreeLayer)
{
    auto layer = CALayer::layer();
    layer->setFrame(CGRectMake(2, 2, 4, 4));
    auto root = rootHolding(layer, CGSizeMake(8, 8));
    {
        auto painter = rt::make<Painter>();
        layer->setDelegate(painter);
        EXPECT_EQ(layer->delegate(), rt::Id(painter));
        EXPECT_EQ(pixelOf(*root, 3, 3), kRedPixel);
        ASSERT_EQ(painter->requests.size(), 1u);
        EXPECT_EQ(painter->requests[0].layer, layer.get());
    }
    // Gone: the layer no longer names it and draws nothing of its own.
    EXPECT_FALSE(layer->delegate());
    EXPECT_EQ(pixelOf(*root, 3, 3), kWhite);

    auto bystander = rt::make<Bystander>();
    layer->setDelegate(bystander);
    EXPECT_EQ(pixelOf(*root, 3, 3), kWhite);

    // Reachable by name as well.
    auto named = rt::make<Painter>();
    rt::send<void>(layer, rt::sel("setDelegate:"), rt::Id(named));
    EXPECT_EQ(rt::send<rt::Id>(layer, rt::sel("delegate")), rt::Id(named));
    EXPECT_EQ(pixelOf(*root, 3, 3), kRedPixel);
    layer->setDelegate(nullptr);

    // A layer that draws for itself does not ask its delegate.
    auto shape = CAShapeLayer::layer();
    shape->setFrame(CGRectMake(0, 0, 8, 8));
    CGPath path;
    path.addRect(CGRectMake(0, 0, 2, 2));
    shape->setPath(path);
    auto painter = rt::make<Painter>();
    shape->setDelegate(painter);
    root->layer()->addSublayer(shape);
    EXPECT_EQ(pixelOf(*root, 1, 1), (PixelRGBA { 0, 0, 0, 255 }));
    EXPECT_TRUE(painter->requests.empty());
}

TEST(CALayerDelegate, AViewsLayerDrawsThroughWhicheverDelegateItHas)
{
    auto root = rt::make<UIView>(CGRectMake(0, 0, 10, 10));
    root->setBackgroundColor(UIColor::whiteColor());
    auto view = rt::make<DrawingView>();
    view->setFrame(CGRectMake(2, 2, 4, 4));
    root->addSubview(view);
    EXPECT_EQ(view->layer()->delegate(), rt::Id(view));
    EXPECT_EQ(pixelOf(*root, 3, 3), kBluePixel);

    auto painter = rt::make<Painter>();
    view->layer()->setDelegate(painter);
    view->rects.clear();
    EXPECT_EQ(pixelOf(*root, 3, 3), kRedPixel);
    EXPECT_TRUE(view->rects.empty());
    ASSERT_EQ(painter->requests.size(), 1u);
    EXPECT_EQ(painter->requests[0].clip, CGRectMake(0, 0, 4, 4)); // still cut to the view's bounds
    // Geometry stays the view's.
    view->layer()->setFrame(CGRectMake(1, 1, 6, 6));
    EXPECT_EQ(view->frame(), CGRectMake(1, 1, 6, 6));
    EXPECT_EQ(view->layer()->view(), view);
}

TEST(UIViewLayerClass, AViewIsBackedByTheLayerClassItNames)
{
    auto tiled = rt::make<TiledView>();
    tiled->setFrame(CGRectMake(0, 0, 30, 20));
    auto layer = rt::dynamicCast<CATiledLayer>(tiled->layer());
    ASSERT_TRUE(layer);
    EXPECT_TRUE(layer->isViewLayer());
    EXPECT_EQ(layer->view(), tiled);
    EXPECT_EQ(layer->delegate(), rt::Id(tiled));
    EXPECT_EQ(layer->bounds(), CGRectMake(0, 0, 30, 20));
    tiled->setAlpha(0.5);
    EXPECT_EQ(layer->opacity(), 0.5f);

    auto shaped = rt::make<ShapeBackedView>();
    shaped->setFrame(CGRectMake(0, 0, 4, 4));
    auto shape = rt::dynamicCast<CAShapeLayer>(shaped->layer());
    ASSERT_TRUE(shape);
    CGPath corner;
    corner.addRect(CGRectMake(0, 0, 2, 2));
    shape->setPath(corner);
    auto picture = UIViewRenderImage(*shaped, 1);
    EXPECT_EQ(picture->CGImage()->pixelAt(0, 0), (PixelRGBA { 0, 0, 0, 255 }));
    EXPECT_EQ(picture->CGImage()->pixelAt(3, 3), (PixelRGBA { 0, 0, 0, 0 }));
    EXPECT_TRUE(shaped->rects.empty());

    auto plain = rt::make<UIView>();
    EXPECT_EQ(plain->layer()->rtClass(), CALayer::staticClass());
    auto misnamed = rt::make<MisnamedView>();
    ASSERT_TRUE(misnamed->layer());
    EXPECT_EQ(misnamed->layer()->rtClass(), CALayer::staticClass());
    EXPECT_EQ(misnamed->layer()->view(), misnamed);
}

struct TileCase {
    const char* name;
    CGSize bounds;
    CGSize tileSize;
    double contentsScale;
    double renderScale;
    // The part of the layer the picture shows (the whole layer when null).
    CGRect shown;
    std::vector<CGRect> expected;
};

TEST(CATiledLayer, AsksOnceForEachShownTileClippedToIt)
{
    const TileCase cases[] = {
        { "256-pixel tiles at scale 1, edges cut to the bounds", { 600, 300 }, { 256, 256 }, 1, 0.25,
            CGRectNull,
            {
                { { 0, 0 }, { 256, 256 } },
                { { 256, 0 }, { 256, 256 } },
                { { 512, 0 }, { 88, 256 } },
                { { 0, 256 }, { 256, 44 } },
                { { 256, 256 }, { 256, 44 } },
                { { 512, 256 }, { 88, 44 } },
            } },
        { "contents scale 2 halves the tiles in points", { 300, 140 }, { 256, 256 }, 2, 0.5, CGRectNull,
            {
                { { 0, 0 }, { 128, 128 } },
                { { 128, 0 }, { 128, 128 } },
                { { 256, 0 }, { 44, 128 } },
                { { 0, 128 }, { 128, 12 } },
                { { 128, 128 }, { 128, 12 } },
                { { 256, 128 }, { 44, 12 } },
            } },
        { "tile edges between device pixels", { 160, 100 }, { 64, 64 }, 1, 0.37, CGRectNull,
            {
                { { 0, 0 }, { 64, 64 } },
                { { 64, 0 }, { 64, 64 } },
                { { 128, 0 }, { 32, 64 } },
                { { 0, 64 }, { 64, 36 } },
                { { 64, 64 }, { 64, 36 } },
                { { 128, 64 }, { 32, 36 } },
            } },
        { "only the tiles the picture shows", { 600, 300 }, { 100, 50 }, 1, 1, CGRectMake(150, 60, 60, 30),
            {
                { { 100, 50 }, { 100, 50 } },
                { { 200, 50 }, { 100, 50 } },
            } },
    };
    for (const TileCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = CATiledLayer::layer();
        layer->setFrame(CGRect { {}, c.bounds });
        layer->setTileSize(c.tileSize);
        layer->setContentsScale(c.contentsScale);
        auto painter = rt::make<Painter>();
        layer->setDelegate(painter);
        CGRect shown = CGRectIsNull(c.shown) ? CGRect { {}, c.bounds } : c.shown;
        auto context = CGContext::makeBitmap(size_t(std::ceil(shown.size.width * c.renderScale)),
            size_t(std::ceil(shown.size.height * c.renderScale)), CGContextOrigin::TopLeft, c.renderScale,
            ImageOpacity::Transparent);
        ASSERT_TRUE(context);
        context->translateCTM(-shown.origin.x, -shown.origin.y);
        layer->renderInContext(*context);
        std::vector<CGRect> seen;
        for (const Request& request : painter->requests) {
            seen.push_back(request.clip);
            EXPECT_EQ(request.layer, layer.get());
            EXPECT_EQ(request.scale, c.contentsScale); // the tile's own pixels, not the picture's
        }
        EXPECT_EQ(seen, c.expected);
        // Every shown pixel was painted, whole, by some tile (the picture's last row and column
        // may be cut by the layer's own edge).
        auto picture = context->makeImage();
        for (size_t y = 0; y + 1 < picture->height(); ++y) {
            for (size_t x = 0; x + 1 < picture->width(); ++x)
                ASSERT_EQ(picture->pixelAt(x, y), kRedPixel) << x << ", " << y;
        }
    }
}

TEST(CATiledLayer, SlicesALargeImageAsItsDelegateExpects)
{
    // 1000 × 3000 pixels in 256-pixel tiles: 4 columns, 12 rows, the last column 232 pixels wide
    // and the last row 184 high.
    auto layer = CATiledLayer::layer();
    layer->setFrame(CGRectMake(0, 0, 1000, 3000));
    auto painter = rt::make<Painter>();
    layer->setDelegate(painter);
    auto context = CGContext::makeBitmap(100, 300, CGContextOrigin::TopLeft, 0.1, ImageOpacity::Transparent);
    layer->renderInContext(*context);
    ASSERT_EQ(painter->requests.size(), 48u);
    EXPECT_EQ(painter->requests[3].clip, CGRectMake(768, 0, 232, 256));
    EXPECT_EQ(painter->requests[47].clip, CGRectMake(768, 2816, 232, 184));
}

TEST(CATiledLayer, AViewBackedByTilesDrawsEachTileThroughDrawRect)
{
    auto view = rt::make<TiledView>();
    view->setFrame(CGRectMake(0, 0, 100, 60));
    rt::dynamicCast<CATiledLayer>(view->layer())->setTileSize(CGSizeMake(64, 64));
    auto image = UIViewRenderImage(*view, 1);
    ASSERT_TRUE(image);
    std::vector<CGRect> expected { CGRectMake(0, 0, 64, 60), CGRectMake(64, 0, 36, 60) };
    EXPECT_EQ(view->rects, expected);
    EXPECT_EQ(image->CGImage()->pixelAt(99, 59), kBluePixel);
}

TEST(CATiledLayer, RefusesTileSizesThatCannotTile)
{
    auto layer = CATiledLayer::layer();
    EXPECT_EQ(layer->tileSize(), CGSizeMake(256, 256));
    for (CGSize bad : { CGSizeMake(0, 10), CGSizeMake(10, -1), CGSizeMake(0.5, 10), CGSizeMake(NAN, 10),
             CGSizeMake(10, INFINITY) }) {
        layer->setTileSize(bad);
        EXPECT_EQ(layer->tileSize(), CGSizeMake(256, 256));
    }
    // Tiles of one pixel over a large layer would be asked for without end: none are.
    layer->setTileSize(CGSizeMake(1, 1));
    layer->setFrame(CGRectMake(0, 0, 2000, 2000));
    EXPECT_TRUE(layer->tilesInRect(layer->bounds()).empty());
    EXPECT_EQ(layer->tilesInRect(CGRectMake(10, 10, 2, 3)).size(), 6u);

    EXPECT_EQ(layer->fadeDuration(), 0.25);
    EXPECT_EQ(rt::make<QuickTiledLayer>()->fadeDuration(), 0);
}

} // namespace tiledlayer
