// The brushes' rules: point functions, defaults per class, stamp spacing and cycle, pen paths,
// chalk colours, tracks and their replay, the cache and the sound answers without an entry.
#include "editor/KWBrush_test.h"
#include "editor/EditorScreens_test.h"
#include "editor/KWBrush.h"
#include "editor/KWBrushCache.h"
#include "editor/KWDrawView.h"

#include "platform/base/NSAssertion.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIView.h"

#include <cmath>
#include <functional>
#include <limits>

namespace {

constexpr double kKWBrushTestInf = std::numeric_limits<double>::infinity();

class KWBrushRulesTest : public KWBrushTestBase { };

// A stroke through `points`: down at the first, moves through the rest.
rt::Ref<CALayer> kwBrushStroke(KWBrush& brush, std::initializer_list<CGPoint> points, CALayer* host = nullptr)
{
    auto it = points.begin();
    auto layer = brush.createDrawLayerWithPoint(*it);
    if (layer && host)
        host->addSublayer(layer);
    for (++it; it != points.end(); ++it)
        brush.addPoint(*it);
    return layer;
}

rt::Ref<NSArray> kwBrushNames(std::initializer_list<const char*> names)
{
    std::vector<rt::Id> items;
    for (const char* name : names)
        items.push_back(NSString::string(name));
    return rt::make<NSArray>(std::move(items));
}

rt::Ref<NSArray> kwBrushFivePatterns()
{
    return kwBrushNames({ "brush/fruit/1@2x.png", "brush/fruit/2@2x.png", "brush/fruit/3@2x.png",
        "brush/fruit/4@2x.png", "brush/fruit/5@2x.png" });
}

} // namespace

TEST_F(KWBrushRulesTest, PointFunctionsAnswerDirectionsAndNeutralValuesForInfinity)
{
    struct Case {
        CGPoint to;
        double angle;
    };
    const Case cases[] = { { { 0, 10 }, 0 }, { { 10, 0 }, 90 }, { { 0, -10 }, 180 }, { { -10, 0 }, 270 },
        { { 10, 10 }, 45 }, { { -10, 10 }, 315 }, { { 0, 0 }, 0 } };
    for (const auto& c : cases)
        EXPECT_NEAR(KWBrushAngle({ 0, 0 }, c.to), c.angle, 1e-9) << c.to.x << "," << c.to.y;

    const CGPoint infinite[] = { { kKWBrushTestInf, 0 }, { 0, -kKWBrushTestInf } };
    for (CGPoint p : infinite) {
        EXPECT_EQ(KWBrushAngle(p, { 3, 4 }), 0);
        EXPECT_EQ(KWBrushDistance({ 3, 4 }, p), 0);
        CGPoint mid = KWBrushMidPoint(p, { 3, 4 });
        EXPECT_EQ(mid.x, 0);
        EXPECT_EQ(mid.y, 0);
    }
    EXPECT_EQ(KWBrushDistance({ 0, 0 }, { 3, 4 }), 5);
    EXPECT_EQ(KWBrushMidPoint({ 2, 4 }, { 4, 8 }).y, 6);
}

