// The brush base, the pen brushes (paint, highlight, chalk, fluorescent, stamp), the point
// functions and the layer level. The image-backed brushes live in KWBrushImageBacked.cpp.
#include "editor/KWBrush.h"

#include "editor/KWBrushCache.h"

#include "platform/base/NSAssertion.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/coreimage/CIContext.h"
#include "platform/runtime/Association.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UIScreen.h"

#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kKWBrushInfinity = std::numeric_limits<double>::infinity();
// Far wider than any stroke the editor makes; keeps a caller's huge width from reaching cairo.
constexpr double kKWBrushMaximumLineWidth = 4096;
// The key of the layer level: the address of this constant.
constexpr char kKWBrushLayerLevelKey[] = "KWBrushLayerLevelKey";

bool kwBrushIsFinite(CGPoint p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

bool kwBrushAnyInfinite(CGPoint a, CGPoint b)
{
    return std::isinf(a.x) || std::isinf(a.y) || std::isinf(b.x) || std::isinf(b.y);
}

rt::Ref<NSString> kwBrushPointText(CGPoint point)
{
    return NSString::string(NSStringFromCGPoint(point));
}

CGPoint kwBrushPointOf(const rt::Id& text)
{
    auto string = rt::dynamicCast<NSString>(text);
    return string ? CGPointFromString(string->utf8()) : CGPoint { kKWBrushInfinity, kKWBrushInfinity };
}

double kwBrushScreenScale()
{
    auto screen = UIScreen::mainScreen();
    return screen ? screen->scale() : 1;
}

long kwBrushLayerLevel(CALayer* layer)
{
    return layer ? CALayerKWBrush::kw_level(*layer) : 0;
}

void kwBrushSetLayerLevel(CALayer* layer, long level)
{
    if (layer)
        CALayerKWBrush::setKw_level(*layer, level);
}

// The class method that replays a track, for KWBrush itself: it dispatches on the track's class.
// Sent to a subclass without a replay of its own, it answers nothing rather than dispatch again.
rt::Ref<CALayer> kwBrushReplayDispatch(rt::Class* receiver, rt::Ref<NSDictionary> track)
{
    if (receiver != KWBrush::staticClass())
        return nullptr;
    return KWBrush::drawLayerWithTrackDict(track);
}

rt::Ref<CAShapeLayer> kwBrushShapeLayer(const std::optional<CGPath>& path, double lineWidth,
    const rt::Ref<UIColor>& strokeColor, std::string_view cap)
{
    if (!path)
        return nullptr;
    auto layer = CAShapeLayer::layer();
    layer->setPath(*path);
    layer->setBackgroundColor(UIColor::clearColor()->CGColor());
    layer->setFillColor(UIColor::clearColor()->CGColor());
    layer->setLineCap(cap);
    layer->setLineJoin(kCALineJoinRound);
    if (strokeColor)
        layer->setStrokeColor(strokeColor->CGColor());
    layer->setLineWidth(lineWidth);
    return layer;
}

} // namespace

// ---- Point functions and the layer level ---------------------------------------------------

CGPoint KWBrushMidPoint(CGPoint a, CGPoint b)
{
    if (kwBrushAnyInfinite(a, b))
        return {};
    return { (a.x + b.x) * 0.5, (a.y + b.y) * 0.5 };
}

double KWBrushDistance(CGPoint a, CGPoint b)
{
    if (kwBrushAnyInfinite(a, b))
        return 0;
    return std::hypot(b.x - a.x, b.y - a.y);
}

double KWBrushAngle(CGPoint a, CGPoint b)
{
    if (kwBrushAnyInfinite(a, b))
        return 0;
    double r = 100 * KWBrushDistance(a, b);
    // The same point twice has no direction; NaN from 0 / 0 must not reach a layer's transform.
    if (!(r > 0) || !std::isfinite(r))
        return 0;
    double d = 100 * (b.y - a.y);
    double angle = std::acos(std::clamp(d / r, -1.0, 1.0));
    if (b.x < a.x)
        angle = 2 * std::numbers::pi - angle;
    return angle * 180 / std::numbers::pi;
}

long CALayerKWBrush::kw_level(const CALayer& layer)
{
    auto number = rt::dynamicCast<NSNumber>(rt::getAssociatedObject(&layer, kKWBrushLayerLevelKey));
    return number ? number->longValue() : 0;
}

