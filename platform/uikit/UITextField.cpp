#include "platform/uikit/UITextField.h"

#include "platform/base/NSAttributedString.h"
#include "platform/base/NSDictionary.h"
#include "platform/base/NSNotificationCenter.h"
#include "platform/base/Unicode.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/runtime/Message.h"
#include "platform/uikit/UITextDrawing.h"

#include <algorithm>
#include <cmath>

void textFieldTapped(UITextField* field)
{
    field->becomeFirstResponder();
}

UITextField::UITextField()
    : m_font { UIFont::systemFontOfSize(17) }
    , m_textColor { UIColor::blackColor() }
{
    setOpaque(false);
    // A tap inside starts editing, as the platform's field does.
    addTarget(rt::Ref<UITextField>(this), rt::sel("_beginEditingFromTap"), UIControlEventTouchUpInside);
}

UITextField::UITextField(CGRect frame)
    : UITextField()
{
    setFrame(frame);
}

std::string UITextField::text() const
{
    return unicode::utf16ToUtf8(utf16Text());
}

void UITextField::setText(std::string_view utf8)
{
    resetText(unicode::utf8ToUtf16Lossy(utf8));
}

rt::Ref<NSString> UITextField::textString() const
{
    return NSString::stringWithUTF16(utf16Text());
}

void UITextField::setTextString(const rt::Ref<NSString>& text)
{
    resetText(text ? text->utf16() : std::u16string());
}

rt::Ref<NSAttributedString> UITextField::attributedText() const
{
    return ui::plainAttributedText(utf16Text(), m_font, m_textColor, m_textAlignment);
}

void UITextField::setAttributedText(const rt::Ref<NSAttributedString>& text)
{
    if (!text) {
        resetText({});
        return;
    }
    if (text->length() > 0) {
        const NSDictionary& first = *text->runs().front().attributes;
        if (auto font = rt::dynamicCast<UIFont>(first.objectForKey(NSFontAttributeName)))
            m_font = font;
        if (auto color = rt::dynamicCast<UIColor>(first.objectForKey(NSForegroundColorAttributeName)))
            m_textColor = color;
    }
    resetText(text->text());
}

void UITextField::setPlaceholder(const rt::Ref<NSString>& placeholder)
{
    m_placeholder = placeholder;
    m_attributedPlaceholder = nullptr;
}

void UITextField::setAttributedPlaceholder(const rt::Ref<NSAttributedString>& placeholder)
{
    m_attributedPlaceholder = placeholder ? placeholder->copy() : nullptr;
    m_placeholder = placeholder ? placeholder->string() : nullptr;
}

void UITextField::setFont(const rt::Ref<UIFont>& font)
{
    m_font = font ? font : UIFont::systemFontOfSize(17);
}

void UITextField::setTextColor(const rt::Ref<UIColor>& color)
{
    m_textColor = color ? color : UIColor::blackColor();
}

void UITextField::setTextAlignment(long alignment)
{
    m_textAlignment = cg::textAlignmentFrom(alignment);
}

void UITextField::setBorderStyle(long style)
{
    m_borderStyle = style >= UITextBorderStyleNone && style <= UITextBorderStyleRoundedRect
        ? static_cast<UITextBorderStyle>(style)
        : UITextBorderStyleNone;
}

void UITextField::setReturnKeyType(long type)
{
    m_returnKeyType = ui::returnKeyTypeFrom(type);
}

void UITextField::setSecureTextEntry(bool secure)
{
    m_secureTextEntry = secure;
}

CGRect UITextField::textRectForBounds(CGRect bounds) const
{
    double inset = 0;
    switch (m_borderStyle) {
    case UITextBorderStyleRoundedRect:
        inset = 7;
        break;
    case UITextBorderStyleLine:
    case UITextBorderStyleBezel:
        inset = 2;
        break;
    default:
        break;
    }
    return { { bounds.origin.x + inset, bounds.origin.y },
        { std::max(0.0, bounds.size.width - 2 * inset), bounds.size.height } };
}

CGSize UITextField::sizeThatFits(CGSize) const
{
    auto layout = layoutOfShownText();
    CGRect margins = textRectForBounds({ { 0, 0 }, { 100, 100 } });
    double height = std::max(layout->size().height, m_font->lineHeight());
    if (m_borderStyle == UITextBorderStyleRoundedRect)
        height += 7 * 2 - 1; // the platform's rounded field is 34 points tall at 17 points
    return { std::ceil(layout->size().width + (100 - margins.size.width)), std::ceil(height) };
}

CGSize UITextField::intrinsicContentSize() const
{
    return sizeThatFits({});
}

