// The brushes that paint with the edited image: eraser, mosaic and blur (pattern colours) and
// smear (shapes coloured by the image's pixels), with their loaders.
#include "editor/KWBrush.h"
#include "editor/KWBrushCache.h"
#include "editor/KWBrushImagePatterns.h"
#include "editor/UIImageKWME.h"

#include "platform/base/NSAssertion.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coreimage/CIFilter.h"
#include "platform/coreimage/CIImage.h"
#include "platform/dispatch/Queue.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UIView.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <random>

namespace {

// The eraser's stroke layers, held weakly: undone or discarded strokes leave by themselves.
class KWEraserBrushLayerTable final : public rt::Object {
public:
    void add(const rt::Ref<CAShapeLayer>& layer)
    {
        std::erase_if(m_layers, [](const rt::Weak<CAShapeLayer>& weak) { return !weak.lock(); });
        m_layers.emplace_back(layer);
    }
    std::vector<rt::Ref<CAShapeLayer>> alive() const
    {
        std::vector<rt::Ref<CAShapeLayer>> layers;
        for (const auto& weak : m_layers) {
            if (auto layer = weak.lock())
                layers.push_back(std::move(layer));
        }
        return layers;
    }

private:
    std::vector<rt::Weak<CAShapeLayer>> m_layers;
};

rt::Ref<KWEraserBrushLayerTable> kwEraserLayerTable(bool create)
{
    auto cache = KWBrushCache::share();
    auto table = rt::dynamicCast<KWEraserBrushLayerTable>(cache->objectForKey(kKWEraserBrushImageLayersKey));
    if (!table && create) {
        table = rt::make<KWEraserBrushLayerTable>();
        cache->setForceObject(table, kKWEraserBrushImageLayersKey);
    }
    return table;
}

rt::Ref<UIColor> kwBrushCachedColor(std::string_view key)
{
    return rt::dynamicCast<UIColor>(KWBrushCache::share()->objectForKey(key));
}

// What a loader renders off the main thread: a pattern colour or an image.
using KWBrushLoaderRender = std::function<rt::Id()>;
// What a loader does on the main thread with what it made, before telling the caller.
using KWBrushLoaderStore = std::function<void(KWBrushCache&, const rt::Id&)>;

// The loaders' common steps: drop the entry when the cache must not be used, answer at once when
// the entry is there or nothing could make it, else render on the background queue and store on
// the main queue. The cache is held from the start, so a render that ends after the editor freed
// its cache stores into the discarded one: the next editor never sees another image's pattern.
void kwBrushLoad(std::string_view key, bool hasImage, bool useCache, KWBrushLoaderRender render,
    KWBrushLoaderStore store, KWBrushLoadCompletion complete)
{
    auto cache = KWBrushCache::share();
    if (!useCache)
        cache->removeObjectForKey(key);
    if (cache->objectForKey(key)) {
        if (complete)
            complete(true);
        return;
    }
    if (!hasImage) {
        if (complete)
            complete(false);
        return;
    }
    // Everything but the render moves on to the main queue, so that the cache, the caller's
    // completion and what it holds are let go there, never on the worker.
    dsp::Queue::global(dsp::Priority::Background)
        .async([cache = std::move(cache), render = std::move(render), store = std::move(store),
                   complete = std::move(complete)]() mutable {
            rt::Id made = render();
            render = nullptr;
            dsp::Queue::main().async([cache = std::move(cache), made = std::move(made),
                                         store = std::move(store), complete = std::move(complete)] {
                if (made)
                    store(*cache, made);
                if (complete)
                    complete(made != nullptr);
            });
        });
}

void kwBrushLoadColor(std::string_view key, const rt::Ref<UIImage>& image, CGSize canvasSize, bool useCache,
    KWBBFilterHandler filter, KWBrushLoaderStore after, KWBrushLoadCompletion complete)
{
    std::string storedKey(key);
    kwBrushLoad(
        key, image != nullptr, useCache,
        [image, canvasSize, filter = std::move(filter)]() -> rt::Id {
            return UIImageKWBB::KWBB_patternGaussianColorWithSize(image, canvasSize, filter);
        },
        [storedKey, after = std::move(after)](KWBrushCache& cache, const rt::Id& made) {
            cache.setForceObject(made, storedKey);
            if (after)
                after(cache, made);
        },
        std::move(complete));
}

// A replayed track brings its colour back into the cache, so later strokes draw again.
void kwBrushRestoreColor(const NSDictionary& track, std::string_view key)
{
    if (auto color = rt::dynamicCast<UIColor>(track.objectForKey(kKWPaintBrushLineColorKey)))
        KWBrushCache::share()->setForceObject(color, key);
}

double kwSmearScreenScale()
{
    auto screen = UIScreen::mainScreen();
    return screen ? screen->scale() : 1;
}

// The jitter's one random source; main thread in the editor, locked for tests that seed it.
struct KWSmearBrushRandom {
    std::mutex lock;
    std::mt19937 engine { 0x4B57u };
};

KWSmearBrushRandom& kwSmearRandom()
{
    static KWSmearBrushRandom random;
    return random;
}

uint32_t kwSmearNextRandom()
{
    auto& random = kwSmearRandom();
    std::lock_guard guard(random.lock);
    return static_cast<uint32_t>(random.engine());
}

// r mod (trunc(side) + 1), in unsigned arithmetic, as a float.
float kwSmearJitter(uint32_t r, double side)
{
    double whole = std::trunc(side);
    if (!(whole >= 0))
        return 0;
    uint64_t modulus = static_cast<uint64_t>(std::min(whole, 4294967294.0)) + 1;
    return static_cast<float>(static_cast<uint64_t>(r) % modulus);
}

} // namespace