void CALayerKWBrush::setKw_level(CALayer& layer, long level)
{
    rt::setAssociatedObject(&layer, kKWBrushLayerLevelKey, NSNumber::numberWithLongLong(level),
        rt::AssociationPolicy::RetainNonatomic);
}

// ---- KWBrush -------------------------------------------------------------------------------

KWBrush::KWBrush()
    : m_allPoints { NSMutableArray::array() }
{
}

void KWBrush::setLineWidth(double width)
{
    // A width that is no number or negative keeps the one before.
    if (!(width >= 0))
        return;
    m_lineWidth = std::min(width, kKWBrushMaximumLineWidth);
}

CGPoint KWBrush::currentPoint() const
{
    size_t count = m_allPoints->count();
    return count ? kwBrushPointOf(m_allPoints->objectAtIndex(count - 1))
                 : CGPoint { kKWBrushInfinity, kKWBrushInfinity };
}

CGPoint KWBrush::previousPoint() const
{
    size_t count = m_allPoints->count();
    return count >= 2 ? kwBrushPointOf(m_allPoints->objectAtIndex(count - 2))
                      : CGPoint { kKWBrushInfinity, kKWBrushInfinity };
}

void KWBrush::beginStroke(CGPoint point)
{
    m_allPoints = NSMutableArray::array();
    if (kwBrushIsFinite(point))
        m_allPoints->addObject(kwBrushPointText(point));
}

rt::Ref<CALayer> KWBrush::createDrawLayerWithPoint(CGPoint point)
{
    if (isa() == KWBrush::staticClass()) {
        NSAssertionFailure("KWBrush", "Use subclasses of KWBrush.");
        return nullptr;
    }
    beginStroke(point);
    return nullptr;
}

void KWBrush::addPoint(CGPoint point)
{
    // A touch that is not a finite point is no point of the stroke.
    if (kwBrushIsFinite(point))
        m_allPoints->addObject(kwBrushPointText(point));
}

rt::Ref<NSMutableDictionary> KWBrush::baseTracks() const
{
    if (!m_allPoints->count())
        return nullptr;
    auto track = NSMutableDictionary::dictionary();
    track->setObject(NSString::string(isa()->name()), kKWBrushClassNameKey);
    track->setObject(m_allPoints, kKWBrushAllPointsKey);
    track->setObject(NSNumber::numberWithDouble(m_lineWidth), kKWBrushLineWidthKey);
    track->setObject(NSNumber::numberWithLongLong(m_level), kKWBrushLevelKey);
    if (m_bundle)
        track->setObject(m_bundle, kKWBrushBundleKey);
    return track;
}

rt::Ref<NSMutableDictionary> KWBrush::allTracks() const
{
    return baseTracks();
}

rt::Ref<CALayer> KWBrush::drawLayerWithTrackDict(const rt::Ref<NSDictionary>& track)
{
    if (!track)
        return nullptr;
    auto name = rt::dynamicCast<NSString>(track->objectForKey(kKWBrushClassNameKey));
    if (!name)
        return nullptr;
    rt::Class* cls = rt::Class::named(name->utf8());
    if (!cls || cls == KWBrush::staticClass() || !cls->isSubclassOf(KWBrush::staticClass()))
        return nullptr;
    auto layer
        = rt::send<rt::Ref<CALayer>>(cls, rt::sel("drawLayerWithTrackDict:"), rt::Ref<NSDictionary>(track));
    auto level = rt::dynamicCast<NSNumber>(track->objectForKey(kKWBrushLevelKey));
    kwBrushSetLayerLevel(layer.get(), level ? level->longValue() : 0);
    return layer;
}

CGPath KWBrush::createBezierPathWithPoint(CGPoint point)
{
    CGPath path;
    if (kwBrushIsFinite(point))
        path.moveToPoint(point);
    return path;
}

rt::Ref<CAShapeLayer> KWBrush::createShapeLayerWithPath(
    const std::optional<CGPath>& path, double lineWidth, const rt::Ref<UIColor>& strokeColor)
{
    return kwBrushShapeLayer(path, lineWidth, strokeColor, kCALineCapRound);
}

