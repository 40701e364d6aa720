#include "platform/uikit/UITextView.h"

#include "platform/base/NSNotificationCenter.h"
#include "platform/base/NSNumber.h"
#include "platform/base/Unicode.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIColor.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/coregraphics/UIGraphics.h"
#include "platform/uikit/UITextDrawing.h"

#include <algorithm>
#include <cmath>

UITextView::UITextView()
    : UITextView(CGRect {}, nullptr)
{
}

UITextView::UITextView(CGRect frame)
    : UITextView(frame, nullptr)
{
}

UITextView::UITextView(CGRect frame, rt::Ref<NSTextContainer> container)
    : m_storage { rt::make<NSMutableAttributedString>() }
    , m_container { container ? std::move(container) : rt::make<NSTextContainer>() }
    , m_font { UIFont::systemFontOfSize(12) }
    , m_textColor { UIColor::blackColor() }
{
    m_layoutManager = m_container->layoutManager();
    if (!m_layoutManager) {
        m_layoutManager = rt::make<NSLayoutManager>();
        m_layoutManager->addTextContainer(m_container);
    }
    setBackgroundColor(UIColor::whiteColor());
    setFrame(frame);
    relayout();
}

rt::Ref<NSString> UITextView::text() const
{
    return NSString::stringWithUTF16(utf16Text());
}

void UITextView::setText(const rt::Ref<NSString>& text)
{
    std::u16string value = text ? text->utf16() : std::u16string();
    m_storage->setAttributedString(rt::make<NSAttributedString>(value, defaultAttributes()));
    resetText(std::move(value));
    relayout();
}

void UITextView::setTextUTF8(std::string_view utf8)
{
    setText(NSString::string(utf8));
}

void UITextView::setAttributedText(const rt::Ref<NSAttributedString>& text)
{
    m_storage->setAttributedString(text ? text : rt::make<NSAttributedString>());
    resetText(m_storage->text());
    relayout();
}

rt::Ref<NSDictionary> UITextView::defaultAttributes() const
{
    auto paragraph = rt::make<NSMutableParagraphStyle>();
    paragraph->setAlignment(m_textAlignment);
    return NSDictionary::dictionary({
        { NSString::string(NSFontAttributeName), m_font },
        { NSString::string(NSForegroundColorAttributeName), m_textColor },
        { NSString::string(NSParagraphStyleAttributeName), paragraph },
    });
}

void UITextView::setFont(const rt::Ref<UIFont>& font)
{
    m_font = font ? font : UIFont::systemFontOfSize(12);
    if (m_storage->length() > 0)
        m_storage->addAttribute(NSString::string(NSFontAttributeName), m_font, { 0, m_storage->length() });
    m_typingAttributes = nullptr;
    relayout();
}

void UITextView::setTextColor(const rt::Ref<UIColor>& color)
{
    m_textColor = color ? color : UIColor::blackColor();
    if (m_storage->length() > 0)
        m_storage->addAttribute(
            NSString::string(NSForegroundColorAttributeName), m_textColor, { 0, m_storage->length() });
    m_typingAttributes = nullptr;
    relayout();
}

void UITextView::setTextAlignment(long alignment)
{
    m_textAlignment = cg::textAlignmentFrom(alignment);
    m_typingAttributes = nullptr;
    if (m_storage->length() > 0) {
        auto paragraph = rt::make<NSMutableParagraphStyle>();
        paragraph->setAlignment(m_textAlignment);
        m_storage->addAttribute(
            NSString::string(NSParagraphStyleAttributeName), paragraph, { 0, m_storage->length() });
    }
    relayout();
}

rt::Ref<NSDictionary> UITextView::typingAttributes() const
{
    return m_typingAttributes ? m_typingAttributes : defaultAttributes();
}

void UITextView::setTypingAttributes(const rt::Ref<NSDictionary>& attributes)
{
    m_typingAttributes = attributes ? attributes->copy() : nullptr;
}

void UITextView::setEditable(bool editable)
{
    m_editable = editable;
    if (!editable && isFirstResponder())
        resignFirstResponder();
}

void UITextView::setReturnKeyType(long type)
{
    m_returnKeyType = ui::returnKeyTypeFrom(type);
}

void UITextView::setTextContainerInset(UIEdgeInsets inset)
{
    m_inset = inset;
    relayout();
}

cg::TextStyle UITextView::baseStyle() const
{
    cg::TextStyle style;
    style.font = m_font;
    style.color = m_textColor->CGColor();
    style.alignment = m_textAlignment;
    return style;
}

void UITextView::relayout()
{
    double width = bounds().size.width - m_inset.left - m_inset.right;
    m_container->setSize({ std::max(width, 1.0), 1e7 });
    std::vector<cg::TextRun> marked;
    rt::Ref<NSAttributedString> shown = m_storage;
    if (auto range = markedRange()) {
        // Composed text shows underlined.
        auto copy = m_storage->mutableCopy();
        copy->addAttribute(
            NSString::string(NSUnderlineStyleAttributeName), NSNumber::numberWithInt(1), *range);
        shown = copy;
    }
    m_layoutManager->setText(shown->copy(), baseStyle());
}

void UITextView::boundsDidChange()
{
    relayout();
}

CGSize UITextView::contentSize() const
{
    CGRect used = m_layoutManager->usedRectForTextContainer(m_container.get());
    return { bounds().size.width, std::ceil(used.size.height + m_inset.top + m_inset.bottom) };
}

