#include "platform/coregraphics/TextLayout.h"

#include "platform/base/Unicode.h"
#include "platform/coregraphics/CGContext.h"
#include "platform/coregraphics/FontLibrary.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <mutex>
#include <pango/pangocairo.h>
#include <tuple>
#include <vector>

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
    layOut(unicode::utf8ToUtf16Lossy(utf8), style, {}, maxWidth);
}

TextLayout::TextLayout(
    std::u16string_view utf16, const TextStyle& style, const std::vector<TextRun>& runs, double maxWidth)
    : m_color { style.color }
{
    layOut(utf16, style, runs, maxWidth);
}

namespace {

guint16 channel(double value)
{
    return static_cast<guint16>(
        std::lround(std::clamp(std::isfinite(value) ? value : 0.0, 0.0, 1.0) * 65535));
}

void insertColor(PangoAttrList* list, const CGColor& color, guint start, guint end, bool foreground)
{
    bool rgb = color.model == kCGColorSpaceModelRGB;
    double r = color.components[0];
    double g = rgb ? color.components[1] : r;
    double b = rgb ? color.components[2] : r;
    PangoAttribute* attribute = foreground ? pango_attr_foreground_new(channel(r), channel(g), channel(b))
                                           : pango_attr_background_new(channel(r), channel(g), channel(b));
    attribute->start_index = start;
    attribute->end_index = end;
    pango_attr_list_insert(list, attribute);
    PangoAttribute* alpha = foreground
        ? pango_attr_foreground_alpha_new(std::max<guint16>(channel(color.alpha()), 1))
        : pango_attr_background_alpha_new(std::max<guint16>(channel(color.alpha()), 1));
    alpha->start_index = start;
    alpha->end_index = end;
    pango_attr_list_insert(list, alpha);
}

void insert(PangoAttrList* list, PangoAttribute* attribute, guint start, guint end)
{
    attribute->start_index = start;
    attribute->end_index = end;
    pango_attr_list_insert(list, attribute);
}

// pango's line-break rules may offer a break inside a character, where its cursor rules see none:
// after a prepended concatenation mark (U+0600, the Arabic number sign) before a letter of another
// script, say. Wrapping a word that does not fit at such a break trips an assertion in pango 1.50
// that ends the process. No line belongs to half a character, so those breaks are taken away: each
// character that holds one is kept whole. Text in ASCII has none (a CR LF is not broken either way).
void keepCharactersWhole(PangoAttrList* list, const std::string& utf8)
{
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return;
    std::vector<size_t> starts; // the byte where each character starts, and the end
    for (const char* at = utf8.data(); at < utf8.data() + utf8.size(); at = g_utf8_next_char(at))
        starts.push_back(static_cast<size_t>(at - utf8.data()));
    starts.push_back(utf8.size());
    size_t count = starts.size() - 1;
    std::vector<PangoLogAttr> attrs(count + 1);
    pango_get_log_attrs(utf8.data(), static_cast<int>(utf8.size()), -1, pango_language_get_default(),
        attrs.data(), static_cast<int>(attrs.size()));
    size_t characterStart = 0;
    for (size_t position = 1; position < count; ++position) {
        if (attrs[position].is_cursor_position) {
            characterStart = position;
            continue;
        }
        if (!attrs[position].is_line_break && !attrs[position].is_char_break)
            continue;
        size_t characterEnd = position + 1;
        while (characterEnd < count && !attrs[characterEnd].is_cursor_position)
            ++characterEnd;
        PangoAttribute* whole = pango_attr_allow_breaks_new(FALSE);
        whole->start_index = static_cast<guint>(starts[characterStart]);
        whole->end_index = static_cast<guint>(starts[characterEnd]);
        pango_attr_list_insert(list, whole);
        position = characterEnd - 1;
    }
}

// pango holds a run's width in 1/1024 points in an int: a run of like characters past about two
// million points (60,599 "W" at 35 points) overflows, fits any line as a negative width and leaves
// a layout of one empty line. Long runs are cut into pieces of at most `most` characters, which
// pango shapes and measures as items of their own: after a space where the piece has one, so that
// the cut falls where a line may break anyway.
void cutLongRuns(PangoAttrList* list, const std::string& utf8, size_t most)
{
    size_t pieceStart = 0;
    size_t characters = 0;
    size_t afterSpace = 0; // where the piece's last space ends, 0 for none
    size_t charactersToSpace = 0;
    for (const char* at = utf8.data(); at < utf8.data() + utf8.size(); at = g_utf8_next_char(at)) {
        auto offset = static_cast<size_t>(at - utf8.data());
        gunichar c = g_utf8_get_char(at);
        // A character joined to the one before stays with it: a mark, a joiner, a variation
        // selector, the LF of a CR LF.
        GUnicodeType type = g_unichar_type(c);
        bool joined = type == G_UNICODE_NON_SPACING_MARK || type == G_UNICODE_SPACING_MARK
            || type == G_UNICODE_ENCLOSING_MARK || type == G_UNICODE_FORMAT || (c >= 0xFE00 && c <= 0xFE0F)
            || c == '\n';
        if (characters >= most && !joined) {
            size_t cut = afterSpace > pieceStart ? afterSpace : offset;
            // The fallback attribute at its default: a boundary that changes nothing else.
            PangoAttribute* boundary = pango_attr_fallback_new(TRUE);
            boundary->start_index = static_cast<guint>(pieceStart);
            boundary->end_index = static_cast<guint>(cut);
            pango_attr_list_insert(list, boundary);
            characters = cut == offset ? 0 : characters - charactersToSpace;
            pieceStart = cut;
            afterSpace = 0;
        }
        ++characters;
        if (c == ' ') {
            afterSpace = static_cast<size_t>(g_utf8_next_char(at) - utf8.data());
            charactersToSpace = characters;
        }
    }
}

PangoUnderline underlineFor(long style)
{
    switch (style & 0xff) {
    case 0:
        return PANGO_UNDERLINE_NONE;
    case 9:
        return PANGO_UNDERLINE_DOUBLE;
    default:
        return PANGO_UNDERLINE_SINGLE;
    }
}

} // namespace

