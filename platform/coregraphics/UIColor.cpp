#include "platform/coregraphics/UIColor.h"

#include "platform/base/NSKeyedArchiver.h"
#include "platform/coregraphics/UIImage.h"

#include <cmath>
#include <cstdio>
#include <functional>

rt::Ref<UIColor> UIColor::colorWithRed(double red, double green, double blue, double alpha)
{
    return rt::make<UIColor>(CGColorCreateGenericRGB(red, green, blue, alpha));
}

rt::Ref<UIColor> UIColor::colorWithWhite(double white, double alpha)
{
    return rt::make<UIColor>(CGColorCreateGenericGray(white, alpha));
}

rt::Ref<UIColor> UIColor::colorWithCGColor(const ::CGColor& color)
{
    return rt::make<UIColor>(color);
}

rt::Ref<UIColor> UIColor::colorWithPatternImage(const rt::Ref<UIImage>& image)
{
    if (!image)
        return nullptr;
    // The pattern repeats the picture as it is shown, so a turned photo is turned first.
    rt::Ref<UIImage> upright
        = image->imageOrientation() == UIImageOrientationUp ? image : image->uprightImage();
    auto color = upright ? CGColorCreatePatternWithImage(upright->CGImage(), upright->scale()) : std::nullopt;
    return color ? rt::make<UIColor>(*color) : nullptr;
}

rt::Ref<UIColor> UIColor::clearColor()
{
    return colorWithWhite(0, 0);
}

rt::Ref<UIColor> UIColor::blackColor()
{
    return colorWithWhite(0, 1);
}

rt::Ref<UIColor> UIColor::darkGrayColor()
{
    return colorWithWhite(1.0 / 3.0, 1);
}

rt::Ref<UIColor> UIColor::grayColor()
{
    return colorWithWhite(0.5, 1);
}

rt::Ref<UIColor> UIColor::lightGrayColor()
{
    return colorWithWhite(2.0 / 3.0, 1);
}

rt::Ref<UIColor> UIColor::whiteColor()
{
    return colorWithWhite(1, 1);
}

rt::Ref<UIColor> UIColor::redColor()
{
    return colorWithRed(1, 0, 0, 1);
}

rt::Ref<UIColor> UIColor::greenColor()
{
    return colorWithRed(0, 1, 0, 1);
}

rt::Ref<UIColor> UIColor::blueColor()
{
    return colorWithRed(0, 0, 1, 1);
}

rt::Ref<UIColor> UIColor::cyanColor()
{
    return colorWithRed(0, 1, 1, 1);
}

rt::Ref<UIColor> UIColor::yellowColor()
{
    return colorWithRed(1, 1, 0, 1);
}

rt::Ref<UIColor> UIColor::magentaColor()
{
    return colorWithRed(1, 0, 1, 1);
}

rt::Ref<UIColor> UIColor::orangeColor()
{
    return colorWithRed(1, 0.5, 0, 1);
}

rt::Ref<UIColor> UIColor::purpleColor()
{
    return colorWithRed(0.5, 0, 0.5, 1);
}

rt::Ref<UIColor> UIColor::brownColor()
{
    return colorWithRed(0.6, 0.4, 0.2, 1);
}

rt::Ref<UIColor> UIColor::colorWithAlphaComponent(double alpha) const
{
    return rt::make<UIColor>(CGColorCreateCopyWithAlpha(m_color, alpha));
}

bool UIColor::getRed(double* red, double* green, double* blue, double* alpha) const
{
    if (m_color.isPattern())
        return false;
    auto rgba = m_color.rgba();
    if (red)
        *red = rgba[0];
    if (green)
        *green = rgba[1];
    if (blue)
        *blue = rgba[2];
    if (alpha)
        *alpha = rgba[3];
    return true;
}

bool UIColor::getWhite(double* white, double* alpha) const
{
    if (m_color.model != kCGColorSpaceModelMonochrome)
        return false;
    if (white)
        *white = m_color.components[0];
    if (alpha)
        *alpha = m_color.components[1];
    return true;
}

namespace {
long g_currentStyle = 1;
} // namespace

rt::Ref<UIColor> UIColor::colorWithDynamicProvider(
    const std::function<rt::Ref<UIColor>(long style)>& provider)
{
    auto color = rt::make<UIColor>();
    auto light = provider ? provider(1) : nullptr;
    auto dark = provider ? provider(2) : nullptr;
    color->m_color = light ? light->m_color : ::CGColor {};
    color->m_dark = dark ? dark->m_color : color->m_color;
    color->m_dynamic = true;
    return color;
}

rt::Ref<UIColor> UIColor::resolvedColorWithStyle(long style) const
{
    if (!m_dynamic)
        return rt::Ref<UIColor>(const_cast<UIColor*>(this));
    return rt::make<UIColor>(style == 2 ? m_dark : m_color);
}

long UIColor::currentStyle()
{
    return g_currentStyle;
}

void UIColor::setCurrentStyle(long style)
{
    g_currentStyle = style == 2 ? 2 : 1;
}

bool UIColor::isEqual(const rt::Object* other) const
{
    if (other == this)
        return true;
    auto* color = dynamic_cast<const UIColor*>(other);
    return color && color->m_color == m_color;
}

size_t UIColor::hash() const
{
    size_t value = static_cast<size_t>(m_color.model);
    if (m_color.isPattern())
        value = value * 1000003u ^ std::hash<const void*> {}(m_color.pattern.get());
    for (double component : m_color.componentSpan()) {
        // +0.0 and -0.0 compare equal, so they must hash alike.
        value = value * 1000003u ^ std::hash<double> {}(component == 0 ? 0.0 : component);
    }
    return value;
}