// ---- KWEraserBrush -------------------------------------------------------------------------

KWEraserBrush::KWEraserBrush()
{
    setLineWidth(5 + 4);
}

rt::Ref<UIColor> KWEraserBrush::lineColor() const
{
    return kwBrushCachedColor(kKWEraserBrushImageColorKey);
}

void KWEraserBrush::setLineColor(rt::Ref<UIColor>)
{
    NSAssertionFailure("KWEraserBrush", "KWEraserBrush cann't set line color.");
}

rt::Ref<CALayer> KWEraserBrush::createDrawLayerWithPoint(CGPoint point)
{
    auto layer = KWPaintBrush::createDrawLayerWithPoint(point);
    if (auto shape = rt::dynamicCast<CAShapeLayer>(layer))
        kwEraserLayerTable(true)->add(shape);
    return layer;
}

rt::Ref<CALayer> KWEraserBrush::drawLayerWithTrackDict(const rt::Ref<NSDictionary>& track)
{
    if (!track)
        return nullptr;
    kwBrushRestoreColor(*track, kKWEraserBrushImageColorKey);
    auto layer = KWPaintBrush::drawLayerWithTrackDict(staticClass(), track);
    if (auto shape = rt::dynamicCast<CAShapeLayer>(layer))
        kwEraserLayerTable(true)->add(shape);
    return layer;
}

void KWEraserBrush::loadEraserImage(
    const rt::Ref<UIImage>& image, CGSize canvasSize, bool useCache, KWBrushLoadCompletion complete)
{
    kwEraserLayerTable(true);
    kwBrushLoadColor(
        kKWEraserBrushImageColorKey, image, canvasSize, useCache, nullptr,
        [](KWBrushCache& cache, const rt::Id& made) {
            auto color = rt::dynamicCast<UIColor>(made);
            auto table
                = rt::dynamicCast<KWEraserBrushLayerTable>(cache.objectForKey(kKWEraserBrushImageLayersKey));
            if (!color || !table)
                return;
            for (const auto& layer : table->alive())
                layer->setStrokeColor(color->CGColor());
        },
        std::move(complete));
}

bool KWEraserBrush::eraserBrushCache()
{
    return KWBrushCache::share()->objectForKey(kKWEraserBrushImageColorKey) != nullptr;
}

std::vector<rt::Ref<CAShapeLayer>> KWEraserBrush::eraserLayers()
{
    auto table = kwEraserLayerTable(false);
    return table ? table->alive() : std::vector<rt::Ref<CAShapeLayer>> {};
}