size_t TextLayout::byteOffset(size_t utf16Offset) const
{
    return m_byteOffsets[std::min(utf16Offset, m_byteOffsets.size() - 1)];
}

size_t TextLayout::utf16Offset(size_t byteOffset) const
{
    // Both units of a surrogate pair map to the pair's first byte (and a NUL to the byte of what
    // follows it); a character starts at the first.
    auto it = std::lower_bound(m_byteOffsets.begin(), m_byteOffsets.end(), byteOffset);
    if (it != m_byteOffsets.end() && *it == byteOffset)
        return static_cast<size_t>(it - m_byteOffsets.begin());
    return static_cast<size_t>(it - m_byteOffsets.begin()) - 1;
}

void TextLayout::layOut(
    std::u16string_view utf16, const TextStyle& style, const std::vector<TextRun>& runs, double maxWidth)
{
    // pango wants valid UTF-8: lone surrogates become replacement characters, and every UTF-16
    // offset keeps its UTF-8 offset so runs, lines and carets map both ways. pango would take a NUL
    // for the end of the text and drop what follows, so a NUL is left out: it shares the offset of
    // what follows it and is laid out as nothing at all, with no width and no say in line breaks.
    m_byteOffsets.reserve(utf16.size() + 1);
    for (size_t i = 0; i < utf16.size(); ++i) {
        m_byteOffsets.push_back(m_utf8.size());
        char16_t unit = utf16[i];
        if (unicode::isHighSurrogate(unit) && i + 1 < utf16.size() && unicode::isLowSurrogate(utf16[i + 1])) {
            char32_t code = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(utf16[i + 1]) - 0xDC00);
            unicode::appendUtf8(m_utf8, code);
            m_byteOffsets.push_back(m_utf8.size());
            ++i;
            continue;
        }
        if (unit == 0)
            continue;
        unicode::appendUtf8(
            m_utf8, unicode::isHighSurrogate(unit) || unicode::isLowSurrogate(unit) ? U'\uFFFD' : unit);
    }
    // The second unit of a pair maps inside its character; pango needs character starts.
    for (size_t i = 1; i < utf16.size(); ++i) {
        if (unicode::isHighSurrogate(utf16[i - 1]) && unicode::isLowSurrogate(utf16[i]))
            m_byteOffsets[i] = m_byteOffsets[i - 1];
    }
    m_byteOffsets.push_back(m_utf8.size());

    auto& library = FontLibrary::shared();
    rt::Ref<UIFont> font = style.font ? style.font : UIFont::systemFontOfSize(12);
    std::lock_guard guard(library.lock());
    m_layout = pango_layout_new(library.context());

    PangoFontDescription* description = font->newPangoDescription();
    pango_layout_set_font_description(m_layout, description);
    pango_font_description_free(description);
    PangoAttrList* attributes = pango_attr_list_new();
    if (!font->features().empty())
        pango_attr_list_insert(attributes, pango_attr_font_features_new(font->features().c_str()));
    struct ShadowSpan {
        guint start, end;
        CGColor color;
    };
    std::vector<ShadowSpan> shadows;
    for (const TextRun& run : runs) {
        if (run.location >= utf16.size() || run.length == 0)
            continue;
        size_t endUnit = run.location + std::min(run.length, utf16.size() - run.location);
        auto start = static_cast<guint>(byteOffset(run.location));
        auto end = static_cast<guint>(byteOffset(endUnit));
        if (start >= end)
            continue;
        if (run.font) {
            PangoFontDescription* runFont = run.font->newPangoDescription();
            insert(attributes, pango_attr_font_desc_new(runFont), start, end);
            pango_font_description_free(runFont);
            if (!run.font->features().empty())
                insert(attributes, pango_attr_font_features_new(run.font->features().c_str()), start, end);
        }
        if (run.color)
            insertColor(attributes, *run.color, start, end, true);
        if (run.backgroundColor && run.backgroundColor->alpha() > 0)
            insertColor(attributes, *run.backgroundColor, start, end, false);
        if (std::isfinite(run.kern) && run.kern != 0)
            insert(attributes,
                pango_attr_letter_spacing_new(
                    static_cast<int>(std::lround(std::clamp(run.kern, -1e4, 1e4) * PANGO_SCALE))),
                start, end);
        if (run.underlineStyle != 0) {
            insert(attributes, pango_attr_underline_new(underlineFor(run.underlineStyle)), start, end);
            if (run.underlineColor) {
                const CGColor& c = *run.underlineColor;
                bool rgb = c.model == kCGColorSpaceModelRGB;
                insert(attributes,
                    pango_attr_underline_color_new(channel(c.components[0]),
                        channel(rgb ? c.components[1] : c.components[0]),
                        channel(rgb ? c.components[2] : c.components[0])),
                    start, end);
            }
        }
        if (run.strikethroughStyle != 0)
            insert(attributes, pango_attr_strikethrough_new(TRUE), start, end);
        if (run.shadow && run.shadow->color.alpha() > 0) {
            // One pass draws every shadow, at the first one's offset.
            if (shadows.empty())
                m_shadowOffset = run.shadow->offset;
            shadows.push_back({ start, end, run.shadow->color });
        }
    }
    bool limited = std::isfinite(maxWidth) && maxWidth > 0;
    // Without a width no line is broken within a paragraph.
    if (limited)
        keepCharactersWhole(attributes, m_utf8);
    // A character is at most a few ems wide plus its letter spacing: pieces of a million and a half
    // points at most keep every run inside pango's int. A text shorter than a piece is no wider.
    bool longText = false;
    {
        double widest = font->pointSize();
        double spacing = 0;
        for (const TextRun& run : runs) {
            if (run.font)
                widest = std::max(widest, run.font->pointSize());
            if (std::isfinite(run.kern))
                spacing = std::max(spacing, std::min(std::fabs(run.kern), 1e4));
        }
        double perCharacter = 8 * (std::isfinite(widest) ? widest : 1e6) + spacing;
        double most = perCharacter > 0 ? 1.5e6 / perCharacter : 1.5e6;
        longText = double(m_utf8.size()) > most;
        if (longText)
            cutLongRuns(attributes, m_utf8, std::max<size_t>(1, static_cast<size_t>(most)));
    }
    pango_layout_set_attributes(m_layout, attributes);
    pango_layout_set_text(m_layout, m_utf8.data(), static_cast<int>(m_utf8.size()));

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

    if (!shadows.empty()) {
        // The shadow pass shapes like the text (same fonts and kerning) but paints only the
        // shadowed runs, in their shadow's colour, and no backgrounds or lines. (Alpha 0 would
        // mean "unset" to pango, so transparent is the least alpha it takes.)
        PangoAttrList* shadowAttributes = pango_attr_list_copy(attributes);
        auto whole = static_cast<guint>(m_utf8.size());
        auto change = [&](PangoAttribute* attribute, guint start, guint end) {
            attribute->start_index = start;
            attribute->end_index = end;
            pango_attr_list_change(shadowAttributes, attribute);
        };
        change(pango_attr_foreground_alpha_new(1), 0, whole);
        change(pango_attr_background_alpha_new(1), 0, whole);
        change(pango_attr_underline_new(PANGO_UNDERLINE_NONE), 0, whole);
        change(pango_attr_strikethrough_new(FALSE), 0, whole);
        for (const ShadowSpan& span : shadows) {
            const CGColor& c = span.color;
            bool rgb = c.model == kCGColorSpaceModelRGB;
            change(pango_attr_foreground_new(channel(c.components[0]),
                       channel(rgb ? c.components[1] : c.components[0]),
                       channel(rgb ? c.components[2] : c.components[0])),
                span.start, span.end);
            change(pango_attr_foreground_alpha_new(std::max<guint16>(channel(c.alpha()), 1)), span.start,
                span.end);
        }
        m_shadowLayout = pango_layout_copy(m_layout);
        pango_layout_set_attributes(m_shadowLayout, shadowAttributes);
        pango_attr_list_unref(shadowAttributes);
    }
    pango_attr_list_unref(attributes);

    if (utf16.empty())
        return;
    PangoLayoutIter* iter = pango_layout_get_iter(m_layout);
    // The first line's baseline is the layout's (pango_layout_get_baseline would walk it again).
    m_firstBaseline = points(pango_layout_iter_get_baseline(iter));
    do {
        PangoRectangle logical {};
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        CGRect line { { points(logical.x), points(logical.y) },
            { points(logical.width), points(logical.height) } };
        // A line's width is a sum of its runs' in an int too: past two million points (a long
        // paragraph on one line) it is added up here, run by run.
        if (longText) {
            double drawn = 0;
            for (GSList* run = pango_layout_iter_get_line_readonly(iter)->runs; run; run = run->next)
                drawn
                    += points(pango_glyph_string_get_width(static_cast<PangoGlyphItem*>(run->data)->glyphs));
            if (drawn * PANGO_SCALE > INT_MAX / 2)
                line.size.width = drawn;
        }
        m_lineRects.push_back(line);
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
}