std::string UIColor::describe() const
{
    if (m_color.isPattern()) {
        char text[96];
        std::snprintf(text, sizeof text, "UIPatternColor %zux%zu@%g %g", m_color.pattern->width(),
            m_color.pattern->height(), m_color.patternScale, m_color.alpha());
        return text;
    }
    std::string text
        = m_color.model == kCGColorSpaceModelRGB ? "UIExtendedSRGBColorSpace" : "UIExtendedGrayColorSpace";
    for (double component : m_color.componentSpan()) {
        char number[32];
        std::snprintf(number, sizeof number, " %g", component);
        text += number;
    }
    return text;
}

namespace {

void encodeUIColorComponents(NSKeyedArchiver& archiver, const ::CGColor& color)
{
    archiver.encodeInt32(static_cast<int>(color.numberOfComponents()), "UIColorComponentCount");
    if (color.isPattern()) {
        auto image = UIImage::imageWithCGImageScaleOrientation(
            color.pattern, color.patternScale, UIImageOrientationUp);
        archiver.encodeObject(image.get(), "UIPatternImage");
        archiver.encodeDouble(color.patternScale, "UIPatternScale");
    } else if (color.model == kCGColorSpaceModelRGB) {
        archiver.encodeDouble(color.components[0], "UIRed");
        archiver.encodeDouble(color.components[1], "UIGreen");
        archiver.encodeDouble(color.components[2], "UIBlue");
    } else {
        archiver.encodeDouble(color.components[0], "UIWhite");
    }
    archiver.encodeDouble(color.alpha(), "UIAlpha");
}

std::optional<::CGColor> decodeUIColorComponents(NSKeyedUnarchiver& reader)
{
    double alpha = reader.decodeDouble("UIAlpha");
    if (!std::isfinite(alpha))
        return std::nullopt;
    switch (reader.decodeInt32("UIColorComponentCount")) {
    case 4: {
        double red = reader.decodeDouble("UIRed");
        double green = reader.decodeDouble("UIGreen");
        double blue = reader.decodeDouble("UIBlue");
        if (!std::isfinite(red) || !std::isfinite(green) || !std::isfinite(blue))
            return std::nullopt;
        return CGColorCreateGenericRGB(red, green, blue, alpha);
    }
    case 2: {
        double white = reader.decodeDouble("UIWhite");
        if (!std::isfinite(white))
            return std::nullopt;
        return CGColorCreateGenericGray(white, alpha);
    }
    case 1: {
        auto image
            = rt::dynamicCast<UIImage>(reader.decodeObjectOfClass(UIImage::staticClass(), "UIPatternImage"));
        if (!image)
            return std::nullopt;
        return CGColorCreatePatternWithImage(image->CGImage(), reader.decodeDouble("UIPatternScale"), alpha);
    }
    default:
        return std::nullopt;
    }
}

} // namespace

void UIColor::encodeWithCoder(NSCoder* coder) const
{
    auto* archiver = dynamic_cast<NSKeyedArchiver*>(coder);
    if (!archiver)
        return;
    encodeUIColorComponents(*archiver, m_color);
    if (m_dynamic)
        archiver->encodeObject(rt::make<UIColor>(m_dark).get(), "UIDarkColor");
}

rt::Id UIColor::initWithCoder(NSCoder* coder)
{
    auto* reader = dynamic_cast<NSKeyedUnarchiver*>(coder);
    auto color = reader ? decodeUIColorComponents(*reader) : std::nullopt;
    if (!color)
        return nullptr;
    m_color = *color;
    m_dark = *color;
    m_dynamic = false;
    if (reader->containsValueForKey("UIDarkColor")) {
        auto dark
            = rt::dynamicCast<UIColor>(reader->decodeObjectOfClass(UIColor::staticClass(), "UIDarkColor"));
        if (!dark)
            return nullptr;
        m_dark = dark->m_color;
        m_dynamic = true;
    }
    return rt::Id(this);
}

RT_IMPLEMENT(UIColor)
{
    cls.method<&UIColor::encodeWithCoder>("encodeWithCoder:")
        .method<&UIColor::initWithCoder>("initWithCoder:");
    cls.classMethod<&UIColor::colorWithRed>("colorWithRed:green:blue:alpha:");
    cls.classMethod<&UIColor::colorWithWhite>("colorWithWhite:alpha:");
    cls.classMethod<&UIColor::colorWithPatternImage>("colorWithPatternImage:");
    cls.classMethod<&UIColor::clearColor>("clearColor");
    cls.classMethod<&UIColor::blackColor>("blackColor");
    cls.classMethod<&UIColor::darkGrayColor>("darkGrayColor");
    cls.classMethod<&UIColor::grayColor>("grayColor");
    cls.classMethod<&UIColor::lightGrayColor>("lightGrayColor");
    cls.classMethod<&UIColor::whiteColor>("whiteColor");
    cls.classMethod<&UIColor::redColor>("redColor");
    cls.classMethod<&UIColor::greenColor>("greenColor");
    cls.classMethod<&UIColor::blueColor>("blueColor");
    cls.classMethod<&UIColor::cyanColor>("cyanColor");
    cls.classMethod<&UIColor::yellowColor>("yellowColor");
    cls.classMethod<&UIColor::magentaColor>("magentaColor");
    cls.classMethod<&UIColor::orangeColor>("orangeColor");
    cls.classMethod<&UIColor::purpleColor>("purpleColor");
    cls.classMethod<&UIColor::brownColor>("brownColor");
    cls.method<&UIColor::colorWithAlphaComponent>("colorWithAlphaComponent:");
}