rt::Ref<CIContext> KWBrush::sharedCIContext()
{
    // Made once for the process, as the class is first used; every pattern rendering shares it.
    static const rt::Ref<CIContext> context = [] {
        auto options = NSDictionary::dictionary(
            { { NSString::string(kCIContextUseSoftwareRenderer), NSNumber::numberWithBool(false) } });
        auto made = CIContext::contextWithOptions(options.get());
        if (made)
            made->makePermanent();
        return made;
    }();
    return context;
}

rt::Ref<UIImage> KWBrush::cachedDecodedImage(std::string_view name, const rt::Ref<NSBundle>& bundle)
{
    if (name.empty())
        return nullptr;
    auto cache = KWBrushCache::share();
    if (auto cached = rt::dynamicCast<UIImage>(cache->objectForKey(name)))
        return cached;
    auto from = bundle ? bundle : NSBundle::mainBundle();
    auto path = from ? from->pathForResource(name, "") : std::nullopt;
    if (!path)
        return nullptr;
    auto image = UIImage::imageWithContentsOfFile(*path);
    if (!image)
        return nullptr;
    // Decoded once into a bitmap, so that every stamp after the first costs no decoding.
    CGSize size = image->size();
    if (!UIGraphicsBeginImageContextWithOptions(size, ImageOpacity::Transparent, 0))
        return nullptr;
    image->drawInRect({ {}, size });
    auto decoded = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    if (decoded)
        cache->setObject(decoded, name);
    return decoded;
}

rt::Ref<CALayer> KWBrush::createContainerLayer()
{
    auto layer = CALayer::layer();
    layer->setContentsScale(kwBrushScreenScale());
    return layer;
}

std::vector<CGPoint> KWBrush::trackPoints(const NSDictionary& track)
{
    std::vector<CGPoint> points;
    auto list = rt::dynamicCast<NSArray>(track.objectForKey(kKWBrushAllPointsKey));
    if (!list)
        return points;
    points.reserve(list->count());
    for (size_t i = 0; i < list->count(); ++i) {
        CGPoint point = kwBrushPointOf(list->objectAtIndex(i));
        if (kwBrushIsFinite(point))
            points.push_back(point);
    }
    return points;
}

double KWBrush::trackFloat(const NSDictionary& track, std::string_view key, double fallback)
{
    auto number = rt::dynamicCast<NSNumber>(track.objectForKey(key));
    if (!number)
        return fallback;
    double value = number->floatValue();
    return std::isfinite(value) ? value : fallback;
}

double KWBrush::trackWidth(const NSDictionary& track, std::string_view key)
{
    return std::clamp(trackFloat(track, key, 0), 0.0, kKWBrushMaximumLineWidth);
}

void KWBrush::extendPath(CGPath& path, CGPoint previous, CGPoint point)
{
    if (!kwBrushIsFinite(point))
        return;
    if (!path.currentPoint() || !kwBrushIsFinite(previous)) {
        path.moveToPoint(point);
        return;
    }
    path.addQuadCurveToPoint(previous, KWBrushMidPoint(previous, point));
}

// ---- KWPaintBrush --------------------------------------------------------------------------

KWPaintBrush::KWPaintBrush()
    : m_lineColor { UIColor::redColor() }
{
}

rt::Ref<CAShapeLayer> KWPaintBrush::makeShapeLayer(
    const std::optional<CGPath>& path, double lineWidth, const rt::Ref<UIColor>& color) const
{
    return KWBrush::createShapeLayerWithPath(path, lineWidth, color);
}

rt::Ref<CALayer> KWPaintBrush::createDrawLayerWithPoint(CGPoint point)
{
    auto color = lineColor();
    if (!color)
        return nullptr;
    beginStroke(point);
    m_path = createBezierPathWithPoint(point);
    auto layer = makeShapeLayer(m_path, lineWidth(), color);
    kwBrushSetLayerLevel(layer.get(), level());
    m_layer = layer;
    return layer;
}

void KWPaintBrush::addPoint(CGPoint point)
{
    KWBrush::addPoint(point);
    if (!m_path)
        return;
    extendPath(*m_path, previousPoint(), point);
    if (auto layer = m_layer.lock())
        layer->setPath(*m_path);
}

