#include "platform/coregraphics/TextLayout.h"

#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/FontLibrary.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <pango/pangocairo.h>

namespace cg {

namespace {

double points(int units)
{
    return units / double(PANGO_SCALE);
}

PangoEllipsizeMode ellipsizeFor(NSLineBreakMode mode)
{
    switch (mode) {
    case NSLineBreakByTruncatingHead:
        return PANGO_ELLIPSIZE_START;
    case NSLineBreakByTruncatingMiddle:
        return PANGO_ELLIPSIZE_MIDDLE;
    case NSLineBreakByTruncatingTail:
        return PANGO_ELLIPSIZE_END;
    default:
        return PANGO_ELLIPSIZE_NONE;
    }
}

bool isTruncating(NSLineBreakMode mode)
{
    return ellipsizeFor(mode) != PANGO_ELLIPSIZE_NONE;
}

} // namespace

TextLayout::TextLayout(std::string_view utf8, const TextStyle& style, double maxWidth)
    : m_color { style.color }
{
    auto& library = FontLibrary::shared();
    rt::Ref<UIFont> font = style.font ? style.font : UIFont::systemFontOfSize(12);
    std::lock_guard guard(library.lock());
    m_layout = pango_layout_new(library.context());

    PangoFontDescription* description = font->newPangoDescription();
    pango_layout_set_font_description(m_layout, description);
    pango_font_description_free(description);
    if (!font->features().empty()) {
        PangoAttrList* attributes = pango_attr_list_new();
        pango_attr_list_insert(attributes, pango_attr_font_features_new(font->features().c_str()));
        pango_layout_set_attributes(m_layout, attributes);
        pango_attr_list_unref(attributes);
    }
    // pango wants valid UTF-8; text from outside may not be.
    gchar* valid = g_utf8_make_valid(utf8.data(), static_cast<gssize>(utf8.size()));
    pango_layout_set_text(m_layout, valid, -1);
    g_free(valid);

    if (std::isfinite(style.lineSpacing) && style.lineSpacing > 0)
        pango_layout_set_spacing(
            m_layout, static_cast<int>(std::lround(std::min(style.lineSpacing, 1e5) * PANGO_SCALE)));
    switch (style.alignment) {
    case NSTextAlignmentCenter:
        pango_layout_set_alignment(m_layout, PANGO_ALIGN_CENTER);
        break;
    case NSTextAlignmentRight:
        pango_layout_set_alignment(m_layout, PANGO_ALIGN_RIGHT);
        break;
    case NSTextAlignmentJustified:
        pango_layout_set_justify(m_layout, TRUE);
        [[fallthrough]];
    default:
        pango_layout_set_alignment(m_layout, PANGO_ALIGN_LEFT);
        break;
    }

    bool limited = std::isfinite(maxWidth) && maxWidth > 0;
    m_maxWidth = limited ? maxWidth : kUnlimitedWidth;
    // pango measures in 1/1024 points held in an int; a million points is wider than any bitmap.
    int width = limited ? static_cast<int>(std::lround(std::min(maxWidth, 1e6) * PANGO_SCALE)) : -1;
    long lines = std::max(0L, style.numberOfLines);
    NSLineBreakMode mode = style.lineBreakMode;
    bool wraps = mode == NSLineBreakByWordWrapping || mode == NSLineBreakByCharWrapping
        || (mode == NSLineBreakByClipping && lines > 0);
    if (wraps) {
        pango_layout_set_width(m_layout, width);
        pango_layout_set_wrap(
            m_layout, mode == NSLineBreakByCharWrapping ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    } else if (isTruncating(mode)) {
        pango_layout_set_width(m_layout, width);
        pango_layout_set_wrap(m_layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_ellipsize(m_layout, ellipsizeFor(mode));
        pango_layout_set_height(m_layout, lines > 0 ? static_cast<int>(-std::min(lines, 100000L)) : -1);
    } else {
        // Clipping: one line per paragraph, cut when drawn.
        pango_layout_set_width(m_layout, -1);
    }

    if (utf8.empty())
        return;
    PangoLayoutIter* iter = pango_layout_get_iter(m_layout);
    do {
        PangoRectangle logical {};
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        m_lineRects.push_back(
            { { points(logical.x), points(logical.y) }, { points(logical.width), points(logical.height) } });
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    if (lines > 0 && m_lineRects.size() > static_cast<size_t>(lines))
        m_lineRects.resize(static_cast<size_t>(lines));

    double widest = 0;
    for (const CGRect& line : m_lineRects)
        widest = std::max(widest, line.size.width);
    if (mode == NSLineBreakByClipping && !wraps && limited)
        widest = std::min(widest, maxWidth);
    const CGRect& last = m_lineRects.back();
    m_size = { widest, last.origin.y + last.size.height };
    m_firstBaseline = points(pango_layout_get_baseline(m_layout));
}

TextLayout::~TextLayout()
{
    std::lock_guard guard(FontLibrary::shared().lock());
    g_object_unref(m_layout);
}

void TextLayout::draw(CGContext& context, CGPoint origin, CGRect clip) const
{
    if (m_lineRects.empty())
        return;
    std::lock_guard guard(FontLibrary::shared().lock());
    context.saveGState();
    context.setFillColor(m_color);
    context.clipToRect(clip);
    context.fillShape([&](cairo_t* cr) {
        cairo_move_to(cr, origin.x, origin.y);
        pango_cairo_show_layout(cr, m_layout);
    });
    context.restoreGState();
}

void TextLayout::drawAtPoint(CGContext& context, CGPoint origin) const
{
    // Horizontally nothing is cut; vertically, lines beyond the shown ones are.
    constexpr double wide = 1e7;
    draw(context, origin, { { origin.x - wide, origin.y }, { 2 * wide, m_size.height } });
}

void TextLayout::drawInRect(CGContext& context, CGRect rect) const
{
    CGRect shown = rect;
    shown.size.height = std::min(rect.size.height, m_size.height);
    draw(context, rect.origin, shown);
}

CGSize measureText(std::string_view utf8, const TextStyle& style, double maxWidth)
{
    return TextLayout(utf8, style, maxWidth).size();
}

void drawTextInRect(CGContext& context, std::string_view utf8, const TextStyle& style, CGRect rect)
{
    TextLayout(utf8, style, rect.size.width).drawInRect(context, rect);
}

} // namespace cg
