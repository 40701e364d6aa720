#include "platform/coregraphics/CGColor.h"

#include <cmath>
#include <cstring>

namespace {

constexpr CGColorSpace kSRGB { kCGColorSpaceModelRGB, kCGColorSpaceSRGB };
constexpr CGColorSpace kExtendedSRGB { kCGColorSpaceModelRGB, kCGColorSpaceExtendedSRGB };
constexpr CGColorSpace kGray { kCGColorSpaceModelMonochrome, kCGColorSpaceGenericGrayGamma2_2 };
constexpr CGColorSpace kExtendedGray { kCGColorSpaceModelMonochrome, kCGColorSpaceExtendedGray };

} // namespace

CGColorSpaceRef CGColorSpaceCreateDeviceRGB()
{
    return &kSRGB;
}

CGColorSpaceRef CGColorSpaceCreateDeviceGray()
{
    return &kGray;
}

CGColorSpaceRef CGColorSpaceCreateWithName(const char* name)
{
    if (!name)
        return nullptr;
    for (CGColorSpaceRef space : { &kSRGB, &kExtendedSRGB, &kGray, &kExtendedGray }) {
        if (std::strcmp(space->name, name) == 0)
            return space;
    }
    return nullptr;
}

CGColorSpaceModel CGColorSpaceGetModel(CGColorSpaceRef space)
{
    return space ? space->model : kCGColorSpaceModelRGB;
}

std::array<double, 4> CGColor::rgba() const
{
    if (model == kCGColorSpaceModelRGB)
        return components;
    if (model == kCGColorSpaceModelPattern)
        return { 0, 0, 0, components[0] };
    return { components[0], components[0], components[0], components[1] };
}

bool CGColor::operator==(const CGColor& other) const
{
    if (model != other.model)
        return false;
    if (model == kCGColorSpaceModelPattern
        && (pattern != other.pattern || patternScale != other.patternScale))
        return false;
    for (size_t i = 0; i < numberOfComponents(); ++i) {
        if (components[i] != other.components[i])
            return false;
    }
    return true;
}

CGColor CGColorCreateGenericRGB(double red, double green, double blue, double alpha)
{
    return { kCGColorSpaceModelRGB, { red, green, blue, alpha } };
}

CGColor CGColorCreateGenericGray(double white, double alpha)
{
    return { kCGColorSpaceModelMonochrome, { white, alpha, 0, 0 } };
}

std::optional<CGColor> CGColorCreatePatternWithImage(
    rt::Ref<CGImage> image, double pixelsPerPoint, double alpha)
{
    if (!image || image->width() == 0 || image->height() == 0)
        return std::nullopt;
    CGColor color { kCGColorSpaceModelPattern, { alpha, 0, 0, 0 } };
    color.pattern = std::move(image);
    color.patternScale = std::isfinite(pixelsPerPoint) && pixelsPerPoint > 0 ? pixelsPerPoint : 1;
    return color;
}

CGColor CGColorCreateCopyWithAlpha(const CGColor& color, double alpha)
{
    CGColor copy = color;
    copy.components[copy.numberOfComponents() - 1] = alpha;
    return copy;
}

size_t CGColorGetNumberOfComponents(const CGColor& color)
{
    return color.numberOfComponents();
}

std::span<const double> CGColorGetComponents(const CGColor& color)
{
    return color.componentSpan();
}

double CGColorGetAlpha(const CGColor& color)
{
    return color.alpha();
}

bool CGColorEqualToColor(const CGColor& a, const CGColor& b)
{
    return a == b;
}
