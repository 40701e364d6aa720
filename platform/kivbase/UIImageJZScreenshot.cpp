#include "platform/kivbase/UIImageJZScreenshot.h"

#include "platform/coregraphics/CGImage.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/runtime/Declare.h"

#include <algorithm>
#include <cmath>

rt::Ref<UIImage> UIImageJZScreenshot::screenshot(UIView* view, CGRect clip)
{
    if (!view)
        return nullptr;
    CGRect frame = view->frame();
    CGSize size = view->bounds().size;
    // From the frame's coordinates into the picture's, whose top-left corner is the view's.
    CGRect inView { { clip.origin.x - frame.origin.x, clip.origin.y - frame.origin.y }, clip.size };
    double left = std::max(0.0, std::min(inView.origin.x, inView.origin.x + inView.size.width));
    double top = std::max(0.0, std::min(inView.origin.y, inView.origin.y + inView.size.height));
    double right = std::min(size.width, std::max(inView.origin.x, inView.origin.x + inView.size.width));
    double bottom = std::min(size.height, std::max(inView.origin.y, inView.origin.y + inView.size.height));
    // Not-a-number corners fail these tests too.
    if (!(right - left >= 1) || !(bottom - top >= 1))
        return nullptr;
    if (!UIGraphicsBeginImageContextWithOptions({ right - left, bottom - top }, ImageOpacity::Transparent, 0))
        return nullptr;
    view->drawViewHierarchyInRect({ { -left, -top }, size }, true);
    rt::Ref<UIImage> image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

bool UIImageJZScreenshot::checkImageIsPureWhite(const UIImage* image, long option)
{
    rt::Ref<::CGImage> bitmap = image ? image->CGImage() : nullptr;
    if (!bitmap || !bitmap->width() || !bitmap->height())
        return true;
    size_t height = bitmap->height();
    size_t first = 0;
    size_t last = height;
    switch (static_cast<JZImageRegion>(option)) {
    case JZImageRegion::Top:
        last = std::max<size_t>(1, height / 3);
        break;
    case JZImageRegion::Bottom:
        first = height - std::max<size_t>(1, height / 3);
        break;
    case JZImageRegion::Center:
        first = height / 3;
        last = std::max(first + 1, height - height / 3);
        break;
    default:
        break;
    }
    for (size_t y = first; y < last; ++y) {
        for (size_t x = 0; x < bitmap->width(); ++x) {
            // Premultiplied: over white a pixel shows white exactly when each colour equals alpha.
            uint32_t word = bitmap->wordAt(x, y);
            uint32_t alpha = word >> 24;
            if (((word >> 16) & 0xff) != alpha || ((word >> 8) & 0xff) != alpha || (word & 0xff) != alpha)
                return false;
        }
    }
    return true;
}

namespace {
// Registered when the engine library loads, as a category is.
const bool g_registered = [] {
    rt::addClassFunction<&UIImageJZScreenshot::screenshot>(UIImage::staticClass(), "screenshot:clipRect:");
    rt::addClassFunction<&UIImageJZScreenshot::checkImageIsPureWhite>(
        UIImage::staticClass(), "checkImageIsPureWhite:option:");
    rt::addClassFunction<&UIImageJZScreenshot::checkImageIsPureWhiteWhole>(
        UIImage::staticClass(), "checkImageIsPureWhite:");
    return true;
}();
} // namespace
