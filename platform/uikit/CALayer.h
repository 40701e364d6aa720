// Layers: a tree of rectangles drawn back to front, with the platform's model.
//
// Every view owns a layer (of the view's layerClass) whose geometry, visibility, background and
// opacity are the view's; other layers are free and keep their own: `bounds`, `position` (in the
// superlayer's coordinates) and `anchorPoint` (the unit point of the bounds that sits at the
// position and that the transform turns about; the middle by default), `transform`, `zPosition`.
// The frame is derived from them.
//
// Sublayers: a free layer may be added under any layer (add, insert at an index, above or below a
// sibling, remove). A view's layer lists its subviews' layers and its free sublayers in one order:
// a subview added later lies above the free sublayers added before it, and a free layer inserted at
// index 0 lies under every subview. A view's layer moves only with its view. Siblings draw in
// order of zPosition, then of the list.
//
// Delegate: any object, held weakly; a view's layer starts with its view. A layer's own drawing
// (drawInContext:) asks the delegate's drawLayer:inContext: when it answers one, except that a
// view draws through its drawRect:. Giving a view's layer another delegate hands its drawing to
// that object; its geometry stays the view's.
//
// Drawing (see UIViewRenderer.h): shadow, background with the corner radius, then (clipped when it
// masks to its bounds) contents, its own drawing (a view's drawRect:, a shape or gradient layer's
// drawing, drawInContext: of a subclass, the delegate's drawLayer:inContext:), sublayers; the
// border on top; opacity over the whole; the mask layer's alpha cuts the result.
//
// Actions: a free layer asks its delegate's actionForLayer:forKey: for the action of an event
// (kCAOnOrderIn once it enters a superlayer, kCAOnOrderOut once it leaves one; a move between
// superlayers is both), and runs what it answers, when it is no NSNull, with
// runActionForKey:object:arguments: (the layer as the object, no arguments). A view's layer runs
// none: its view answers no action outside an animation.
//
// Animations: keyed Core Animation animations (CAAnimation.h) are kept per key with their
// delegates told on the dispatch clock; removeAllAnimations also ends the view animations that
// touch the layer's view.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGColor.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/CGPath.h"
#include "platform/runtime/Declare.h"
#include "platform/uikit/CAAnimation.h"

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

class CAAnimation;
class CGContext;
class NSArray;
class UIView;

// A 3-D transform as the platform spells it; layers here keep its affine part (rotation about z,
// scale and translation in x and y), which is all a flat picture shows.
struct CATransform3D final {
    double m11 { 1 }, m12 { 0 }, m13 { 0 }, m14 { 0 };
    double m21 { 0 }, m22 { 1 }, m23 { 0 }, m24 { 0 };
    double m31 { 0 }, m32 { 0 }, m33 { 1 }, m34 { 0 };
    double m41 { 0 }, m42 { 0 }, m43 { 0 }, m44 { 1 };
};
inline constexpr CATransform3D CATransform3DIdentity {};
CATransform3D CATransform3DMakeRotation(double angle, double x, double y, double z);
CATransform3D CATransform3DMakeScale(double sx, double sy, double sz);
CATransform3D CATransform3DMakeTranslation(double tx, double ty, double tz);
CATransform3D CATransform3DMakeAffineTransform(CGAffineTransform transform);
CGAffineTransform CATransform3DGetAffineTransform(const CATransform3D& transform);

// contentsGravity values.
inline constexpr std::string_view kCAGravityResize = "resize";
inline constexpr std::string_view kCAGravityResizeAspect = "resizeAspect";
inline constexpr std::string_view kCAGravityResizeAspectFill = "resizeAspectFill";
inline constexpr std::string_view kCAGravityCenter = "center";

// Keys of the layer-tree events whose actions a layer runs.
inline constexpr std::string_view kCAOnOrderIn = "onOrderIn";
inline constexpr std::string_view kCAOnOrderOut = "onOrderOut";

class CALayer : public rt::Object {
    RT_CLASS(CALayer, rt::Object)
public:
    // A free layer.
    CALayer() = default;
    // The layer of `view` (held weakly): geometry and animations are the view's.
    explicit CALayer(UIView* view);
    ~CALayer() override;

    static rt::Ref<CALayer> layer() { return rt::make<CALayer>(); }

    // The view this layer belongs to, or nothing.
    rt::Ref<UIView> view() const;
    bool isViewLayer() const { return m_isViewLayer; }
    // Any object or nothing, held weakly (see above).
    rt::Id delegate() const;
    void setDelegate(const rt::Id& delegate);