TextLayout::~TextLayout()
{
    std::lock_guard guard(FontLibrary::shared().lock());
    g_object_unref(m_layout);
    if (m_shadowLayout)
        g_object_unref(m_shadowLayout);
}

std::vector<NSRange> TextLayout::lineRanges() const
{
    std::vector<NSRange> ranges;
    if (m_lineRects.empty())
        return ranges;
    std::lock_guard guard(FontLibrary::shared().lock());
    PangoLayoutIter* iter = pango_layout_get_iter(m_layout);
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        size_t start = utf16Offset(static_cast<size_t>(line->start_index));
        size_t end = utf16Offset(static_cast<size_t>(line->start_index + line->length));
        ranges.push_back({ start, end - start });
    } while (ranges.size() < m_lineRects.size() && pango_layout_iter_next_line(iter));
    bool last = pango_layout_iter_at_last_line(iter);
    pango_layout_iter_free(iter);
    // A line owns what ends it (a line break, the spaces at a wrap), up to the next line's start;
    // the last line, up to the text's end (NULs after pango's text included).
    for (size_t i = 0; i + 1 < ranges.size(); ++i)
        ranges[i].length = ranges[i + 1].location - ranges[i].location;
    if (last)
        ranges.back().length = m_byteOffsets.size() - 1 - ranges.back().location;
    return ranges;
}

