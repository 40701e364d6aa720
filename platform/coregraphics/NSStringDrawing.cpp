#include "platform/coregraphics/NSStringDrawing.h"

#include "platform/base/NSDictionary.h"
#include "platform/base/NSKeyedArchiver.h"
#include "platform/base/NSNumber.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/coregraphics/UIGraphics.h"

#include <cmath>

rt::Ref<NSParagraphStyle> NSParagraphStyle::defaultParagraphStyle()
{
    return rt::make<NSParagraphStyle>();
}

rt::Ref<NSMutableParagraphStyle> NSParagraphStyle::mutableCopy() const
{
    auto copy = rt::make<NSMutableParagraphStyle>();
    copy->setAlignment(m_alignment);
    copy->setLineBreakMode(m_lineBreakMode);
    copy->setLineSpacing(m_lineSpacing);
    return copy;
}

bool NSParagraphStyle::isEqual(const rt::Object* other) const
{
    auto* style = dynamic_cast<const NSParagraphStyle*>(other);
    return style && style->m_alignment == m_alignment && style->m_lineBreakMode == m_lineBreakMode
        && style->m_lineSpacing == m_lineSpacing;
}

void NSMutableParagraphStyle::setAlignment(long alignment)
{
    m_alignment = cg::textAlignmentFrom(alignment);
}

void NSMutableParagraphStyle::setLineBreakMode(long mode)
{
    m_lineBreakMode = cg::lineBreakModeFrom(mode);
}

void NSMutableParagraphStyle::setLineSpacing(double spacing)
{
    m_lineSpacing = std::isfinite(spacing) && spacing > 0 ? spacing : 0;
}

bool NSShadow::isEqual(const rt::Object* other) const
{
    auto* shadow = dynamic_cast<const NSShadow*>(other);
    if (!shadow || shadow->m_shadowOffset != m_shadowOffset
        || shadow->m_shadowBlurRadius != m_shadowBlurRadius)
        return false;
    if (!m_shadowColor || !shadow->m_shadowColor)
        return !m_shadowColor && !shadow->m_shadowColor;
    return m_shadowColor->isEqual(shadow->m_shadowColor.get());
}

