// Bitmap graphics contexts over cairo, in the phone's pixel format (premultiplied ARGB32, see
// CGImage.h), with Core Graphics' drawing model: a graphics state stack (transform, colours, line
// style, clip, alpha, blend mode), one current path that painting consumes, and painting that
// blends only inside the painted shape whatever the blend mode.
//
// Coordinates. A context made as Core Graphics makes bitmap contexts (CGContextOrigin::BottomLeft,
// `CGBitmapContextCreate`) has its origin at the bottom-left pixel corner with y up. A context made
// for UIKit (CGContextOrigin::TopLeft, `UIGraphicsBeginImageContextWithOptions`) is the same bitmap
// with the transform pre-flipped and scaled: origin top-left, y down, one unit per point. getCTM()
// answers as the platform does (y-up device space), so a UIKit context at scale 2 and height 100
// points reports [2, 0, 0, -2, 0, 200].
//
// Images. drawImage() is Core Graphics' draw-image: the image's top row lands at the rectangle's
// maximum y, upright in a y-up space (and upside down in a UIKit context, as on the platform).
// UIImage's drawInRect: is the UIKit form (upright in a y-down space, orientation applied).
#pragma once

#include "platform/base/Geometry.h"
#include "platform/coregraphics/CGColor.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/CGPath.h"
#include "platform/runtime/Declare.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

class CGGradient;

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo_matrix cairo_matrix_t;

enum CGBlendMode : int32_t {
    kCGBlendModeNormal = 0,
    kCGBlendModeMultiply = 1,
    kCGBlendModeScreen = 2,
    kCGBlendModeOverlay = 3,
    kCGBlendModeDarken = 4,
    kCGBlendModeLighten = 5,
    kCGBlendModeColorDodge = 6,
    kCGBlendModeColorBurn = 7,
    kCGBlendModeSoftLight = 8,
    kCGBlendModeHardLight = 9,
    kCGBlendModeDifference = 10,
    kCGBlendModeExclusion = 11,
    kCGBlendModeHue = 12,
    kCGBlendModeSaturation = 13,
    kCGBlendModeColor = 14,
    kCGBlendModeLuminosity = 15,
    kCGBlendModeClear = 16,
    kCGBlendModeCopy = 17,
    kCGBlendModeSourceIn = 18,
    kCGBlendModeSourceOut = 19,
    kCGBlendModeSourceAtop = 20,
    kCGBlendModeDestinationOver = 21,
    kCGBlendModeDestinationIn = 22,
    kCGBlendModeDestinationOut = 23,
    kCGBlendModeDestinationAtop = 24,
    kCGBlendModeXOR = 25,
    kCGBlendModePlusDarker = 26,
    kCGBlendModePlusLighter = 27,
};

enum CGLineCap : int32_t { kCGLineCapButt = 0, kCGLineCapRound = 1, kCGLineCapSquare = 2 };
enum CGLineJoin : int32_t { kCGLineJoinMiter = 0, kCGLineJoinRound = 1, kCGLineJoinBevel = 2 };

enum CGPathDrawingMode : int32_t {
    kCGPathFill = 0,
    kCGPathEOFill = 1,
    kCGPathStroke = 2,
    kCGPathFillStroke = 3,
    kCGPathEOFillStroke = 4,
};

enum CGInterpolationQuality : int32_t {
    kCGInterpolationDefault = 0,
    kCGInterpolationNone = 1,
    kCGInterpolationLow = 2,
    kCGInterpolationHigh = 3,
    kCGInterpolationMedium = 4,
};

// Where a context's user space has its origin and which way y grows.
enum class CGContextOrigin : uint8_t {
    BottomLeft, // Core Graphics' bitmap contexts: y up
    TopLeft, // UIKit's image contexts: y down
};

enum class Antialiasing : uint8_t { Off, On };

class CGContext final : public rt::Object {
    RT_CLASS(CGContext, rt::Object)
public:
    // Lays down a shape with whatever source cairo has (fill, stroke, show a text layout).
    using Shape = std::function<void(cairo_t*)>;