// ---- KWMosaicBrush -------------------------------------------------------------------------

KWMosaicBrush::KWMosaicBrush()
{
    setLevel(5);
    setLineWidth(25);
}

rt::Ref<UIColor> KWMosaicBrush::lineColor() const
{
    return kwBrushCachedColor(kKWMosaicBrushImageColorKey);
}

void KWMosaicBrush::setLineColor(rt::Ref<UIColor>)
{
    NSAssertionFailure("KWMosaicBrush", "KWMosaicBrush cann't set line color.");
}

rt::Ref<CALayer> KWMosaicBrush::drawLayerWithTrackDict(const rt::Ref<NSDictionary>& track)
{
    if (!track)
        return nullptr;
    kwBrushRestoreColor(*track, kKWMosaicBrushImageColorKey);
    return KWPaintBrush::drawLayerWithTrackDict(staticClass(), track);
}

void KWMosaicBrush::loadBrushImage(const rt::Ref<UIImage>& image, double scale, CGSize canvasSize,
    bool useCache, KWBrushLoadCompletion complete)
{
    kwBrushLoadColor(
        kKWMosaicBrushImageColorKey, image, canvasSize, useCache,
        [scale](const rt::Ref<CIImage>& input) -> rt::Ref<CIFilter> {
            auto filter = CIFilter::filterWithName("CIPixellate");
            if (!filter)
                return nullptr;
            filter->setDefaults();
            filter->setValueForKey(input, kCIInputImageKey);
            filter->setValueForKey(NSNumber::numberWithDouble(scale), "inputScale");
            return filter;
        },
        nullptr, std::move(complete));
}

bool KWMosaicBrush::mosaicBrushCache()
{
    return KWBrushCache::share()->objectForKey(kKWMosaicBrushImageColorKey) != nullptr;
}

// ---- KWBlurryBrush -------------------------------------------------------------------------

KWBlurryBrush::KWBlurryBrush()
{
    setLevel(5);
    setLineWidth(25);
}

rt::Ref<UIColor> KWBlurryBrush::lineColor() const
{
    return kwBrushCachedColor(kKWBlurryBrushImageColorKey);
}

void KWBlurryBrush::setLineColor(rt::Ref<UIColor>)
{
    NSAssertionFailure("KWBlurryBrush", "KWBlurryBrush cann't set line color.");
}

rt::Ref<CALayer> KWBlurryBrush::drawLayerWithTrackDict(const rt::Ref<NSDictionary>& track)
{
    if (!track)
        return nullptr;
    kwBrushRestoreColor(*track, kKWBlurryBrushImageColorKey);
    return KWPaintBrush::drawLayerWithTrackDict(staticClass(), track);
}

void KWBlurryBrush::loadBrushImage(const rt::Ref<UIImage>& image, double radius, CGSize canvasSize,
    bool useCache, KWBrushLoadCompletion complete)
{
    kwBrushLoadColor(
        kKWBlurryBrushImageColorKey, image, canvasSize, useCache,
        [radius](const rt::Ref<CIImage>& input) -> rt::Ref<CIFilter> {
            auto filter = CIFilter::filterWithName("CIGaussianBlur");
            if (!filter)
                return nullptr;
            filter->setDefaults();
            filter->setValueForKey(input, kCIInputImageKey);
            filter->setValueForKey(NSNumber::numberWithDouble(radius), "inputRadius");
            return filter;
        },
        nullptr, std::move(complete));
}

bool KWBlurryBrush::blurryBrushCache()
{
    return KWBrushCache::share()->objectForKey(kKWBlurryBrushImageColorKey) != nullptr;
}

// ---- KWSmearBrush --------------------------------------------------------------------------

KWSmearBrush::KWSmearBrush()
    : m_points { NSMutableArray::array() }
{
    setLevel(5);
    setLineWidth(100);
}

rt::Ref<KWSmearBrush> KWSmearBrush::initWithImageName(std::string_view name)
{
    auto brush = rt::make<KWSmearBrush>();
    brush->setName(name);
    return brush;
}

void KWSmearBrush::seedRandom(uint32_t seed)
{
    auto& random = kwSmearRandom();
    std::lock_guard guard(random.lock);
    random.engine.seed(seed);
}