namespace cg {

namespace {

template <class T> rt::Ref<T> attribute(const NSDictionary& attributes, const char* name)
{
    return rt::dynamicCast<T>(attributes.objectForKey(name));
}

double number(const NSDictionary& attributes, const char* name)
{
    auto value = attribute<NSNumber>(attributes, name);
    double result = value ? value->doubleValue() : 0;
    return std::isfinite(result) ? result : 0;
}

} // namespace

TextRun runFor(const NSDictionary& attributes)
{
    TextRun run;
    run.font = attribute<UIFont>(attributes, NSFontAttributeName);
    if (auto color = attribute<UIColor>(attributes, NSForegroundColorAttributeName))
        run.color = color->CGColor();
    if (auto color = attribute<UIColor>(attributes, NSBackgroundColorAttributeName))
        run.backgroundColor = color->CGColor();
    run.kern = number(attributes, NSKernAttributeName);
    run.underlineStyle = static_cast<long>(number(attributes, NSUnderlineStyleAttributeName));
    if (auto color = attribute<UIColor>(attributes, NSUnderlineColorAttributeName))
        run.underlineColor = color->CGColor();
    run.strikethroughStyle = static_cast<long>(number(attributes, NSStrikethroughStyleAttributeName));
    if (auto shadow = attribute<NSShadow>(attributes, NSShadowAttributeName)) {
        TextShadow drawn;
        drawn.offset = shadow->shadowOffset();
        drawn.blurRadius = shadow->shadowBlurRadius();
        if (auto color = shadow->shadowColor())
            drawn.color = color->CGColor();
        run.shadow = drawn;
    }
    return run;
}

AttributedLayoutInput layoutInputFor(const NSAttributedString& text, TextStyle base)
{
    AttributedLayoutInput input;
    input.style = std::move(base);
    if (!text.runs().empty()) {
        if (auto paragraph
            = attribute<NSParagraphStyle>(*text.runs().front().attributes, NSParagraphStyleAttributeName)) {
            input.style.alignment = paragraph->alignment();
            input.style.lineBreakMode = paragraph->lineBreakMode();
            input.style.lineSpacing = paragraph->lineSpacing();
        }
    }
    size_t location = 0;
    for (const auto& run : text.runs()) {
        TextRun drawn = runFor(*run.attributes);
        drawn.location = location;
        drawn.length = run.length;
        location += run.length;
        input.runs.push_back(std::move(drawn));
    }
    return input;
}

std::unique_ptr<TextLayout> layOut(const NSAttributedString& text, double maxWidth, TextStyle base)
{
    auto input = layoutInputFor(text, std::move(base));
    return std::make_unique<TextLayout>(text.text(), input.style, input.runs, maxWidth);
}

CGRect boundingRect(const NSAttributedString& text, CGSize size, unsigned long options)
{
    // Without the line-fragment origin the text is measured as one line, as on the platform.
    bool fragments = options & NSStringDrawingUsesLineFragmentOrigin;
    double width = fragments && size.width > 0 ? size.width : kUnlimitedWidth;
    auto layout = layOut(text, width);
    CGSize measured = layout->size();
    if (fragments && std::isfinite(size.height) && size.height > 0 && measured.height > size.height
        && layout->lineCount() > 1) {
        // Only lines that fit the height count.
        double height = 0;
        double widest = 0;
        for (const CGRect& line : layout->lineRects()) {
            if (line.origin.y + line.size.height > size.height && height > 0)
                break;
            height = line.origin.y + line.size.height;
            widest = std::max(widest, line.size.width);
        }
        measured = { widest, height };
    }
    return { { 0, 0 }, measured };
}

CGSize attributedSize(const NSAttributedString& text)
{
    return layOut(text, kUnlimitedWidth)->size();
}

void drawAttributedInRect(CGContext& context, const NSAttributedString& text, CGRect rect)
{
    layOut(text, rect.size.width)->drawInRect(context, rect);
}

void drawAttributedAtPoint(CGContext& context, const NSAttributedString& text, CGPoint point)
{
    layOut(text, kUnlimitedWidth)->drawAtPoint(context, point);
}

} // namespace cg

namespace {

rt::Ref<NSAttributedString> withAttributes(NSString* text, NSDictionary* attributes)
{
    return rt::make<NSAttributedString>(text->utf16(), rt::Ref<NSDictionary>(attributes));
}

CGSize sizeWithAttributesOf(NSString* self, NSDictionary* attributes)
{
    return cg::attributedSize(*withAttributes(self, attributes));
}
CGRect boundingRectOf(
    NSString* self, CGSize size, unsigned long options, NSDictionary* attributes, rt::Object*)
{
    return cg::boundingRect(*withAttributes(self, attributes), size, options);
}
void drawInRectOf(NSString* self, CGRect rect, NSDictionary* attributes)
{
    if (CGContextRef context = UIGraphicsGetCurrentContext())
        cg::drawAttributedInRect(*context, *withAttributes(self, attributes), rect);
}
void drawAtPointOf(NSString* self, CGPoint point, NSDictionary* attributes)
{
    if (CGContextRef context = UIGraphicsGetCurrentContext())
        cg::drawAttributedAtPoint(*context, *withAttributes(self, attributes), point);
}
CGSize attributedSizeOf(NSAttributedString* self)
{
    return cg::attributedSize(*self);
}
CGRect attributedBoundingRectOf(NSAttributedString* self, CGSize size, unsigned long options, rt::Object*)
{
    return cg::boundingRect(*self, size, options);
}
void attributedDrawInRectOf(NSAttributedString* self, CGRect rect)
{
    if (CGContextRef context = UIGraphicsGetCurrentContext())
        cg::drawAttributedInRect(*context, *self, rect);
}
void attributedDrawAtPointOf(NSAttributedString* self, CGPoint point)
{
    if (CGContextRef context = UIGraphicsGetCurrentContext())
        cg::drawAttributedAtPoint(*context, *self, point);
}

// UIKit's string drawing, added to the text classes as the platform's categories are.
const bool g_registered = [] {
    rt::addFunction<&sizeWithAttributesOf>(NSString::staticClass(), "sizeWithAttributes:");
    rt::addFunction<&boundingRectOf>(
        NSString::staticClass(), "boundingRectWithSize:options:attributes:context:");
    rt::addFunction<&drawInRectOf>(NSString::staticClass(), "drawInRect:withAttributes:");
    rt::addFunction<&drawAtPointOf>(NSString::staticClass(), "drawAtPoint:withAttributes:");
    rt::addFunction<&attributedSizeOf>(NSAttributedString::staticClass(), "size");
    rt::addFunction<&attributedBoundingRectOf>(
        NSAttributedString::staticClass(), "boundingRectWithSize:options:context:");
    rt::addFunction<&attributedDrawInRectOf>(NSAttributedString::staticClass(), "drawInRect:");
    rt::addFunction<&attributedDrawAtPointOf>(NSAttributedString::staticClass(), "drawAtPoint:");
    return true;
}();

} // namespace