TEST_F(KWBrushRulesTest, EachClassStartsWithItsWidthLevelAndColours)
{
    struct Case {
        rt::Ref<KWBrush> brush;
        double width;
        long level;
        double alpha; // of the line colour; -1: no colour of its own
    };
    const Case cases[] = {
        { rt::make<KWPaintBrush>(), 5, 0, 1 },
        { rt::make<KWHighlightBrush>(), 5, 0, 1 },
        { rt::make<KWChalkBrush>(), 12.5, 0, -1 },
        { rt::make<KWFluorescentBrush>(), 22.5, 0, 0.5 },
        { rt::make<KWStampBrush>(), 5, 3, -1 },
        { rt::make<KWEraserBrush>(), 9, 0, -1 },
        { rt::make<KWMosaicBrush>(), 25, 5, -1 },
        { rt::make<KWBlurryBrush>(), 25, 5, -1 },
        { rt::make<KWSmearBrush>(), 100, 5, -1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.brush->isa()->name());
        EXPECT_EQ(c.brush->lineWidth(), c.width);
        EXPECT_EQ(c.brush->level(), c.level);
        EXPECT_EQ(c.brush->allPoints()->count(), 0u);
        EXPECT_TRUE(std::isinf(c.brush->currentPoint().x));
        if (c.alpha < 0)
            continue;
        double r, g, b, a;
        auto color = rt::send<rt::Ref<UIColor>>(c.brush, rt::sel("lineColor"));
        ASSERT_TRUE(color && color->getRed(&r, &g, &b, &a));
        EXPECT_EQ(a, c.alpha);
    }

    // The fluorescent pen keeps half alpha whatever colour it is given.
    auto fluorescent = rt::make<KWFluorescentBrush>();
    fluorescent->setLineColor(UIColor::colorWithRed(0, 0, 1, 1));
    double r, g, b, a;
    ASSERT_TRUE(fluorescent->lineColor()->getRed(&r, &g, &b, &a));
    EXPECT_EQ(b, 1);
    EXPECT_EQ(a, 0.5);

    // The highlight's outer stroke is the inner width plus twice the outer width (5 + 2 × 3.125).
    auto highlight = rt::make<KWHighlightBrush>();
    EXPECT_EQ(highlight->outerLineWidth(), 3.125);
    kwBrushStroke(*highlight, { { 10, 10 }, { 20, 20 } });
    ASSERT_TRUE(highlight->outerLayer() == nullptr); // the brush holds its layers weakly
    auto container = kwBrushStroke(*highlight, { { 10, 10 }, { 20, 20 } });
    ASSERT_EQ(container->sublayers().size(), 2u);
    EXPECT_EQ(highlight->outerLayer()->lineWidth(), 11.25);
    EXPECT_EQ(highlight->innerLayer()->lineWidth(), 5);
    EXPECT_EQ(container->sublayers()[0], highlight->outerLayer());

    // Widths that are no number keep the width before; huge ones are bounded.
    auto paint = rt::make<KWPaintBrush>();
    paint->setLineWidth(std::nan(""));
    paint->setLineWidth(-3);
    EXPECT_EQ(paint->lineWidth(), 5);
    paint->setLineWidth(1e300);
    EXPECT_LE(paint->lineWidth(), 4096);
}

TEST_F(KWBrushRulesTest, APenPathCurvesHalfWayToTheNewestPoint)
{
    auto brush = rt::make<KWPaintBrush>();
    auto layer = rt::dynamicCast<CAShapeLayer>(brush->createDrawLayerWithPoint({ 10, 10 }));
    ASSERT_TRUE(layer);
    // A tap: a move only, nothing visible.
    ASSERT_EQ(layer->path()->elements().size(), 1u);
    EXPECT_EQ(layer->lineCap(), kCALineCapRound);
    EXPECT_EQ(layer->lineJoin(), kCALineJoinRound);
    EXPECT_FALSE(layer->fillColor()->components[3] > 0);
    brush->addPoint({ 30, 10 });
    auto elements = layer->path()->elements();
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[1].type, kCGPathElementAddQuadCurveToPoint);
    EXPECT_EQ(elements[1].points[0].x, 10); // control: the point before
    EXPECT_EQ(elements[1].points[1].x, 20); // end: half-way
    // Points that are not finite are no points of the stroke.
    brush->addPoint({ std::nan(""), 3 });
    brush->addPoint({ kKWBrushTestInf, 3 });
    EXPECT_EQ(brush->allPoints()->count(), 2u);
    EXPECT_EQ(layer->path()->elements().size(), 2u);
    EXPECT_EQ(CALayerKWBrush::kw_level(*layer), 0);

    auto square
        = rt::dynamicCast<CAShapeLayer>(rt::make<KWFluorescentBrush>()->createDrawLayerWithPoint({ 1, 1 }));
    EXPECT_EQ(square->lineCap(), kCALineCapSquare);
    EXPECT_EQ(square->lineJoin(), kCALineJoinRound);

    // Without a colour a pen starts no stroke and keeps the points it had.
    brush->setLineColor(nullptr);
    EXPECT_FALSE(brush->createDrawLayerWithPoint({ 5, 5 }));
    EXPECT_EQ(brush->allPoints()->count(), 2u);
    EXPECT_FALSE(brush->allTracks());
}