CGRect TextLayout::caretRect(size_t offset) const
{
    std::lock_guard guard(FontLibrary::shared().lock());
    PangoRectangle strong {};
    pango_layout_get_cursor_pos(m_layout, static_cast<int>(byteOffset(offset)), &strong, nullptr);
    return { { points(strong.x), points(strong.y) }, { 0, points(strong.height) } };
}

size_t TextLayout::offsetAtPoint(CGPoint point) const
{
    if (m_utf8.empty())
        return 0;
    std::lock_guard guard(FontLibrary::shared().lock());
    auto units = [](double value) {
        return static_cast<int>(
            std::lround(std::clamp(std::isfinite(value) ? value : 0.0, -1e6, 1e6) * PANGO_SCALE));
    };
    int index = 0;
    int trailing = 0;
    pango_layout_xy_to_index(m_layout, units(point.x), units(point.y), &index, &trailing);
    size_t offset = utf16Offset(static_cast<size_t>(std::max(index, 0)));
    // `trailing` counts characters past the one hit; a character may be two UTF-16 units.
    for (int i = 0; i < trailing && offset < m_byteOffsets.size() - 1; ++i) {
        size_t byte = m_byteOffsets[offset];
        while (offset < m_byteOffsets.size() - 1 && m_byteOffsets[offset] == byte)
            ++offset;
    }
    // Past the last character is the end of the text, with any NULs that follow it.
    return m_byteOffsets[offset] >= m_utf8.size() ? m_byteOffsets.size() - 1 : offset;
}

