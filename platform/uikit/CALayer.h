// The layer behind every view: what the view's own drawing sits in (opacity, clipping to the
// rounded bounds, corner radius, border, an optional contents image). Layers here are not a tree
// of their own: each belongs to one view (its delegate), geometry is the view's, and sublayers
// are the subviews' layers. Animations live in the view animation recorder; removeAllAnimations
// ends those that touch the layer's view.
#pragma once

#include "platform/base/Geometry.h"
#include "platform/coregraphics/CGColor.h"
#include "platform/coregraphics/CGImage.h"
#include "platform/runtime/Declare.h"

class CGContext;
class UIView;

class CALayer final : public rt::Object {
    RT_CLASS(CALayer, rt::Object)
public:
    CALayer() = default;
    // A layer whose geometry and animations are those of `view` (held weakly).
    explicit CALayer(UIView* view);

    // The view this layer belongs to, or nothing.
    rt::Ref<UIView> delegate() const;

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
    // Clamped to [0, 1]; the view's alpha.
    float opacity() const { return m_opacity; }
    void setOpacity(float opacity);
    // A picture stretched over the bounds under the view's own drawing; nothing by default.
    rt::Ref<CGImage> contents() const { return m_contents; }
    void setContents(const rt::Ref<CGImage>& image) { m_contents = image; }

    // The view's geometry.
    CGRect bounds() const;
    CGRect frame() const;
    CGAffineTransform affineTransform() const;
    void setAffineTransform(CGAffineTransform transform);

    // Ends the animations that touch the view now; their completions run with false.
    void removeAllAnimations();
    // Draws the view's tree in the layer's own coordinates (bounds origin at the context origin).
    void renderInContext(CGContext& context);

private:
    rt::Weak<UIView> m_view;
    double m_cornerRadius { 0 };
    double m_borderWidth { 0 };
    CGColor m_borderColor { kCGColorSpaceModelMonochrome, { 0, 1, 0, 0 } };
    bool m_masksToBounds { false };
    float m_opacity { 1 };
    rt::Ref<CGImage> m_contents;
};
