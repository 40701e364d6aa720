// The brushes of the drawing and splash layers. A brush turns the touch points of one stroke into
// layers (`createDrawLayerWithPoint`, then `addPoint` for every further point), describes the
// finished stroke as a track dictionary (`allTracks`), and rebuilds an equal layer from a track
// later (`KWBrush::drawLayerWithTrackDict`). A brush keeps only the stroke in progress and holds
// its layers weakly: the drawing layer owns them. Main thread only, except the image loaders'
// rendering, which runs on the background global queue.
//
// The pen brushes paint with a colour (paint, highlight, chalk, fluorescent) or stamp images
// (stamp); the image-backed brushes paint with the edited image itself (eraser: unchanged, mosaic:
// pixellated, blur: blurred, smear: shapes coloured by its pixels), loaded once per canvas into
// the brush cache by their class loaders.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/NSArray.h"
#include "platform/base/NSBundle.h"
#include "platform/base/NSDictionary.h"
#include "platform/coregraphics/CGPath.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/uikit/CAShapeLayer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CIContext;

// Track keys.
inline constexpr std::string_view kKWBrushClassNameKey = "KWBrushClassName";
inline constexpr std::string_view kKWBrushAllPointsKey = "KWBrushAllPoints";
inline constexpr std::string_view kKWBrushLineWidthKey = "KWBrushLineWidth";
inline constexpr std::string_view kKWBrushLevelKey = "KWBrushLevel";
inline constexpr std::string_view kKWBrushBundleKey = "KWBrushBundle";
inline constexpr std::string_view kKWPaintBrushLineColorKey = "KWPaintBrushLineColor";
inline constexpr std::string_view kKWHighlightBrushLineColorKey = "KWHighlightBrushLineColor";
inline constexpr std::string_view kKWHighlightBrushOuterLineColorKey = "KWHighlightBrushOuterLineColor";
inline constexpr std::string_view kKWHighlightBrushOuterLineWidthKey = "KWHighlightBrushOuterLineWidth";
inline constexpr std::string_view kKWStampBrushPatternsKey = "KWStampBrushPatterns";
inline constexpr std::string_view kKWStampBrushSpacingKey = "KWStampBrushSpacing";
inline constexpr std::string_view kKWStampBrushScaleKey = "KWStampBrushScale";
inline constexpr std::string_view kKWSmearBrushPointsKey = "KWSmearBrushPoints";
inline constexpr std::string_view kKWSmearBrushNameKey = "KWSmearBrushName";
// Smear record keys.
inline constexpr std::string_view kKWSmearBrushPointKey = "KWSmearBrushPoint";
inline constexpr std::string_view kKWSmearBrushAngleKey = "KWSmearBrushAngle";
inline constexpr std::string_view kKWSmearBrushColorKey = "KWSmearBrushColor";

// The point functions. Each answers its neutral value (the zero point, 0) when any coordinate of
// either point is infinite.
CGPoint KWBrushMidPoint(CGPoint a, CGPoint b);
double KWBrushDistance(CGPoint a, CGPoint b);
// The direction from a to b in degrees: 0 straight down the screen (towards larger y), 90 right,
// 180 up, 270 left; 0 for the same point twice.
double KWBrushAngle(CGPoint a, CGPoint b);

// The level of a layer made by a brush (an associated number; 0 when never set). A higher level
// sits lower in a drawing layer. The runtime's CALayer answers "kw_level" and "setKw_level:".
class CALayerKWBrush final {
public:
    static long kw_level(const CALayer& layer);
    static void setKw_level(CALayer& layer, long level);
};

// A brush path as a runtime object: what the path methods answer and take when sent by selector
// ("createBezierPathWithPoint:", "path", ...); nothing stands for no path.
class KWBrushPath final : public rt::Object {
    RT_CLASS(KWBrushPath, rt::Object)
public:
    explicit KWBrushPath(CGPath path = {})
        : m_path(std::move(path))
    {
    }
    static rt::Ref<KWBrushPath> pathWith(const std::optional<CGPath>& path);
    static std::optional<CGPath> pathOf(const KWBrushPath* box);

    const CGPath& path() const { return m_path; }

private:
    CGPath m_path;
};

// Told once with whether the loader's colour or image is in the cache, on the main thread.
using KWBrushLoadCompletion = std::function<void(bool)>;

class KWBrush : public rt::Object {
    RT_CLASS(KWBrush, rt::Object)
public:
    KWBrush();