cg::TextStyle UITextField::textStyle() const
{
    cg::TextStyle style;
    style.font = m_font;
    style.color = m_textColor->CGColor();
    style.alignment = m_textAlignment;
    style.lineBreakMode = NSLineBreakByClipping;
    style.numberOfLines = 1;
    return style;
}

std::u16string UITextField::shownText() const
{
    if (!m_secureTextEntry)
        return utf16Text();
    return std::u16string(ui::clusterCount(utf16Text()), u'\u2022');
}

std::unique_ptr<cg::TextLayout> UITextField::layoutOfShownText() const
{
    std::vector<cg::TextRun> runs;
    if (auto marked = markedRange(); marked && !m_secureTextEntry) {
        cg::TextRun underline;
        underline.location = marked->location;
        underline.length = marked->length;
        underline.underlineStyle = NSUnderlineStyleSingle;
        runs.push_back(underline);
    }
    return std::make_unique<cg::TextLayout>(shownText(), textStyle(), runs);
}

double UITextField::scrollOffset(const cg::TextLayout& layout, CGRect textRect) const
{
    double spare = textRect.size.width - layout.size().width;
    if (spare >= 0) {
        // Text that fits sits by the alignment.
        if (m_textAlignment == NSTextAlignmentCenter)
            return -spare / 2;
        if (m_textAlignment == NSTextAlignmentRight)
            return -spare;
        return 0;
    }
    if (!m_editing)
        return 0;
    size_t caret = selectedRange().location;
    if (m_secureTextEntry)
        caret = ui::clusterCount(std::u16string_view(utf16Text()).substr(0, caret));
    double x = layout.caretRect(caret).origin.x;
    return std::max(0.0, x - textRect.size.width + 2);
}

CGRect UITextField::caretRectForOffset(size_t offset) const
{
    CGRect textRect = textRectForBounds(bounds());
    auto layout = layoutOfShownText();
    size_t shown
        = m_secureTextEntry ? ui::clusterCount(std::u16string_view(utf16Text()).substr(0, offset)) : offset;
    CGRect caret = layout->caretRect(shown);
    double lineHeight = std::max(layout->size().height, m_font->lineHeight());
    double top = textRect.origin.y + (textRect.size.height - lineHeight) / 2;
    double x = textRect.origin.x + caret.origin.x - scrollOffset(*layout, textRect);
    return { { x, top }, { 2, lineHeight } };
}

void UITextField::drawContent(CGRect bounds)
{
    UIControl::drawContent(bounds);
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context)
        return;
    ui::drawTextBorder(*context, bounds, m_borderStyle);
    CGRect textRect = textRectForBounds(bounds);
    if (utf16Text().empty() && !markedRange()) {
        if (m_placeholder && m_placeholder->length() > 0) {
            cg::TextStyle style = textStyle();
            style.color = ui::placeholderColor()->CGColor();
            std::unique_ptr<cg::TextLayout> layout = m_attributedPlaceholder
                ? cg::layOut(*m_attributedPlaceholder, cg::kUnlimitedWidth, style)
                : std::make_unique<cg::TextLayout>(
                    m_placeholder->utf16(), style, std::vector<cg::TextRun> {});
            double spare = textRect.size.width - layout->size().width;
            double shift = m_textAlignment == NSTextAlignmentCenter ? -spare / 2
                : m_textAlignment == NSTextAlignmentRight           ? -spare
                                                                    : 0;
            ui::drawCentredLine(*context, *layout, textRect, spare > 0 ? shift : 0);
        }
    } else {
        auto layout = layoutOfShownText();
        ui::drawCentredLine(*context, *layout, textRect, scrollOffset(*layout, textRect));
    }
    if (m_editing && isFirstResponder())
        ui::drawCaret(*context, caretRectForOffset(selectedRange().location));
}

void UITextField::post(const char* notification)
{
    NSNotificationCenter::defaultCenter()->postNotificationName(notification, rt::Ref<UITextField>(this));
}

std::string UITextField::accessibilityLabel() const
{
    std::string label = UIControl::accessibilityLabel();
    if (label.empty() && m_placeholder)
        return m_placeholder->utf8();
    return label;
}

std::string UITextField::accessibilityValue() const
{
    std::string value = UIControl::accessibilityValue();
    return value.empty() ? unicode::utf16ToUtf8(shownText()) : value;
}

bool UITextField::canBecomeFirstResponder() const
{
    if (!isEnabled())
        return false;
    if (isFirstResponder())
        return true;
    return ui::askDelegate(
        delegate(), "textFieldShouldBeginEditing:", rt::Ref<UITextField>(const_cast<UITextField*>(this)))
        .value_or(true);
}