    // A cleared bitmap of pixelWidth × pixelHeight with `scale` pixels per user unit. Nothing when
    // the size is refused (see cg::bitmapByteCount) or the scale is not a positive finite number.
    static rt::Ref<CGContext> makeBitmap(
        size_t pixelWidth, size_t pixelHeight, CGContextOrigin origin, double scale, ImageOpacity opacity);
    // A BottomLeft context drawing into the caller's memory, which must stay alive and hold
    // `bytesPerRow` × height bytes (bytesPerRow a multiple of 4 and at least 4 × width).
    static rt::Ref<CGContext> makeBitmapOver(
        void* data, size_t pixelWidth, size_t pixelHeight, size_t bytesPerRow, ImageOpacity opacity);

    CGContext(const CGContext&) = delete;
    CGContext& operator=(const CGContext&) = delete;
    ~CGContext() override;

    // The bitmap's size in pixels, its row length in bytes, and how it was made.
    size_t width() const { return m_width; }
    size_t height() const { return m_height; }
    size_t bytesPerRow() const { return m_bytesPerRow; }
    double scale() const { return m_scale; }
    CGContextOrigin origin() const { return m_origin; }
    ImageOpacity opacity() const { return m_opacity; }
    // The pixels as they are now (bytesPerRow × height bytes; the alpha byte of an opaque context
    // is undefined); writes through it are seen by later drawing.
    std::span<uint8_t> bitmapData();
    // A copy of the pixels as an image (CGBitmapContextCreateImage).
    rt::Ref<CGImage> makeImage();
    // The pixels as an image without a copy, for a context drawn once: the context gives its
    // bitmap up and draws nothing afterwards. Nothing for a context over the caller's memory.
    rt::Ref<CGImage> takeImage();

    // Graphics state. Restores without a matching save are ignored.
    void saveGState();
    void restoreGState();

    // Transforms apply to what is drawn after them, in user space (the last call acts first).
    void translateCTM(double tx, double ty);
    void scaleCTM(double sx, double sy);
    void rotateCTM(double angle);
    void concatCTM(const CGAffineTransform& transform);
    // The user-to-device transform in the platform's y-up device space.
    CGAffineTransform getCTM() const;
    // The transform from user space to pixels with row 0 on top (cairo's device space).
    CGAffineTransform userToPixelTransform() const;

    // Colours for fills (and text) and for strokes; both start as opaque black. Either may be a
    // pattern colour (see CGColor.h).
    void setFillColor(const CGColor& color);
    void setStrokeColor(const CGColor& color);
    const CGColor& fillColor() const { return state().fill; }
    const CGColor& strokeColor() const { return state().stroke; }
    // Pattern colours painted from now until the state is restored repeat from the current
    // user-space origin, in its axes and units. A new context anchors them at its own origin; the
    // layer renderer anchors them at each layer's top-left corner, so that what a layer paints
    // does not depend on where the layer sits, and later transforms inside its drawing do not
    // move them.
    void anchorPatterns();
    // Sets cairo's source to `color` as this context paints it (a pattern repeats from the anchor),
    // with `alpha` multiplied into the colour's own; cairo's matrix is left as it was. For layers
    // that paint through cairo directly.
    void setCairoSource(const CGColor& color, double alpha = 1) const;
    // Alpha applied to everything painted, clamped to [0, 1].
    void setAlpha(double alpha);
    // kCGBlendModePlusDarker has no equivalent here and is refused (the mode stays as it was).
    void setBlendMode(CGBlendMode mode);
    CGBlendMode blendMode() const { return state().blend; }
    // Antialiasing of shapes (text is always antialiased in grey).
    void setShouldAntialias(Antialiasing antialiasing);
    // How scaled images are filtered: none is nearest-neighbour, low bilinear, the rest smooth.
    void setInterpolationQuality(CGInterpolationQuality quality);
    // A shadow under each shape, image and text painted from now until the state is restored:
    // what the painting covers, blurred by a Gaussian of sigma `blur` / 2, moved by `offset` and
    // laid in `color` under it (through the clip and blend mode). As on the platform, offset and
    // blur are in the context's points whatever the transform, with y as the context's origin runs
    // (down in UIKit contexts). Not finite values, a negative blur or a clear colour turn it off.
    // Each painting casts its own shadow; a transparency layer does not gather them into one.
    void setShadow(CGSize offset, double blur, const CGColor& color);
    // Black at a third, the platform's default shadow colour.
    void setShadow(CGSize offset, double blur);
    void clearShadow() { state().shadow.reset(); }