    double lineWidth() const { return m_lineWidth; }
    virtual void setLineWidth(double width);
    long level() const { return m_level; }
    void setLevel(long level) { m_level = level; }
    // The points of the stroke in progress as point texts; a new list at every stroke.
    const rt::Ref<NSMutableArray>& allPoints() const { return m_allPoints; }
    // The bundle images come from; nothing means the main bundle.
    const rt::Ref<NSBundle>& bundle() const { return m_bundle; }
    void setBundle(rt::Ref<NSBundle> bundle) { m_bundle = std::move(bundle); }

    // The last point, and the one before it; (+inf, +inf) when there is none.
    CGPoint currentPoint() const;
    CGPoint previousPoint() const;

    // The layer of a new stroke, or nothing when the brush cannot draw (the caller then ignores
    // the touch). The base only starts a new point list; a bare KWBrush raises.
    virtual rt::Ref<CALayer> createDrawLayerWithPoint(CGPoint point);
    virtual void addPoint(CGPoint point);
    // The stroke's track dictionary, or nothing when the stroke recorded no point (or the brush
    // lacks what its track needs).
    virtual rt::Ref<NSMutableDictionary> allTracks() const;

    // A new layer equal to the one the track's stroke made, with the track's level; nothing for a
    // track naming no brush class (or KWBrush itself) or one its class cannot replay.
    static rt::Ref<CALayer> drawLayerWithTrackDict(const rt::Ref<NSDictionary>& track);

    // A path moved to the point (its caps and joins are set on the shape layer).
    static CGPath createBezierPathWithPoint(CGPoint point);
    // A shape layer stroking the path: clear fill and background, round caps and joins. Nothing
    // without a path.
    static rt::Ref<CAShapeLayer> createShapeLayerWithPath(
        const std::optional<CGPath>& path, double lineWidth, const rt::Ref<UIColor>& strokeColor);

    // The Core Image context the pattern methods share, made once with the class.
    static rt::Ref<CIContext> sharedCIContext();

protected:
    // The image of a resource name in the bundle (or the main bundle), decoded by drawing it into
    // a bitmap at the main screen's scale and kept in the cache under its name; nothing for an
    // empty name or an unreadable file.
    static rt::Ref<UIImage> cachedDecodedImage(std::string_view name, const rt::Ref<NSBundle>& bundle);
    // A plain container layer at the main screen's scale.
    static rt::Ref<CALayer> createContainerLayer();
    // The track's points, read back.
    static std::vector<CGPoint> trackPoints(const NSDictionary& track);
    static double trackFloat(const NSDictionary& track, std::string_view key, double fallback);
    // A width (or scale) of a track, bounded as the setters bound it: 0 when absent or no number.
    static double trackWidth(const NSDictionary& track, std::string_view key);
    // The quadratic smoothing every pen path uses: a curve to the midpoint of the last two points.
    static void extendPath(CGPath& path, CGPoint previous, CGPoint point);

    // Base steps, shared by the subclasses that begin a stroke.
    void beginStroke(CGPoint point);
    rt::Ref<NSMutableDictionary> baseTracks() const;

private:
    double m_lineWidth { 5 };
    long m_level { 0 };
    rt::Ref<NSMutableArray> m_allPoints;
    rt::Ref<NSBundle> m_bundle;
};

class KWPaintBrush : public KWBrush {
    RT_CLASS(KWPaintBrush, KWBrush)
public:
    KWPaintBrush();

    // The stroke colour; the chalk and the image-backed brushes compute theirs.
    virtual rt::Ref<UIColor> lineColor() const { return m_lineColor; }
    virtual void setLineColor(rt::Ref<UIColor> color) { m_lineColor = std::move(color); }
    const std::optional<CGPath>& path() const { return m_path; }
    void setPath(std::optional<CGPath> path) { m_path = std::move(path); }
    rt::Ref<CAShapeLayer> layer() const { return m_layer.lock(); }

    rt::Ref<CALayer> createDrawLayerWithPoint(CGPoint point) override;
    void addPoint(CGPoint point) override;
    rt::Ref<NSMutableDictionary> allTracks() const override;

    // Replays a pen track for `cls` (KWPaintBrush or a subclass: the fluorescent brush keeps its
    // square caps).
    static rt::Ref<CALayer> drawLayerWithTrackDict(rt::Class* cls, const rt::Ref<NSDictionary>& track);

protected:
    // This class's own shape layer maker.
    virtual rt::Ref<CAShapeLayer> makeShapeLayer(
        const std::optional<CGPath>& path, double lineWidth, const rt::Ref<UIColor>& color) const;
    // The pen colour as stored (the chalk brush's colour is made from it).
    const rt::Ref<UIColor>& storedLineColor() const { return m_lineColor; }

private:
    rt::Ref<UIColor> m_lineColor;
    std::optional<CGPath> m_path;
    rt::Weak<CAShapeLayer> m_layer;
};

