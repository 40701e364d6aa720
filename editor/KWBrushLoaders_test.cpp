// The image-backed brushes' loaders (every completion path, on the main thread) and the replay of
// every brush kind's track after the cache was emptied.
#include "editor/EditorScreens_test.h"
#include "editor/KWBrush.h"
#include "editor/KWBrushCache.h"
#include "editor/KWBrushImagePatterns.h"
#include "editor/KWBrush_test.h"

#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/coreimage/CIImage.h"
#include "platform/uikit/UIView.h"

#include <cmath>
#include <functional>
#include <iomanip>
#include <sstream>

namespace {

class KWBrushLoaderTest : public KWBrushTestBase { };

// One loader and the entry it fills.
struct KWBrushLoaderKind {
    const char* name;
    std::function<void(const rt::Ref<UIImage>&, CGSize, bool, KWBrushLoadCompletion)> load;
    std::string_view key;
    std::function<bool()> cached;
};

std::vector<KWBrushLoaderKind> kwBrushLoaderKinds()
{
    return {
        { "mosaic",
            [](const rt::Ref<UIImage>& image, CGSize size, bool useCache, KWBrushLoadCompletion done) {
                KWMosaicBrush::loadBrushImage(image, 15, size, useCache, std::move(done));
            },
            kKWMosaicBrushImageColorKey, &KWMosaicBrush::mosaicBrushCache },
        { "blur",
            [](const rt::Ref<UIImage>& image, CGSize size, bool useCache, KWBrushLoadCompletion done) {
                KWBlurryBrush::loadBrushImage(image, 5, size, useCache, std::move(done));
            },
            kKWBlurryBrushImageColorKey, &KWBlurryBrush::blurryBrushCache },
        { "eraser", &KWEraserBrush::loadEraserImage, kKWEraserBrushImageColorKey,
            &KWEraserBrush::eraserBrushCache },
        { "smear",
            [](const rt::Ref<UIImage>& image, CGSize size, bool useCache, KWBrushLoadCompletion done) {
                KWSmearBrush::loadBrushImage(image, size, useCache, std::move(done));
            },
            kKWSmearBrushImageKey, &KWSmearBrush::smearBrushCache },
    };
}

rt::Ref<UIImage> kwBrushLoaderPhoto()
{
    return editor_test::quartersPhoto(60, 80);
}

} // namespace

TEST_F(KWBrushLoaderTest, EveryLoaderCompletesOnTheMainThreadByEachPath)
{
    for (const auto& kind : kwBrushLoaderKinds()) {
        SCOPED_TRACE(kind.name);
        KWBrushCache::free();

        // No image and no entry: NO at once.
        KWBrushLoadAnswer none;
        kind.load(nullptr, { 30, 40 }, true, none.completion());
        EXPECT_EQ(none.calls(), 1);
        EXPECT_FALSE(none.success());

        // A render on the background queue, stored and told on the main queue.
        KWBrushLoadAnswer made;
        kind.load(kwBrushLoaderPhoto(), { 30, 40 }, true, made.completion());
        EXPECT_EQ(made.calls(), 0);
        ASSERT_TRUE(made.wait());
        EXPECT_TRUE(made.success());
        EXPECT_TRUE(made.onMain());
        EXPECT_TRUE(kind.cached());
        rt::Id first = KWBrushCache::share()->objectForKey(kind.key);

        // The entry there and the cache allowed: YES at once, on the calling thread, nothing new.
        KWBrushLoadAnswer cached;
        kind.load(nullptr, { 30, 40 }, true, cached.completion());
        EXPECT_EQ(cached.calls(), 1);
        EXPECT_TRUE(cached.success());
        EXPECT_EQ(KWBrushCache::share()->objectForKey(kind.key), first);

        // The cache refused: made again, even though the entry was there.
        KWBrushLoadAnswer again;
        kind.load(kwBrushLoaderPhoto(), { 30, 40 }, false, again.completion());
        EXPECT_EQ(again.calls(), 0);
        ASSERT_TRUE(again.wait());
        EXPECT_TRUE(again.success());
        rt::Id second = KWBrushCache::share()->objectForKey(kind.key);
        EXPECT_TRUE(second);
        EXPECT_NE(second, first);

        // The cache refused and no image: the entry is gone and the answer is NO.
        KWBrushLoadAnswer dropped;
        kind.load(nullptr, { 30, 40 }, false, dropped.completion());
        EXPECT_EQ(dropped.calls(), 1);
        EXPECT_FALSE(dropped.success());
        EXPECT_FALSE(kind.cached());

        // A canvas no picture can have: the render fails, NO on the main thread, nothing stored.
        const CGSize badSizes[] = { { 0, 40 }, { std::nan(""), 10 }, { 1e9, 1e9 } };
        for (CGSize size : badSizes) {
            KWBrushLoadAnswer failed;
            kind.load(kwBrushLoaderPhoto(), size, true, failed.completion());
            ASSERT_TRUE(failed.wait());
            EXPECT_FALSE(failed.success());
            EXPECT_TRUE(failed.onMain());
            EXPECT_FALSE(kind.cached());
        }

        // A memory warning empties the forced entry: the check answers NO until a new load.
        KWBrushLoadAnswer reload;
        kind.load(kwBrushLoaderPhoto(), { 30, 40 }, true, reload.completion());
        ASSERT_TRUE(reload.wait());
        EXPECT_TRUE(kind.cached());
        kwBrushPostMemoryWarning();
        EXPECT_FALSE(kind.cached());

        // No completion at all is allowed.
        kind.load(kwBrushLoaderPhoto(), { 30, 40 }, true, nullptr);
        dsp::detail::WorkerPool::shared().waitUntilIdle(std::chrono::minutes(2));
        dsp::runUntilIdle();
        EXPECT_TRUE(kind.cached());
    }
}