TEST_F(KWBrushRulesTest, StampsKeepTheirSpacingFromTheLastStamp)
{
    auto brush = rt::make<KWStampBrush>();
    brush->setBundle(kwBrushShippedBundle());
    brush->setPatterns(kwBrushFivePatterns());
    auto layer = brush->createDrawLayerWithPoint({ 0, 0 });
    ASSERT_TRUE(layer);
    EXPECT_EQ(CALayerKWBrush::kw_level(*layer), 3);
    // Stamps are lineWidth × scale = 20 wide; the next needs 20 + spacing 1 from the last.
    struct Case {
        CGPoint point;
        bool stamped;
    };
    const Case cases[] = {
        { { 0, 0 }, true }, // the touch-down point was not stamped; the first move always is
        { { 20, 0 }, false },
        { { 21, 0 }, true }, // exactly at the distance
        { { 30, 0 }, false }, // measured from the last stamp, not the dropped point
        { { 42, 0 }, true },
        { { std::nan(""), 0 }, false },
    };
    size_t stamps = 0;
    for (const auto& c : cases) {
        brush->addPoint(c.point);
        stamps += c.stamped;
        EXPECT_EQ(layer->sublayers().size(), stamps) << c.point.x;
        EXPECT_EQ(brush->allPoints()->count(), stamps) << c.point.x;
    }
    CGRect last = layer->sublayers().back()->frame();
    EXPECT_EQ(last.origin.x, 32);
    EXPECT_EQ(last.size.width, 20);
    EXPECT_EQ(layer->sublayers().back()->contentsGravity(), kCAGravityResizeAspect);
}

TEST_F(KWBrushRulesTest, StampsCycleThroughThePatternsAndAMissingImageHoldsTheCycle)
{
    auto bundle = kwBrushShippedBundle();
    auto patterns = kwBrushFivePatterns();
    auto brush = rt::make<KWStampBrush>();
    brush->setBundle(bundle);
    brush->setPatterns(patterns);
    auto layer = brush->createDrawLayerWithPoint({ 0, 0 });
    for (int i = 0; i < 7; ++i)
        brush->addPoint({ i * 30.0, 0 });
    auto stamps = layer->sublayers();
    ASSERT_EQ(stamps.size(), 7u);
    const int expected[] = { 0, 1, 2, 3, 4, 0, 1 };
    for (int i = 0; i < 7; ++i) {
        auto image = KWStampBrush::cacheImageIndex(expected[i], patterns, bundle);
        ASSERT_TRUE(image);
        EXPECT_EQ(stamps[i]->contents(), image->CGImage()) << i;
    }
    EXPECT_EQ(brush->index(), 7);

    auto holding = rt::make<KWStampBrush>();
    holding->setBundle(bundle);
    holding->setPatterns(kwBrushNames({ "brush/fruit/1@2x.png", "brush/none.png", "brush/fruit/2@2x.png" }));
    auto held = holding->createDrawLayerWithPoint({ 0, 0 });
    for (int i = 0; i < 4; ++i)
        holding->addPoint({ i * 30.0, 0 });
    EXPECT_EQ(held->sublayers().size(), 1u);
    EXPECT_EQ(holding->index(), 1);
    EXPECT_EQ(holding->allPoints()->count(), 1u);

    // Without patterns a stamp brush stamps nothing (and divides by no count).
    auto empty = rt::make<KWStampBrush>();
    empty->setBundle(bundle);
    auto nothing = empty->createDrawLayerWithPoint({ 0, 0 });
    empty->addPoint({ 5, 5 });
    empty->addPoint({ 50, 50 });
    EXPECT_TRUE(nothing->sublayers().empty());
    EXPECT_FALSE(empty->allTracks());
    EXPECT_FALSE(KWStampBrush::cacheImageIndex(3, rt::make<NSArray>(), bundle));
    EXPECT_FALSE(KWStampBrush::cacheImageIndex(-1, nullptr, bundle));
    // A negative index still takes its turn inside the list.
    EXPECT_TRUE(KWStampBrush::cacheImageIndex(-1, patterns, bundle));
}

