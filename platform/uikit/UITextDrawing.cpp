#include "platform/uikit/UITextDrawing.h"

#include "platform/base/NSAttributedString.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/CGGeometry.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"

#include <algorithm>

namespace ui {

rt::Ref<UIColor> systemTintColor()
{
    return UIColor::colorWithRed(0, 122.0 / 255, 1, 1);
}

rt::Ref<UIColor> systemRedColor()
{
    return UIColor::colorWithRed(1, 59.0 / 255, 48.0 / 255, 1);
}

rt::Ref<UIColor> placeholderColor()
{
    return UIColor::colorWithRed(60.0 / 255, 60.0 / 255, 67.0 / 255, 0.3);
}

rt::Ref<UIColor> separatorColor()
{
    return UIColor::colorWithRed(60.0 / 255, 60.0 / 255, 67.0 / 255, 0.29);
}

rt::Ref<NSAttributedString> plainAttributedText(const std::u16string& text, const rt::Ref<UIFont>& font,
    const rt::Ref<UIColor>& color, NSTextAlignment alignment)
{
    auto paragraph = rt::make<NSMutableParagraphStyle>();
    paragraph->setAlignment(alignment);
    auto attributes = NSDictionary::dictionary({
        { NSString::string(NSFontAttributeName), font },
        { NSString::string(NSForegroundColorAttributeName), color },
        { NSString::string(NSParagraphStyleAttributeName), paragraph },
    });
    return rt::make<NSAttributedString>(text, attributes);
}

void fillRect(CGContext& context, CGRect rect, const rt::Ref<UIColor>& color, double radius)
{
    context.saveGState();
    context.setFillColor(color->CGColor());
    if (radius > 0) {
        context.addRoundedRect(rect, radius, radius);
        context.fillPath();
    } else {
        context.fillRect(rect);
    }
    context.restoreGState();
}

void drawTextBorder(CGContext& context, CGRect bounds, long borderStyle)
{
    switch (borderStyle) {
    case 1: // line
        context.saveGState();
        context.setStrokeColor(CGColorCreateGenericGray(0, 1));
        context.strokeRectWithWidth(CGRectInset(bounds, 0.5, 0.5), 1);
        context.restoreGState();
        break;
    case 2: // bezel
        context.saveGState();
        context.setStrokeColor(CGColorCreateGenericGray(0.5, 1));
        context.strokeRectWithWidth(CGRectInset(bounds, 1, 1), 2);
        context.restoreGState();
        break;
    case 3: // rounded rectangle
        fillRect(context, bounds, UIColor::whiteColor(), 5);
        context.saveGState();
        context.setStrokeColor(CGColorCreateGenericGray(0.8, 1));
        context.setLineWidth(1);
        context.addRoundedRect(CGRectInset(bounds, 0.5, 0.5), 5, 5);
        context.strokePath();
        context.restoreGState();
        break;
    default:
        break;
    }
}

void drawCentredLine(CGContext& context, const cg::TextLayout& layout, CGRect rect, double scroll)
{
    double height = layout.lineRects().empty() ? 0 : layout.lineRects().front().size.height;
    CGPoint origin { rect.origin.x - scroll, rect.origin.y + (rect.size.height - height) / 2 };
    context.saveGState();
    context.clipToRect(rect);
    layout.drawAtPoint(context, origin);
    context.restoreGState();
}

void drawCaret(CGContext& context, CGRect caret)
{
    fillRect(context, caret, systemTintColor());
}

} // namespace ui