TEST_F(KWBrushLoaderTest, ARenderEndingAfterTheCacheWasFreedLeavesTheNextCacheEmpty)
{
    KWBrushLoadAnswer answer;
    KWMosaicBrush::loadBrushImage(kwBrushLoaderPhoto(), 15, { 30, 40 }, true, answer.completion());
    // The editor closes while the render runs; the next editor must not find this image's pattern.
    KWBrushCache::free();
    ASSERT_TRUE(answer.wait());
    EXPECT_TRUE(answer.success());
    EXPECT_FALSE(KWMosaicBrush::mosaicBrushCache());
}

TEST_F(KWBrushLoaderTest, AnEraserReloadRecoloursTheEraserStrokesAlive)
{
    KWBrushLoadAnswer first;
    KWEraserBrush::loadEraserImage(kwBrushLoaderPhoto(), { 30, 40 }, true, first.completion());
    ASSERT_TRUE(first.wait());
    auto eraser = rt::make<KWEraserBrush>();
    auto kept = rt::dynamicCast<CAShapeLayer>(eraser->createDrawLayerWithPoint({ 5, 5 }));
    ASSERT_TRUE(kept);
    {
        // An undone stroke leaves the table by itself.
        auto undone = eraser->createDrawLayerWithPoint({ 9, 9 });
        EXPECT_EQ(KWEraserBrush::eraserLayers().size(), 2u);
    }
    EXPECT_EQ(KWEraserBrush::eraserLayers().size(), 1u);
    auto before = *kept->strokeColor();

    KWBrushLoadAnswer second;
    KWEraserBrush::loadEraserImage(
        editor_test::quartersPhoto(30, 40), { 30, 40 }, false, second.completion());
    ASSERT_TRUE(second.wait());
    auto after = *kept->strokeColor();
    EXPECT_FALSE(after == before);
    EXPECT_TRUE(after == eraser->lineColor()->CGColor());
}

TEST_F(KWBrushLoaderTest, APatternIsTheUprightPictureAtTheCanvasSizeInPixels)
{
    // A photo of 60 × 80 pixels at scale 2 stored turned a quarter (shown 40 × 30 points).
    auto stored = editor_test::quartersPhoto(60, 80);
    auto turned = rt::make<UIImage>(stored->CGImage(), 2, UIImageOrientationRight);
    ASSERT_EQ(turned->size().width, 40);
    auto pattern = UIImageKWBB::KWBB_patternGaussianImageWithSize(turned, { 120, 90 }, nullptr);
    ASSERT_TRUE(pattern);
    EXPECT_EQ(pattern->scale(), 1);
    EXPECT_EQ(pattern->CGImage()->width(), 120u);
    EXPECT_EQ(pattern->CGImage()->height(), 90u);
    // Turned right, the stored top-left (red) quarter shows at the top right.
    auto upright = pattern->CGImage()->pixelAt(110, 5);
    EXPECT_GT(upright.r, 200);
    EXPECT_LT(upright.g, 50);

    // Orientation 4 flips top to bottom; the colour variant never flips.
    auto plain = editor_test::quartersPhoto(40, 40);
    auto flipped = UIImageKWBB::KWBB_patternGaussianImageWithSize(plain, { 40, 40 }, 4, nullptr);
    ASSERT_TRUE(flipped);
    EXPECT_EQ(flipped->CGImage()->pixelAt(5, 35).r, 255); // red now at the bottom left
    auto color = UIImageKWBB::KWBB_patternGaussianColorWithSize(plain, { 40, 40 }, nullptr);
    ASSERT_TRUE(color);
    EXPECT_EQ(color->CGColor().pattern->pixelAt(5, 5).r, 255);
    EXPECT_EQ(color->CGColor().patternScale, 1);

    // A handler answering no filter keeps the picture.
    auto kept = UIImageKWBB::KWBB_patternGaussianImageWithSize(
        plain, { 40, 40 }, [](const rt::Ref<CIImage>&) { return rt::Ref<CIFilter>(); });
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->CGImage()->pixelAt(35, 35).g, 255);
    EXPECT_FALSE(UIImageKWBB::KWBB_patternGaussianImageWithSize(nullptr, { 40, 40 }, nullptr));
}