TEST_F(KWBrushRulesTest, AChalkColourIsMadeOncePerPenColourObject)
{
    auto brush = KWChalkBrush::initWithImageName("brush/EditImageChalkBrush@2x.png");
    brush->setBundle(kwBrushShippedBundle());
    auto first = brush->lineColor();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->CGColor().model, kCGColorSpaceModelPattern);
    EXPECT_EQ(brush->lineColor(), first);
    EXPECT_TRUE(KWBrushCache::share()->objectForKey(kKWChalkImageKey));

    // The same colour object keeps the cached colour; another object (even of equal value) drops it.
    brush->setLineColor(brush->penColor());
    EXPECT_EQ(brush->lineColor(), first);
    brush->setLineColor(UIColor::colorWithRed(1, 0, 0, 1));
    auto second = brush->lineColor();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);

    // A texture that cannot be read gives no colour, so no stroke; no name is a programming error.
    KWBrushCache::free();
    auto unreadable = KWChalkBrush::initWithImageName("brush/missing.png");
    unreadable->setBundle(kwBrushShippedBundle());
    EXPECT_FALSE(unreadable->lineColor());
    EXPECT_FALSE(unreadable->createDrawLayerWithPoint({ 1, 1 }));
    std::string failure;
    ScopedNSAssertionHandler handler([&](std::string_view message, std::string_view) { failure = message; });
    EXPECT_FALSE(rt::make<KWChalkBrush>()->lineColor());
    EXPECT_EQ(failure, "KWChalkBrush name is nil.");
}

TEST_F(KWBrushRulesTest, ProgrammingErrorsAreAssertionsAndStoreNothing)
{
    std::vector<std::string> failures;
    ScopedNSAssertionHandler handler(
        [&](std::string_view message, std::string_view) { failures.emplace_back(message); });
    EXPECT_FALSE(rt::make<KWBrush>()->createDrawLayerWithPoint({ 1, 1 }));
    rt::make<KWMosaicBrush>()->setLineColor(UIColor::redColor());
    rt::make<KWBlurryBrush>()->setLineColor(UIColor::redColor());
    rt::make<KWEraserBrush>()->setLineColor(UIColor::redColor());
    const std::vector<std::string> expected { "Use subclasses of KWBrush.",
        "KWMosaicBrush cann't set line color.", "KWBlurryBrush cann't set line color.",
        "KWEraserBrush cann't set line color." };
    EXPECT_EQ(failures, expected);
    EXPECT_FALSE(KWMosaicBrush::mosaicBrushCache());
    EXPECT_FALSE(rt::make<KWMosaicBrush>()->lineColor());
}

TEST_F(KWBrushRulesTest, SplashAndEraserBrushesWithoutTheirEntryDrawNothing)
{
    // A memory warning, a failed load or a loader never called: the brush answers no layer, the
    // drawing layer ignores the touch, and nothing ends the process.
    const rt::Ref<KWBrush> brushes[] = { rt::make<KWMosaicBrush>(), rt::make<KWBlurryBrush>(),
        rt::make<KWEraserBrush>(), KWSmearBrush::initWithImageName("brush/EditImageSmearBrush@2x.png") };
    for (const auto& brush : brushes) {
        SCOPED_TRACE(brush->isa()->name());
        EXPECT_FALSE(brush->createDrawLayerWithPoint({ 10, 10 }));
        brush->addPoint({ 20, 20 });
        EXPECT_FALSE(brush->allTracks());
    }
    EXPECT_FALSE(rt::make<KWSmearBrush>()->colorOfPoint({ 1, 1 }));
}

