#include "plugins/capture/ScanlineLayer.h"

#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/CGGradient.h"

void ScanlineLayer::setScanbarColor(rt::Ref<UIColor> color)
{
    m_scanbarColor = std::move(color);
    setNeedsDisplay();
}

void ScanlineLayer::drawInContext(CGContext& context)
{
    // Red unless a colour was asked for; its own alpha is replaced by the fade.
    std::array<double, 4> rgba { 1, 0, 0, 1 };
    if (m_scanbarColor)
        rgba = m_scanbarColor->CGColor().rgba();
    CGColor clear = CGColorCreateGenericRGB(rgba[0], rgba[1], rgba[2], 0);
    CGColor full = CGColorCreateGenericRGB(rgba[0], rgba[1], rgba[2], 1);
    CGRect b = bounds();
    double half = b.size.width / 2;
    drawScanGradient(context, CGRectMake(b.origin.x, b.origin.y, half, b.size.height), clear, full);
    drawScanGradient(context, CGRectMake(b.origin.x + half, b.origin.y, half, b.size.height), full, clear);
}

void ScanlineLayer::drawScanGradient(CGContext& context, CGRect rect, const CGColor& from, const CGColor& to)
{
    const CGColor colours[] = { from, to };
    const double locations[] = { 0, 1 };
    auto gradient = CGGradientCreateWithColors(CGColorSpaceCreateDeviceRGB(), colours, locations);
    if (!gradient)
        return;
    double middle = CGRectGetMidY(rect);
    context.saveGState();
    context.addRect(rect);
    context.clip();
    CGContextDrawLinearGradient(&context, &*gradient, CGPointMake(CGRectGetMinX(rect), middle),
        CGPointMake(CGRectGetMaxX(rect), middle), 0);
    context.restoreGState();
}

RT_IMPLEMENT(ScanlineLayer) { }

RT_IMPLEMENT(WXScanlineLayer) { }