    // Line style for strokes, in user space at the time of the stroke; a negative or non-finite
    // width or miter limit is ignored.
    void setLineWidth(double width);
    void setLineCap(CGLineCap cap);
    void setLineJoin(CGLineJoin join);
    void setMiterLimit(double limit);
    // An empty pattern turns dashing off; patterns with a negative length or all zeros are ignored.
    void setLineDash(double phase, std::span<const double> lengths);

    // The current path (in user space at the time each part is added; painting consumes it).
    // Lines and curves without a current point are ignored, as on the platform.
    void beginPath();
    void moveToPoint(double x, double y);
    void addLineToPoint(double x, double y);
    void addQuadCurveToPoint(double cpx, double cpy, double x, double y);
    void addCurveToPoint(double cp1x, double cp1y, double cp2x, double cp2y, double x, double y);
    void addArc(
        double x, double y, double radius, double startAngle, double endAngle, ArcDirection direction);
    void addArcToPoint(double x1, double y1, double x2, double y2, double radius);
    void addRect(CGRect rect);
    void addEllipseInRect(CGRect rect);
    void addRoundedRect(CGRect rect, double cornerWidth, double cornerHeight);
    void addPath(const CGPath& path);
    void closePath();
    bool isPathEmpty() const;
    // The current point in user space; the zero point without one.
    CGPoint getPathCurrentPoint() const;
    // The box of the current path in user space; the null rectangle when empty.
    CGRect getPathBoundingBox() const;

    // Painting, each through the graphics state (alpha, blend mode, clip). The rectangle and
    // ellipse forms replace the current path with their shape and consume it.
    void fillPath(CGPathFillRule rule = kCGPathFillRuleWinding);
    void eoFillPath() { fillPath(kCGPathFillRuleEvenOdd); }
    void strokePath();
    void drawPath(CGPathDrawingMode mode);
    void fillRect(CGRect rect);
    void fillRects(std::span<const CGRect> rects);
    void strokeRect(CGRect rect);
    void strokeRectWithWidth(CGRect rect, double width);
    void fillEllipseInRect(CGRect rect);
    void strokeEllipseInRect(CGRect rect);
    // Strokes pairs of points as separate segments.
    void strokeLineSegments(std::span<const CGPoint> points);
    // Makes the rectangle transparent (black where the context is opaque), whatever the state.
    void clearRect(CGRect rect);

    // Intersects the clip with the current path (and consumes it).
    void clip(CGPathFillRule rule = kCGPathFillRuleWinding);
    void eoClip() { clip(kCGPathFillRuleEvenOdd); }
    void clipToRect(CGRect rect);
    void clipToRects(std::span<const CGRect> rects);
    // The clip's bounding box in user space.
    CGRect getClipBoundingBox() const;

    // Draws the image scaled into `rect` with its top row at the rectangle's maximum y (see above).
    void drawImage(CGRect rect, const CGImage* image);
    // Draws the image placed by `pixelToUser`, which maps its pixel space (row 0 on top) into user
    // space; UIKit-style drawing and orientations are built on it.
    void drawImageWithTransform(const CGImage* image, const CGAffineTransform& pixelToUser);

    // Everything drawn until the matching end is composited as one picture, with the alpha and
    // blend mode in force at the begin.
    void beginTransparencyLayer();
    void endTransparencyLayer();

    // Paints the fill colour through what `shape` lays down, with the state's alpha, blend mode,
    // antialiasing and clip (text drawing uses it). The shape may run more than once.
    void fillShape(const Shape& shape);

