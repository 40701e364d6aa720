#include "platform/kivbase/PGNativeNavigationbar.h"

#include "platform/base/NSNumber.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/TextLayout.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/kivbase/H5WebviewStyle.h"
#include "platform/kivbase/PGPluginParamHelper.h"
#include "platform/kivbase/PTMeasurement.h"

rt::Ref<NSDictionary> PGNativeNavigationbar::stylesWithDefaults(const NSDictionary* styles)
{
    auto copy = styles ? styles->mutableCopy() : NSMutableDictionary::dictionary();
    if (!copy->objectForKey("height"))
        copy->setObject(NSNumber::numberWithDouble(44), "height");
    if (!copy->objectForKey("position")) {
        copy->setObject(nsstr("dock"), "position");
        copy->setObject(nsstr("top"), "dock");
    }
    return copy;
}

void PGNativeNavigationbar::drawContent(CGRect bounds)
{
    auto* context = UIGraphicsGetCurrentContext();
    if (!context)
        return;
    auto options = this->options();
    auto background = options ? colorWithCSS(options->objectForKey("backgroundColor").get()) : nullptr;
    context->saveGState();
    context->setFillColor(
        (background ? background : UIColor::colorWithRed(0xF7 / 255.0, 0xF7 / 255.0, 0xF7 / 255.0, 1))
            ->CGColor());
    context->fillRect(bounds);
    if (auto title
        = options ? PGPluginParamHelper::getStringValueInDict(options.get(), "titleText") : nullptr) {
        double size = PT_Parse_GetMeasurement(options->objectForKey("titleSize").get(), 0);
        cg::TextStyle style;
        style.font = UIFont::boldSystemFontOfSize(size > 0 && size <= 200 ? size : 17);
        auto color = colorWithCSS(options->objectForKey("titleColor").get());
        style.color = (color ? color : UIColor::blackColor())->CGColor();
        auto align = PGPluginParamHelper::getStringValueInDict(options.get(), "titleAlign");
        bool left = align && align->utf8() == "left";
        style.alignment = left ? NSTextAlignmentLeft : NSTextAlignmentCenter;
        style.lineBreakMode = NSLineBreakByTruncatingTail;
        double inset = 12;
        cg::TextLayout layout(title->utf8(), style, std::max(0.0, bounds.size.width - 2 * inset));
        double y = (bounds.size.height - layout.size().height) / 2;
        layout.drawInRect(*context,
            CGRect { { inset, y }, { std::max(0.0, bounds.size.width - 2 * inset), layout.size().height } });
    }
    context->restoreGState();
    PGNativeView::drawContent(bounds);
}

RT_IMPLEMENT(PGNativeNavigationbar)
{
    cls.classMethod<&PGNativeNavigationbar::stylesWithDefaults>("stylesWithDefaults:");
}