namespace {

// A short text description of a layer tree (geometry, level, colours, image widths, paths), so a
// replayed layer compares with the drawn one as a whole.
std::string kwBrushReplayDescribe(const CALayer& layer)
{
    std::ostringstream out;
    // Replays read angles and widths back in single precision.
    out << std::fixed << std::setprecision(2);
    CGRect f = layer.frame();
    CGAffineTransform t = layer.affineTransform();
    out << layer.isa()->name() << " L" << CALayerKWBrush::kw_level(layer) << " [" << f.origin.x << ","
        << f.origin.y << "," << f.size.width << "," << f.size.height << "] t" << t.a << "," << t.b;
    if (auto background = layer.backgroundColor())
        out << " bg" << background->rgba()[0] << "," << background->rgba()[3];
    if (auto contents = layer.contents())
        out << " img" << contents->width();
    if (auto shape = dynamic_cast<const CAShapeLayer*>(&layer)) {
        out << " w" << shape->lineWidth() << " " << shape->lineCap();
        if (auto stroke = shape->strokeColor())
            out << " stroke" << stroke->model << "/" << stroke->rgba()[0] << "/" << stroke->alpha() << "/"
                << static_cast<const void*>(stroke->pattern.get());
        if (shape->path())
            out << " path" << shape->path()->elements().size() << "@" << shape->path()->currentPoint()->x;
    }
    if (auto mask = layer.mask())
        out << " mask{" << kwBrushReplayDescribe(*mask) << "}";
    for (const auto& sub : layer.sublayers())
        out << " (" << kwBrushReplayDescribe(*sub) << ")";
    return out.str();
}

} // namespace

TEST_F(KWBrushLoaderTest, EveryKindReplaysTheSameLayerAfterTheCacheWasEmptied)
{
    auto bundle = kwBrushShippedBundle();
    auto photo = editor_test::quartersPhoto(120, 120);
    auto loadAll = [&] {
        KWBrushLoadAnswer a, b, c, d;
        KWMosaicBrush::loadBrushImage(photo, 15, { 120, 120 }, true, a.completion());
        KWBlurryBrush::loadBrushImage(photo, 5, { 120, 120 }, true, b.completion());
        KWEraserBrush::loadEraserImage(photo, { 120, 120 }, true, c.completion());
        KWSmearBrush::loadBrushImage(photo, { 120, 120 }, true, d.completion());
        return a.wait() && b.wait() && c.wait() && d.wait();
    };
    ASSERT_TRUE(loadAll());

    auto chalk = KWChalkBrush::initWithImageName("brush/EditImageChalkBrush@2x.png");
    auto stamp = rt::make<KWStampBrush>();
    stamp->setPatterns(rt::make<NSArray>(std::vector<rt::Id> {
        NSString::string("brush/fruit/1@2x.png"), NSString::string("brush/heart/2@2x.png") }));
    auto highlight = rt::make<KWHighlightBrush>();
    highlight->setOuterLineColor(UIColor::blueColor());
    auto fluorescent = rt::make<KWFluorescentBrush>();
    fluorescent->setLevel(2);
    KWSmearBrush::seedRandom(7);
    const rt::Ref<KWBrush> brushes[] = { rt::make<KWPaintBrush>(), highlight, chalk, fluorescent, stamp,
        rt::make<KWEraserBrush>(), rt::make<KWMosaicBrush>(), rt::make<KWBlurryBrush>(),
        KWSmearBrush::initWithImageName("brush/EditImageSmearBrush@2x.png") };
    auto host = rt::make<UIView>(CGRect { {}, { 120, 120 } });
    for (const auto& brush : brushes) {
        SCOPED_TRACE(brush->isa()->name());
        brush->setBundle(bundle);
        auto layer = brush->createDrawLayerWithPoint({ 10, 20 });
        ASSERT_TRUE(layer);
        host->layer()->addSublayer(layer);
        const CGPoint moves[] = { { 40, 30 }, { 70, 60 }, { 100, 100 } };
        for (CGPoint p : moves)
            brush->addPoint(p);
        auto track = brush->allTracks();
        ASSERT_TRUE(track);
        std::string drawn = kwBrushReplayDescribe(*layer);

        // Replayed at once, and again after the editor's cache went: the track carries its colours.
        auto replayed = KWBrush::drawLayerWithTrackDict(track);
        ASSERT_TRUE(replayed);
        EXPECT_EQ(kwBrushReplayDescribe(*replayed), drawn);
        KWBrushCache::free();
        auto afterFree = KWBrush::drawLayerWithTrackDict(track);
        ASSERT_TRUE(afterFree);
        EXPECT_EQ(kwBrushReplayDescribe(*afterFree), drawn);
        layer->removeFromSuperlayer();
        ASSERT_TRUE(loadAll());
    }
    // A replayed mosaic, blur or eraser track puts its colour back for the strokes that follow.
    KWBrushCache::free();
    auto mosaic = rt::make<KWMosaicBrush>();
    ASSERT_FALSE(mosaic->createDrawLayerWithPoint({ 1, 1 }));
    ASSERT_TRUE(loadAll());
    auto drawn = mosaic->createDrawLayerWithPoint({ 1, 1 });
    mosaic->addPoint({ 5, 5 });
    auto track = mosaic->allTracks();
    KWBrushCache::free();
    ASSERT_TRUE(KWBrush::drawLayerWithTrackDict(track));
    EXPECT_TRUE(KWMosaicBrush::mosaicBrushCache());
    EXPECT_TRUE(mosaic->createDrawLayerWithPoint({ 1, 1 }));
}