    // A linear gradient from `start` to `end` with CGGradientDrawingOptions (see CGGradient.h,
    // where it is defined).
    void drawLinearGradient(const CGGradient& gradient, CGPoint start, CGPoint end, uint32_t options);

    // cairo underneath, for renderers that need more than this class offers. Whatever they change
    // in cairo's state should be inside their own cairo_save/cairo_restore.
    cairo_t* cairoContext() const { return m_cairo; }

private:
    struct State final {
        // Set by a transform that cannot be inverted: nothing is drawn until the state is restored.
        bool degenerate { false };
        CGColor fill { kCGColorSpaceModelMonochrome, { 0, 1, 0, 0 } };
        CGColor stroke { kCGColorSpaceModelMonochrome, { 0, 1, 0, 0 } };
        double alpha { 1 };
        CGBlendMode blend { kCGBlendModeNormal };
        Antialiasing antialiasing { Antialiasing::On };
        CGInterpolationQuality interpolation { kCGInterpolationDefault };
        // User space to pixels where pattern colours start (see anchorPatterns).
        CGAffineTransform patternAnchor {};
        struct Shadow final {
            CGSize offset {};
            double blur { 0 };
            CGColor color;
        };
        std::optional<Shadow> shadow;
    };
    struct Layer final {
        double alpha { 1 };
        CGBlendMode blend { kCGBlendModeNormal };
        size_t stateDepth { 0 };
    };
    enum class Source : uint8_t { Fill, Stroke, Own };
    // Paints a source of its own (an image) bounded by its own shape, with the given alpha.
    using OwnPaint = std::function<void(cairo_t*, double alpha)>;

public:
    // Use makeBitmap or makeBitmapOver; public only for rt::make.
    CGContext(size_t width, size_t height, size_t bytesPerRow, CGContextOrigin origin, double scale,
        ImageOpacity opacity, std::vector<uint8_t> owned, uint8_t* external);

private:
    const State& state() const { return m_states.back(); }
    State& state() { return m_states.back(); }
    void render(Source source, const Shape& shape, const OwnPaint& ownPaint = {});
    // Lays the state's shadow of what render is about to paint (the current path left as it is).
    void paintShadow(Source source, const Shape& shape, const OwnPaint& ownPaint);
    // Applies a change to cairo's matrix unless the result could not be inverted.
    void changeCTM(const std::function<void(cairo_matrix_t&)>& change);
    // The cairo matrix as a platform transform.
    CGAffineTransform cairoMatrix() const;
    // The current path, seeded for a CGPath so shapes join it as the platform joins them.
    CGPath seededPath() const;
    void appendSeeded(const CGPath& path);
    bool canDraw() const { return m_cairo && !state().degenerate; }

    size_t m_width { 0 };
    size_t m_height { 0 };
    size_t m_bytesPerRow { 0 };
    CGContextOrigin m_origin { CGContextOrigin::BottomLeft };
    double m_scale { 1 };
    ImageOpacity m_opacity { ImageOpacity::Transparent };
    std::vector<uint8_t> m_owned;
    uint8_t* m_pixels { nullptr };
    cairo_surface_t* m_surface { nullptr };
    cairo_t* m_cairo { nullptr };
    std::vector<State> m_states { State {} };
    std::vector<Layer> m_layers;
};

using CGContextRef = CGContext*;

// The platform's free functions, for code written against them.
// A context over `data` (or its own memory when null) in one of the two supported layouts:
// premultiplied-first or skip-first alpha, 32-bit little-endian, 8 bits per component, RGB space.
// Any other layout answers nothing rather than drawing in the wrong format.
rt::Ref<CGContext> CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
    size_t bytesPerRow, CGColorSpaceRef space, uint32_t bitmapInfo);
rt::Ref<CGImage> CGBitmapContextCreateImage(CGContextRef context);
void* CGBitmapContextGetData(CGContextRef context);
size_t CGBitmapContextGetWidth(CGContextRef context);
size_t CGBitmapContextGetHeight(CGContextRef context);
size_t CGBitmapContextGetBytesPerRow(CGContextRef context);