rt::Ref<NSMutableDictionary> KWPaintBrush::allTracks() const
{
    auto track = baseTracks();
    auto color = lineColor();
    if (!track || !color)
        return nullptr;
    track->setObject(color, kKWPaintBrushLineColorKey);
    return track;
}

rt::Ref<CALayer> KWPaintBrush::drawLayerWithTrackDict(rt::Class* cls, const rt::Ref<NSDictionary>& track)
{
    if (!track)
        return nullptr;
    double width = trackWidth(*track, kKWBrushLineWidthKey);
    auto color = rt::dynamicCast<UIColor>(track->objectForKey(kKWPaintBrushLineColorKey));
    // A stroke without a colour shows nothing: no layer, as for a track without points, or undo
    // would take a step that removes nothing anyone saw.
    if (!color)
        return nullptr;
    std::optional<CGPath> path;
    auto points = trackPoints(*track);
    if (!points.empty()) {
        path = createBezierPathWithPoint(points.front());
        for (size_t i = 1; i < points.size(); ++i)
            extendPath(*path, points[i - 1], points[i]);
    }
    // The class's own shape layer: a fluorescent track replays with its square caps.
    if (cls && cls->isSubclassOf(KWFluorescentBrush::staticClass()))
        return KWFluorescentBrush::createShapeLayerWithPath(path, width, color);
    return KWBrush::createShapeLayerWithPath(path, width, color);
}

// ---- KWHighlightBrush ----------------------------------------------------------------------

KWHighlightBrush::KWHighlightBrush()
    : m_outerLineColor { UIColor::redColor() }
    , m_outerLineWidth { lineWidth() / 1.6 }
    , m_lineColor { UIColor::whiteColor() }
{
}

void KWHighlightBrush::setOuterLineWidth(double width)
{
    if (width >= 0)
        m_outerLineWidth = std::min(width, kKWBrushMaximumLineWidth);
}

namespace {

rt::Ref<CALayer> kwHighlightContainer(const std::optional<CGPath>& path, double width, double outerWidth,
    const rt::Ref<UIColor>& color, const rt::Ref<UIColor>& outerColor, rt::Ref<CAShapeLayer>* inner,
    rt::Ref<CAShapeLayer>* outer)
{
    auto container = CALayer::layer();
    container->setContentsScale(kwBrushScreenScale());
    auto outerLayer = KWBrush::createShapeLayerWithPath(path, width + 2 * outerWidth, outerColor);
    auto innerLayer = KWBrush::createShapeLayerWithPath(path, width, color);
    if (outerLayer)
        container->addSublayer(outerLayer);
    if (innerLayer)
        container->addSublayer(innerLayer);
    if (inner)
        *inner = innerLayer;
    if (outer)
        *outer = outerLayer;
    return container;
}

} // namespace

rt::Ref<CALayer> KWHighlightBrush::createDrawLayerWithPoint(CGPoint point)
{
    if (!m_lineColor || !m_outerLineColor)
        return nullptr;
    beginStroke(point);
    m_path = createBezierPathWithPoint(point);
    rt::Ref<CAShapeLayer> inner;
    rt::Ref<CAShapeLayer> outer;
    auto container = kwHighlightContainer(
        m_path, lineWidth(), m_outerLineWidth, m_lineColor, m_outerLineColor, &inner, &outer);
    kwBrushSetLayerLevel(container.get(), level());
    m_layer = container;
    m_innerLayer = inner;
    m_outerLayer = outer;
    return container;
}

void KWHighlightBrush::addPoint(CGPoint point)
{
    KWBrush::addPoint(point);
    if (!m_path)
        return;
    extendPath(*m_path, previousPoint(), point);
    if (auto inner = m_innerLayer.lock())
        inner->setPath(*m_path);
    if (auto outer = m_outerLayer.lock())
        outer->setPath(*m_path);
}

rt::Ref<NSMutableDictionary> KWHighlightBrush::allTracks() const
{
    auto track = baseTracks();
    if (!track || !m_lineColor || !m_outerLineColor)
        return nullptr;
    track->setObject(m_lineColor, kKWHighlightBrushLineColorKey);
    track->setObject(m_outerLineColor, kKWHighlightBrushOuterLineColorKey);
    track->setObject(NSNumber::numberWithDouble(m_outerLineWidth), kKWHighlightBrushOuterLineWidthKey);
    return track;
}