class KWHighlightBrush final : public KWBrush {
    RT_CLASS(KWHighlightBrush, KWBrush)
public:
    KWHighlightBrush();

    const rt::Ref<UIColor>& outerLineColor() const { return m_outerLineColor; }
    void setOuterLineColor(rt::Ref<UIColor> color) { m_outerLineColor = std::move(color); }
    double outerLineWidth() const { return m_outerLineWidth; }
    void setOuterLineWidth(double width);
    const rt::Ref<UIColor>& lineColor() const { return m_lineColor; }
    void setLineColor(rt::Ref<UIColor> color) { m_lineColor = std::move(color); }
    rt::Ref<CALayer> layer() const { return m_layer.lock(); }
    const std::optional<CGPath>& path() const { return m_path; }
    void setPath(std::optional<CGPath> path) { m_path = std::move(path); }
    rt::Ref<CAShapeLayer> innerLayer() const { return m_innerLayer.lock(); }
    rt::Ref<CAShapeLayer> outerLayer() const { return m_outerLayer.lock(); }

    rt::Ref<CALayer> createDrawLayerWithPoint(CGPoint point) override;
    void addPoint(CGPoint point) override;
    rt::Ref<NSMutableDictionary> allTracks() const override;
    static rt::Ref<CALayer> drawLayerWithTrackDict(const rt::Ref<NSDictionary>& track);

private:
    rt::Ref<UIColor> m_outerLineColor;
    double m_outerLineWidth;
    rt::Ref<UIColor> m_lineColor;
    rt::Weak<CALayer> m_layer;
    std::optional<CGPath> m_path;
    rt::Weak<CAShapeLayer> m_innerLayer;
    rt::Weak<CAShapeLayer> m_outerLayer;
};

class KWChalkBrush final : public KWPaintBrush {
    RT_CLASS(KWChalkBrush, KWPaintBrush)
public:
    KWChalkBrush();
    static rt::Ref<KWChalkBrush> initWithImageName(std::string_view name);

    const std::string& name() const { return m_name; }
    void setName(std::string_view name) { m_name = name; }
    // The pen colour patterned by the chalk texture (cached as "ChalkColor"); nothing when the
    // texture cannot be read. A brush without a texture name raises.
    rt::Ref<UIColor> lineColor() const override;
    // Drops the cached chalk colour when given another colour object.
    void setLineColor(rt::Ref<UIColor> color) override;
    // The pen colour itself.
    const rt::Ref<UIColor>& penColor() const { return storedLineColor(); }

private:
    std::string m_name;
};

class KWFluorescentBrush final : public KWPaintBrush {
    RT_CLASS(KWFluorescentBrush, KWPaintBrush)
public:
    KWFluorescentBrush();

    // Keeps the colour at alpha 0.5.
    void setLineColor(rt::Ref<UIColor> color) override;
    // As the base's, with square caps.
    static rt::Ref<CAShapeLayer> createShapeLayerWithPath(
        const std::optional<CGPath>& path, double lineWidth, const rt::Ref<UIColor>& strokeColor);

protected:
    rt::Ref<CAShapeLayer> makeShapeLayer(
        const std::optional<CGPath>& path, double lineWidth, const rt::Ref<UIColor>& color) const override;
};

class KWStampBrush final : public KWBrush {
    RT_CLASS(KWStampBrush, KWBrush)
public:
    KWStampBrush();

    double spacing() const { return m_spacing; }
    void setSpacing(double spacing);
    double scale() const { return m_scale; }
    void setScale(double scale);
    // Image names stamped in turn.
    const rt::Ref<NSArray>& patterns() const { return m_patterns; }
    void setPatterns(rt::Ref<NSArray> patterns);
    long index() const { return m_index; }
    void setIndex(long index) { m_index = index; }
    rt::Ref<CALayer> layer() const { return m_layer.lock(); }

    rt::Ref<CALayer> createDrawLayerWithPoint(CGPoint point) override;
    void addPoint(CGPoint point) override;
    rt::Ref<NSMutableDictionary> allTracks() const override;
    static rt::Ref<CALayer> drawLayerWithTrackDict(const rt::Ref<NSDictionary>& track);

    // The image of patterns[index modulo count]; nothing for no patterns or an empty name.
    static rt::Ref<UIImage> cacheImageIndex(
        long index, const rt::Ref<NSArray>& patterns, const rt::Ref<NSBundle>& bundle);
    // A layer showing the image aspect-fit in the rectangle; nothing without an image.
    static rt::Ref<CALayer> createSubLayerWithImage(const rt::Ref<UIImage>& image, CGRect rect);

private:
    double m_spacing { 1.0 };
    double m_scale { 4.0 };
    rt::Ref<NSArray> m_patterns;
    long m_index { 0 };
    rt::Weak<CALayer> m_layer;
};

