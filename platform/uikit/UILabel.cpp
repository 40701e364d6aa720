#include "platform/uikit/UILabel.h"

#include "platform/base/NSDictionary.h"
#include "platform/base/NSString.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/coregraphics/UIGraphics.h"

#include <algorithm>
#include <cmath>

UILabel::UILabel()
    : m_font { UIFont::systemFontOfSize(17) }
    , m_textColor { UIColor::blackColor() }
{
    setUserInteractionEnabled(false);
    setOpaque(false);
}

UILabel::UILabel(CGRect frame)
    : UILabel()
{
    setFrame(frame);
}

void UILabel::setText(std::string_view utf8)
{
    m_text = utf8;
    m_attributedText = nullptr;
    setNeedsLayout();
}

rt::Ref<NSAttributedString> UILabel::attributedText() const
{
    if (m_attributedText)
        return m_attributedText;
    if (m_text.empty())
        return nullptr;
    // The plain text in the label's font and colour, as the platform answers.
    auto attributes = NSDictionary::dictionary({
        { NSString::string(NSFontAttributeName), m_font },
        { NSString::string(NSForegroundColorAttributeName), m_textColor },
    });
    return NSAttributedString::attributedString(m_text, attributes);
}

void UILabel::setAttributedText(const rt::Ref<NSAttributedString>& text)
{
    if (!text || text->length() == 0) {
        setText({});
        return;
    }
    m_text = text->string()->utf8();
    m_attributedText = text->copy();
    setNeedsLayout();
}

std::unique_ptr<cg::TextLayout> UILabel::layOut(const cg::TextStyle& style, double width) const
{
    if (m_attributedText)
        return cg::layOut(*m_attributedText, width, style);
    return std::make_unique<cg::TextLayout>(m_text, style, width);
}

rt::Ref<NSString> UILabel::textString() const
{
    return m_text.empty() ? nullptr : NSString::string(m_text);
}

void UILabel::setTextString(const rt::Ref<NSString>& text)
{
    setText(text ? text->utf8() : std::string());
}

void UILabel::setFont(const rt::Ref<UIFont>& font)
{
    m_font = font ? font : UIFont::systemFontOfSize(17);
}

void UILabel::setTextColor(const rt::Ref<UIColor>& color)
{
    m_textColor = color ? color : UIColor::blackColor();
}

void UILabel::setTextAlignment(long alignment)
{
    m_textAlignment = alignment >= NSTextAlignmentLeft && alignment <= NSTextAlignmentNatural
        ? static_cast<NSTextAlignment>(alignment)
        : NSTextAlignmentNatural;
}

void UILabel::setNumberOfLines(long lines)
{
    m_numberOfLines = std::max(lines, 0L);
}

void UILabel::setLineBreakMode(long mode)
{
    m_lineBreakMode = mode >= NSLineBreakByWordWrapping && mode <= NSLineBreakByTruncatingMiddle
        ? static_cast<NSLineBreakMode>(mode)
        : NSLineBreakByTruncatingTail;
}

void UILabel::setAdjustsFontSizeToFitWidth(bool adjusts)
{
    m_adjustsFontSizeToFitWidth = adjusts;
}

void UILabel::setMinimumScaleFactor(double factor)
{
    m_minimumScaleFactor = std::isnan(factor) ? 0 : std::clamp(factor, 0.0, 1.0);
}

rt::Ref<UIFont> UILabel::fontFittingSize(CGSize size) const
{
    return fontFittingSize(size, m_numberOfLines);
}

rt::Ref<UIFont> UILabel::fontFittingSize(CGSize size, long numberOfLines) const
{
    numberOfLines = std::max(numberOfLines, 0L);
    if (!m_adjustsFontSizeToFitWidth || m_text.empty() || m_attributedText || !(size.width > 0)
        || !(size.height > 0))
        return m_font;
    cg::TextStyle measured = style();
    auto fits = [&](double pointSize) {
        measured.font = m_font->fontWithSize(pointSize);
        if (numberOfLines == 1)
            return cg::TextLayout(m_text, measured).size().width <= size.width;
        measured.numberOfLines = 0;
        measured.lineBreakMode = NSLineBreakByWordWrapping;
        cg::TextLayout layout(m_text, measured, size.width);
        return (numberOfLines == 0 || layout.lineCount() <= size_t(numberOfLines))
            && layout.size().height <= size.height && layout.size().width <= size.width;
    };
    double full = m_font->pointSize();
    if (fits(full))
        return m_font;
    double smallest = m_minimumScaleFactor > 0 ? full * m_minimumScaleFactor : kSmallestFittedFontSize;
    smallest = std::min(smallest, full);
    if (!fits(smallest))
        return m_font->fontWithSize(smallest);
    // A bisection in quarter points: a few layouts whatever the size asked for.
    double low = smallest, high = full;
    while (high - low > 0.25) {
        double middle = (low + high) / 2;
        (fits(middle) ? low : high) = middle;
    }
    return m_font->fontWithSize(low);
}