rt::Ref<CALayer> KWHighlightBrush::drawLayerWithTrackDict(const rt::Ref<NSDictionary>& track)
{
    if (!track)
        return nullptr;
    double width = trackWidth(*track, kKWBrushLineWidthKey);
    double outerWidth = trackWidth(*track, kKWHighlightBrushOuterLineWidthKey);
    auto color = rt::dynamicCast<UIColor>(track->objectForKey(kKWHighlightBrushLineColorKey));
    auto outerColor = rt::dynamicCast<UIColor>(track->objectForKey(kKWHighlightBrushOuterLineColorKey));
    // Without points, or with neither colour, there is no stroke, only an empty container that an
    // undo would remove.
    auto points = trackPoints(*track);
    if (points.empty() || (!color && !outerColor))
        return nullptr;
    std::optional<CGPath> path = createBezierPathWithPoint(points.front());
    for (size_t i = 1; i < points.size(); ++i)
        extendPath(*path, points[i - 1], points[i]);
    return kwHighlightContainer(path, width, outerWidth, color, outerColor, nullptr, nullptr);
}

// ---- KWChalkBrush --------------------------------------------------------------------------

KWChalkBrush::KWChalkBrush()
{
    setLineWidth(12.5);
}

rt::Ref<KWChalkBrush> KWChalkBrush::initWithImageName(std::string_view name)
{
    auto brush = rt::make<KWChalkBrush>();
    brush->setName(name);
    return brush;
}

rt::Ref<UIColor> KWChalkBrush::lineColor() const
{
    auto cache = KWBrushCache::share();
    if (auto color = rt::dynamicCast<UIColor>(cache->objectForKey(kKWChalkColorKey)))
        return color;
    if (m_name.empty()) {
        NSAssertionFailure("KWChalkBrush", "KWChalkBrush name is nil.");
        return nullptr;
    }
    auto texture = rt::dynamicCast<UIImage>(cache->objectForKey(kKWChalkImageKey));
    if (!texture) {
        auto from = bundle() ? bundle() : NSBundle::mainBundle();
        auto path = from ? from->pathForResource(m_name, "") : std::nullopt;
        texture = path ? UIImage::imageWithContentsOfFile(*path) : nullptr;
        // An unreadable texture gives no colour: the brush then starts no stroke.
        if (!texture)
            return nullptr;
        cache->setObject(texture, kKWChalkImageKey);
    }
    const auto& pen = storedLineColor();
    if (!pen)
        return nullptr;
    CGSize size = texture->size();
    if (!UIGraphicsBeginImageContextWithOptions(size, ImageOpacity::Transparent, texture->scale()))
        return nullptr;
    CGContextRef context = UIGraphicsGetCurrentContext();
    CGContextSetFillColorWithColor(context, pen->CGColor());
    CGContextFillRect(context, { {}, size });
    // The pen colour stays only where the texture is opaque.
    texture->drawInRectBlendModeAlpha({ {}, size }, kCGBlendModeDestinationIn, 1);
    auto drawn = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    auto color = UIColor::colorWithPatternImage(drawn);
    if (color)
        cache->setObject(color, kKWChalkColorKey);
    return color;
}

void KWChalkBrush::setLineColor(rt::Ref<UIColor> color)
{
    if (color.get() != storedLineColor().get())
        KWBrushCache::share()->removeObjectForKey(kKWChalkColorKey);
    KWPaintBrush::setLineColor(std::move(color));
}

// ---- KWFluorescentBrush --------------------------------------------------------------------

KWFluorescentBrush::KWFluorescentBrush()
{
    setLineWidth(22.5);
    setLineColor(UIColor::redColor());
}

void KWFluorescentBrush::setLineColor(rt::Ref<UIColor> color)
{
    KWPaintBrush::setLineColor(color ? color->colorWithAlphaComponent(0.5) : nullptr);
}

rt::Ref<CAShapeLayer> KWFluorescentBrush::createShapeLayerWithPath(
    const std::optional<CGPath>& path, double lineWidth, const rt::Ref<UIColor>& strokeColor)
{
    return kwBrushShapeLayer(path, lineWidth, strokeColor, kCALineCapSquare);
}