CGSize UITextView::sizeThatFits(CGSize size) const
{
    double width = size.width > 0 ? size.width : bounds().size.width;
    NSLayoutManager measuring;
    auto container
        = rt::make<NSTextContainer>(CGSize { std::max(1.0, width - m_inset.left - m_inset.right), 1e7 });
    container->setLineFragmentPadding(m_container->lineFragmentPadding());
    measuring.addTextContainer(container);
    measuring.setText(m_storage->copy(), baseStyle());
    CGRect used = measuring.usedRectForTextContainer(container.get());
    return { width, std::ceil(used.size.height + m_inset.top + m_inset.bottom) };
}

CGRect UITextView::caretRectForOffset(size_t offset) const
{
    CGRect caret = m_layoutManager->caretRect(offset);
    return { { caret.origin.x + m_inset.left, caret.origin.y + m_inset.top }, { 2, caret.size.height } };
}

void UITextView::drawRect(CGRect)
{
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context)
        return;
    CGPoint origin { m_inset.left, m_inset.top };
    NSRange all { 0, m_storage->length() };
    m_layoutManager->drawBackgroundForGlyphRange(all, origin);
    m_layoutManager->drawGlyphsForGlyphRange(all, origin);
    if (m_editing && isFirstResponder())
        ui::drawCaret(*context, caretRectForOffset(selectedRange().location));
}

void UITextView::post(const char* notification)
{
    NSNotificationCenter::defaultCenter()->postNotificationName(notification, rt::Ref<UITextView>(this));
}

std::string UITextView::accessibilityValue() const
{
    std::string value = UIView::accessibilityValue();
    return value.empty() ? unicode::utf16ToUtf8(utf16Text()) : value;
}

bool UITextView::canBecomeFirstResponder() const
{
    if (!m_editable && !m_selectable)
        return false;
    if (isFirstResponder())
        return true;
    return ui::askDelegate(
        delegate(), "textViewShouldBeginEditing:", rt::Ref<UITextView>(const_cast<UITextView*>(this)))
        .value_or(true);
}

bool UITextView::canResignFirstResponder() const
{
    return ui::askDelegate(
        delegate(), "textViewShouldEndEditing:", rt::Ref<UITextView>(const_cast<UITextView*>(this)))
        .value_or(true);
}

void UITextView::didMoveToWindow()
{
    UIView::didMoveToWindow();
    if (!window() && isFirstResponder())
        forceResignFirstResponder();
}

void UITextView::didBecomeFirstResponder()
{
    m_editing = m_editable;
    if (!m_editing)
        return;
    ui::tellDelegate(delegate(), "textViewDidBeginEditing:", rt::Ref<UITextView>(this));
    post("UITextViewTextDidBeginEditingNotification");
}

void UITextView::didResignFirstResponder()
{
    if (markedRange())
        unmarkText();
    if (!m_editing)
        return;
    m_editing = false;
    ui::tellDelegate(delegate(), "textViewDidEndEditing:", rt::Ref<UITextView>(this));
    post("UITextViewTextDidEndEditingNotification");
}

bool UITextView::shouldChangeText(NSRange range, const std::u16string& replacement)
{
    return ui::askDelegate(delegate(),
        "textView:shouldChangeTextInRange:replacementText:", rt::Ref<UITextView>(this), range,
        NSString::stringWithUTF16(replacement))
        .value_or(true);
}

void UITextView::textWillReplace(NSRange range, const std::u16string& replacement)
{
    m_storage->replaceCharactersInRangeWithAttributedString(
        range, rt::make<NSAttributedString>(replacement, typingAttributes()));
}

void UITextView::textDidChange()
{
    relayout();
    ui::tellDelegate(delegate(), "textViewDidChange:", rt::Ref<UITextView>(this));
    post("UITextViewTextDidChangeNotification");
}

void UITextView::selectionDidChange()
{
    ui::tellDelegate(delegate(), "textViewDidChangeSelection:", rt::Ref<UITextView>(this));
}

RT_IMPLEMENT(UITextView)
{
    cls.property<&UITextView::text, &UITextView::setText>("text", rt::Ownership::Copy);
    cls.property<&UITextView::attributedText, &UITextView::setAttributedText>(
        "attributedText", rt::Ownership::Copy);
    cls.method<&UITextView::textStorage>("textStorage");
    cls.property<&UITextView::font, &UITextView::setFont>("font", rt::Ownership::Strong);
    cls.property<&UITextView::textColor, &UITextView::setTextColor>("textColor", rt::Ownership::Strong);
    cls.method<&UITextView::textAlignment>("textAlignment");
    cls.method<&UITextView::setTextAlignment>("setTextAlignment:");
    cls.property<&UITextView::typingAttributes, &UITextView::setTypingAttributes>(
        "typingAttributes", rt::Ownership::Copy);
    cls.property<&UITextView::isEditable, &UITextView::setEditable>(
        "editable", rt::Ownership::Assign, "isEditable");
    cls.property<&UITextView::isSelectable, &UITextView::setSelectable>(
        "selectable", rt::Ownership::Assign, "isSelectable");
    cls.method<&UITextView::returnKeyType>("returnKeyType");
    cls.method<&UITextView::setReturnKeyType>("setReturnKeyType:");
    cls.property<&UITextView::textContainerInset, &UITextView::setTextContainerInset>("textContainerInset");
    cls.method<&UITextView::textContainer>("textContainer");
    cls.method<&UITextView::layoutManager>("layoutManager");
    cls.method<&UITextView::contentSize>("contentSize");
    cls.method<&UITextView::delegate>("delegate");
    cls.method<&UITextView::setDelegate>("setDelegate:");
    cls.method<&UITextView::isEditing>("isEditing");
    ui::bindTextInput(cls);
}