rt::Ref<CALayer> KWSmearBrush::createLayer()
{
    auto layer = CALayer::layer();
    layer->setContentsScale(kwSmearScreenScale());
    return layer;
}

rt::Ref<CALayer> KWSmearBrush::createDrawLayerWithPoint(CGPoint point)
{
    // Without the canvas image the smear has no colours to lay: it draws nothing, as the other
    // splash brushes without their pattern.
    if (!smearBrushCache())
        return nullptr;
    beginStroke(point);
    m_points = NSMutableArray::array();
    auto layer = createLayer();
    CALayerKWBrush::setKw_level(*layer, level());
    m_layer = layer;
    return layer;
}

void KWSmearBrush::addPoint(CGPoint point)
{
    // No stroke begun (or its layer is gone): nothing to lay the shape on, nothing to record.
    auto layer = m_layer.lock();
    if (!layer || !std::isfinite(point.x) || !std::isfinite(point.y))
        return;
    KWBrush::addPoint(point);
    auto shape = cacheImageWithName(m_name, bundle());
    double angle = KWBrushAngle(previousPoint(), point);
    CGSize shapeSize = shape ? shape->size() : CGSize {};
    uint32_t r1 = kwSmearNextRandom();
    uint32_t r2 = kwSmearNextRandom();
    // Both offsets subtract half the shape's width: the smear shapes are near square, so this
    // centres the jitter on the point. The record keeps the jittered point, so replays never redo it.
    CGPoint jittered { point.x + kwSmearJitter(r1, shapeSize.width) - shapeSize.width * 0.5,
        point.y + kwSmearJitter(r2, shapeSize.height) - shapeSize.width * 0.5 };
    rt::Ref<UIColor> color;
    auto superlayer = layer->superlayer();
    if (superlayer && rt::dynamicCast<UIView>(superlayer->delegate()))
        color = colorOfPoint(jittered);
    double turned = 360 - angle;
    if (auto sub = createSubLayerWithImage(shape, lineWidth(), jittered, turned, color))
        layer->addSublayer(sub);
    auto record = NSMutableDictionary::dictionary();
    record->setObject(NSString::string(NSStringFromCGPoint(jittered)), kKWSmearBrushPointKey);
    record->setObject(NSNumber::numberWithDouble(turned), kKWSmearBrushAngleKey);
    if (color)
        record->setObject(color, kKWSmearBrushColorKey);
    m_points->addObject(record);
}

rt::Ref<UIColor> KWSmearBrush::colorOfPoint(CGPoint point) const
{
    // The pattern is upright, so the picture's own pixel under the point is the one the smear takes.
    auto image = rt::dynamicCast<UIImage>(KWBrushCache::share()->objectForKey(kKWSmearBrushImageKey));
    return UIImageKWME::colorAtPixel(image, point);
}

rt::Ref<UIImage> KWSmearBrush::cacheImageWithName(std::string_view name, const rt::Ref<NSBundle>& bundle)
{
    return cachedDecodedImage(name, bundle);
}

rt::Ref<CALayer> KWSmearBrush::createSubLayerWithImage(const rt::Ref<UIImage>& shape, double lineWidth,
    CGPoint point, double angle, const rt::Ref<UIColor>& color)
{
    if (!shape)
        return nullptr;
    CGSize shapeSize = shape->size();
    if (!(shapeSize.height > 0) || !(shapeSize.width > 0) || !std::isfinite(lineWidth) || !(lineWidth > 0)
        || !std::isfinite(point.x) || !std::isfinite(point.y))
        return nullptr;
    double height = lineWidth;
    double width = shapeSize.width * lineWidth / shapeSize.height;
    CGRect frame { { point.x - width / 2, point.y - height / 2 }, { width, height } };
    double scale = kwSmearScreenScale();
    double radians = std::isfinite(angle) ? angle * std::numbers::pi / 180 : 0;
    CATransform3D rotation = CATransform3DMakeRotation(radians, 0, 0, 1);

    auto mask = CALayer::layer();
    mask->setFrame(frame);
    mask->setContentsScale(scale);
    mask->setContentsGravity(kCAGravityResizeAspect);
    mask->setContents(shape->CGImage());
    if (!color) {
        mask->setTransform(rotation);
        return mask;
    }
    auto tinted = CALayer::layer();
    tinted->setFrame(frame);
    tinted->setContentsScale(scale);
    tinted->setBackgroundColor(color->CGColor());
    mask->setFrame({ {}, frame.size });
    tinted->setMask(mask);
    tinted->setMasksToBounds(true);
    tinted->setTransform(rotation);
    return tinted;
}