rt::Ref<CAShapeLayer> KWFluorescentBrush::makeShapeLayer(
    const std::optional<CGPath>& path, double lineWidth, const rt::Ref<UIColor>& color) const
{
    return createShapeLayerWithPath(path, lineWidth, color);
}

// ---- KWStampBrush --------------------------------------------------------------------------

KWStampBrush::KWStampBrush()
    : m_patterns { rt::make<NSArray>() }
{
    setLevel(3);
}

void KWStampBrush::setSpacing(double spacing)
{
    if (std::isfinite(spacing))
        m_spacing = std::clamp(spacing, -kKWBrushMaximumLineWidth, kKWBrushMaximumLineWidth);
}

void KWStampBrush::setScale(double scale)
{
    if (scale >= 0)
        m_scale = std::min(scale, kKWBrushMaximumLineWidth);
}

void KWStampBrush::setPatterns(rt::Ref<NSArray> patterns)
{
    m_patterns = patterns ? std::move(patterns) : rt::make<NSArray>();
}

rt::Ref<CALayer> KWStampBrush::createDrawLayerWithPoint(CGPoint)
{
    // The touch-down point is not stamped: the first move stamps.
    beginStroke({ kKWBrushInfinity, kKWBrushInfinity });
    m_index = 0;
    auto layer = createContainerLayer();
    kwBrushSetLayerLevel(layer.get(), level());
    m_layer = layer;
    return layer;
}

namespace {

CGRect kwStampSquare(CGPoint centre, double side)
{
    return { { centre.x - side / 2, centre.y - side / 2 }, { side, side } };
}

} // namespace

void KWStampBrush::addPoint(CGPoint point)
{
    if (!kwBrushIsFinite(point))
        return;
    double distance = KWBrushDistance(currentPoint(), point);
    double size = lineWidth() * m_scale;
    if (!(distance == 0 || distance >= size + m_spacing))
        return;
    auto image = cacheImageIndex(m_index, m_patterns, bundle());
    if (!image)
        return;
    if (auto layer = m_layer.lock()) {
        if (auto stamp = createSubLayerWithImage(image, kwStampSquare(point, size)))
            layer->addSublayer(stamp);
    }
    ++m_index;
    KWBrush::addPoint(point);
}

rt::Ref<NSMutableDictionary> KWStampBrush::allTracks() const
{
    auto track = baseTracks();
    if (!track)
        return nullptr;
    track->setObject(m_patterns, kKWStampBrushPatternsKey);
    track->setObject(NSNumber::numberWithDouble(m_spacing), kKWStampBrushSpacingKey);
    track->setObject(NSNumber::numberWithDouble(m_scale), kKWStampBrushScaleKey);
    return track;
}

rt::Ref<CALayer> KWStampBrush::drawLayerWithTrackDict(const rt::Ref<NSDictionary>& track)
{
    if (!track)
        return nullptr;
    double width = trackWidth(*track, kKWBrushLineWidthKey);
    double scale = trackWidth(*track, kKWStampBrushScaleKey);
    auto patterns = rt::dynamicCast<NSArray>(track->objectForKey(kKWStampBrushPatternsKey));
    auto bundle = rt::dynamicCast<NSBundle>(track->objectForKey(kKWBrushBundleKey));
    // Without points there is no stroke, only an empty container that an undo would remove.
    auto points = trackPoints(*track);
    if (points.empty())
        return nullptr;
    auto container = createContainerLayer();
    long n = 0;
    bool stamped = false;
    for (CGPoint point : points) {
        auto image = cacheImageIndex(n, patterns, bundle);
        if (!image)
            continue;
        if (auto stamp = createSubLayerWithImage(image, kwStampSquare(point, width * scale))) {
            container->addSublayer(stamp);
            stamped = true;
        }
        ++n;
    }
    // No pattern that loads, no stamp: the container would be an undo step with nothing in it.
    return stamped ? container : nullptr;
}

rt::Ref<UIImage> KWStampBrush::cacheImageIndex(
    long index, const rt::Ref<NSArray>& patterns, const rt::Ref<NSBundle>& bundle)
{
    // No patterns, no stamp: the cycle has nothing to take its turn from.
    if (!patterns || !patterns->count())
        return nullptr;
    long count = static_cast<long>(patterns->count());
    long turn = ((index % count) + count) % count;
    auto name = rt::dynamicCast<NSString>(patterns->objectAtIndex(static_cast<size_t>(turn)));
    if (!name)
        return nullptr;
    return cachedDecodedImage(name->utf8(), bundle);
}

