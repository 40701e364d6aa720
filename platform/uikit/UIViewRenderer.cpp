#include "platform/uikit/UIViewRenderer.h"

#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewRendering.h"

#include <algorithm>

namespace {

// The platform draws a radius larger than half the shorter side as that half.
double effectiveRadius(double radius, CGRect rect)
{
    return std::max(0.0, std::min(radius, std::min(rect.size.width, rect.size.height) / 2));
}

void addLayerShape(CGContext& context, CGRect rect, double radius)
{
    radius = effectiveRadius(radius, rect);
    if (radius > 0)
        context.addRoundedRect(rect, radius, radius);
    else
        context.addRect(rect);
}

// Keeps the context's graphics state balanced however drawing code leaves it.
class StateScope final {
public:
    explicit StateScope(CGContext& context)
        : m_context { context }
    {
        m_context.saveGState();
    }
    ~StateScope() { m_context.restoreGState(); }
    StateScope(const StateScope&) = delete;
    StateScope& operator=(const StateScope&) = delete;

private:
    CGContext& m_context;
};

} // namespace

void UIViewRenderer::drawLayerTree(UIView& view, CGContext& context)
{
    StateScope scope(context);
    CGRect bounds = view.bounds();
    context.translateCTM(-bounds.origin.x, -bounds.origin.y);
    drawLayer(view, context);
}

void UIViewRenderer::drawHierarchyInRect(UIView& view, CGContext& context, CGRect rect)
{
    CGRect bounds = view.bounds();
    if (bounds.size.width <= 0 || bounds.size.height <= 0)
        return;
    StateScope scope(context);
    context.translateCTM(rect.origin.x, rect.origin.y);
    context.scaleCTM(rect.size.width / bounds.size.width, rect.size.height / bounds.size.height);
    drawLayerTree(view, context);
}

void UIViewRenderer::drawSubview(UIView& view, CGContext& context)
{
    StateScope scope(context);
    CGRect bounds = view.bounds();
    CGPoint center = view.center();
    context.translateCTM(center.x, center.y);
    context.concatCTM(view.transform());
    context.translateCTM(-bounds.origin.x - bounds.size.width / 2, -bounds.origin.y - bounds.size.height / 2);
    drawLayer(view, context);
}

void UIViewRenderer::drawLayer(UIView& view, CGContext& context)
{
    double alpha = view.alpha();
    if (view.isHidden() || alpha <= 0)
        return;
    rt::Ref<UIView> keep(&view); // drawing code may change the tree
    CALayer& layer = *view.layer();
    const CGRect bounds = view.bounds();
    const double radius = layer.cornerRadius();

    StateScope scope(context);
    // Opacity applies to the view and its subviews as one picture, as the layer tree composites.
    bool group = alpha < 1;
    if (group) {
        context.setAlpha(alpha);
        context.beginTransparencyLayer();
    }

    if (auto background = view.backgroundColor(); background && background->alpha() > 0) {
        context.setFillColor(background->CGColor());
        addLayerShape(context, bounds, radius);
        context.fillPath();
    }
    {
        StateScope content(context);
        if (layer.masksToBounds()) {
            addLayerShape(context, bounds, radius);
            context.clip();
        }
        if (auto contents = layer.contents()) {
            // Stretched over the bounds, upright in this y-down space.
            CGAffineTransform pixelToUser
                = CGAffineTransformMakeScale(bounds.size.width / double(contents->width()),
                    bounds.size.height / double(contents->height()));
            pixelToUser = CGAffineTransformConcat(
                pixelToUser, CGAffineTransformMakeTranslation(bounds.origin.x, bounds.origin.y));
            context.drawImageWithTransform(contents.get(), pixelToUser);
        }
        {
            StateScope own(context);
            context.clipToRect(bounds); // a layer's own drawing never leaves its bounds
            UIGraphicsPushContext(&context);
            view.drawContent(bounds);
            UIGraphicsPopContext();
        }
        for (auto& subview : std::vector(view.subviews()))
            drawSubview(*subview, context);
    }
    if (double width = layer.borderWidth(); width > 0 && layer.borderColor().alpha() > 0) {
        // The border lies inside the bounds, following the corner radius, above the subviews.
        CGRect inner = CGRectInset(bounds, width / 2, width / 2);
        if (!CGRectIsNull(inner)) {
            context.setStrokeColor(layer.borderColor());
            context.setLineWidth(width);
            addLayerShape(context, inner, std::max(0.0, effectiveRadius(radius, bounds) - width / 2));
            context.strokePath();
        }
    }
    if (group)
        context.endTransparencyLayer();
}

rt::Ref<UIImage> UIViewRenderImage(UIView& view, double scale)
{
    view.layoutIfNeeded();
    CGSize size = view.bounds().size;
    if (!(scale > 0))
        scale = cg::mainScreenScale();
    if (!UIGraphicsBeginImageContextWithOptions(size, ImageOpacity::Transparent, scale))
        return nullptr;
    UIViewRenderer::drawLayerTree(view, *UIGraphicsGetCurrentContext());
    rt::Ref<UIImage> image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

ErrorOr<void> UIViewWritePNG(UIView& view, const std::string& path, double scale)
{
    rt::Ref<UIImage> image = UIViewRenderImage(view, scale);
    if (!image || !image->CGImage())
        return Error { "cannot render a view of " + NSStringFromCGSize(view.bounds().size) + " points" };
    return cg::writePNG(*image->CGImage(), path);
}