bool UITextField::canResignFirstResponder() const
{
    return ui::askDelegate(
        delegate(), "textFieldShouldEndEditing:", rt::Ref<UITextField>(const_cast<UITextField*>(this)))
        .value_or(true);
}

void UITextField::didMoveToWindow()
{
    UIControl::didMoveToWindow();
    if (!window() && isFirstResponder())
        forceResignFirstResponder();
}

void UITextField::didBecomeFirstResponder()
{
    rt::Ref<UITextField> self(this);
    m_editing = true;
    if (m_clearsOnBeginEditing && !utf16Text().empty())
        resetText({});
    setSelectedRange({ utf16Text().size(), 0 });
    ui::tellDelegate(delegate(), "textFieldDidBeginEditing:", self);
    sendActionsForControlEvents(UIControlEventEditingDidBegin);
    post("UITextFieldTextDidBeginEditingNotification");
}

void UITextField::didResignFirstResponder()
{
    rt::Ref<UITextField> self(this);
    // Whatever was being composed stays as typed.
    if (markedRange())
        unmarkText();
    m_editing = false;
    ui::tellDelegate(delegate(), "textFieldDidEndEditing:", self);
    sendActionsForControlEvents(UIControlEventEditingDidEnd);
    post("UITextFieldTextDidEndEditingNotification");
}

bool UITextField::shouldChangeText(NSRange range, const std::u16string& replacement)
{
    return ui::askDelegate(delegate(),
        "textField:shouldChangeCharactersInRange:replacementString:", rt::Ref<UITextField>(this), range,
        NSString::stringWithUTF16(replacement))
        .value_or(true);
}

void UITextField::textDidChange()
{
    rt::Ref<UITextField> self(this);
    sendActionsForControlEvents(UIControlEventEditingChanged);
    post("UITextFieldTextDidChangeNotification");
}

void UITextField::selectionDidChange()
{
    ui::tellDelegate(delegate(), "textFieldDidChangeSelection:", rt::Ref<UITextField>(this));
}

bool UITextField::handleReturn()
{
    rt::Ref<UITextField> self(this);
    ui::askDelegate(delegate(), "textFieldShouldReturn:", self);
    if (hasActionsForControlEvents(UIControlEventEditingDidEndOnExit)) {
        sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
        resignFirstResponder();
    }
    return true;
}

RT_IMPLEMENT(UITextField)
{
    cls.property<&UITextField::textString, &UITextField::setTextString>("text", rt::Ownership::Copy);
    cls.property<&UITextField::attributedText, &UITextField::setAttributedText>(
        "attributedText", rt::Ownership::Copy);
    cls.property<&UITextField::placeholder, &UITextField::setPlaceholder>("placeholder", rt::Ownership::Copy);
    cls.property<&UITextField::attributedPlaceholder, &UITextField::setAttributedPlaceholder>(
        "attributedPlaceholder", rt::Ownership::Copy);
    cls.property<&UITextField::font, &UITextField::setFont>("font", rt::Ownership::Strong);
    cls.property<&UITextField::textColor, &UITextField::setTextColor>("textColor", rt::Ownership::Strong);
    cls.method<&UITextField::textAlignment>("textAlignment");
    cls.method<&UITextField::setTextAlignment>("setTextAlignment:");
    cls.method<&UITextField::borderStyle>("borderStyle");
    cls.method<&UITextField::setBorderStyle>("setBorderStyle:");
    cls.method<&UITextField::returnKeyType>("returnKeyType");
    cls.method<&UITextField::setReturnKeyType>("setReturnKeyType:");
    cls.property<&UITextField::keyboardType, &UITextField::setKeyboardType>("keyboardType");
    cls.property<&UITextField::isSecureTextEntry, &UITextField::setSecureTextEntry>(
        "secureTextEntry", rt::Ownership::Assign, "isSecureTextEntry");
    cls.property<&UITextField::clearsOnBeginEditing, &UITextField::setClearsOnBeginEditing>(
        "clearsOnBeginEditing");
    cls.method<&UITextField::delegate>("delegate");
    cls.method<&UITextField::setDelegate>("setDelegate:");
    cls.method<&UITextField::isEditing>("isEditing");
    cls.method<&UITextField::textRectForBounds>("textRectForBounds:");
    cls.method<&UITextField::editingRectForBounds>("editingRectForBounds:");
    cls.method<&UITextField::placeholderRectForBounds>("placeholderRectForBounds:");
    cls.method<&textFieldTapped>("_beginEditingFromTap");
    ui::bindTextInput(cls);
}