rt::Ref<NSMutableDictionary> KWSmearBrush::allTracks() const
{
    auto track = baseTracks();
    if (!track || !m_points->count())
        return nullptr;
    track->setObject(m_points, kKWSmearBrushPointsKey);
    track->setObject(NSString::string(m_name), kKWSmearBrushNameKey);
    return track;
}

rt::Ref<CALayer> KWSmearBrush::drawLayerWithTrackDict(const rt::Ref<NSDictionary>& track)
{
    if (!track)
        return nullptr;
    double width = trackWidth(*track, kKWBrushLineWidthKey);
    auto records = rt::dynamicCast<NSArray>(track->objectForKey(kKWSmearBrushPointsKey));
    auto name = rt::dynamicCast<NSString>(track->objectForKey(kKWSmearBrushNameKey));
    auto bundle = rt::dynamicCast<NSBundle>(track->objectForKey(kKWBrushBundleKey));
    if (!records || !records->count())
        return nullptr;
    auto shape = cacheImageWithName(name ? name->utf8() : std::string(), bundle);
    if (!shape)
        return nullptr;
    auto container = createLayer();
    bool laid = false;
    for (size_t i = 0; i < records->count(); ++i) {
        auto record = rt::dynamicCast<NSDictionary>(records->objectAtIndex(i));
        if (!record)
            continue;
        auto pointText = rt::dynamicCast<NSString>(record->objectForKey(kKWSmearBrushPointKey));
        if (!pointText)
            continue;
        double angle = trackFloat(*record, kKWSmearBrushAngleKey, 0);
        auto color = rt::dynamicCast<UIColor>(record->objectForKey(kKWSmearBrushColorKey));
        if (auto sub
            = createSubLayerWithImage(shape, width, CGPointFromString(pointText->utf8()), angle, color)) {
            container->addSublayer(sub);
            laid = true;
        }
    }
    // Records that lay no shape leave an empty container, which would be an undo step of nothing.
    return laid ? container : nullptr;
}

void KWSmearBrush::loadBrushImage(
    const rt::Ref<UIImage>& image, CGSize canvasSize, bool useCache, KWBrushLoadCompletion complete)
{
    kwBrushLoad(
        kKWSmearBrushImageKey, image != nullptr, useCache,
        [image, canvasSize]() -> rt::Id {
            return UIImageKWBB::KWBB_patternGaussianImageWithSize(image, canvasSize, nullptr);
        },
        [](KWBrushCache& cache, const rt::Id& made) { cache.setForceObject(made, kKWSmearBrushImageKey); },
        std::move(complete));
}

bool KWSmearBrush::smearBrushCache()
{
    return KWBrushCache::share()->objectForKey(kKWSmearBrushImageKey) != nullptr;
}

// ---- Runtime classes -----------------------------------------------------------------------