cg::TextStyle UILabel::style() const
{
    cg::TextStyle style;
    style.font = m_font;
    style.color = m_textColor->CGColor();
    style.alignment = m_textAlignment;
    style.lineBreakMode = m_lineBreakMode;
    style.numberOfLines = m_numberOfLines;
    return style;
}

CGSize UILabel::sizeThatFits(CGSize size) const
{
    if (m_text.empty())
        return {};
    cg::TextStyle measured = style();
    // Measuring asks for the whole text; truncation only matters when drawing into a width.
    measured.lineBreakMode = NSLineBreakByWordWrapping;
    double width = m_numberOfLines == 1 || !(size.width > 0) ? cg::kUnlimitedWidth : size.width;
    CGSize fit
        = m_attributedText ? layOut(measured, width)->size() : cg::measureText(m_text, measured, width);
    return { std::ceil(fit.width), std::ceil(fit.height) };
}

CGSize UILabel::intrinsicContentSize() const
{
    return sizeThatFits({ 0, 0 });
}

CGRect UILabel::textRectForBounds(CGRect bounds, long numberOfLines) const
{
    if (m_text.empty())
        return { bounds.origin, {} };
    cg::TextStyle measured = style();
    measured.font = fontFittingSize(bounds.size, numberOfLines);
    measured.numberOfLines = numberOfLines;
    CGSize size = layOut(measured, bounds.size.width)->size();
    size.width = std::min(size.width, bounds.size.width);
    size.height = std::min(size.height, bounds.size.height);
    return { bounds.origin, size };
}

void UILabel::drawTextInRect(CGRect rect)
{
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context || m_text.empty())
        return;
    cg::TextStyle drawn = style();
    drawn.font = fontFittingSize(rect.size);
    auto layout = layOut(drawn, rect.size.width);
    double height = std::min(layout->size().height, rect.size.height);
    // The lines sit in the middle of the label; alignment works across its whole width.
    layout->drawInRect(*context,
        { { rect.origin.x, rect.origin.y + (rect.size.height - height) / 2 }, { rect.size.width, height } });
}

void UILabel::drawRect(CGRect)
{
    drawTextInRect(bounds());
}

std::string UILabel::accessibilityLabel() const
{
    std::string label = UIView::accessibilityLabel();
    return label.empty() ? m_text : label;
}

RT_IMPLEMENT(UILabel)
{
    cls.property<&UILabel::textString, &UILabel::setTextString>("text", rt::Ownership::Copy);
    cls.property<&UILabel::attributedText, &UILabel::setAttributedText>(
        "attributedText", rt::Ownership::Copy);
    cls.property<&UILabel::font, &UILabel::setFont>("font", rt::Ownership::Strong);
    cls.property<&UILabel::textColor, &UILabel::setTextColor>("textColor", rt::Ownership::Strong);
    cls.method<&UILabel::textAlignment>("textAlignment");
    cls.method<&UILabel::setTextAlignment>("setTextAlignment:");
    cls.property<&UILabel::numberOfLines, &UILabel::setNumberOfLines>("numberOfLines");
    cls.method<&UILabel::lineBreakMode>("lineBreakMode");
    cls.method<&UILabel::setLineBreakMode>("setLineBreakMode:");
    cls.property<&UILabel::adjustsFontSizeToFitWidth, &UILabel::setAdjustsFontSizeToFitWidth>(
        "adjustsFontSizeToFitWidth");
    cls.property<&UILabel::minimumScaleFactor, &UILabel::setMinimumScaleFactor>("minimumScaleFactor");
    cls.method<&UILabel::textRectForBounds>("textRectForBounds:limitedToNumberOfLines:");
    cls.method<&UILabel::drawTextInRect>("drawTextInRect:");
}