inline void CGContextSaveGState(CGContextRef c)
{
    c->saveGState();
}
inline void CGContextRestoreGState(CGContextRef c)
{
    c->restoreGState();
}
inline void CGContextTranslateCTM(CGContextRef c, double tx, double ty)
{
    c->translateCTM(tx, ty);
}
inline void CGContextScaleCTM(CGContextRef c, double sx, double sy)
{
    c->scaleCTM(sx, sy);
}
inline void CGContextRotateCTM(CGContextRef c, double angle)
{
    c->rotateCTM(angle);
}
inline void CGContextConcatCTM(CGContextRef c, CGAffineTransform t)
{
    c->concatCTM(t);
}
inline CGAffineTransform CGContextGetCTM(CGContextRef c)
{
    return c->getCTM();
}
inline void CGContextSetFillColorWithColor(CGContextRef c, const CGColor& color)
{
    c->setFillColor(color);
}
inline void CGContextSetStrokeColorWithColor(CGContextRef c, const CGColor& color)
{
    c->setStrokeColor(color);
}
inline void CGContextSetRGBFillColor(CGContextRef c, double r, double g, double b, double a)
{
    c->setFillColor(CGColorCreateGenericRGB(r, g, b, a));
}
inline void CGContextSetRGBStrokeColor(CGContextRef c, double r, double g, double b, double a)
{
    c->setStrokeColor(CGColorCreateGenericRGB(r, g, b, a));
}
inline void CGContextSetGrayFillColor(CGContextRef c, double white, double a)
{
    c->setFillColor(CGColorCreateGenericGray(white, a));
}
inline void CGContextSetGrayStrokeColor(CGContextRef c, double white, double a)
{
    c->setStrokeColor(CGColorCreateGenericGray(white, a));
}
inline void CGContextSetAlpha(CGContextRef c, double alpha)
{
    c->setAlpha(alpha);
}
inline void CGContextSetBlendMode(CGContextRef c, CGBlendMode mode)
{
    c->setBlendMode(mode);
}
// No colour turns the shadow off.
inline void CGContextSetShadowWithColor(CGContextRef c, CGSize offset, double blur, const CGColor* color)
{
    if (color)
        c->setShadow(offset, blur, *color);
    else
        c->clearShadow();
}
inline void CGContextSetShadow(CGContextRef c, CGSize offset, double blur)
{
    c->setShadow(offset, blur);
}
inline void CGContextSetShouldAntialias(CGContextRef c, bool antialias)
{
    c->setShouldAntialias(antialias ? Antialiasing::On : Antialiasing::Off);
}
inline void CGContextSetInterpolationQuality(CGContextRef c, CGInterpolationQuality q)
{
    c->setInterpolationQuality(q);
}
inline void CGContextSetLineWidth(CGContextRef c, double width)
{
    c->setLineWidth(width);
}
inline void CGContextSetLineCap(CGContextRef c, CGLineCap cap)
{
    c->setLineCap(cap);
}
inline void CGContextSetLineJoin(CGContextRef c, CGLineJoin join)
{
    c->setLineJoin(join);
}
inline void CGContextSetMiterLimit(CGContextRef c, double limit)
{
    c->setMiterLimit(limit);
}
inline void CGContextSetLineDash(CGContextRef c, double phase, const double* lengths, size_t count)
{
    c->setLineDash(phase, lengths ? std::span<const double>(lengths, count) : std::span<const double> {});
}
inline void CGContextBeginPath(CGContextRef c)
{
    c->beginPath();
}
inline void CGContextMoveToPoint(CGContextRef c, double x, double y)
{
    c->moveToPoint(x, y);
}
inline void CGContextAddLineToPoint(CGContextRef c, double x, double y)
{
    c->addLineToPoint(x, y);
}
inline void CGContextAddQuadCurveToPoint(CGContextRef c, double cpx, double cpy, double x, double y)
{
    c->addQuadCurveToPoint(cpx, cpy, x, y);
}
inline void CGContextAddCurveToPoint(
    CGContextRef c, double cp1x, double cp1y, double cp2x, double cp2y, double x, double y)
{
    c->addCurveToPoint(cp1x, cp1y, cp2x, cp2y, x, y);
}
// `clockwise` as Core Graphics means it: nonzero runs with decreasing angle.
inline void CGContextAddArc(
    CGContextRef c, double x, double y, double radius, double startAngle, double endAngle, int clockwise)
{
    c->addArc(x, y, radius, startAngle, endAngle,
        clockwise ? ArcDirection::DecreasingAngle : ArcDirection::IncreasingAngle);
}
inline void CGContextAddArcToPoint(CGContextRef c, double x1, double y1, double x2, double y2, double radius)
{
    c->addArcToPoint(x1, y1, x2, y2, radius);
}
inline void CGContextAddRect(CGContextRef c, CGRect rect)
{
    c->addRect(rect);
}
inline void CGContextAddEllipseInRect(CGContextRef c, CGRect rect)
{
    c->addEllipseInRect(rect);
}
inline void CGContextAddPath(CGContextRef c, const CGPath& path)
{
    c->addPath(path);
}
inline void CGContextClosePath(CGContextRef c)
{
    c->closePath();
}
inline bool CGContextIsPathEmpty(CGContextRef c)
{
    return c->isPathEmpty();
}
inline CGPoint CGContextGetPathCurrentPoint(CGContextRef c)
{
    return c->getPathCurrentPoint();
}
inline CGRect CGContextGetPathBoundingBox(CGContextRef c)
{
    return c->getPathBoundingBox();
}
inline void CGContextFillPath(CGContextRef c)
{
    c->fillPath();
}
inline void CGContextEOFillPath(CGContextRef c)
{
    c->eoFillPath();
}
inline void CGContextStrokePath(CGContextRef c)
{
    c->strokePath();
}
inline void CGContextDrawPath(CGContextRef c, CGPathDrawingMode mode)
{
    c->drawPath(mode);
}
inline void CGContextFillRect(CGContextRef c, CGRect rect)
{
    c->fillRect(rect);
}
inline void CGContextFillRects(CGContextRef c, const CGRect* rects, size_t count)
{
    c->fillRects({ rects, count });
}
inline void CGContextStrokeRect(CGContextRef c, CGRect rect)
{
    c->strokeRect(rect);
}
inline void CGContextStrokeRectWithWidth(CGContextRef c, CGRect rect, double width)
{
    c->strokeRectWithWidth(rect, width);
}
inline void CGContextFillEllipseInRect(CGContextRef c, CGRect rect)
{
    c->fillEllipseInRect(rect);
}
inline void CGContextStrokeEllipseInRect(CGContextRef c, CGRect rect)
{
    c->strokeEllipseInRect(rect);
}
inline void CGContextStrokeLineSegments(CGContextRef c, const CGPoint* points, size_t count)
{
    c->strokeLineSegments({ points, count });
}
inline void CGContextClearRect(CGContextRef c, CGRect rect)
{
    c->clearRect(rect);
}
inline void CGContextClip(CGContextRef c)
{
    c->clip();
}
inline void CGContextEOClip(CGContextRef c)
{
    c->eoClip();
}
inline void CGContextClipToRect(CGContextRef c, CGRect rect)
{
    c->clipToRect(rect);
}
inline void CGContextClipToRects(CGContextRef c, const CGRect* rects, size_t count)
{
    c->clipToRects({ rects, count });
}
inline CGRect CGContextGetClipBoundingBox(CGContextRef c)
{
    return c->getClipBoundingBox();
}
inline void CGContextDrawImage(CGContextRef c, CGRect rect, const CGImage* image)
{
    c->drawImage(rect, image);
}
inline void CGContextBeginTransparencyLayer(CGContextRef c, const void* /* auxiliaryInfo */)
{
    c->beginTransparencyLayer();
}
inline void CGContextEndTransparencyLayer(CGContextRef c)
{
    c->endTransparencyLayer();
}