    // Geometry (a view's layer answers and changes the view's).
    CGRect bounds() const;
    void setBounds(CGRect bounds);
    CGPoint position() const;
    void setPosition(CGPoint position);
    CGPoint anchorPoint() const { return m_anchorPoint; }
    // Free layers turn and sit about it; a view's layer keeps the view's centre.
    void setAnchorPoint(CGPoint anchorPoint);
    CGRect frame() const;
    // Moves the position and sets the bounds size so the untransformed frame is `frame`.
    void setFrame(CGRect frame);
    CGAffineTransform affineTransform() const;
    void setAffineTransform(CGAffineTransform transform);
    CATransform3D transform() const { return CATransform3DMakeAffineTransform(affineTransform()); }
    void setTransform(CATransform3D transform)
    {
        setAffineTransform(CATransform3DGetAffineTransform(transform));
    }
    // Key-value coding by path: "transform.scale" (and ".x", ".y") reads the transform's scale as a
    // number and sets it, keeping the rotation and translation (a view's layer sets the view's
    // transform, so view animations record it as a transform change); "transform.rotation" (".z")
    // likewise for the angle. Any other path reads and writes as on every object. Values that are
    // not finite numbers are refused (nothing changes).
    rt::Id valueForKeyPath(std::string_view keyPath) const;
    void setValueForKeyPath(rt::Id value, std::string_view keyPath);

    double zPosition() const { return m_zPosition; }
    void setZPosition(double z) { m_zPosition = std::isfinite(z) ? z : 0; }
    // From the layer's bounds coordinates into its superlayer's.
    CGAffineTransform transformToSuperlayer() const;

    bool isHidden() const;
    void setHidden(bool hidden);
    // Clamped to [0, 1]; the view's alpha.
    float opacity() const { return m_opacity; }
    void setOpacity(float opacity);
    // Nothing by default; a view's layer answers the view's background colour.
    std::optional<CGColor> backgroundColor() const;
    void setBackgroundColor(std::optional<CGColor> color);

    double cornerRadius() const { return m_cornerRadius; }
    // Negative or non-finite radii count as 0.
    void setCornerRadius(double radius);
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width);
    // Opaque black by default, as on the platform.
    const CGColor& borderColor() const { return m_borderColor; }
    void setBorderColor(const CGColor& color) { m_borderColor = color; }
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool masks) { m_masksToBounds = masks; }

    // A picture placed over the bounds by contentsGravity (stretched by default), under the
    // layer's own drawing; nothing by default.
    rt::Ref<CGImage> contents() const { return m_contents; }
    void setContents(const rt::Ref<CGImage>& image) { m_contents = image; }
    const std::string& contentsGravity() const { return m_contentsGravity; }
    void setContentsGravity(std::string_view gravity) { m_contentsGravity = gravity; }
    double contentsScale() const { return m_contentsScale; }
    void setContentsScale(double scale) { m_contentsScale = scale > 0 ? scale : 1; }

    // Shadows: black, transparent (opacity 0), offset (0, -3), radius 3 until set, as on the
    // platform. The shadow follows shadowPath when set, else what the layer draws.
    const CGColor& shadowColor() const { return m_shadowColor; }
    void setShadowColor(const CGColor& color) { m_shadowColor = color; }
    float shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(float opacity);
    CGSize shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(CGSize offset) { m_shadowOffset = offset; }
    double shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(double radius);
    const std::optional<CGPath>& shadowPath() const { return m_shadowPath; }
    void setShadowPath(std::optional<CGPath> path) { m_shadowPath = std::move(path); }

    // A layer whose alpha cuts this one (in this layer's coordinates); it is no sublayer.
    rt::Ref<CALayer> mask() const { return m_mask; }
    void setMask(const rt::Ref<CALayer>& mask);

    const std::string& name() const { return m_name; }
    void setName(std::string_view name) { m_name = name; }
    // Kept for callers; pictures here are drawn at the context's resolution.
    bool shouldRasterize() const { return m_shouldRasterize; }
    void setShouldRasterize(bool value) { m_shouldRasterize = value; }
    double rasterizationScale() const { return m_rasterizationScale; }
    void setRasterizationScale(double scale) { m_rasterizationScale = scale > 0 ? scale : 1; }
    // Marks the layer's content for drawing again (pictures are always drawn afresh).
    void setNeedsDisplay() { m_needsDisplay = true; }
    bool needsDisplay() const { return m_needsDisplay; }

    // The tree.
    rt::Ref<CALayer> superlayer() const;
    // In drawing order before zPosition; a view's layer merges its subviews' layers in.
    std::vector<rt::Ref<CALayer>> sublayers() const;
    // The last of sublayers() (nothing without sublayers), usually found without listing them.
    rt::Ref<CALayer> lastSublayer() const;
    // The sublayers as the renderer draws them: sorted by zPosition, keeping list order otherwise.
    std::vector<rt::Ref<CALayer>> sublayersInDrawingOrder() const;
    // Takes `layer` from its old superlayer. Raises NSInvalidArgumentException for a view's layer
    // (it moves with its view), the receiver or one of its ancestors.
    void addSublayer(const rt::Ref<CALayer>& layer);
    // An index beyond the end appends; negative counts as 0.
    void insertSublayerAtIndex(const rt::Ref<CALayer>& layer, long index);
    // A sibling that is no sublayer of the receiver puts the layer at the top (above) or bottom (below).
    void insertSublayerAbove(const rt::Ref<CALayer>& layer, const rt::Ref<CALayer>& sibling);
    void insertSublayerBelow(const rt::Ref<CALayer>& layer, const rt::Ref<CALayer>& sibling);
    void replaceSublayer(const rt::Ref<CALayer>& old, const rt::Ref<CALayer>& replacement);
    // Nothing for a view's layer (remove the view instead) or a layer without a superlayer.
    void removeFromSuperlayer();

    // Keyed animations (a copy of `animation` is kept; the same key replaces the running one,
    // which stops unfinished). A key of nothing gets a fresh key of its own.
    void addAnimation(const rt::Ref<CAAnimation>& animation, const rt::Ref<NSString>& key);
    rt::Ref<CAAnimation> animationForKey(const rt::Ref<NSString>& key) const;
    rt::Ref<NSArray> animationKeys() const;
    void removeAnimationForKey(const rt::Ref<NSString>& key);
    // Ends the keyed animations and the view animations that touch the view now; completions and
    // delegates hear that they did not finish.
    void removeAllAnimations();
    // Internal to CAAnimation: the animation under `key` ended by itself.
    void animationFinished(const std::string& key, const CAAnimation* animation);

    // actionForKey:: the delegate's action for `key` (NSNull and nothing say there is none).
    rt::Id actionForKey(std::string_view key) const;

    // Draws the layer's tree in its own coordinates (bounds origin at the context origin).
    void renderInContext(CGContext& context);
    // The layer's own drawing in its bounds' coordinates, under its sublayers, with the context
    // current for UIKit drawing; by default the delegate's (drawThroughDelegate over the bounds).
    // A subclass that draws for itself (a shape, a video frame) decides whether to ask it at all.
    virtual void drawInContext(CGContext& context);