// The image-backed pen brushes: the colour is the loaded pattern colour in the brush cache, never
// set (setLineColor raises and stores nothing). Without a loaded colour they draw nothing.
class KWEraserBrush final : public KWPaintBrush {
    RT_CLASS(KWEraserBrush, KWPaintBrush)
public:
    KWEraserBrush();

    rt::Ref<UIColor> lineColor() const override;
    void setLineColor(rt::Ref<UIColor> color) override;
    rt::Ref<CALayer> createDrawLayerWithPoint(CGPoint point) override;
    static rt::Ref<CALayer> drawLayerWithTrackDict(const rt::Ref<NSDictionary>& track);

    // The edited image at the canvas size as the eraser's pattern colour; recolours the eraser
    // strokes drawn before.
    static void loadEraserImage(
        const rt::Ref<UIImage>& image, CGSize canvasSize, bool useCache, KWBrushLoadCompletion complete);
    static bool eraserBrushCache();
    // The eraser stroke layers alive now (those the layer table still holds).
    static std::vector<rt::Ref<CAShapeLayer>> eraserLayers();
};

class KWMosaicBrush final : public KWPaintBrush {
    RT_CLASS(KWMosaicBrush, KWPaintBrush)
public:
    KWMosaicBrush();

    rt::Ref<UIColor> lineColor() const override;
    void setLineColor(rt::Ref<UIColor> color) override;
    static rt::Ref<CALayer> drawLayerWithTrackDict(const rt::Ref<NSDictionary>& track);

    // The image pixellated in blocks of `scale` pixels at the canvas size, as a pattern colour.
    static void loadBrushImage(const rt::Ref<UIImage>& image, double scale, CGSize canvasSize, bool useCache,
        KWBrushLoadCompletion complete);
    static bool mosaicBrushCache();
};

class KWBlurryBrush final : public KWPaintBrush {
    RT_CLASS(KWBlurryBrush, KWPaintBrush)
public:
    KWBlurryBrush();

    rt::Ref<UIColor> lineColor() const override;
    void setLineColor(rt::Ref<UIColor> color) override;
    static rt::Ref<CALayer> drawLayerWithTrackDict(const rt::Ref<NSDictionary>& track);

    // The image blurred with `radius` (Gaussian sigma) at the canvas size, as a pattern colour.
    static void loadBrushImage(const rt::Ref<UIImage>& image, double radius, CGSize canvasSize, bool useCache,
        KWBrushLoadCompletion complete);
    static bool blurryBrushCache();
};

class KWSmearBrush final : public KWBrush {
    RT_CLASS(KWSmearBrush, KWBrush)
public:
    KWSmearBrush();
    static rt::Ref<KWSmearBrush> initWithImageName(std::string_view name);

    const std::string& name() const { return m_name; }
    void setName(std::string_view name) { m_name = name; }
    rt::Ref<CALayer> layer() const { return m_layer.lock(); }
    // The smear records of the stroke in progress.
    const rt::Ref<NSMutableArray>& points() const { return m_points; }

    rt::Ref<CALayer> createDrawLayerWithPoint(CGPoint point) override;
    void addPoint(CGPoint point) override;
    rt::Ref<NSMutableDictionary> allTracks() const override;
    static rt::Ref<CALayer> drawLayerWithTrackDict(const rt::Ref<NSDictionary>& track);

    // The colour of the cached canvas image at the point; nothing outside it or without the image.
    rt::Ref<UIColor> colorOfPoint(CGPoint point) const;

    static rt::Ref<UIImage> cacheImageWithName(std::string_view name, const rt::Ref<NSBundle>& bundle);
    static rt::Ref<CALayer> createLayer();
    // The shape scaled to height `lineWidth`, centred on the point, turned by `angle` degrees and,
    // with a colour, filled with it through the shape as a mask. Nothing without a shape.
    static rt::Ref<CALayer> createSubLayerWithImage(const rt::Ref<UIImage>& shape, double lineWidth,
        CGPoint point, double angle, const rt::Ref<UIColor>& color);

    // The edited image at the canvas size (upright), cached for colorOfPoint.
    static void loadBrushImage(
        const rt::Ref<UIImage>& image, CGSize canvasSize, bool useCache, KWBrushLoadCompletion complete);
    static bool smearBrushCache();

    // The one random source of the jitter; tests seed it for repeatable strokes.
    static void seedRandom(uint32_t seed);

private:
    std::string m_name;
    rt::Weak<CALayer> m_layer;
    rt::Ref<NSMutableArray> m_points;
};
