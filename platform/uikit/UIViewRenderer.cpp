#include "platform/uikit/UIViewRenderer.h"

#include "platform/coregraphics/AlphaBlur.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/ImageCodec.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/coregraphics/UIImage.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/CATiledLayer.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewRendering.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <vector>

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

UIViewContentMode contentModeOfGravity(std::string_view gravity)
{
    static const std::pair<std::string_view, UIViewContentMode> kGravities[] = {
        { "resize", UIViewContentModeScaleToFill },
        { "resizeAspect", UIViewContentModeScaleAspectFit },
        { "resizeAspectFill", UIViewContentModeScaleAspectFill },
        { "center", UIViewContentModeCenter },
        { "top", UIViewContentModeTop },
        { "bottom", UIViewContentModeBottom },
        { "left", UIViewContentModeLeft },
        { "right", UIViewContentModeRight },
        { "topLeft", UIViewContentModeTopLeft },
        { "topRight", UIViewContentModeTopRight },
        { "bottomLeft", UIViewContentModeBottomLeft },
        { "bottomRight", UIViewContentModeBottomRight },
    };
    for (auto& [name, mode] : kGravities) {
        if (name == gravity)
            return mode;
    }
    return UIViewContentModeScaleToFill;
}

// Paints the shadow of `body` (or of the layer's shadowPath) under what follows, in the current group.
void drawShadow(CALayer& layer, CGContext& context, cairo_pattern_t* body)
{
    cairo_t* cr = context.cairoContext();
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE)
        return;
    const int width = cairo_image_surface_get_width(target);
    const int height = cairo_image_surface_get_height(target);
    if (width <= 0 || height <= 0)
        return;
    double originX = 0;
    double originY = 0;
    cairo_surface_get_device_offset(target, &originX, &originY);

    cairo_surface_t* shape = cairo_image_surface_create(CAIRO_FORMAT_A8, width, height);
    cairo_surface_set_device_offset(shape, originX, originY);
    cairo_t* shapeContext = cairo_create(shape);
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    cairo_set_matrix(shapeContext, &matrix);
    if (auto& path = layer.shadowPath()) {
        path->appendTo(shapeContext);
        cairo_set_source_rgba(shapeContext, 0, 0, 0, 1);
        cairo_fill(shapeContext);
    } else {
        cairo_set_source(shapeContext, body);
        cairo_paint(shapeContext);
    }
    cairo_destroy(shapeContext);
    cairo_surface_flush(shape);

    // A Gaussian of sigma radius / 2, as three box blurs, in device pixels.
    double blurX = layer.shadowRadius();
    double blurY = 0;
    cairo_user_to_device_distance(cr, &blurX, &blurY);
    double sigma = std::hypot(blurX, blurY) / 2;
    cg::blurAlphaPlane(
        cairo_image_surface_get_data(shape), width, height, cairo_image_surface_get_stride(shape), sigma);
    cairo_surface_mark_dirty(shape);

    double offsetX = layer.shadowOffset().width;
    double offsetY = layer.shadowOffset().height;
    cairo_user_to_device_distance(cr, &offsetX, &offsetY);
    auto rgba = layer.shadowColor().rgba();
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_source_rgba(cr, rgba[0], rgba[1], rgba[2], rgba[3] * layer.shadowOpacity());
    cairo_mask_surface(cr, shape, offsetX, offsetY);
    cairo_restore(cr);
    cairo_surface_destroy(shape);
}

} // namespace

void UIViewRenderer::drawLayerTree(UIView& view, CGContext& context)
{
    drawLayerTree(*view.layer(), context);
}

void UIViewRenderer::drawLayerTree(CALayer& layer, CGContext& context)
{
    StateScope scope(context);
    CGRect bounds = layer.bounds();
    context.translateCTM(-bounds.origin.x, -bounds.origin.y);
    drawLayer(layer, context);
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

void UIViewRenderer::drawSublayer(CALayer& layer, CGContext& context)
{
    StateScope scope(context);
    context.concatCTM(layer.transformToSuperlayer());
    drawLayer(layer, context);
}

void UIViewRenderer::drawLayer(CALayer& layer, CGContext& context)
{
    double alpha = layer.opacity();
    if (layer.isHidden() || alpha <= 0)
        return;
    rt::Ref<CALayer> keepLayer(&layer); // drawing code may change the tree
    rt::Ref<UIView> view = layer.isViewLayer() ? layer.view() : nullptr;
    if (layer.isViewLayer() && !view)
        return;
    // Dynamic colours take the appearance of the view being drawn.
    struct StyleScope final {
        long previous { UIColor::currentStyle() };
        ~StyleScope() { UIColor::setCurrentStyle(previous); }
    } style;
    if (view)
        UIColor::setCurrentStyle(view->userInterfaceStyle());
    rt::Ref<CALayer> mask = layer.mask();
    const bool shadow = layer.shadowOpacity() > 0 && layer.shadowColor().alpha() > 0;
    if (alpha >= 1 && !mask && !shadow) {
        drawBody(layer, view.get(), context);
        return;
    }
    StateScope scope(context);
    cairo_t* cr = context.cairoContext();
    cairo_push_group(cr);
    drawBody(layer, view.get(), context);
    cairo_pattern_t* body = cairo_pop_group(cr);
    if (mask && !mask->isHidden()) {
        cairo_push_group(cr);
        drawSublayer(*mask, context);
        cairo_pattern_t* coverage = cairo_pop_group(cr);
        cairo_push_group(cr);
        cairo_set_source(cr, body);
        cairo_mask(cr, coverage);
        cairo_pattern_destroy(coverage);
        cairo_pattern_destroy(body);
        body = cairo_pop_group(cr);
    }
    cairo_push_group(cr);
    if (shadow)
        drawShadow(layer, context, body);
    cairo_set_source(cr, body);
    cairo_paint(cr);
    cairo_pattern_destroy(body);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha);
}