rt::Ref<CALayer> KWStampBrush::createSubLayerWithImage(const rt::Ref<UIImage>& image, CGRect rect)
{
    if (!image)
        return nullptr;
    auto layer = CALayer::layer();
    layer->setFrame(rect);
    layer->setContentsScale(kwBrushScreenScale());
    layer->setContentsGravity(kCAGravityResizeAspect);
    layer->setContents(image->CGImage());
    return layer;
}

// ---- Runtime classes -----------------------------------------------------------------------

rt::Ref<KWBrushPath> KWBrushPath::pathWith(const std::optional<CGPath>& path)
{
    return path ? rt::make<KWBrushPath>(*path) : nullptr;
}

std::optional<CGPath> KWBrushPath::pathOf(const KWBrushPath* box)
{
    if (!box)
        return std::nullopt;
    return box->path();
}

namespace {

rt::Ref<KWBrushPath> kwBrushSelBezierPath(CGPoint point)
{
    return rt::make<KWBrushPath>(KWBrush::createBezierPathWithPoint(point));
}

rt::Ref<CAShapeLayer> kwBrushSelShapeLayer(
    rt::Ref<KWBrushPath> path, double lineWidth, rt::Ref<UIColor> color)
{
    return KWBrush::createShapeLayerWithPath(KWBrushPath::pathOf(path.get()), lineWidth, color);
}

rt::Ref<CAShapeLayer> kwFluorescentSelShapeLayer(
    rt::Ref<KWBrushPath> path, double lineWidth, rt::Ref<UIColor> color)
{
    return KWFluorescentBrush::createShapeLayerWithPath(KWBrushPath::pathOf(path.get()), lineWidth, color);
}

rt::Ref<KWBrushPath> kwPaintSelPath(KWPaintBrush* brush)
{
    return KWBrushPath::pathWith(brush->path());
}

void kwPaintSelSetPath(KWPaintBrush* brush, rt::Ref<KWBrushPath> path)
{
    brush->setPath(KWBrushPath::pathOf(path.get()));
}

rt::Ref<KWBrushPath> kwHighlightSelPath(KWHighlightBrush* brush)
{
    return KWBrushPath::pathWith(brush->path());
}

void kwHighlightSelSetPath(KWHighlightBrush* brush, rt::Ref<KWBrushPath> path)
{
    brush->setPath(KWBrushPath::pathOf(path.get()));
}

// The tool bar makes chalk brushes by texture name: "alloc" then "initWithImageName:".
rt::Ref<KWChalkBrush> kwChalkSelInitWithName(KWChalkBrush* brush, std::string name)
{
    brush->setName(name);
    return brush;
}

rt::Ref<UIImage> kwStampSelCacheImage(long index, rt::Ref<NSArray> patterns, rt::Ref<NSBundle> bundle)
{
    return KWStampBrush::cacheImageIndex(index, patterns, bundle);
}

rt::Ref<CALayer> kwStampSelSubLayer(rt::Ref<UIImage> image, CGRect rect)
{
    return KWStampBrush::createSubLayerWithImage(image, rect);
}

long kwBrushSelLevel(CALayer* layer)
{
    return kwBrushLayerLevel(layer);
}

void kwBrushSelSetLevel(CALayer* layer, long level)
{
    kwBrushSetLayerLevel(layer, level);
}

rt::Ref<CALayer> kwBrushSelCreate(KWBrush* brush, CGPoint point)
{
    return brush->createDrawLayerWithPoint(point);
}

void kwBrushSelAdd(KWBrush* brush, CGPoint point)
{
    brush->addPoint(point);
}

rt::Ref<NSDictionary> kwBrushSelTracks(KWBrush* brush)
{
    return brush->allTracks();
}

rt::Ref<CALayer> kwPaintReplay(rt::Class* cls, rt::Ref<NSDictionary> track)
{
    return KWPaintBrush::drawLayerWithTrackDict(cls, track);
}

template <rt::Ref<CALayer> (*Replay)(const rt::Ref<NSDictionary>&)>
rt::Ref<CALayer> kwBrushReplayOf(rt::Ref<NSDictionary> track)
{
    return Replay(track);
}

} // namespace