TEST_F(KWBrushRulesTest, TheLayerLevelIsAnAssociatedNumber)
{
    auto layer = CALayer::layer();
    EXPECT_EQ(CALayerKWBrush::kw_level(*layer), 0);
    rt::send(layer, rt::sel("setKw_level:"), 7l);
    EXPECT_EQ(CALayerKWBrush::kw_level(*layer), 7);
    CALayerKWBrush::setKw_level(*layer, -2);
    EXPECT_EQ(rt::send<long>(layer, rt::sel("kw_level")), -2);
}

TEST_F(KWBrushRulesTest, TheCacheKeepsForcedEntriesUntilAMemoryWarning)
{
    auto cache = KWBrushCache::share();
    EXPECT_EQ(cache->name(), "BrushCache");
    EXPECT_EQ(KWBrushCache::share(), cache);
    cache->setCountLimit(2);
    auto red = UIColor::redColor();
    cache->setForceObject(red, "forced");
    for (int i = 0; i < 5; ++i)
        cache->setObject(NSNumber::numberWithInt(i), NSString::string("evictable" + std::to_string(i)));
    EXPECT_TRUE(cache->objectForKey("forced"));
    EXPECT_FALSE(cache->objectForKey("evictable0"));
    EXPECT_TRUE(cache->objectForKey("evictable4"));
    // The forced entry answers before an evictable one of the same key.
    cache->setObject(UIColor::blueColor(), "forced");
    EXPECT_EQ(cache->objectForKey("forced"), rt::Id(red));
    cache->removeObjectForKey("forced");
    EXPECT_FALSE(cache->objectForKey("forced"));

    cache->setForceObject(UIColor::redColor(), kKWMosaicBrushImageColorKey);
    EXPECT_TRUE(KWMosaicBrush::mosaicBrushCache());
    kwBrushPostMemoryWarning();
    EXPECT_FALSE(KWMosaicBrush::mosaicBrushCache());
    EXPECT_FALSE(cache->objectForKey("evictable4"));

    // free() lets the cache go: the next share() is a new one, and once the last holder lets the
    // old one go, it is released with its memory-warning registration; the new one listens.
    KWBrushCache::free();
    EXPECT_FALSE(KWBrushCache::hasShared());
    auto next = KWBrushCache::share();
    EXPECT_NE(next, cache);
    EXPECT_EQ(next->countLimit(), 0u);
    rt::Weak<KWBrushCache> old(cache.get());
    cache = nullptr;
    EXPECT_FALSE(old.lock());
    next->setForceObject(red, "forced");
    kwBrushPostMemoryWarning();
    EXPECT_FALSE(next->objectForKey("forced"));
}

TEST_F(KWBrushRulesTest, AMemoryWarningFromAnotherThreadEmptiesTheCacheOnTheMainQueue)
{
    auto cache = KWBrushCache::share();
    cache->setForceObject(UIColor::redColor(), kKWMosaicBrushImageColorKey);
    dsp::Queue::global(dsp::Priority::Background).async([] { kwBrushPostMemoryWarning(); });
    ASSERT_TRUE(dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2)));
    // The posting thread left the forced part alone: the main queue empties it.
    EXPECT_TRUE(cache->objectForKey(kKWMosaicBrushImageColorKey));
    dsp::runUntilIdle();
    EXPECT_FALSE(cache->objectForKey(kKWMosaicBrushImageColorKey));
}

