#include "editor/KWBrush.h"

#include "platform/coreimage/CIContext.h"

#include <cmath>
#include <limits>

RT_IMPLEMENT(KWBrush) { }
RT_IMPLEMENT(KWPaintBrush) { }
RT_IMPLEMENT(KWHighlightBrush) { }
RT_IMPLEMENT(KWChalkBrush) { }
RT_IMPLEMENT(KWFluorescentBrush) { }
RT_IMPLEMENT(KWStampBrush) { }
RT_IMPLEMENT(KWEraserBrush) { }
RT_IMPLEMENT(KWMosaicBrush) { }
RT_IMPLEMENT(KWBlurryBrush) { }
RT_IMPLEMENT(KWSmearBrush) { }

CGPoint KWBrushMidPoint(CGPoint, CGPoint)
{
    return {};
}
double KWBrushDistance(CGPoint, CGPoint)
{
    return 0;
}
double KWBrushAngle(CGPoint, CGPoint)
{
    return 0;
}
long CALayerKWBrush::kw_level(const CALayer&)
{
    return 0;
}
void CALayerKWBrush::setKw_level(CALayer&, long) { }

KWBrush::KWBrush() = default;
void KWBrush::setLineWidth(double width)
{
    m_lineWidth = width;
}
CGPoint KWBrush::currentPoint() const
{
    return { INFINITY, INFINITY };
}
CGPoint KWBrush::previousPoint() const
{
    return { INFINITY, INFINITY };
}
rt::Ref<CALayer> KWBrush::createDrawLayerWithPoint(CGPoint)
{
    return nullptr;
}
void KWBrush::addPoint(CGPoint) { }
rt::Ref<NSMutableDictionary> KWBrush::allTracks() const
{
    return nullptr;
}
rt::Ref<CALayer> KWBrush::drawLayerWithTrackDict(const rt::Ref<NSDictionary>&)
{
    return nullptr;
}
CGPath KWBrush::createBezierPathWithPoint(CGPoint)
{
    return {};
}
rt::Ref<CAShapeLayer> KWBrush::createShapeLayerWithPath(
    const std::optional<CGPath>&, double, const rt::Ref<UIColor>&)
{
    return nullptr;
}
rt::Ref<CIContext> KWBrush::sharedCIContext()
{
    return nullptr;
}
rt::Ref<UIImage> KWBrush::cachedDecodedImage(std::string_view, const rt::Ref<NSBundle>&)
{
    return nullptr;
}
rt::Ref<CALayer> KWBrush::createContainerLayer()
{
    return nullptr;
}
std::vector<CGPoint> KWBrush::trackPoints(const NSDictionary&)
{
    return {};
}
double KWBrush::trackFloat(const NSDictionary&, std::string_view, double fallback)
{
    return fallback;
}
void KWBrush::extendPath(CGPath&, CGPoint, CGPoint) { }
void KWBrush::beginStroke(CGPoint) { }
rt::Ref<NSMutableDictionary> KWBrush::baseTracks() const
{
    return nullptr;
}

KWPaintBrush::KWPaintBrush() = default;
rt::Ref<CALayer> KWPaintBrush::createDrawLayerWithPoint(CGPoint)
{
    return nullptr;
}
void KWPaintBrush::addPoint(CGPoint) { }
rt::Ref<NSMutableDictionary> KWPaintBrush::allTracks() const
{
    return nullptr;
}
rt::Ref<CALayer> KWPaintBrush::drawLayerWithTrackDict(rt::Class*, const rt::Ref<NSDictionary>&)
{
    return nullptr;
}
rt::Ref<CAShapeLayer> KWPaintBrush::makeShapeLayer(
    const std::optional<CGPath>&, double, const rt::Ref<UIColor>&) const
{
    return nullptr;
}

KWHighlightBrush::KWHighlightBrush()
    : m_outerLineWidth { 3.125 }
{
}
void KWHighlightBrush::setOuterLineWidth(double width)
{
    m_outerLineWidth = width;
}
rt::Ref<CALayer> KWHighlightBrush::createDrawLayerWithPoint(CGPoint)
{
    return nullptr;
}
void KWHighlightBrush::addPoint(CGPoint) { }
rt::Ref<NSMutableDictionary> KWHighlightBrush::allTracks() const
{
    return nullptr;
}
rt::Ref<CALayer> KWHighlightBrush::drawLayerWithTrackDict(const rt::Ref<NSDictionary>&)
{
    return nullptr;
}

KWChalkBrush::KWChalkBrush() = default;
rt::Ref<KWChalkBrush> KWChalkBrush::initWithImageName(std::string_view)
{
    return rt::make<KWChalkBrush>();
}
rt::Ref<UIColor> KWChalkBrush::lineColor() const
{
    return nullptr;
}
void KWChalkBrush::setLineColor(rt::Ref<UIColor>) { }

KWFluorescentBrush::KWFluorescentBrush() = default;
void KWFluorescentBrush::setLineColor(rt::Ref<UIColor>) { }
rt::Ref<CAShapeLayer> KWFluorescentBrush::createShapeLayerWithPath(
    const std::optional<CGPath>&, double, const rt::Ref<UIColor>&)
{
    return nullptr;
}
rt::Ref<CAShapeLayer> KWFluorescentBrush::makeShapeLayer(
    const std::optional<CGPath>&, double, const rt::Ref<UIColor>&) const
{
    return nullptr;
}