void TextLayout::draw(CGContext& context, CGPoint origin, CGRect clip) const
{
    if (m_lineRects.empty())
        return;
    std::lock_guard guard(FontLibrary::shared().lock());
    context.saveGState();
    context.setFillColor(m_color);
    context.clipToRect(clip);
    if (m_shadowLayout) {
        context.fillShape([&](cairo_t* cr) {
            cairo_move_to(cr, origin.x + m_shadowOffset.width, origin.y + m_shadowOffset.height);
            pango_cairo_show_layout(cr, m_shadowLayout);
        });
    }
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

namespace {

// What a measurement depends on: the text, the face and size, and the rules of the lines (the
// colour and the shadows change nothing). Widths and spacings as the layout reads them, so a NaN
// cannot break the ordering.
struct MeasuredTextKey final {
    std::string text;
    std::string family;
    int weight;
    FontSlant slant;
    double pointSize;
    std::string features;
    NSTextAlignment alignment;
    NSLineBreakMode lineBreakMode;
    long numberOfLines;
    double lineSpacing;
    double maxWidth;
    bool operator<(const MeasuredTextKey& other) const
    {
        return std::tie(text, family, weight, slant, pointSize, features, alignment, lineBreakMode,
                   numberOfLines, lineSpacing, maxWidth)
            < std::tie(other.text, other.family, other.weight, other.slant, other.pointSize, other.features,
                other.alignment, other.lineBreakMode, other.numberOfLines, other.lineSpacing, other.maxWidth);
    }
};

// Labels are measured again and again with the same texts (an alert's title and buttons, a list's
// cells as they come back), and shaping a word costs tens of thousands of instructions. Emptied
// when a font file is registered and when it grows past its limit.
struct MeasuredTextCache final {
    std::mutex mutex;
    std::map<MeasuredTextKey, CGSize> sizes;
    unsigned long generation { 0 };
};
constexpr size_t kMeasuredTextCacheLimit = 512;

MeasuredTextCache& measuredTextCache()
{
    // Never destroyed: text may be measured while static destructors run.
    static auto* cache = new MeasuredTextCache;
    return *cache;
}

} // namespace

CGSize measureText(std::string_view utf8, const TextStyle& style, double maxWidth)
{
    auto& library = FontLibrary::shared();
    unsigned long generation = 0;
    {
        std::lock_guard guard(library.lock());
        generation = library.generation();
    }
    rt::Ref<UIFont> font = style.font ? style.font : UIFont::systemFontOfSize(12);
    const FontFace& face = font->face();
    MeasuredTextKey key { std::string(utf8), face.family, face.weight, face.slant, font->pointSize(),
        font->features(), style.alignment, style.lineBreakMode, std::max(0L, style.numberOfLines),
        std::isfinite(style.lineSpacing) && style.lineSpacing > 0 ? style.lineSpacing : 0,
        std::isfinite(maxWidth) && maxWidth > 0 ? maxWidth : kUnlimitedWidth };
    auto& cache = measuredTextCache();
    {
        std::lock_guard guard(cache.mutex);
        if (cache.generation != generation) {
            cache.sizes.clear();
            cache.generation = generation;
        }
        if (auto found = cache.sizes.find(key); found != cache.sizes.end())
            return found->second;
    }
    CGSize size = TextLayout(utf8, style, maxWidth).size();
    bool fontsChanged = false;
    {
        std::lock_guard guard(library.lock());
        fontsChanged = library.generation() != generation;
    }
    std::lock_guard guard(cache.mutex);
    // A font file registered meanwhile may have changed the size: keep it only if none was.
    if (!fontsChanged && cache.generation == generation) {
        if (cache.sizes.size() >= kMeasuredTextCacheLimit)
            cache.sizes.clear();
        cache.sizes.emplace(std::move(key), size);
    }
    return size;
}

void drawTextInRect(CGContext& context, std::string_view utf8, const TextStyle& style, CGRect rect)
{
    TextLayout(utf8, style, rect.size.width).drawInRect(context, rect);
}

} // namespace cg