TEST_F(KWBrushRulesTest, PathStampAndChalkMethodsAnswerBySelector)
{
    auto path = rt::send<rt::Ref<KWBrushPath>>(
        KWBrush::staticClass(), rt::sel("createBezierPathWithPoint:"), CGPoint { 3, 4 });
    ASSERT_TRUE(path);
    ASSERT_EQ(path->path().elements().size(), 1u);
    EXPECT_EQ(path->path().elements()[0].points[0].y, 4);
    // The fluorescent brush's own shape layer has square caps; no path is no layer.
    const char* const shapeSelector = "createShapeLayerWithPath:lineWidth:strokeColor:";
    auto round = rt::send<rt::Ref<CAShapeLayer>>(
        KWBrush::staticClass(), rt::sel(shapeSelector), path, 6.0, UIColor::redColor());
    auto square = rt::send<rt::Ref<CAShapeLayer>>(
        KWFluorescentBrush::staticClass(), rt::sel(shapeSelector), path, 6.0, UIColor::redColor());
    ASSERT_TRUE(round && square);
    EXPECT_EQ(round->lineCap(), kCALineCapRound);
    EXPECT_EQ(square->lineCap(), kCALineCapSquare);
    EXPECT_EQ(square->lineWidth(), 6);
    EXPECT_FALSE(rt::send<rt::Ref<CAShapeLayer>>(
        KWBrush::staticClass(), rt::sel(shapeSelector), rt::Ref<KWBrushPath>(), 6.0, UIColor::redColor()));

    // A pen's path by selector: none before a stroke, the stroke's path after one.
    auto pen = rt::make<KWPaintBrush>();
    EXPECT_FALSE(rt::send<rt::Ref<KWBrushPath>>(pen, rt::sel("path")));
    kwBrushStroke(*pen, { { 1, 1 }, { 9, 1 } });
    auto penPath = rt::send<rt::Ref<KWBrushPath>>(pen, rt::sel("path"));
    ASSERT_TRUE(penPath);
    EXPECT_EQ(penPath->path(), *pen->path());
    EXPECT_TRUE(rt::respondsTo(rt::make<KWHighlightBrush>(), rt::sel("path")));

    // The tool bar's way to a chalk brush by name.
    auto allocated = rt::send<rt::Id>(KWChalkBrush::staticClass(), rt::sel("alloc"));
    auto chalk = rt::dynamicCast<KWChalkBrush>(rt::send<rt::Id>(
        allocated, rt::sel("initWithImageName:"), NSString::string("brush/EditImageChalkBrush@2x.png")));
    ASSERT_TRUE(chalk);
    EXPECT_EQ(chalk->name(), "brush/EditImageChalkBrush@2x.png");
    EXPECT_EQ(chalk->lineWidth(), 12.5);

    auto bundle = kwBrushShippedBundle();
    auto patterns = kwBrushFivePatterns();
    auto image = rt::send<rt::Ref<UIImage>>(
        KWStampBrush::staticClass(), rt::sel("cacheImageIndex:patterns:bundle:"), 6l, patterns, bundle);
    ASSERT_TRUE(image);
    EXPECT_EQ(image, KWStampBrush::cacheImageIndex(1, patterns, bundle));
    auto stamp = rt::send<rt::Ref<CALayer>>(KWStampBrush::staticClass(),
        rt::sel("createSubLayerWithImage:rect:"), image, CGRect { { 2, 3 }, { 10, 10 } });
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->frame(), (CGRect { { 2, 3 }, { 10, 10 } }));
    EXPECT_EQ(stamp->contents(), image->CGImage());
}