void UIViewRenderer::drawBody(CALayer& layer, UIView* view, CGContext& context)
{
    const CGRect bounds = layer.bounds();
    const double radius = layer.cornerRadius();
    StateScope scope(context);
    // Pattern colours start at the layer's top-left corner, as each layer has its own picture.
    context.translateCTM(bounds.origin.x, bounds.origin.y);
    context.anchorPatterns();
    context.translateCTM(-bounds.origin.x, -bounds.origin.y);
    if (auto background = layer.backgroundColor(); background && background->alpha() > 0) {
        context.setFillColor(*background);
        addLayerShape(context, bounds, radius);
        context.fillPath();
    }
    {
        StateScope content(context);
        if (layer.masksToBounds()) {
            addLayerShape(context, bounds, radius);
            context.clip();
        }
        if (auto contents = layer.contents(); contents && contents->width() > 0 && contents->height() > 0) {
            CGRect placed = UIViewContentModeRect(contentModeOfGravity(layer.contentsGravity()),
                CGSizeMake(double(contents->width()) / layer.contentsScale(),
                    double(contents->height()) / layer.contentsScale()),
                bounds);
            // Upright in this y-down space.
            CGAffineTransform pixelToUser
                = CGAffineTransformMakeScale(placed.size.width / double(contents->width()),
                    placed.size.height / double(contents->height()));
            pixelToUser = CGAffineTransformConcat(
                pixelToUser, CGAffineTransformMakeTranslation(placed.origin.x, placed.origin.y));
            StateScope image(context);
            context.clipToRect(bounds);
            context.drawImageWithTransform(contents.get(), pixelToUser);
        }
        {
            StateScope own(context);
            if (view)
                context.clipToRect(bounds); // a view's own drawing never leaves its bounds
            if (auto* tiled = dynamic_cast<CATiledLayer*>(&layer))
                drawTiles(*tiled, context);
            else
                drawOwn(layer, context);
        }
        for (auto& sublayer : layer.sublayersInDrawingOrder())
            drawSublayer(*sublayer, context);
    }
    if (double width = layer.borderWidth(); width > 0 && layer.borderColor().alpha() > 0) {
        // The border lies inside the bounds, following the corner radius, above the sublayers.
        CGRect inner = CGRectInset(bounds, width / 2, width / 2);
        if (!CGRectIsNull(inner)) {
            context.setStrokeColor(layer.borderColor());
            context.setLineWidth(width);
            addLayerShape(context, inner, std::max(0.0, effectiveRadius(radius, bounds) - width / 2));
            context.strokePath();
        }
    }
}

void UIViewRenderer::drawOwn(CALayer& layer, CGContext& context)
{
    UIGraphicsPushContext(&context);
    layer.drawInContext(context);
    UIGraphicsPopContext();
}

void UIViewRenderer::drawTiles(CATiledLayer& layer, CGContext& context)
{
    const CGRect bounds = layer.bounds();
    const double scale = layer.contentsScale();
    for (CGRect tile : layer.tilesInRect(context.getClipBoundingBox())) {
        // Rounded down first by a hair, so that a tile of a whole number of pixels is not one more.
        const double pixelWidth = std::ceil(tile.size.width * scale - 1e-9);
        const double pixelHeight = std::ceil(tile.size.height * scale - 1e-9);
        if (!cg::bitmapByteCount(pixelWidth, pixelHeight))
            continue;
        rt::Ref<CGContext> tileContext = CGContext::makeBitmap(size_t(pixelWidth), size_t(pixelHeight),
            CGContextOrigin::TopLeft, scale, ImageOpacity::Transparent);
        if (!tileContext)
            continue;
        tileContext->translateCTM(-tile.origin.x, -tile.origin.y);
        tileContext->translateCTM(bounds.origin.x, bounds.origin.y);
        tileContext->anchorPatterns();
        tileContext->translateCTM(-bounds.origin.x, -bounds.origin.y);
        tileContext->clipToRect(tile);
        drawOwn(layer, *tileContext);
        rt::Ref<CGImage> picture = tileContext->makeImage();
        if (!picture)
            continue;
        StateScope placed(context);
        // Each device pixel belongs to one tile: antialiased edges between pixels would leave
        // seams where two tiles each cover part of a pixel.
        context.setShouldAntialias(Antialiasing::Off);
        cairo_set_antialias(context.cairoContext(), CAIRO_ANTIALIAS_NONE);
        context.clipToRect(tile);
        context.drawImageWithTransform(picture.get(),
            CGAffineTransformConcat(CGAffineTransformMakeScale(1 / scale, 1 / scale),
                CGAffineTransformMakeTranslation(tile.origin.x, tile.origin.y)));
    }
}

rt::Ref<UIImage> UIViewRenderImage(UIView& view, double scale)
{
    view.layoutIfNeeded();
    CGSize size = view.bounds().size;
    if (!(scale > 0))
        scale = cg::mainScreenScale();
    if (!UIGraphicsBeginImageContextWithOptions(size, ImageOpacity::Transparent, scale))
        return nullptr;
    CGContext& context = *UIGraphicsGetCurrentContext();
    UIViewRenderer::drawLayerTree(view, context);
    // The picture takes the context's pixels rather than a copy: the context ends here anyway,
    // and a screen's worth of copying was a good part of a frame.
    rt::Ref<CGImage> pixels = context.takeImage();
    rt::Ref<UIImage> image = pixels
        ? UIImage::imageWithCGImageScaleOrientation(pixels, context.scale(), UIImageOrientationUp)
        : UIGraphicsGetImageFromCurrentImageContext();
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
