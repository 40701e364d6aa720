// UIKit's colour object: an immutable grey or RGB colour with alpha. Named colours keep the model
// the platform gives them (black, white and the greys are grey colours, the hues RGB), which
// matters for equality and for the component count code reads through CGColor. A pattern colour
// repeats an image (see CGColor.h).
#pragma once

#include "platform/coregraphics/CGColor.h"
#include "platform/runtime/Declare.h"

#include <functional>
#include <string>

class NSCoder;
class UIImage;

class UIColor final : public rt::Object {
    RT_CLASS(UIColor, rt::Object)
public:
    UIColor() = default;
    explicit UIColor(::CGColor color)
        : m_color { color }
    {
    }

    static rt::Ref<UIColor> colorWithRed(double red, double green, double blue, double alpha);
    static rt::Ref<UIColor> colorWithWhite(double white, double alpha);
    // A colour of any model.
    static rt::Ref<UIColor> colorWithCGColor(const ::CGColor& color);
    // The image repeated at its point size, upright as it is shown. Nothing without an image or
    // for one without pixels.
    static rt::Ref<UIColor> colorWithPatternImage(const rt::Ref<UIImage>& image);

    static rt::Ref<UIColor> clearColor();
    static rt::Ref<UIColor> blackColor();
    static rt::Ref<UIColor> darkGrayColor();
    static rt::Ref<UIColor> grayColor();
    static rt::Ref<UIColor> lightGrayColor();
    static rt::Ref<UIColor> whiteColor();
    static rt::Ref<UIColor> redColor();
    static rt::Ref<UIColor> greenColor();
    static rt::Ref<UIColor> blueColor();
    static rt::Ref<UIColor> cyanColor();
    static rt::Ref<UIColor> yellowColor();
    static rt::Ref<UIColor> magentaColor();
    static rt::Ref<UIColor> orangeColor();
    static rt::Ref<UIColor> purpleColor();
    static rt::Ref<UIColor> brownColor();

    // The same colour with another alpha, in the same model.
    rt::Ref<UIColor> colorWithAlphaComponent(double alpha) const;

    // Red, green, blue and alpha (grey spread over the three); false (nothing written) for a
    // pattern, which has no single colour.
    bool getRed(double* red, double* green, double* blue, double* alpha) const;
    // White and alpha; false (nothing written) for an RGB colour, as on the platform.
    bool getWhite(double* white, double* alpha) const;

    // A colour that differs in light and dark appearance (1 light, 2 dark, as the interface style
    // numbers them). The provider is asked once for each when the colour is made; what it answers
    // for one must be no dynamic colour itself (such an answer counts as its light colour).
    static rt::Ref<UIColor> colorWithDynamicProvider(
        const std::function<rt::Ref<UIColor>(long style)>& provider);
    bool isDynamic() const { return m_dynamic; }
    // The plain colour for a style (a plain colour answers itself).
    rt::Ref<UIColor> resolvedColorWithStyle(long style) const;
    // The style dynamic colours take when read without one: the drawing's (the renderer sets each
    // view's while it draws it), light otherwise. Main thread.
    static long currentStyle();
    static void setCurrentStyle(long style);

    // A dynamic colour answers the current style's.
    const ::CGColor& CGColor() const { return m_dynamic && currentStyle() == 2 ? m_dark : m_color; }
    double alpha() const { return m_color.alpha(); }

    bool isEqual(const rt::Object* other) const override;
    size_t hash() const override;
    // "UIExtendedSRGBColorSpace 1 0 0 1", "UIExtendedGrayColorSpace 0.5 1" or
    // "UIPatternColor 8x8@2 1" (pixel size, scale, alpha).
    std::string describe() const override;

    // Keyed coding: "UIColorComponentCount" (4 RGB, 2 grey, 1 pattern) and the components under
    // "UIRed", "UIGreen", "UIBlue", "UIWhite" and "UIAlpha"; a pattern's picture as an image under
    // "UIPatternImage" with "UIPatternScale"; a dynamic colour's dark colour under "UIDarkColor".
    // Reading answers nothing for components that are not finite or an unreadable pattern.
    void encodeWithCoder(NSCoder* coder) const;
    rt::Id initWithCoder(NSCoder* coder);

private:
    ::CGColor m_color {};
    ::CGColor m_dark {};
    bool m_dynamic { false };
};