void NSParagraphStyle::encodeWithCoder(NSCoder* coder) const
{
    auto* archiver = dynamic_cast<NSKeyedArchiver*>(coder);
    if (!archiver)
        return;
    archiver->encodeInt64(static_cast<long long>(m_alignment), "NSAlignment");
    archiver->encodeInt64(static_cast<long long>(m_lineBreakMode), "NSLineBreakMode");
    archiver->encodeDouble(m_lineSpacing, "NSLineSpacing");
}

rt::Id NSParagraphStyle::initWithCoder(NSCoder* coder)
{
    auto* reader = dynamic_cast<NSKeyedUnarchiver*>(coder);
    if (!reader)
        return nullptr;
    double spacing = reader->decodeDouble("NSLineSpacing");
    if (!std::isfinite(spacing) || spacing > kMaxCodedLineSpacing)
        return nullptr;
    m_alignment = cg::textAlignmentFrom(static_cast<long>(reader->decodeInt64("NSAlignment")));
    m_lineBreakMode = cg::lineBreakModeFrom(static_cast<long>(reader->decodeInt64("NSLineBreakMode")));
    m_lineSpacing = spacing > 0 ? spacing : 0;
    return rt::Id(this);
}

RT_IMPLEMENT(NSParagraphStyle)
{
    cls.method<&NSParagraphStyle::encodeWithCoder>("encodeWithCoder:")
        .method<&NSParagraphStyle::initWithCoder>("initWithCoder:");
    cls.classMethod<&NSParagraphStyle::defaultParagraphStyle>("defaultParagraphStyle");
    cls.method<&NSParagraphStyle::alignment>("alignment");
    cls.method<&NSParagraphStyle::lineBreakMode>("lineBreakMode");
    cls.method<&NSParagraphStyle::lineSpacing>("lineSpacing");
    cls.method<&NSParagraphStyle::mutableCopy>("mutableCopy");
}

RT_IMPLEMENT(NSMutableParagraphStyle)
{
    cls.method<&NSMutableParagraphStyle::setAlignment>("setAlignment:");
    cls.method<&NSMutableParagraphStyle::setLineBreakMode>("setLineBreakMode:");
    cls.method<&NSMutableParagraphStyle::setLineSpacing>("setLineSpacing:");
}

RT_IMPLEMENT(NSShadow)
{
    cls.property<&NSShadow::shadowOffset, &NSShadow::setShadowOffset>("shadowOffset");
    cls.property<&NSShadow::shadowBlurRadius, &NSShadow::setShadowBlurRadius>("shadowBlurRadius");
    cls.property<&NSShadow::shadowColor, &NSShadow::setShadowColor>("shadowColor", rt::Ownership::Strong);
}