TEST_F(KWBrushRulesTest, TracksNameTheirBrushAndOddTracksReplayToNothing)
{
    auto brush = rt::make<KWPaintBrush>();
    brush->setLevel(4);
    brush->setBundle(kwBrushShippedBundle());
    kwBrushStroke(*brush, { { 1, 2 }, { 3, 4 } });
    auto track = brush->allTracks();
    ASSERT_TRUE(track);
    EXPECT_EQ(rt::dynamicCast<NSString>(track->objectForKey(kKWBrushClassNameKey))->utf8(), "KWPaintBrush");
    EXPECT_EQ(rt::dynamicCast<NSArray>(track->objectForKey(kKWBrushAllPointsKey))->count(), 2u);
    EXPECT_EQ(rt::dynamicCast<NSNumber>(track->objectForKey(kKWBrushLevelKey))->longValue(), 4);
    EXPECT_TRUE(track->objectForKey(kKWBrushBundleKey));
    // The runtime answers the same track by selector.
    EXPECT_TRUE(rt::send<rt::Id>(brush, rt::sel("allTracks")));

    const char* const names[] = { "KWBrush", "NoSuchBrush", "UIView" };
    for (const char* name : names) {
        auto odd = track->mutableCopy();
        odd->setObject(NSString::string(name), kKWBrushClassNameKey);
        EXPECT_FALSE(KWBrush::drawLayerWithTrackDict(odd)) << name;
    }
    auto nameless = track->mutableCopy();
    nameless->removeObjectForKey(NSString::string(kKWBrushClassNameKey).get());
    EXPECT_FALSE(KWBrush::drawLayerWithTrackDict(nameless));
    EXPECT_FALSE(KWBrush::drawLayerWithTrackDict(nullptr));
    // Widths that are no number, negative or huge replay bounded; points of the wrong kind are none.
    struct WidthCase {
        rt::Id width;
        double replayed;
    };
    const WidthCase widths[]
        = { { NSNumber::numberWithDouble(1e30), 4096 }, { NSNumber::numberWithDouble(-5), 0 },
              { NSNumber::numberWithDouble(std::nan("")), 0 }, { NSString::string("wide"), 0 } };
    for (const auto& c : widths) {
        auto odd = track->mutableCopy();
        odd->setObject(c.width, kKWBrushLineWidthKey);
        auto shape = rt::dynamicCast<CAShapeLayer>(KWBrush::drawLayerWithTrackDict(odd));
        ASSERT_TRUE(shape);
        EXPECT_EQ(shape->lineWidth(), c.replayed);
    }
    auto pointless = track->mutableCopy();
    pointless->setObject(NSNumber::numberWithInt(3), kKWBrushAllPointsKey);
    EXPECT_FALSE(KWBrush::drawLayerWithTrackDict(pointless));

    // Sent to KWBrush by selector, the replay dispatches as well.
    auto replayed = rt::send<rt::Ref<CALayer>>(
        KWBrush::staticClass(), rt::sel("drawLayerWithTrackDict:"), rt::Ref<NSDictionary>(track));
    ASSERT_TRUE(replayed);
    EXPECT_EQ(CALayerKWBrush::kw_level(*replayed), 4);
}

