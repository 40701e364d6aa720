#include "platform/uikit/NSLayoutManager.h"

#include "platform/base/NSAttributedString.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/NSStringDrawing.h"
#include "platform/coregraphics/UIFont.h"
#include "platform/coregraphics/UIGraphics.h"

#include <algorithm>

rt::Ref<NSLayoutManager> NSTextContainer::layoutManager() const
{
    return m_layoutManager.lock();
}

void NSTextContainer::setLayoutManager(const rt::Ref<NSLayoutManager>& manager)
{
    m_layoutManager = manager;
}

void NSLayoutManager::addTextContainer(const rt::Ref<NSTextContainer>& container)
{
    m_container = container;
    if (container)
        container->setLayoutManager(rt::Ref<NSLayoutManager>(this));
}

void NSLayoutManager::setText(rt::Ref<NSAttributedString> text, const cg::TextStyle& base)
{
    m_text = std::move(text);
    m_fragments.clear();
    double padding = m_container ? m_container->lineFragmentPadding() : 0;
    double width = m_container ? m_container->size().width : 0;
    double flowWidth = width > 0 ? std::max(1.0, width - 2 * padding) : cg::kUnlimitedWidth;
    cg::TextStyle style = base;
    if (m_container && m_container->maximumNumberOfLines() > 0)
        style.numberOfLines = m_container->maximumNumberOfLines();
    auto font = style.font ? style.font : UIFont::systemFontOfSize(12);
    m_emptyLineHeight = font->lineHeight();
    m_layout = m_text ? cg::layOut(*m_text, flowWidth, style)
                      : std::make_unique<cg::TextLayout>(
                          std::u16string_view(), style, std::vector<cg::TextRun> {}, flowWidth);
    auto ranges = m_layout->lineRanges();
    const auto& rects = m_layout->lineRects();
    for (size_t i = 0; i < rects.size() && i < ranges.size(); ++i) {
        const CGRect& line = rects[i];
        double across = width > 0 ? width : line.size.width + 2 * padding;
        m_fragments.push_back({ { { 0, line.origin.y }, { across, line.size.height } },
            { { 0, line.origin.y }, { line.size.width + 2 * padding, line.size.height } }, ranges[i] });
    }
}

CGRect NSLayoutManager::usedRectForTextContainer(const NSTextContainer*) const
{
    if (m_fragments.empty()) {
        double padding = m_container ? m_container->lineFragmentPadding() : 0;
        return { { 0, 0 }, { 2 * padding, m_emptyLineHeight } };
    }
    CGRect used = m_fragments.front().usedRect;
    for (const auto& fragment : m_fragments) {
        double right = std::max(
            used.origin.x + used.size.width, fragment.usedRect.origin.x + fragment.usedRect.size.width);
        double bottom = std::max(
            used.origin.y + used.size.height, fragment.usedRect.origin.y + fragment.usedRect.size.height);
        used.size = { right - used.origin.x, bottom - used.origin.y };
    }
    return used;
}

long NSLayoutManager::numberOfGlyphs() const
{
    return m_text ? static_cast<long>(m_text->length()) : 0;
}

const NSLayoutManager::LineFragment* NSLayoutManager::fragmentForGlyph(size_t index) const
{
    for (const auto& fragment : m_fragments) {
        if (index >= fragment.glyphRange.location
            && index < fragment.glyphRange.location + fragment.glyphRange.length)
            return &fragment;
    }
    return nullptr;
}

CGRect NSLayoutManager::lineFragmentRectForGlyphAtIndex(size_t index) const
{
    const LineFragment* fragment = fragmentForGlyph(index);
    return fragment ? fragment->rect : CGRect {};
}

CGRect NSLayoutManager::lineFragmentUsedRectForGlyphAtIndex(size_t index) const
{
    const LineFragment* fragment = fragmentForGlyph(index);
    return fragment ? fragment->usedRect : CGRect {};
}

CGRect NSLayoutManager::caretRect(size_t offset) const
{
    double padding = m_container ? m_container->lineFragmentPadding() : 0;
    if (!m_layout || !m_text || m_text->length() == 0)
        return { { padding, 0 }, { 0, m_emptyLineHeight } };
    CGRect caret = m_layout->caretRect(offset);
    caret.origin.x += padding;
    return caret;
}

void NSLayoutManager::drawBackgroundForGlyphRange(NSRange, CGPoint) { }

void NSLayoutManager::drawGlyphsForGlyphRange(NSRange, CGPoint origin)
{
    CGContextRef context = UIGraphicsGetCurrentContext();
    if (!context || !m_layout)
        return;
    double padding = m_container ? m_container->lineFragmentPadding() : 0;
    m_layout->drawAtPoint(*context, { origin.x + padding, origin.y });
}

RT_IMPLEMENT(NSTextContainer)
{
    cls.property<&NSTextContainer::size, &NSTextContainer::setSize>("size");
    cls.property<&NSTextContainer::lineFragmentPadding, &NSTextContainer::setLineFragmentPadding>(
        "lineFragmentPadding");
    cls.property<&NSTextContainer::maximumNumberOfLines, &NSTextContainer::setMaximumNumberOfLines>(
        "maximumNumberOfLines");
    cls.method<&NSTextContainer::layoutManager>("layoutManager");
}

RT_IMPLEMENT(NSLayoutManager)
{
    cls.method<&NSLayoutManager::textContainer>("textContainer");
    cls.method<&NSLayoutManager::addTextContainer>("addTextContainer:");
    cls.method<&NSLayoutManager::usedRectForTextContainer>("usedRectForTextContainer:");
    cls.method<&NSLayoutManager::numberOfGlyphs>("numberOfGlyphs");
    cls.property<&NSLayoutManager::allowsNonContiguousLayout, &NSLayoutManager::setAllowsNonContiguousLayout>(
        "allowsNonContiguousLayout");
    cls.method<&NSLayoutManager::drawBackgroundForGlyphRange>("drawBackgroundForGlyphRange:atPoint:");
    cls.method<&NSLayoutManager::drawGlyphsForGlyphRange>("drawGlyphsForGlyphRange:atPoint:");
}