namespace {

void kwBrushCallCompletion(const rt::Ref<rt::Block>& block, bool success)
{
    if (block)
        block->call(success);
}

KWBrushLoadCompletion kwBrushCompletionOf(rt::Ref<rt::Block> block)
{
    if (!block)
        return nullptr;
    return [block](bool success) { kwBrushCallCompletion(block, success); };
}

void kwEraserSelLoad(rt::Ref<UIImage> image, CGSize canvasSize, bool useCache, rt::Ref<rt::Block> complete)
{
    KWEraserBrush::loadEraserImage(image, canvasSize, useCache, kwBrushCompletionOf(std::move(complete)));
}

void kwMosaicSelLoad(
    rt::Ref<UIImage> image, double scale, CGSize canvasSize, bool useCache, rt::Ref<rt::Block> complete)
{
    KWMosaicBrush::loadBrushImage(
        image, scale, canvasSize, useCache, kwBrushCompletionOf(std::move(complete)));
}

void kwBlurrySelLoad(
    rt::Ref<UIImage> image, double radius, CGSize canvasSize, bool useCache, rt::Ref<rt::Block> complete)
{
    KWBlurryBrush::loadBrushImage(
        image, radius, canvasSize, useCache, kwBrushCompletionOf(std::move(complete)));
}

void kwSmearSelLoad(rt::Ref<UIImage> image, CGSize canvasSize, bool useCache, rt::Ref<rt::Block> complete)
{
    KWSmearBrush::loadBrushImage(image, canvasSize, useCache, kwBrushCompletionOf(std::move(complete)));
}

template <rt::Ref<CALayer> (*Replay)(const rt::Ref<NSDictionary>&)>
rt::Ref<CALayer> kwImageBrushReplayOf(rt::Ref<NSDictionary> track)
{
    return Replay(track);
}

rt::Ref<KWSmearBrush> kwSmearSelInitWithName(KWSmearBrush* brush, std::string name)
{
    brush->setName(name);
    return brush;
}

rt::Ref<UIImage> kwSmearSelCacheImage(std::string name, rt::Ref<NSBundle> bundle)
{
    return KWSmearBrush::cacheImageWithName(name, bundle);
}

rt::Ref<CALayer> kwSmearSelSubLayer(
    rt::Ref<UIImage> shape, double lineWidth, CGPoint point, double angle, rt::Ref<UIColor> color)
{
    return KWSmearBrush::createSubLayerWithImage(shape, lineWidth, point, angle, color);
}

} // namespace

RT_IMPLEMENT(KWEraserBrush)
{
    cls.classMethod<&kwEraserSelLoad>("loadEraserImage:canvasSize:useCache:complete:");
    cls.classMethod<&KWEraserBrush::eraserBrushCache>("eraserBrushCache");
    cls.classMethod<&kwImageBrushReplayOf<&KWEraserBrush::drawLayerWithTrackDict>>("drawLayerWithTrackDict:");
}

RT_IMPLEMENT(KWMosaicBrush)
{
    cls.classMethod<&kwMosaicSelLoad>("loadBrushImage:scale:canvasSize:useCache:complete:");
    cls.classMethod<&KWMosaicBrush::mosaicBrushCache>("mosaicBrushCache");
    cls.classMethod<&kwImageBrushReplayOf<&KWMosaicBrush::drawLayerWithTrackDict>>("drawLayerWithTrackDict:");
}

RT_IMPLEMENT(KWBlurryBrush)
{
    cls.classMethod<&kwBlurrySelLoad>("loadBrushImage:radius:canvasSize:useCache:complete:");
    cls.classMethod<&KWBlurryBrush::blurryBrushCache>("blurryBrushCache");
    cls.classMethod<&kwImageBrushReplayOf<&KWBlurryBrush::drawLayerWithTrackDict>>("drawLayerWithTrackDict:");
}

RT_IMPLEMENT(KWSmearBrush)
{
    cls.property<&KWSmearBrush::name, &KWSmearBrush::setName>("name", rt::Ownership::Copy);
    cls.method<&KWSmearBrush::layer>("layer");
    cls.method<&KWSmearBrush::points>("points");
    cls.method<&KWSmearBrush::colorOfPoint>("colorOfPoint:");
    cls.method<&kwSmearSelInitWithName>("initWithImageName:");
    cls.classMethod<&kwSmearSelCacheImage>("cacheImageWithName:bundle:");
    cls.classMethod<&KWSmearBrush::createLayer>("createLayer");
    cls.classMethod<&kwSmearSelSubLayer>("createSubLayerWithImage:lineWidth:point:angle:color:");
    cls.classMethod<&kwSmearSelLoad>("loadBrushImage:canvasSize:useCache:complete:");
    cls.classMethod<&KWSmearBrush::smearBrushCache>("smearBrushCache");
    cls.classMethod<&kwImageBrushReplayOf<&KWSmearBrush::drawLayerWithTrackDict>>("drawLayerWithTrackDict:");
}
