#include "platform/coregraphics/UIGraphics.h"

#include "platform/base/NSLog.h"
#include "platform/coregraphics/UIImage.h"

#include <atomic>
#include <cmath>
#include <vector>

namespace {

enum class EntryKind : uint8_t { ImageContext, Pushed };

struct Entry final {
    rt::Ref<CGContext> context;
    EntryKind kind { EntryKind::Pushed };
};

std::vector<Entry>& stack()
{
    thread_local std::vector<Entry> entries;
    return entries;
}

std::atomic<double> screenScale { 1.0 };

} // namespace

namespace cg {

void setMainScreenScale(double scale)
{
    if (std::isfinite(scale) && scale > 0)
        screenScale.store(scale);
}

double mainScreenScale()
{
    return screenScale.load();
}

double pixelsForPoints(double points, double scale)
{
    double pixels = points * scale;
    double rounded = std::round(pixels);
    return std::fabs(pixels - rounded) < 1e-6 ? rounded : std::ceil(pixels);
}

} // namespace cg

bool UIGraphicsBeginImageContextWithOptions(CGSize size, ImageOpacity opacity, double scale)
{
    if (scale == 0)
        scale = cg::mainScreenScale();
    rt::Ref<CGContext> context;
    if (std::isfinite(scale) && scale > 0 && std::isfinite(size.width) && std::isfinite(size.height)
        && size.width > 0 && size.height > 0) {
        double width = cg::pixelsForPoints(size.width, scale);
        double height = cg::pixelsForPoints(size.height, scale);
        if (cg::bitmapByteCount(width, height))
            context = CGContext::makeBitmap(static_cast<size_t>(width), static_cast<size_t>(height),
                CGContextOrigin::TopLeft, scale, opacity);
    }
    if (!context) {
        NSLogf("UIGraphicsBeginImageContext() failed to allocate CGBitmapContext: size={%g, %g}, scale=%g",
            size.width, size.height, scale);
        return false;
    }
    stack().push_back({ std::move(context), EntryKind::ImageContext });
    return true;
}

bool UIGraphicsBeginImageContext(CGSize size)
{
    return UIGraphicsBeginImageContextWithOptions(size, ImageOpacity::Transparent, 1.0);
}

CGContextRef UIGraphicsGetCurrentContext()
{
    return stack().empty() ? nullptr : stack().back().context.get();
}

rt::Ref<UIImage> UIGraphicsGetImageFromCurrentImageContext()
{
    if (stack().empty() || stack().back().kind != EntryKind::ImageContext)
        return nullptr;
    CGContext& context = *stack().back().context;
    return UIImage::imageWithCGImageScaleOrientation(
        context.makeImage(), context.scale(), UIImageOrientationUp);
}

void UIGraphicsEndImageContext()
{
    if (stack().empty() || stack().back().kind != EntryKind::ImageContext)
        return;
    stack().pop_back();
}

void UIGraphicsPushContext(CGContextRef context)
{
    if (context)
        stack().push_back({ rt::Ref<CGContext>(context), EntryKind::Pushed });
}

void UIGraphicsPopContext()
{
    if (stack().empty() || stack().back().kind != EntryKind::Pushed)
        return;
    stack().pop_back();
}