TEST_F(KWBrushLoaderTest, TheSmearReadsThePixelUnderThePoint)
{
    KWBrushLoadAnswer answer;
    KWSmearBrush::loadBrushImage(editor_test::quartersPhoto(40, 60), { 40, 60 }, true, answer.completion());
    ASSERT_TRUE(answer.wait());
    auto brush = rt::make<KWSmearBrush>();
    struct Case {
        CGPoint point;
        int red, green, blue; // -1: no colour
    };
    const Case cases[] = {
        { { 0, 0 }, 255, 0, 0 }, // the top-left pixel itself, not the row above it
        { { 19.9, 29.9 }, 255, 0, 0 },
        { { 20, 0 }, 0, 255, 0 },
        { { 0, 30 }, 0, 0, 255 },
        { { 39.5, 59.5 }, 255, 255, 0 },
        { { 40, 10 }, -1, 0, 0 },
        { { -0.5, 10 }, -1, 0, 0 },
        { { 10, std::nan("") }, -1, 0, 0 },
    };
    for (const auto& c : cases) {
        auto color = brush->colorOfPoint(c.point);
        if (c.red < 0) {
            EXPECT_FALSE(color) << c.point.x << "," << c.point.y;
            continue;
        }
        double r, g, b, a;
        ASSERT_TRUE(color && color->getRed(&r, &g, &b, &a)) << c.point.x << "," << c.point.y;
        EXPECT_EQ(std::lround(r * 255), c.red) << c.point.x << "," << c.point.y;
        EXPECT_EQ(std::lround(g * 255), c.green) << c.point.x << "," << c.point.y;
        EXPECT_EQ(std::lround(b * 255), c.blue) << c.point.x << "," << c.point.y;
        EXPECT_EQ(a, 1);
    }

    // A smear stroke straight down turns its shapes by 360, one to the right by 270; a stroke
    // outside any view's layer samples no colour.
    auto smear = KWSmearBrush::initWithImageName("brush/EditImageSmearBrush@2x.png");
    smear->setBundle(kwBrushShippedBundle());
    auto layer = smear->createDrawLayerWithPoint({ 10, 10 });
    ASSERT_TRUE(layer);
    smear->addPoint({ 10, 30 });
    smear->addPoint({ 30, 30 });
    ASSERT_EQ(smear->points()->count(), 2u);
    const double turns[] = { 360, 270 };
    for (size_t i = 0; i < 2; ++i) {
        auto record = rt::dynamicCast<NSDictionary>(smear->points()->objectAtIndex(i));
        EXPECT_EQ(
            rt::dynamicCast<NSNumber>(record->objectForKey(kKWSmearBrushAngleKey))->doubleValue(), turns[i]);
        EXPECT_FALSE(record->objectForKey(kKWSmearBrushColorKey));
    }
    EXPECT_EQ(layer->sublayers().size(), 2u);
}
