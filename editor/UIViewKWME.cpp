#include "editor/UIViewKWME.h"

#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIScreen.h"

#include <cmath>
#include <cstdint>

void UIViewKWME::setKwme_x(UIView& view, double x)
{
    CGRect frame = view.frame();
    frame.origin.x = x;
    view.setFrame(frame);
}

void UIViewKWME::setKwme_y(UIView& view, double y)
{
    CGRect frame = view.frame();
    frame.origin.y = y;
    view.setFrame(frame);
}

void UIViewKWME::setKwme_width(UIView& view, double width)
{
    CGRect frame = view.frame();
    frame.size.width = width;
    view.setFrame(frame);
}

void UIViewKWME::setKwme_height(UIView& view, double height)
{
    CGRect frame = view.frame();
    frame.size.height = height;
    view.setFrame(frame);
}

void UIViewKWME::setKwme_centerX(UIView& view, double centerX)
{
    view.setCenter(CGPointMake(centerX, view.center().y));
}

void UIViewKWME::setKwme_centerY(UIView& view, double centerY)
{
    view.setCenter(CGPointMake(view.center().x, centerY));
}

void UIViewKWME::setKwme_size(UIView& view, CGSize size)
{
    CGRect frame = view.frame();
    frame.size = size;
    view.setFrame(frame);
}

void UIViewKWME::setKwme_origin(UIView& view, CGPoint origin)
{
    CGRect frame = view.frame();
    frame.origin = origin;
    view.setFrame(frame);
}

rt::Ref<UIImage> UIViewKWME::KWME_captureImage(UIView& view)
{
    return KWME_captureImageAtFrame(view, CGRectZero);
}

rt::Ref<UIImage> UIViewKWME::KWME_captureImageAtFrame(UIView& view, CGRect frame)
{
    CGRect bounds = view.bounds();
    bool whole = frame == CGRectZero;
    CGSize size = whole ? bounds.size : frame.size;
    // The image context refuses empty, non-finite and oversized sizes. The screen's scale is asked
    // of the screen itself: the contexts' "0" only learns it once the screen was first made.
    if (!UIGraphicsBeginImageContextWithOptions(
            size, ImageOpacity::Transparent, UIScreen::mainScreen()->scale()))
        return nullptr;
    // The target rectangle is in the image's space: the view's top-left corner (whatever its
    // bounds' origin, as a scrolled view has) goes to the image's origin, or to (-x, -y) of the
    // part asked for.
    CGPoint origin = whole ? CGPointZero : CGPointMake(-frame.origin.x, -frame.origin.y);
    view.drawViewHierarchyInRect(CGRect { origin, bounds.size }, true);
    rt::Ref<UIImage> image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

rt::Ref<UIColor> UIViewKWME::KWME_colorOfPoint(UIView& view, CGPoint point)
{
    if (!std::isfinite(point.x) || !std::isfinite(point.y))
        return nullptr;
    // One premultiplied ARGB pixel, little-endian: the bytes are blue, green, red, alpha.
    uint8_t pixel[4] = {};
    auto context = CGBitmapContextCreate(pixel, 1, 1, 8, 4, CGColorSpaceCreateDeviceRGB(),
        kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little);
    if (!context)
        return nullptr;
    // The layer draws its bounds' origin at the context's origin; move the point there.
    CGRect bounds = view.bounds();
    context->translateCTM(bounds.origin.x - point.x, bounds.origin.y - point.y);
    view.layer()->renderInContext(*context);
    context->bitmapData(); // flushes the drawing into `pixel`
    double alpha = pixel[3] / 255.0;
    if (pixel[3] == 0)
        return UIColor::colorWithRed(0, 0, 0, 0);
    // Answer the colour itself, not its product with the alpha.
    auto component = [&](uint8_t value) { return std::min(1.0, value / 255.0 / alpha); };
    return UIColor::colorWithRed(component(pixel[2]), component(pixel[1]), component(pixel[0]), alpha);
}

namespace {
void applyCornerRadius(CALayer& layer, double radius, bool masks)
{
    bool round = std::isfinite(radius) && radius > 0;
    if (masks)
        layer.setMasksToBounds(round);
    layer.setCornerRadius(round ? radius : 0);
    layer.setShouldRasterize(round);
    layer.setRasterizationScale(round ? UIScreen::mainScreen()->scale() : 1);
}
} // namespace

void UIViewKWME::KWME_setCornerRadius(UIView& view, double radius)
{
    applyCornerRadius(*view.layer(), radius, true);
}

void UIViewKWME::KWME_setCornerRadiusWithoutMasks(UIView& view, double radius)
{
    applyCornerRadius(*view.layer(), radius, false);
}

void UIViewKWME::KWME_updateSquareShadow(UIView& view)
{
    auto layer = view.layer();
    double r = layer->shadowRadius();
    if (r <= 0) {
        layer->setShadowPath(std::nullopt);
        return;
    }
    CGSize size = layer->bounds().size;
    double w = size.width;
    double h = size.height;
    // Four strips along the edges (top, left, right, bottom), so the shadow never shows through a
    // translucent middle.
    CGPath path;
    path.addRect(CGRectMake(r / 2, -r / 2, w - r, r));
    path.addRect(CGRectMake(-r / 2, 0, r, h - r));
    path.addRect(CGRectMake(w - r / 2, r, r, h - r));
    path.addRect(CGRectMake(0, h - r / 2, w - r, r));
    layer->setShadowPath(std::move(path));
}

void UIViewKWME::KWME_updateCircleShadow(UIView& view)
{
    auto layer = view.layer();
    double r = layer->shadowRadius();
    if (r <= 0) {
        layer->setShadowPath(std::nullopt);
        return;
    }
    CGRect bounds = layer->bounds();
    CGRect grown = CGRectMake(
        bounds.origin.x - r / 2, bounds.origin.y - r / 2, bounds.size.width + r, bounds.size.height + r);
    CGPath path;
    path.addRoundedRect(grown, bounds.size.width / 2, bounds.size.width / 2);
    layer->setShadowPath(std::move(path));
}
