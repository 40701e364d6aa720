// Colour spaces and colours as values. Three models exist here, as the phone's drawing code meets
// them: grey (white and alpha: two components), RGB (red, green, blue and alpha: four) and pattern
// (an image repeated, with alpha as its one component). Values are kept as given, extended range
// included; drawing clamps them to [0, 1]. Colour management is off: every space is treated as
// sRGB, and values pass through unconverted.
#pragma once

#include "platform/coregraphics/CGImage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

enum CGColorSpaceModel : int32_t {
    kCGColorSpaceModelMonochrome = 0,
    kCGColorSpaceModelRGB = 1,
    kCGColorSpaceModelPattern = 6,
};

// A colour space is one of a few fixed descriptions; references never dangle and need no release.
struct CGColorSpace final {
    CGColorSpaceModel model { kCGColorSpaceModelRGB };
    const char* name { "" };
};
using CGColorSpaceRef = const CGColorSpace*;

// The device RGB space (sRGB here).
CGColorSpaceRef CGColorSpaceCreateDeviceRGB();
// The device grey space.
CGColorSpaceRef CGColorSpaceCreateDeviceGray();
// The space of the given name ("kCGColorSpaceSRGB", "kCGColorSpaceExtendedSRGB",
// "kCGColorSpaceGenericGrayGamma2_2", "kCGColorSpaceExtendedGray"); nothing for any other name.
CGColorSpaceRef CGColorSpaceCreateWithName(const char* name);
// Spaces are static: releasing is a no-op kept for code written against the platform.
inline void CGColorSpaceRelease(CGColorSpaceRef) { }
CGColorSpaceModel CGColorSpaceGetModel(CGColorSpaceRef space);

inline constexpr const char* kCGColorSpaceSRGB = "kCGColorSpaceSRGB";
inline constexpr const char* kCGColorSpaceExtendedSRGB = "kCGColorSpaceExtendedSRGB";
inline constexpr const char* kCGColorSpaceGenericGrayGamma2_2 = "kCGColorSpaceGenericGrayGamma2_2";
inline constexpr const char* kCGColorSpaceExtendedGray = "kCGColorSpaceExtendedGray";

// A colour: its model and its components (white, alpha for grey; red, green, blue, alpha for RGB;
// alpha alone for a pattern).
//
// A pattern colour paints its image repeated without gaps at its point size (`patternScale` pixels
// to a point), upright on the device, one copy's top-left corner at the pattern origin of the
// context (CGContext::anchorPatterns); its alpha fades the image. Code that reads a pattern as
// plain components sees black at the pattern's alpha.
struct CGColor final {
    CGColorSpaceModel model { kCGColorSpaceModelMonochrome };
    std::array<double, 4> components { 0, 0, 0, 0 };
    // The repeated image of a pattern colour (nothing otherwise).
    rt::Ref<CGImage> pattern {};
    double patternScale { 1 };

    // 2 for grey, 4 for RGB, 1 for a pattern.
    size_t numberOfComponents() const
    {
        return model == kCGColorSpaceModelRGB ? 4 : model == kCGColorSpaceModelPattern ? 1 : 2;
    }
    std::span<const double> componentSpan() const { return { components.data(), numberOfComponents() }; }
    double alpha() const { return components[numberOfComponents() - 1]; }
    bool isPattern() const { return model == kCGColorSpaceModelPattern; }
    // Red, green, blue and alpha, grey spread over the three colour channels.
    std::array<double, 4> rgba() const;
    // Same model and the same components; patterns also the same image object and scale.
    bool operator==(const CGColor& other) const;
};
using CGColorRef = const CGColor*;

CGColor CGColorCreateGenericRGB(double red, double green, double blue, double alpha);
CGColor CGColorCreateGenericGray(double white, double alpha);
// A pattern colour repeating `image` at `pixelsPerPoint` (a positive finite number, else 1); an
// opaque one unless `alpha` says otherwise. Without an image, or with an empty one, nothing: a
// pattern of nothing would paint nothing while claiming to be a colour.
std::optional<CGColor> CGColorCreatePatternWithImage(
    rt::Ref<CGImage> image, double pixelsPerPoint, double alpha = 1);
// The same colour with another alpha.
CGColor CGColorCreateCopyWithAlpha(const CGColor& color, double alpha);
size_t CGColorGetNumberOfComponents(const CGColor& color);
std::span<const double> CGColorGetComponents(const CGColor& color);
double CGColorGetAlpha(const CGColor& color);
// Same model and components; grey 1 is not RGB (1, 1, 1), as on the platform.
bool CGColorEqualToColor(const CGColor& a, const CGColor& b);