protected:
    // Asks the delegate to draw `rect`: the view whose layer this is through its drawRect:, any
    // other object through drawLayer:inContext: when it answers it; nothing without one.
    void drawThroughDelegate(CGContext& context, CGRect rect);

private:
    friend class UIView;
    // Makes this layer the layer of `view` (which holds it), as the view makes it.
    void attachToView(UIView* view);
    void insertAt(const rt::Ref<CALayer>& layer, size_t index);
    void checkInsertable(const rt::Ref<CALayer>& layer) const;
    // Where `sibling` stands among the sublayers, counted without `layer` (which leaves its place
    // before it is inserted); nothing when it is no sublayer or is `layer`.
    std::optional<size_t> placeOf(const rt::Ref<CALayer>& sibling, const rt::Ref<CALayer>& layer) const;
    // Runs the action for `key`, if any.
    void runActionForKey(std::string_view key);

    rt::Weak<UIView> m_view;
    rt::Weak<rt::Object> m_delegate;
    bool m_isViewLayer { false };
    rt::Weak<CALayer> m_superlayer;
    // For a free sublayer of a view's layer: the subview layer it lies above (none: the bottom).
    rt::Weak<CALayer> m_superlayerAnchor;
    mutable std::vector<rt::Ref<CALayer>> m_sublayers;
    CGRect m_bounds {};
    CGPoint m_position {};
    CGPoint m_anchorPoint { 0.5, 0.5 };
    CGAffineTransform m_transform {};
    double m_zPosition { 0 };
    bool m_hidden { false };
    std::optional<CGColor> m_backgroundColor;
    double m_cornerRadius { 0 };
    double m_borderWidth { 0 };
    CGColor m_borderColor { kCGColorSpaceModelMonochrome, { 0, 1, 0, 0 } };
    bool m_masksToBounds { false };
    float m_opacity { 1 };
    rt::Ref<CGImage> m_contents;
    std::string m_contentsGravity { kCAGravityResize };
    double m_contentsScale { 1 };
    CGColor m_shadowColor { kCGColorSpaceModelMonochrome, { 0, 1, 0, 0 } };
    float m_shadowOpacity { 0 };
    CGSize m_shadowOffset { 0, -3 };
    double m_shadowRadius { 3 };
    std::optional<CGPath> m_shadowPath;
    rt::Ref<CALayer> m_mask;
    std::string m_name;
    bool m_shouldRasterize { false };
    double m_rasterizationScale { 1 };
    bool m_needsDisplay { false };
    std::vector<std::pair<std::string, rt::Ref<CAAnimation>>> m_animations;
    unsigned long m_nextAnimationKey { 0 };
};