RT_IMPLEMENT(KWBrush)
{
    rt::Class* layer = CALayer::staticClass();
    rt::addFunction<&kwBrushSelLevel>(layer, "kw_level");
    rt::addFunction<&kwBrushSelSetLevel>(layer, "setKw_level:");
    cls.property<&KWBrush::lineWidth, &KWBrush::setLineWidth>("lineWidth");
    cls.property<&KWBrush::level, &KWBrush::setLevel>("level");
    cls.method<&KWBrush::allPoints>("allPoints");
    cls.property<&KWBrush::bundle, &KWBrush::setBundle>("bundle", rt::Ownership::Strong);
    cls.method<&KWBrush::currentPoint>("currentPoint");
    cls.method<&KWBrush::previousPoint>("previousPoint");
    cls.method<&kwBrushSelCreate>("createDrawLayerWithPoint:");
    cls.method<&kwBrushSelAdd>("addPoint:");
    cls.method<&kwBrushSelTracks>("allTracks");
    cls.classMethod<&kwBrushReplayDispatch>("drawLayerWithTrackDict:");
    cls.classMethod<&kwBrushSelBezierPath>("createBezierPathWithPoint:");
    cls.classMethod<&kwBrushSelShapeLayer>("createShapeLayerWithPath:lineWidth:strokeColor:");
}

RT_IMPLEMENT(KWBrushPath) { }

RT_IMPLEMENT(KWPaintBrush)
{
    cls.property<&KWPaintBrush::lineColor, &KWPaintBrush::setLineColor>("lineColor", rt::Ownership::Strong);
    cls.method<&KWPaintBrush::layer>("layer");
    cls.method<&kwPaintSelPath>("path");
    cls.method<&kwPaintSelSetPath>("setPath:");
    cls.classMethod<&kwPaintReplay>("drawLayerWithTrackDict:");
}

RT_IMPLEMENT(KWHighlightBrush)
{
    cls.property<&KWHighlightBrush::lineColor, &KWHighlightBrush::setLineColor>(
        "lineColor", rt::Ownership::Strong);
    cls.property<&KWHighlightBrush::outerLineColor, &KWHighlightBrush::setOuterLineColor>(
        "outerLineColor", rt::Ownership::Strong);
    cls.property<&KWHighlightBrush::outerLineWidth, &KWHighlightBrush::setOuterLineWidth>("outerLineWidth");
    cls.method<&KWHighlightBrush::layer>("layer");
    cls.method<&KWHighlightBrush::innerLayer>("innerLayer");
    cls.method<&KWHighlightBrush::outerLayer>("outerLayer");
    cls.method<&kwHighlightSelPath>("path");
    cls.method<&kwHighlightSelSetPath>("setPath:");
    cls.classMethod<&kwBrushReplayOf<&KWHighlightBrush::drawLayerWithTrackDict>>("drawLayerWithTrackDict:");
}

RT_IMPLEMENT(KWChalkBrush)
{
    cls.property<&KWChalkBrush::name, &KWChalkBrush::setName>("name", rt::Ownership::Copy);
    cls.method<&kwChalkSelInitWithName>("initWithImageName:");
}

RT_IMPLEMENT(KWFluorescentBrush)
{
    cls.classMethod<&kwFluorescentSelShapeLayer>("createShapeLayerWithPath:lineWidth:strokeColor:");
}

RT_IMPLEMENT(KWStampBrush)
{
    cls.property<&KWStampBrush::spacing, &KWStampBrush::setSpacing>("spacing");
    cls.property<&KWStampBrush::scale, &KWStampBrush::setScale>("scale");
    cls.property<&KWStampBrush::patterns, &KWStampBrush::setPatterns>("patterns", rt::Ownership::Strong);
    cls.property<&KWStampBrush::index, &KWStampBrush::setIndex>("index");
    cls.method<&KWStampBrush::layer>("layer");
    cls.classMethod<&kwStampSelCacheImage>("cacheImageIndex:patterns:bundle:");
    cls.classMethod<&kwStampSelSubLayer>("createSubLayerWithImage:rect:");
    cls.classMethod<&kwBrushReplayOf<&KWStampBrush::drawLayerWithTrackDict>>("drawLayerWithTrackDict:");
}