TEST_F(KWBrushRulesTest, RestoredTracksThatDrawNothingAreNoUndoSteps)
{
    auto bundle = kwBrushShippedBundle();
    auto pen = rt::make<KWPaintBrush>();
    pen->setLineColor(UIColor::redColor());
    kwBrushStroke(*pen, { { 10, 10 }, { 40, 40 }, { 80, 20 } });
    auto paint = pen->allTracks();
    auto marker = rt::make<KWFluorescentBrush>();
    marker->setLineColor(UIColor::blueColor());
    kwBrushStroke(*marker, { { 10, 10 }, { 40, 40 } });
    auto fluorescent = marker->allTracks();
    auto highlighter = rt::make<KWHighlightBrush>();
    kwBrushStroke(*highlighter, { { 10, 10 }, { 40, 40 } });
    auto highlight = highlighter->allTracks();
    auto stamper = rt::make<KWStampBrush>();
    stamper->setBundle(bundle);
    stamper->setPatterns(kwBrushFivePatterns());
    kwBrushStroke(*stamper, { { 0, 0 }, { 60, 0 }, { 120, 0 } });
    auto stamp = stamper->allTracks();
    ASSERT_TRUE(paint && fluorescent && highlight && stamp);

    // A smear track as a smear stroke records it: shapes at jittered points with their turns.
    auto smearRecord = [](const char* point) {
        auto record = NSMutableDictionary::dictionary();
        record->setObject(NSString::string(point), kKWSmearBrushPointKey);
        record->setObject(NSNumber::numberWithDouble(30), kKWSmearBrushAngleKey);
        return record;
    };
    auto smear = NSMutableDictionary::dictionary();
    smear->setObject(NSString::string("KWSmearBrush"), kKWBrushClassNameKey);
    smear->setObject(NSNumber::numberWithDouble(100), kKWBrushLineWidthKey);
    smear->setObject(bundle, kKWBrushBundleKey);
    smear->setObject(NSString::string("brush/EditImageSmearBrush@2x.png"), kKWSmearBrushNameKey);
    smear->setObject(
        NSArray::array({ smearRecord("{20, 30}"), smearRecord("{60, 70}") }), kKWSmearBrushPointsKey);

    using Change = std::function<void(NSMutableDictionary&)>;
    auto without = [](std::string_view key) -> Change {
        return [key](NSMutableDictionary& track) { track.removeObjectForKey(NSString::string(key).get()); };
    };
    auto with = [](std::string_view key, rt::Id value) -> Change {
        return [key, value](NSMutableDictionary& track) { track.setObject(value, key); };
    };
    struct Case {
        const char* name;
        rt::Ref<NSDictionary> track;
        Change change;
    };
    const Case cases[] = {
        { "paint without a colour", paint, without(kKWPaintBrushLineColorKey) },
        { "paint with a colour of the wrong kind", paint,
            with(kKWPaintBrushLineColorKey, NSString::string("red")) },
        { "fluorescent without a colour", fluorescent, without(kKWPaintBrushLineColorKey) },
        { "highlight without either colour", highlight,
            [](NSMutableDictionary& track) {
                track.removeObjectForKey(NSString::string(kKWHighlightBrushLineColorKey).get());
                track.removeObjectForKey(NSString::string(kKWHighlightBrushOuterLineColorKey).get());
            } },
        { "stamp without patterns", stamp, without(kKWStampBrushPatternsKey) },
        { "stamp with an empty pattern list", stamp, with(kKWStampBrushPatternsKey, rt::make<NSArray>()) },
        { "stamp whose pattern files are missing", stamp,
            with(kKWStampBrushPatternsKey, kwBrushNames({ "brush/none/1@2x.png", "brush/none/2@2x.png" })) },
        { "stamp whose patterns are no names", stamp,
            with(kKWStampBrushPatternsKey, NSArray::array({ NSNumber::numberWithInt(1) })) },
        { "smear whose records are of the wrong kinds", smear,
            with(kKWSmearBrushPointsKey,
                NSArray::array({ NSString::string("{20, 30}"), NSNumber::numberWithInt(4),
                    NSDictionary::dictionary(
                        { { NSString::string(kKWSmearBrushPointKey), NSNumber::numberWithInt(20) } }) })) },
        { "smear of an unknown shape", smear,
            with(kKWSmearBrushNameKey, NSString::string("brush/NoSuchShape@2x.png")) },
        { "smear without a shape", smear, without(kKWSmearBrushNameKey) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The track as made replays, with something drawn in it.
        auto drawn = KWBrush::drawLayerWithTrackDict(c.track);
        ASSERT_TRUE(drawn);
        auto shape = rt::dynamicCast<CAShapeLayer>(drawn);
        EXPECT_TRUE(shape ? shape->strokeColor().has_value() : !drawn->sublayers().empty());

        auto broken = c.track->mutableCopy();
        c.change(*broken);
        EXPECT_FALSE(KWBrush::drawLayerWithTrackDict(broken));
        // Restored among good tracks, it is no step for undo to take.
        auto view = rt::make<KWDrawView>(CGRect { { 0, 0 }, { 300, 300 } });
        view->setData(NSDictionary::dictionary({ { NSString::string(kKWDrawViewDataKey),
            NSArray::array({ rt::Id(c.track), rt::Id(broken), rt::Id(c.track) }) } }));
        EXPECT_EQ(view->count(), 2);
        EXPECT_EQ(view->layer()->sublayers().size(), 2u);
        view->undo();
        view->undo();
        EXPECT_FALSE(view->canUndo());
        EXPECT_TRUE(view->layer()->sublayers().empty());
    }
}