KWStampBrush::KWStampBrush() = default;
void KWStampBrush::setSpacing(double spacing)
{
    m_spacing = spacing;
}
void KWStampBrush::setScale(double scale)
{
    m_scale = scale;
}
void KWStampBrush::setPatterns(rt::Ref<NSArray> patterns)
{
    m_patterns = std::move(patterns);
}
rt::Ref<CALayer> KWStampBrush::createDrawLayerWithPoint(CGPoint)
{
    return nullptr;
}
void KWStampBrush::addPoint(CGPoint) { }
rt::Ref<NSMutableDictionary> KWStampBrush::allTracks() const
{
    return nullptr;
}
rt::Ref<CALayer> KWStampBrush::drawLayerWithTrackDict(const rt::Ref<NSDictionary>&)
{
    return nullptr;
}
rt::Ref<UIImage> KWStampBrush::cacheImageIndex(long, const rt::Ref<NSArray>&, const rt::Ref<NSBundle>&)
{
    return nullptr;
}
rt::Ref<CALayer> KWStampBrush::createSubLayerWithImage(const rt::Ref<UIImage>&, CGRect)
{
    return nullptr;
}

KWEraserBrush::KWEraserBrush() = default;
rt::Ref<UIColor> KWEraserBrush::lineColor() const
{
    return nullptr;
}
void KWEraserBrush::setLineColor(rt::Ref<UIColor>) { }
rt::Ref<CALayer> KWEraserBrush::createDrawLayerWithPoint(CGPoint)
{
    return nullptr;
}
rt::Ref<CALayer> KWEraserBrush::drawLayerWithTrackDict(const rt::Ref<NSDictionary>&)
{
    return nullptr;
}
void KWEraserBrush::loadEraserImage(const rt::Ref<UIImage>&, CGSize, bool, KWBrushLoadCompletion complete)
{
    if (complete)
        complete(false);
}
bool KWEraserBrush::eraserBrushCache()
{
    return false;
}
std::vector<rt::Ref<CAShapeLayer>> KWEraserBrush::eraserLayers()
{
    return {};
}

KWMosaicBrush::KWMosaicBrush() = default;
rt::Ref<UIColor> KWMosaicBrush::lineColor() const
{
    return nullptr;
}
void KWMosaicBrush::setLineColor(rt::Ref<UIColor>) { }
rt::Ref<CALayer> KWMosaicBrush::drawLayerWithTrackDict(const rt::Ref<NSDictionary>&)
{
    return nullptr;
}
void KWMosaicBrush::loadBrushImage(
    const rt::Ref<UIImage>&, double, CGSize, bool, KWBrushLoadCompletion complete)
{
    if (complete)
        complete(false);
}
bool KWMosaicBrush::mosaicBrushCache()
{
    return false;
}

KWBlurryBrush::KWBlurryBrush() = default;
rt::Ref<UIColor> KWBlurryBrush::lineColor() const
{
    return nullptr;
}
void KWBlurryBrush::setLineColor(rt::Ref<UIColor>) { }
rt::Ref<CALayer> KWBlurryBrush::drawLayerWithTrackDict(const rt::Ref<NSDictionary>&)
{
    return nullptr;
}
void KWBlurryBrush::loadBrushImage(
    const rt::Ref<UIImage>&, double, CGSize, bool, KWBrushLoadCompletion complete)
{
    if (complete)
        complete(false);
}
bool KWBlurryBrush::blurryBrushCache()
{
    return false;
}

KWSmearBrush::KWSmearBrush() = default;
rt::Ref<KWSmearBrush> KWSmearBrush::initWithImageName(std::string_view)
{
    return rt::make<KWSmearBrush>();
}
rt::Ref<CALayer> KWSmearBrush::createDrawLayerWithPoint(CGPoint)
{
    return nullptr;
}
void KWSmearBrush::addPoint(CGPoint) { }
rt::Ref<NSMutableDictionary> KWSmearBrush::allTracks() const
{
    return nullptr;
}
rt::Ref<CALayer> KWSmearBrush::drawLayerWithTrackDict(const rt::Ref<NSDictionary>&)
{
    return nullptr;
}
rt::Ref<UIColor> KWSmearBrush::colorOfPoint(CGPoint) const
{
    return nullptr;
}
rt::Ref<UIImage> KWSmearBrush::cacheImageWithName(std::string_view, const rt::Ref<NSBundle>&)
{
    return nullptr;
}
rt::Ref<CALayer> KWSmearBrush::createLayer()
{
    return nullptr;
}
rt::Ref<CALayer> KWSmearBrush::createSubLayerWithImage(
    const rt::Ref<UIImage>&, double, CGPoint, double, const rt::Ref<UIColor>&)
{
    return nullptr;
}
void KWSmearBrush::loadBrushImage(const rt::Ref<UIImage>&, CGSize, bool, KWBrushLoadCompletion complete)
{
    if (complete)
        complete(false);
}
bool KWSmearBrush::smearBrushCache()
{
    return false;
}
void KWSmearBrush::seedRandom(uint32_t) { }
